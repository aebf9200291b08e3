// The GNSS card's value lists of the current configuration file: every
// position of the five lists, codes without a name, and the argument checks
// with their debug lines.

#include "gnsscard.h"
#include "logcapture.h"

#include <QTest>
#include <QSignalSpy>

#include <functional>

namespace {

using Setup = std::function<void(GNSSCard&)>;
using List = std::function<QStringList(const GNSSCard&)>;

// Gives n positions of "0" for the runs of plain numbers in the lists: seven in a PTP list, six in
// the advanced settings.
QStringList zeros(int n) { return QStringList(QVector<QString>(n, "0").toList()); }

// The 19 positions of a PTP configuration nobody has filled. Code 0 has a name in each of the six
// coded fields, so they read "Unicast" to "Slave" and not empty. The empty texts are the clock ID,
// the remote master address and the remote master MAC.
const QStringList DefaultPtp = QStringList { "0", "Unicast", "OneWay", "OneStep", "E2E", "0", "L2MCast1", "Slave", "" }
    + zeros(7) + QStringList { "", "OFF", "" };

} // namespace

// QTest carries column values in QVariants, so both function types must be known to the meta-type
// system. The macro specializes a Qt template and therefore has to stand at global scope, outside
// the unnamed namespace.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(List)

class TestGnssCardJson : public QObject {
    Q_OBJECT
private slots:
    void lists_data();
    void lists();
    void argumentChecks_data();
    void argumentChecks();
};

// A row consists of a function that fills a new card, a function that calls one of the getters,
// and the expected list. Positions carry the meaning in these lists, so a value without a name has
// to leave an empty text in its place.
void TestGnssCardJson::lists_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<List>("list");
    QTest::addColumn<QStringList>("values");

    // A real function that does nothing, since lists() calls the setup in each row and calling an
    // empty std::function throws.
    const Setup none = [](GNSSCard&) {};
    const List current = [](const GNSSCard& g) { return g.getJSONparams_Current(); };
    const List module = [](const GNSSCard& g) { return g.getJSONparams_GnssModule(); };
    const List advSet = [](const GNSSCard& g) { return g.getJSONparams_GnssAdvSet(); };
    // Binds the port number into a getter call. The number is captured by value because the call
    // happens in lists(), long after this function has returned. The explicit List makes the type
    // match the column; a bare lambda would not.
    const auto port = [](int p) { return List([p](const GNSSCard& g) { return g.getJSONparams_GNSSport(p); }); };
    // The same for a network configuration. The type picks the list: 0 is NET with 5 positions, 1
    // is NTP with 3, 2 is PTP with 19.
    const auto net = [](int p, int type, int number) {
        return List([=](const GNSSCard& g) { return g.getJSONparams_NetConfig(p, type, number); });
    };

    QTest::newRow("current: new part") << none << current
                                       << QStringList { "AUTO",  "OFF",   "0",        "0 0 0", "OFF OFF OFF",
                                                        "0 0 0", "0 0 0", "workMode", "0",     "OFF" };
    // Mode 1 joins the manual channel to its name, "MANUAL-2". The three channels are spread over
    // four texts, one value from each: the second member gives "10 20 65535", the fourth "ON OFF
    // ON", the first "3 1 2" and the sixth "6 7 255".
    QTest::newRow("current: every field set")
        << Setup([](GNSSCard& g) {
               g.mode = 1;
               g.manualChannel = 2;
               g.measMode = true;
               g.wtBan = 300;
               g.channels[0] = { 3, 10, false, true, false, 6, 0 };
               g.channels[1] = { 1, 20, false, false, false, 7, 0 };
               g.channels[2] = { 2, 65535, false, true, false, 255, 0 };
               g.SMAmode = 4;
               g.offsetTIE = -12;
               g.enableSSM = true;
           })
        << current
        << QStringList { "MANUAL-2", "ON", "300", "10 20 65535", "ON OFF ON", "3 1 2", "6 7 255", "ppsPtp2", "-12",
                         "ON" };
    // Codes 5 and 7 have no name. The texts between and behind the two gaps must stay at their
    // positions.
    QTest::newRow("current: SMAmode 7 and mode 5 keep their positions empty")
        << Setup([](GNSSCard& g) {
               g.SMAmode = 7;
               g.mode = 5;
           })
        << current
        << QStringList { "", "OFF", "0", "0 0 0", "OFF OFF OFF", "0 0 0", "0 0 0", "", "0", "OFF" };

    QTest::newRow("module: new part") << none << module << QStringList { "0.0", "0", "0", "0", "0", "" };
    // 2.46 must come out as "2.5", so the value is rounded to one decimal, not cut. The cable
    // delay keeps its sign, and the systems in use are joined by a space.
    QTest::newRow("module: every field set")
        << Setup([](GNSSCard& g) {
               g.module.pdopMask = 2.46;
               g.module.antennaCableDelay = -250;
               g.module.SNR = 255;
               g.module.SNRmask = 35;
               g.module.elevationMask = 10;
               g.module.useGPS = true;
               g.module.useGalileo = true;
           })
        << module << QStringList { "2.5", "-250", "255", "35", "10", "GPS Galileo" };

    // The + binds tighter than <<, so the names and the six zeros are joined first and enter the
    // column as one list.
    QTest::newRow("advanced: new part") << none << advSet
                                        << QStringList { "Off", "XYZ", "OFF" } + zeros(6);
    QTest::newRow("advanced: every field set")
        << Setup([](GNSSCard& g) {
               g.module.AdvSetMode = 2;
               g.module.CoordSys = true;
               g.module.AltInval = true;
               g.module.XLatFix = -1;
               g.module.YLongFix = 2147483647;
               // The smallest int, written as a subtraction because 2147483648 alone does not fit
               // a 32-bit int.
               g.module.ZAltFix = -2147483647 - 1;
               g.module.precFP = 5;
               g.module.minTAcc = 6;
               g.module.limLocPrec = 7;
           })
        << advSet
        << QStringList { "FixPnt", "LatLonAlt", "ON", "-1", "2147483647", "-2147483648", "5", "6", "7" };
    // Modes 0 and 2 have the names "Off" and "FixPnt"; mode 3 has none and leaves the first
    // position empty.
    QTest::newRow("advanced: AdvSetMode 3 is empty") << Setup([](GNSSCard& g) { g.module.AdvSetMode = 3; })
                                                     << advSet << QStringList { "", "XYZ", "OFF" } + zeros(6);

    QTest::newRow("port 0: new part") << none << port(0) << QStringList { "Auto", "0", "OFF", "OFF", "", "" };
    // Sets fields of port 1 only, so a getter that ignored its argument and read port 0 would
    // return the defaults. Speed code 4 reads "10M" and clock code 7 "Slave".
    QTest::newRow("port 1: every field set")
        << Setup([](GNSSCard& g) {
               GnssPort& p = g.ports[1];
               p.speedSet = 4;
               p.mtu = 9600;
               p.syncE = true;
               p.qlMode = true;
               p.ptpClock = 7;
               p.macAddress = "00:1a:2b:3c:4d:5e";
           })
        << port(1) << QStringList { "10M", "9600", "ON", "ON", "Slave", "00:1a:2b:3c:4d:5e" };
    // Code 3 lies between the named codes 0 and 4, so a test for "too large" would not be enough
    // to catch it.
    QTest::newRow("port 0: speedSet 3 is empty") << Setup([](GNSSCard& g) { g.ports[0].speedSet = 3; }) << port(0)
                                                 << QStringList { "", "0", "OFF", "OFF", "", "" };

    QTest::newRow("NET: default") << none << net(0, 0, 0) << QStringList { "0", "", "", "", "0" };
    QTest::newRow("NTP: default") << none << net(1, 1, 15) << QStringList { "0", "0", "" };
    QTest::newRow("PTP: default") << none << net(0, 2, 7) << DefaultPtp;
    // Fills the last configuration of the last port, which exercises the upper bound of both
    // indexes. The values differ from the defaults, and the interval fields take both ends of a
    // signed byte, -128 and 127, so a swapped or unsigned field shows.
    const Setup filled = [](GNSSCard& g) {
        GnssNetConfig& c = g.ports[1].netConfigs[15];
        c.netValid = true;
        c.ip4 = "10.0.0.2";
        c.mask = "255.255.255.0";
        c.gateway = "10.0.0.1";
        c.ToS = 46;
        c.ntpValid = true;
        c.stratum = 1;
        c.serverRefId = "GPS";
        c.ptpValid = true;
        c.txMode = 2;
        c.wayMode = 1;
        c.syncMode = 3;
        c.delayMechanism = 1;
        c.domainNumber = 24;
        c.protocol = 3;
        c.ptpMode = 1;
        c.clockId = "00:11:22:ff:fe:33:44:55";
        c.announceTimeout = -3;
        c.syncInterval = -128;
        c.delayRequest = 127;
        c.pDelayRequest = -1;
        c.priority1 = 255;
        c.priority2 = 128;
        c.clockClass = 6;
        c.remoteMasterAddress = "10.0.0.9";
        c.enableRemoteMAC = true;
        c.remoteMasterMAC = "aa:bb:cc:dd:ee:ff";
    };
    QTest::newRow("NET: every field set") << filled << net(1, 0, 15)
                                          << QStringList { "1", "10.0.0.2", "255.255.255.0", "10.0.0.1", "46" };
    QTest::newRow("NTP: every field set") << filled << net(1, 1, 15) << QStringList { "1", "1", "GPS" };
    QTest::newRow("PTP: every field set")
        << filled << net(1, 2, 15)
        << QStringList { "1",   "Mixed", "TwoWay",   "TwoStep",  "P2P",      "24",
                         "Ipv6", "Master", "00:11:22:ff:fe:33:44:55", "-3", "-128", "127",
                         "-1",  "255",   "128",      "6",        "10.0.0.9", "ON",
                         "aa:bb:cc:dd:ee:ff" };
    // Reads the neighbour, number 14 of the same port, and expects plain defaults.
    QTest::newRow("PTP: the other configurations stay default") << filled << net(1, 2, 14) << DefaultPtp;
    // Takes a code without a name for each of the six coded fields. For syncMode this is 1,
    // although 0 and 3 have names. Domain number 0 keeps its "0" in the middle of the gaps.
    QTest::newRow("PTP: codes without a name keep their positions")
        << Setup([](GNSSCard& g) {
               GnssNetConfig& c = g.ports[0].netConfigs[3];
               c.txMode = 3;
               c.wayMode = 2;
               c.syncMode = 1;
               c.delayMechanism = 2;
               c.protocol = 4;
               c.ptpMode = 2;
           })
        << net(0, 2, 3)
        << QStringList { "0", "", "", "", "", "0", "", "", "" } + zeros(7) + QStringList { "", "OFF", "" };
}

// Fills a card, reads one list and compares it. The log has to stay empty as well: a code without
// a name is left out silently and is not reported.
void TestGnssCardJson::lists()
{
    QFETCH(Setup, setup);
    QFETCH(List, list);
    QFETCH(QStringList, values);
    GNSSCard g;
    setup(g);
    LogCapture log;
    QCOMPARE(list(g), values);
    QCOMPARE(log.lines(), QStringList());
}

// Rows with bad arguments. The last column is the one log line expected, which names the refused
// argument and its value.
void TestGnssCardJson::argumentChecks_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("confType");
    QTest::addColumn<int>("configNum");
    QTest::addColumn<QString>("line");

    const QString netConfig = "GNSSCard getJSONparams_NetConfig error, wrong ";
    // confType -1: the port list.
    QTest::newRow("port 2") << 2 << -1 << 0 << "GNSSCard getJSONparams_GNSSport error, wrong portNum 2";
    QTest::newRow("port -1") << -1 << -1 << 0 << "GNSSCard getJSONparams_GNSSport error, wrong portNum -1";
    QTest::newRow("net: confType 3") << 0 << 3 << 0 << netConfig + "confType 3";
    // Uses -2 for a negative confType, because -1 would send the row to the port list instead.
    QTest::newRow("net: confType -2 of port 1") << 1 << -2 << 0 << netConfig + "confType -2";
    // All three arguments are wrong, yet one line appears, for the port. With the next row this
    // fixes the order of the tests: port, confType, configNum.
    QTest::newRow("net: only the port is reported") << 2 << 3 << 16 << netConfig + "portNum 2";
    QTest::newRow("net: the confType before the number") << 0 << 5 << 16 << netConfig + "confType 5";
    QTest::newRow("net: configNum 16") << 1 << 2 << 16 << netConfig + "configNum 16";
    QTest::newRow("net: configNum -1") << 0 << 0 << -1 << netConfig + "configNum -1";
}

// A refused call must return an empty list, not one with default values, and must write exactly
// one line. The card is const, so these getters cannot change it.
void TestGnssCardJson::argumentChecks()
{
    QFETCH(int, port);
    QFETCH(int, confType);
    QFETCH(int, configNum);
    QFETCH(QString, line);
    const GNSSCard g;
    LogCapture log;
    const QStringList values
        = confType == -1 ? g.getJSONparams_GNSSport(port) : g.getJSONparams_NetConfig(port, confType, configNum);
    QCOMPARE(values, QStringList());
    QCOMPARE(log.lines(), QStringList { line });
}

// Creates a QCoreApplication but needs no display.
QTEST_GUILESS_MAIN(TestGnssCardJson)
#include "tst_gnsscard_json.moc"
