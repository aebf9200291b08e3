// The GNSS card's 69h decoder (network configuration parts read back and the
// acknowledgements of sets and clears) from arbitrary frames, on one card
// part with a queued read-back and pending sets, interleaved with the steps
// of the read-back queue as the polling cycle runs them.
//
// Input: records, each a step byte, a length byte and that many bytes; the
// step byte's bits 0-2 run the tick's read request, the pass's timeout and a
// new read-back before the frame, which goes to the decoder in a buffer of
// exactly its size, so that a read past its end is a heap overflow. A
// refused frame must leave the part as it was; the results stay within
// their sets; the queue keeps its bounds; the listings keep their lengths.

#include "gnsscard.h"
#include "netconfqueue.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) { }

struct State {
    std::vector<qint64> numbers;
    QStringList texts;
    bool operator==(const State& o) const { return numbers == o.numbers && texts == o.texts; }
};

State state(const GNSSCard& g)
{
    State s;
    std::vector<qint64>& v = s.numbers;
    for (const GnssPort& p : g.ports) {
        for (const GnssNetConfig& c : p.netConfigs) {
            v.insert(v.end(), { c.netValid, c.ToS, c.ntpValid, c.stratum, c.ptpValid, c.ptpMode, c.txMode,
                                c.wayMode, c.syncMode, c.delayMechanism, c.domainNumber, c.protocol,
                                c.announceTimeout, c.syncInterval, c.delayRequest, c.pDelayRequest, c.priority1,
                                c.priority2, c.clockClass, c.enableRemoteMAC });
            s.texts << c.ip4 << c.mask << c.gateway << c.serverRefId << c.clockId << c.clockId_tail
                    << c.remoteMasterAddress << c.remoteMasterMAC << c.remoteMasterMAC_tail;
        }
    }
    for (const NetConfRequest& r : g.lNetConfReq)
        v.insert(v.end(), { r.port, r.configNum, r.kind, r.partsLeft, r.isReq, r.timeouts });
    for (const NetConfSendItem& i : g.lNetConfSend)
        v.insert(v.end(), { i.port, i.configNum, i.netSet, i.netClear, i.netDone, i.ntpSet, i.ntpClear, i.ntpDone,
                            i.ptpSet, i.ptpClear, i.ptpDone });
    v.insert(v.end(), { g.netConfReqInFlight, g.netConfReqAge, g.waitConfirmCounter, g.confirmWaitTime });
    return s;
}

NetConfRequest change(int port, int configNum, int kind)
{
    NetConfRequest r;
    r.port = port;
    r.configNum = configNum;
    r.kind = kind;
    r.partsLeft = netconf::partsOf(kind);
    return r;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GNSSCard gnss;
    gnss.lNetConfReq << change(1, 3, 0) << change(0, 15, 2);
    netconf::fillReadBack(gnss, 4);
    NetConfSendItem item;
    item.port = 1;
    item.configNum = 3;
    item.netSet = item.netClear = item.ntpSet = item.ptpClear = true;
    gnss.lNetConfSend << item << item;
    gnss.waitConfirmCounter = 1;
    const int most = gnss.lNetConfReq.size() + netconf::ReadBackSize;

    size_t at = 0;
    while (at + 1 < size) {
        const uint8_t steps = data[at];
        const size_t n = std::min<size_t>(size - at - 2, data[at + 1]);
        std::unique_ptr<char[]> exact(new char[n ? n : 1]);
        if (n)
            std::memcpy(exact.get(), data + at + 2, n);
        const QByteArray frame = QByteArray::fromRawData(exact.get(), int(n));
        at += n + 2;

        NetConfRequest scratch;
        if (steps & 1) {
            gnss.lNetConfSend.clear(); // let reads go
            netconf::takeReadRequest(gnss, scratch);
        }
        if (steps & 2)
            netconf::ageReadRequest(gnss, scratch);
        if (steps & 4)
            netconf::fillReadBack(gnss, 4);

        const GNSSCard before = gnss; // shares its lists until the decoder writes
        NetConfRequest answer;
        const int result = gnss.parseNetworkConfiguration(frame, answer);
        if (result != 0 && result != 1)
            std::abort();
        if (result == 0 && !(state(gnss) == state(before)))
            std::abort();
        if (result == 0 && (answer.completed || answer.isReq || answer.confirmCode != 0))
            std::abort();
        if (answer.confirmCode != 0 && answer.confirmCode != 10 && answer.confirmCode != 15)
            std::abort();
        if (answer.completed && answer.confirmCode != 0)
            std::abort();
        if (answer.partsLeft != 0)
            std::abort();
        if (answer.port < 0 || answer.port > 1 || answer.configNum < 0 || answer.configNum > 15)
            std::abort();

        if (gnss.netConfReqInFlight < 0 || gnss.waitConfirmCounter < 0 || gnss.lNetConfReq.size() > most)
            std::abort();
        for (const NetConfRequest& r : gnss.lNetConfReq) {
            if (r.partsLeft < 1 || r.timeouts < 0 || r.timeouts > netconf::ReadRetries)
                std::abort();
        }
    }
    for (int port = 0; port < GnssPortCount; ++port) {
        for (int n = 0; n < GnssNetConfigCount; ++n) {
            const int lines = gnss.getNetConfig(port, n, true).size();
            const int wanted = gnss.ports.at(port).netConfigs.at(n).ptpMode == 0 ? 29 : 26;
            if (lines != wanted)
                std::abort();
        }
    }
    return 0;
}
