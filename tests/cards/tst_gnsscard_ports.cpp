// The GNSS card's port, port statistics and satellite listings, terse and
// verbose: names of the enumerations and codes outside them, the signed and
// 64-bit values, bad ports with their debug line, satellites in slot order.

#include "cardtestsupport.h"
#include "gnsscard.h"

#include <QTest>
#include <QSignalSpy>

#include <functional>

namespace {

using Setup = std::function<void(GNSSCard&)>;

// "key, value" to the verbose "key, key, value, RO" of the statistics.
QStringList verboseStatistics(const QStringList& terse)
{
    // The value is everything after the first separator, so an empty one still yields a complete
    // line: "remoteMasterMAC, " becomes "remoteMasterMAC, remoteMasterMAC, , RO".
    QStringList out;
    for (const QString& line : terse) {
        const QString key = line.section(", ", 0, 0);
        out << key + ", " + key + ", " + line.section(", ", 1) + ", RO";
    }
    return out;
}

// Expected terse output of a port whose statistics were never written. The order counts, since the
// test compares line by line, and empty texts keep the separator with its trailing space.
const QStringList FreshStatistics {
    "rxL2MIIcounter, 0", "rxL2Good, 0", "rxL2Fail, 0", "txL2MIIcounter, 0", "txL2Good, 0", "txL2Fail, 0",
    "rxL2Bandwidth, 0", "txL2Bandwidth, 0", "numberOfArpRxL2, 0", "numberOfArpTxL2, 0", "numberOfIcmpRxL2, 0",
    "numberOfIcmpTxL2, 0", "numberOfNtpRxL2, 0", "numberOfNtpTxL2, 0", "numberOfPtpRxL2, 0", "numberOfPtpTxL2, 0",
    "numberOfEsmcRxL2, 0", "numberOfEsmcTxL2, 0", "rxFromEthAnnounce, 0", "rxFromEthSync, 0",
    "rxFromEthFollowUp, 0", "rxFromEthDelayReq, 0", "rxFromEthPDelayReq, 0", "rxFromEthTLVsReq, 0",
    "rxFromEthDelayResp, 0", "rxFromEthPDelayResp, 0", "rxFromEthPDelayRespFollowUp, 0", "rxFromEthTLVsResp, 0",
    "txFromEthAnnounce, 0", "txFromEthSync, 0", "txFromEthFollowUp, 0", "txFromEthDelayReq, 0",
    "txFromEthPDelayReq, 0", "txFromEthTLVsReq, 0", "txFromEthDelayResp, 0", "txFromEthPDelayResp, 0",
    "txFromEthPDelayRespFollowUp, 0", "txFromEthTLVsResp, 0", "ToD_TEMAC, 0", "remoteMasterMAC, ",
    "remoteMasterConnection, OFF", "remoteMasterAddress, ", "UTCoffset, 0", "clockVariance, 0", "Priority1, 0",
    "clockClass, 0", "clockAccurate, 0", "Priority2, 0", "clockID, 0", "localsteprem, 0", "timeSource, 0",
    "delayT2T1_ns, 0", "delayT2T1_ToD, 0", "delayT4T3_ns, 0", "delayT4T3_ToD, 0",
};

// Port 1 with a value in every field kind: signed counters, the 64-bit
// values at their top, unsigned 16- and 8-bit values, texts.
void fillStatistics(GNSSCard& g)
{
    // Each value set here needs its matching line in filledStatistics(). Only ports[1] is written,
    // which lets the port 0 row detect statistics shared between ports.
    GnssPortStatistics& s = g.ports[1].statistics;
    s.rxL2MIIcounter = -1;
    s.txL2Bandwidth = 2147483647;
    s.numberOfEsmcTxL2 = 7;
    // The smallest 32-bit int is written as a subtraction because 2147483648 does not fit an int,
    // so negating that literal would not be an int expression.
    s.rxFromEthTLVsResp = -2147483647 - 1;
    s.txFromEthAnnounce = 30;
    // The top unsigned 64-bit value; formatted through a signed type it would come out as -1.
    s.ToD_TEMAC = Q_UINT64_C(18446744073709551615);
    s.remoteMasterMAC = "55:66:11:22:33:44";
    s.remoteMasterConnection = true;
    s.remoteMasterAddress = "192.168.0.1";
    s.UTCoffset = 37;
    s.clockVariance = 65535;
    s.Priority1 = 255;
    s.clockClass = 6;
    s.clockAccurate = -2;
    s.Priority2 = 128;
    // This is 2^63, one more than a signed 64-bit integer can hold, so a signed conversion would
    // show up as a negative number.
    s.clockID = Q_UINT64_C(9223372036854775808);
    s.localsteprem = 65535;
    s.timeSource = 160;
    s.delayT2T1_ns = -5;
    // 2^33 + 1: cut to 32 bits it would print as 1.
    s.delayT2T1_ToD = Q_UINT64_C(8589934593);
    s.delayT4T3_ns = 12;
    // 2^32: cut to 32 bits it would print as 0, the same as a field that was never set.
    s.delayT4T3_ToD = 4294967296;
}

// Starts from the fresh list and replaces lines in place, so the order and the untouched zeros
// stay as they are. The list is a copy; writing to it leaves FreshStatistics unchanged.
QStringList filledStatistics()
{
    QStringList lines = FreshStatistics;
    const auto set = [&lines](const QString& line) {
        // The separator belongs to the search key because some keys are prefixes of others:
        // without it, "rxFromEthPDelayResp" would also match "rxFromEthPDelayRespFollowUp". A key
        // that matches nothing changes nothing and gives no warning.
        const QString key = line.section(", ", 0, 0) + ", ";
        for (QString& l : lines) {
            if (l.startsWith(key))
                l = line;
        }
    };
    for (const char* line :
         { "rxL2MIIcounter, -1", "txL2Bandwidth, 2147483647", "numberOfEsmcTxL2, 7", "rxFromEthTLVsResp, -2147483648",
           "txFromEthAnnounce, 30", "ToD_TEMAC, 18446744073709551615", "remoteMasterMAC, 55:66:11:22:33:44",
           "remoteMasterConnection, ON", "remoteMasterAddress, 192.168.0.1", "UTCoffset, 37", "clockVariance, 65535",
           "Priority1, 255", "clockClass, 6", "clockAccurate, -2", "Priority2, 128", "clockID, 9223372036854775808",
           "localsteprem, 65535", "timeSource, 160", "delayT2T1_ns, -5", "delayT2T1_ToD, 8589934593",
           "delayT4T3_ns, 12", "delayT4T3_ToD, 4294967296" })
        set(line);
    return lines;
}

// Fills one slot of the satellite table directly. The index must lie inside that table; 127 is the
// highest used here.
void setSat(GNSSCard& g, int index, int ID, int type, bool tracked)
{
    GnssSatellite& s = g.module.satellites[index];
    s.index = index;
    s.ID = ID;
    s.type = type;
    s.elevation = 45;
    s.azimuth = 359;
    // Tying the value to the slot makes the origin of a listed line visible: slot 3 gives 43 and
    // slot 127 gives 167.
    s.snr = 40 + index;
    s.tracked = tracked;
}

} // namespace

// Lets QTest store the std::function in a data column and fetch it again. The macro has to stand
// at global scope, outside the unnamed namespace, and before the first use of the type in
// addColumn or QFETCH.
Q_DECLARE_METATYPE(Setup)

class TestGnssCardPorts : public QObject {
    Q_OBJECT
private slots:
    // QTest pairs each slot with the one of the same name plus "_data" and runs it once per row
    // added there.
    void port_data();
    void port();
    void statistics_data();
    void statistics();
    void satellites_data();
    void satellites();
};

void TestGnssCardPorts::port_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("log");

    const Setup fresh = [](GNSSCard&) {};
    const Setup filled = [](GNSSCard& g) {
        GnssPort& p = g.ports[1];
        p.speedCurr = 1;
        p.speedSet = 4;
        p.mtu = 9600;
        p.portType = 1;
        p.syncE = true;
        p.qlMode = true;
        p.ptpClock = 7;
        p.macAddress = "fe:0c:0b:0a:02:01";
    };
    // Codes without a name must give an empty value while the line itself remains. For speedSet, 3
    // is a gap rather than an end, as 4 is named "10M" in the filled case. A number such as mtu is
    // printed as it is, even when negative.
    const Setup outside = [](GNSSCard& g) {
        GnssPort& p = g.ports[0];
        p.speedCurr = 3;
        p.speedSet = 3;
        p.mtu = -1;
        p.portType = 2;
        p.ptpClock = 4;
    };
    const QStringList none;

    QTest::newRow("fresh port 0, terse")
        << fresh << 0 << false
        << QStringList { "speedCurr, NoConnection", "speedSet, Auto", "mtu, 0", "portType, RJ45", "syncE, OFF",
                         "qlMode, OFF", "ptpClock, ", "macAddress, " }
        << none;
    QTest::newRow("fresh port 0, verbose")
        << fresh << 0 << true
        << QStringList { "speedCurr, Current Speed, NoConnection, RO", "speedSet, Set Speed, Auto, RW",
                         "mtu, MTU, 0, RW", "portType, Port Type, RJ45, RO", "syncE, SyncE, OFF, RW",
                         "qlMode, QL Mode, OFF, RW", "ptpClock, PtpClock, , RW", "macAddress, MAC Address, , RW" }
        << none;
    QTest::newRow("port 1, terse") << filled << 1 << false
                                   << QStringList { "speedCurr, 1000M", "speedSet, 10M", "mtu, 9600", "portType, SFP",
                                                    "syncE, ON", "qlMode, ON", "ptpClock, Slave",
                                                    "macAddress, fe:0c:0b:0a:02:01" }
                                   << none;
    QTest::newRow("port 0 untouched by port 1's values")
        << filled << 0 << false
        << QStringList { "speedCurr, NoConnection", "speedSet, Auto", "mtu, 0", "portType, RJ45", "syncE, OFF",
                         "qlMode, OFF", "ptpClock, ", "macAddress, " }
        << none;
    QTest::newRow("codes outside the tables: empty values")
        << outside << 0 << false
        << QStringList { "speedCurr, ", "speedSet, ", "mtu, -1", "portType, ", "syncE, OFF", "qlMode, OFF",
                         "ptpClock, ", "macAddress, " }
        << none;
    // A port outside 0 and 1 gives an empty list and one debug line. The two spaces before the
    // number are part of the compared text.
    QTest::newRow("port 2") << filled << 2 << true << none
                            << QStringList { "GNSSCard getPort error, wrong portNum  2" };
    QTest::newRow("port -1") << filled << -1 << false << none
                             << QStringList { "GNSSCard getPort error, wrong portNum  -1" };
}

void TestGnssCardPorts::port()
{
    QFETCH(Setup, setup);
    QFETCH(int, port);
    QFETCH(bool, verbose);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, log);

    GNSSCard g;
    setup(g);
    // Created after setup and just before the call, so the log compared below concerns getPort.
    // Rows with a valid port expect it to stay empty.
    MessageCapture capture;
    QCOMPARE(g.getPort(port, verbose), lines);
    QCOMPARE(capture.messages(), log);
}

void TestGnssCardPorts::statistics_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("log");

    const QStringList none;
    // Guards the hand-written list against a lost or doubled line. On a mismatch QCOMPARE returns
    // at once, before any row is added.
    QCOMPARE(FreshStatistics.size(), 55);
    QTest::newRow("port 1, terse") << 1 << false << filledStatistics() << none;
    QTest::newRow("port 1, verbose") << 1 << true << verboseStatistics(filledStatistics()) << none;
    QTest::newRow("port 0 keeps its own zeros") << 0 << false << FreshStatistics << none;
    QTest::newRow("port 2") << 2 << false << none
                            << QStringList { "GNSSCard getPortStatistics error, wrong portNum  2" };
    QTest::newRow("port -1, verbose") << -1 << true << none
                                      << QStringList { "GNSSCard getPortStatistics error, wrong portNum  -1" };
}

void TestGnssCardPorts::statistics()
{
    QFETCH(int, port);
    QFETCH(bool, verbose);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, log);

    GNSSCard g;
    // Every row runs on the same filled card, including the one for port 0, whose expected lines
    // are still the fresh ones.
    fillStatistics(g);
    MessageCapture capture;
    const QStringList got = g.getPortStatistics(port, verbose);
    QCOMPARE(capture.messages(), log);
    // QCOMPARE leaves the function on failure, so the loop below can't index past the shorter
    // list. Comparing single lines then names the exact statistic that differs.
    QCOMPARE(got.size(), lines.size());
    for (int i = 0; i < got.size(); ++i)
        QCOMPARE(got.at(i), lines.at(i));
}

void TestGnssCardPorts::satellites_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<QStringList>("lines");

    const Setup two = [](GNSSCard& g) {
        // Slot 127 is filled before slot 3, yet the expected listing begins with slot 3: the order
        // follows the slots, not the calls or the "tracked" flag.
        setSat(g, 127, 31, 0, true);
        setSat(g, 3, 7, 3, false);
        // Slots whose ID is not above 0 are empty, whatever else they hold.
        setSat(g, 0, 0, 1, true);
        setSat(g, 1, -4, 1, true);
    };
    // A system code without a name: the terse form still prints the number 5, the verbose form
    // leaves the type empty.
    const Setup odd = [](GNSSCard& g) { setSat(g, 10, 100, 5, false); };

    QTest::newRow("none, terse") << Setup([](GNSSCard&) {}) << false << QStringList();
    QTest::newRow("none, verbose") << Setup([](GNSSCard&) {}) << true << QStringList();
    QTest::newRow("two, terse, slot order")
        << two << false << QStringList { "7, 3, 45, 359, 43, 0", "31, 0, 45, 359, 167, 1" };
    // Each satellite takes six lines and a closing empty one, the last satellite included, so two
    // of them give 14 entries.
    QTest::newRow("two, verbose") << two << true
                                  << QStringList { "ID, 7",      "type, Galileo", "elevation, 45", "azimuth, 359",
                                                   "snr, 43",    "tracked, 0",    "",              "ID, 31",
                                                   "type, GPS",  "elevation, 45", "azimuth, 359",  "snr, 167",
                                                   "tracked, 1", "" };
    QTest::newRow("system code 5, terse") << odd << false << QStringList { "100, 5, 45, 359, 50, 0" };
    QTest::newRow("system code 5, verbose")
        << odd << true
        << QStringList { "ID, 100", "type, ", "elevation, 45", "azimuth, 359", "snr, 50", "tracked, 0", "" };
}

void TestGnssCardPorts::satellites()
{
    QFETCH(Setup, setup);
    QFETCH(bool, verbose);
    QFETCH(QStringList, lines);

    GNSSCard g;
    setup(g);
    QCOMPARE(g.getSatellites(verbose), lines);
}

// The generated main creates no application object, so tests added here can't rely on one. The
// .moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestGnssCardPorts)
#include "tst_gnsscard_ports.moc"
