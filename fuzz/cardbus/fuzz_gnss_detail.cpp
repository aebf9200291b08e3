// The GNSS card's detail decoders (51h satellites, 52h port statistics, 57h
// antenna monitor) from arbitrary frames, on one card part that lives through
// the whole input, as a card's replies do.
//
// Input: frames, each a length byte and that many bytes; every frame goes to
// the three decoders (they look at byte 4 on, never at the id), each time in
// a buffer of exactly its size, so that a read past its end is a heap
// overflow. A refused frame must leave the part as it was; the results stay
// within their sets; the listings keep their lengths.

#include "gnsscard.h"
#include "gnssstatistics.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) { }

// Everything the three decoders write, without making a text of it.
struct State {
    std::vector<qint64> numbers;
    QStringList texts;
    bool operator==(const State& o) const { return numbers == o.numbers && texts == o.texts; }
};

State state(const GNSSCard& g)
{
    State s;
    std::vector<qint64>& v = s.numbers;
    for (const GnssSatellite& sat : g.module.satellites)
        v.insert(v.end(), { sat.type, sat.ID, sat.index, sat.elevation, sat.azimuth, sat.snr, sat.tracked });
    for (const GnssPort& p : g.ports) {
        const GnssPortStatistics& st = p.statistics;
        for (int i = 0; i < GnssCounterCount; ++i)
            v.push_back(st.*(gnssCounterFields()[i].field));
        v.insert(v.end(), { qint64(st.ToD_TEMAC), st.ToD_TEMAC_low, st.remoteMasterConnection, st.UTCoffset,
                            st.clockVariance, st.Priority1, st.clockClass, st.clockAccurate, st.Priority2,
                            qint64(st.clockID), st.clockID_low, st.localsteprem, st.timeSource, st.delayT2T1_ns,
                            qint64(st.delayT2T1_ToD), st.delayT2T1_ToD_low, st.delayT4T3_ns,
                            qint64(st.delayT4T3_ToD), st.delayT4T3_ToD_low });
        s.texts << st.remoteMasterMAC << st.remoteMasterMAC_tail << st.remoteMasterAddress;
    }
    v.insert(v.end(), { g.thrGlonass, g.thrGPS, g.antKomEnable, g.NoiseThrBan, g.pkgVersion, g.diagWord,
                        g.numNoiseGlonass, g.numNoiseGPS, g.pwrNoiseGlonass, g.pwrNoiseGPS, g.pwrNoiseCommon,
                        g.pwrCompGlonass, g.pwrCompGPS, g.antKomConnect, g.antReplyCount, g.antPollCount });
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
        const int satellite = gnss.parseSatellite(frame);
        if (satellite != 0 && satellite != 1)
            std::abort();
        if ((satellite == 0) != (frame.size() <= 10))
            std::abort();
        if (satellite == 0 && !(state(gnss) == before))
            std::abort();

        const State middle = state(gnss);
        const int statistics = gnss.parsePortStatistics(frame);
        if (statistics != 0 && statistics != 1)
            std::abort();
        if (statistics == 0 && !(state(gnss) == middle))
            std::abort();

        // The antenna decoder answers 0 whatever it did; a frame no longer
        // than the smallest minimum changes nothing.
        const State last = state(gnss);
        if (gnss.parseAntKom(frame) != 0)
            std::abort();
        if (frame.size() <= 9 && !(state(gnss) == last))
            std::abort();
    }
    if (gnss.module.satellites.size() != GnssSatelliteSlots)
        std::abort();
    const int inView = gnss.getSatellites(false).size();
    if (inView > GnssSatelliteSlots || gnss.getSatellites(true).size() != 7 * inView)
        std::abort();
    for (int port = 0; port < GnssPortCount; ++port) {
        if (gnss.getPortStatistics(port, true).size() != 55 || gnss.getPort(port, false).size() != 8)
            std::abort();
    }
    if (gnss.getAntKomParams(true).size() != 14)
        std::abort();
    return 0;
}
