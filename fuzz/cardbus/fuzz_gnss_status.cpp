// The GNSS card's status decoders (44h and 45h) from arbitrary frames, on one
// card part that lives through the whole input, as a card's replies do.
//
// Input: frames, each a length byte and that many bytes; every frame goes to
// both decoders (they look at byte 4 on, never at the id), each time in a
// buffer of exactly its size, so that a read past its end is a heap
// overflow. A refused frame must leave the part as it was; the results stay
// within their sets, 3 only for part 11; the listings keep their length.

#include "gnsscard.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) { }

// Everything the decoders write, without making a text of it.
struct State {
    std::vector<double> values;
    QString mac0;
    QString mac1;
    bool operator==(const State& o) const { return values == o.values && mac0 == o.mac0 && mac1 == o.mac1; }
};

State state(const GNSSCard& g)
{
    State s;
    std::vector<double>& v = s.values;
    v = { double(g.actC), double(g.mode), double(g.manualChannel), double(g.measMode), double(g.wtBan),
          double(g.ssm), double(g.state), double(g.banFPGA), double(g.SMAmode), double(g.offsetTIE),
          double(g.enableSSM), double(g.led0), double(g.led7) };
    for (int i = 0; i < g.channels.size(); ++i) {
        const GnssChannel& c = g.channels.at(i);
        v.insert(v.end(), { double(c.priT), double(c.wtRT), double(c.state), double(c.power), double(c.ledYellow),
                            double(c.clkClass), double(c.priCurr), double(g.ledsChannels.at(i)),
                            double(g.ledsAux.at(i)) });
    }
    const GnssModule& m = g.module;
    v.insert(v.end(), { m.pdop, m.pdopMask, double(m.measDataValid), double(m.dateTime.date().toJulianDay()),
                        double(m.dateTime.time().msecsSinceStartOfDay()), double(m.antennaCableDelay),
                        double(m.latHemisphere), m.latitude, double(m.lonHemisphere), m.longtitude, m.altitude,
                        double(m.satTrCount), double(m.SNR), double(m.SNRmask), double(m.countGPS),
                        double(m.countGlonass), double(m.countBeiDou), double(m.countGalileo), double(m.useGPS),
                        double(m.useGlonass), double(m.useBeiDou), double(m.useGalileo), double(m.elevationMask),
                        double(m.stateTimerCounter), double(m.refNumber), double(m.AdvSetMode), double(m.CoordSys),
                        double(m.AltInval), double(m.XLatFix), double(m.YLongFix), double(m.ZAltFix),
                        double(m.precFP), double(m.minTAcc), double(m.limLocPrec), double(m.timeAcc),
                        double(m.statAcc), double(m.X_Lat), double(m.Y_Long), double(m.Z_Alt), double(m.averVal) });
    for (const GnssPort& p : g.ports)
        v.insert(v.end(), { double(p.speedCurr), double(p.speedSet), double(p.mtu), double(p.syncE),
                            double(p.qlMode), double(p.ptpClock), double(p.portType) });
    s.mac0 = g.ports.at(0).macAddress;
    s.mac1 = g.ports.at(1).macAddress;
    return s;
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
    size_t at = 0;
    while (at < size) {
        const size_t n = std::min<size_t>(size - at - 1, data[at]);
        std::unique_ptr<char[]> exact(new char[n ? n : 1]);
        if (n)
            std::memcpy(exact.get(), data + at + 1, n);
        const QByteArray frame = QByteArray::fromRawData(exact.get(), int(n));
        at += n + 1;

        const State before = state(gnss);
        const int r1 = gnss.parseStat1(frame);
        if (r1 != 0 && r1 != 1 && r1 != 3)
            std::abort();
        if (r1 == 3 && frame.at(4) != 11)
            std::abort();
        if (r1 == 0 && !(state(gnss) == before))
            std::abort();

        const State middle = state(gnss);
        const int r2 = gnss.parseStat2(frame);
        if (r2 != 0 && r2 != 1)
            std::abort();
        if (r2 == 0 && !(state(gnss) == middle))
            std::abort();

        for (int i = 0; i < gnss.ledsChannels.size(); ++i) {
            if (gnss.ledsChannels.at(i) < 0 || gnss.ledsChannels.at(i) > 3 || gnss.ledsAux.at(i) < 0
                || gnss.ledsAux.at(i) > 3)
                std::abort();
        }
    }
    if (gnss.getParams(false).size() != 66 || gnss.getParams(true).size() != 58)
        std::abort();
    return 0;
}
