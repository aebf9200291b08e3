// Cost of the SNMP codec per variable binding, on one core: a captured
// GetBulk request from octets to message, and a Response of 50 bindings
// from message to octets.

#include "captured_datagrams.h"
#include "snmpmessage.h"
#include "values.h"

#include <QByteArray>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace dovav;
using Clock = std::chrono::steady_clock;

namespace {

QByteArray capturedGetBulk()
{
    for (const CapturedDatagram& d : capturedDatagrams) {
        if (std::strcmp(d.name, "v2c getbulk") == 0)
            return QByteArray::fromHex(d.hex);
    }
    return QByteArray();
}

SnmpV2Message response(int bindings)
{
    SnmpV2Message message;
    message.setCommunity(QStringLiteral("public"));
    Pdu pdu;
    pdu.setRequestId(0x4362bd9b);
    const Oid column(QStringLiteral("1.3.6.1.4.1.4731.1.3.1.2"));
    for (int i = 0; i < bindings; ++i) {
        if (i % 2)
            pdu.addVarBind(Oid(column, uint(i + 1)), i * 1000);
        else
            pdu.addVarBind(Oid(column, uint(i + 1)), QByteArray("Generator, channel A"));
    }
    message.setPdu(pdu);
    return message;
}

// Runs `body` for about `seconds`, returns nanoseconds per call.
template <typename Body>
double measure(double seconds, Body body)
{
    long calls = 0;
    const auto start = Clock::now();
    auto now = start;
    do {
        for (int i = 0; i < 1000; ++i)
            body();
        calls += 1000;
        now = Clock::now();
    } while (std::chrono::duration<double>(now - start).count() < seconds);
    return std::chrono::duration<double, std::nano>(now - start).count() / double(calls);
}

} // namespace

int main()
{
    const QByteArray getBulk = capturedGetBulk();
    {
        std::unique_ptr<SnmpMessage> m(SnmpMessage::fromRawData(RawData::fromByteArray(getBulk)));
        if (!m || m->pdu().varBinds().size() != 2) {
            std::fprintf(stderr, "the captured GetBulk does not decode\n");
            return 1;
        }
    }
    volatile int sink = 0;

    const int decodeBindings = 2;
    const double decodeNs = measure(2.0, [&] {
        std::unique_ptr<SnmpMessage> m(SnmpMessage::fromRawData(RawData::fromByteArray(getBulk)));
        sink = sink + m->pdu().varBinds().size();
    });

    const int encodeBindings = 50;
    const SnmpV2Message answer = response(encodeBindings);
    const QByteArray sample = answer.toRawData().toByteArray();
    const double encodeNs = measure(2.0, [&] {
        const QByteArray octets = answer.toRawData().toByteArray();
        sink = sink + octets.size();
    });

    std::printf("decode GetBulk request (%d bytes, %d bindings): %.0f ns per message, %.0f ns per binding\n",
                getBulk.size(), decodeBindings, decodeNs, decodeNs / decodeBindings);
    std::printf("encode Response (%d bytes, %d bindings): %.0f ns per message, %.0f ns per binding\n",
                sample.size(), encodeBindings, encodeNs, encodeNs / encodeBindings);
    return 0;
}
