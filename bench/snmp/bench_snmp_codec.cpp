// Cost of the SNMP codec per variable binding, on one core: a captured
// GetBulk request from octets to message; requests of 50 and 100 bindings
// (null values) from octets to message; Responses of 50 and 100 bindings
// from message to octets. The cost of each binding beyond the first 50 is
// the difference of the two sizes divided by 50, so that what every message
// costs once (header, community, PDU fields) is not spread over its
// bindings.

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

// A GetNext request of `bindings` names of one column, null values.
QByteArray request(int bindings)
{
    SnmpV2Message message;
    message.setCommunity(QStringLiteral("public"));
    Pdu pdu(PduType::GetNextRequest);
    pdu.setRequestId(0x4362bd9a);
    const Oid column(QStringLiteral("1.3.6.1.4.1.4731.1.3.1.2"));
    for (int i = 0; i < bindings; ++i)
        pdu.addVarBind(Oid(column, uint(i + 1)));
    message.setPdu(pdu);
    return message.toRawData().toByteArray();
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

    double decodeAt[2] = {};
    double encodeAt[2] = {};
    int decodeBytes[2] = {};
    int encodeBytes[2] = {};
    const int sizes[2] = { 50, 100 };
    for (int k = 0; k < 2; ++k) {
        const QByteArray octets = request(sizes[k]);
        {
            std::unique_ptr<SnmpMessage> m(SnmpMessage::fromRawData(RawData::fromByteArray(octets)));
            if (!m || m->pdu().varBinds().size() != sizes[k]) {
                std::fprintf(stderr, "a request of %d bindings does not decode\n", sizes[k]);
                return 1;
            }
        }
        decodeBytes[k] = octets.size();
        decodeAt[k] = measure(2.0, [&] {
            std::unique_ptr<SnmpMessage> m(SnmpMessage::fromRawData(RawData::fromByteArray(octets)));
            sink = sink + m->pdu().varBinds().size();
        });
        const SnmpV2Message answer = response(sizes[k]);
        encodeBytes[k] = answer.toRawData().toByteArray().size();
        encodeAt[k] = measure(2.0, [&] {
            const QByteArray bytes = answer.toRawData().toByteArray();
            sink = sink + bytes.size();
        });
    }

    std::printf("decode GetBulk request (%d bytes, %d bindings): %.0f ns per message\n", getBulk.size(),
                decodeBindings, decodeNs);
    for (int k = 0; k < 2; ++k)
        std::printf("decode GetNext request (%d bytes, %d bindings): %.0f ns per message\n", decodeBytes[k], sizes[k],
                    decodeAt[k]);
    std::printf("decode, each binding beyond 50: %.0f ns\n", (decodeAt[1] - decodeAt[0]) / (sizes[1] - sizes[0]));
    for (int k = 0; k < 2; ++k)
        std::printf("encode Response (%d bytes, %d bindings): %.0f ns per message\n", encodeBytes[k], sizes[k],
                    encodeAt[k]);
    std::printf("encode, each binding beyond 50: %.0f ns\n", (encodeAt[1] - encodeAt[0]) / (sizes[1] - sizes[0]));
    return 0;
}
