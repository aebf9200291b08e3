// The GNSS write codes as plain code: 111 and 117 (words and the card's
// receiver and module in, frame and lines out), 112 and 113 (words in;
// record, lines and queued items out), and the frames of sub-command 30h
// that write or clear one group (record in, frames out).

#include "commandcode.h"
#include "gnsswritecodes.h"
#include "netconfframes.h"
#include "netconftext.h"
#include "slotsmodel.h"

#include <QTest>
#include <QSignalSpy>

namespace {

// Serves both as the index into the card vector and as the slot number in the frames, where it
// shows up as the fourth byte, 04. Changing it means changing that byte in the expected and
// reported frames below.
constexpr int Slot = 4;

// Keeps the frame steps of an outcome, in their order, as upper-case hex with spaces, so that a
// failed comparison shows readable bytes. Steps of other kinds are passed over here; the log steps
// have their own helper.
QStringList framesOf(const writecodes::Outcome& out)
{
    QStringList frames;
    for (const writecodes::Step& s : out.steps) {
        if (s.kind == writecodes::Step::Frame)
            frames << QString::fromLatin1(s.frame.toHex(' ').toUpper());
    }
    return frames;
}

// A log step holds a list of items, which are joined without a separator, so each step becomes one
// string to compare. An outcome without log steps gives an empty list.
QStringList logOf(const writecodes::Outcome& out)
{
    QStringList lines;
    for (const writecodes::Step& s : out.steps) {
        if (s.kind == writecodes::Step::Log)
            lines << s.items.join(QString());
    }
    return lines;
}

// Puts both queues of the card into one list, writes first and then reads. The order inside each
// queue is therefore tested, but not how additions to the two queues were interleaved. A read
// prints as port/number/kind/parts left/isReq, so "read 1/2/0/4/0" is the NET group of port 1,
// number 2, with 4 parts to come.
QStringList queued(const GNSSCard& g)
{
    QStringList out;
    for (const NetConfSendItem& i : g.lNetConfSend)
        out << netconftext::item(i);
    for (const NetConfRequest& r : g.lNetConfReq)
        out << QString("read %1/%2/%3/%4/%5").arg(r.port).arg(r.configNum).arg(r.kind).arg(r.partsLeft).arg(r.isReq);
    return out;
}

// The fields of one configuration that the codes change, as one line.
QString configText(const NetConfig& c)
{
    // Each arg call fills the lowest numbered marker still left, so the calls must stay in the
    // order of the markers. The calls with several strings fill their markers in one go. A new
    // field needs both a marker and a call at the matching place, and the fragments in
    // emptyFieldsNeedStoredOnes_data depend on the "net" and "ntp" layout.
    return QString("net %1 %2 %3 %4 %5 | ntp %6 %7 %8 | ptp %9 %10/%11/%12/%13/%14/%15/%16 %17 "
                   "%18/%19/%20/%21 %22/%23/%24 %25 %26 %27")
        .arg(c.netValid)
        .arg(c.ip4, c.mask, c.gateway)
        .arg(c.ToS)
        .arg(c.ntpValid)
        .arg(c.stratum)
        .arg(c.serverRefId)
        .arg(c.ptpValid)
        .arg(c.txMode)
        .arg(c.wayMode)
        .arg(c.syncMode)
        .arg(c.delayMechanism)
        .arg(c.domainNumber)
        .arg(c.protocol)
        .arg(c.ptpMode)
        .arg(c.clockId)
        .arg(c.announceTimeout)
        .arg(c.syncInterval)
        .arg(c.delayRequest)
        .arg(c.pDelayRequest)
        .arg(c.priority1)
        .arg(c.priority2)
        .arg(c.clockClass)
        .arg(c.remoteMasterAddress, c.remoteMasterMAC)
        .arg(c.enableRemoteMAC);
}

// A configuration with something in every field, to see what a code keeps.
NetConfig filled()
{
    // The three valid flags are not set here. A test that expects a group to be valid sets the
    // flag itself, which makes it visible when a code turns on the flag of the group it wrote.
    NetConfig c;
    c.ip4 = "1.1.1.1";
    c.mask = "255.0.0.0";
    c.gateway = "1.1.1.254";
    c.ToS = 7;
    c.stratum = 3;
    c.serverRefId = "99";
    c.clockId = "5";
    c.txMode = 1;
    c.domainNumber = 9;
    c.ptpMode = 0;
    c.announceTimeout = 1;
    c.priority1 = 100;
    c.remoteMasterAddress = "9.9.9.9";
    c.remoteMasterMAC = "01:02:03:04:05:06";
    c.enableRemoteMAC = true;
    return c;
}

// The fifteen values a PTP write needs in either mode, in the order transmission, way, sync, delay
// mechanism, domain, protocol, mode, clock id, four timing values, two priorities and clock class.
// A Slave takes further values after these. The rows below derive their variants by replacing one
// value between its commas.
const QString Ptp15 = "Multicast,TwoWay,TwoStep,P2P,24,Ipv4,Master,1234567890123,3,-2,1,0,128,127,6";

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name with _data first to
// get its rows. Because the class with Q_OBJECT is defined in a .cpp file, the moc output has to
// be included at the end of this file.
class TestGnssWriteCodes : public QObject {
    Q_OBJECT
private slots:
    void selSys_data();
    void selSys();
    void advSet_data();
    void advSet();
    void setNetConfig_data();
    void setNetConfig();
    void setNetConfigQueuesNothingInEmulatorMode();
    void emptyFieldsNeedStoredOnes_data();
    void emptyFieldsNeedStoredOnes();
    void netWriteKeepsNtpAndPtp_data();
    void netWriteKeepsNtpAndPtp();
    void clearNetConfig_data();
    void clearNetConfig();
    void frames_data();
    void frames();
};

void TestGnssWriteCodes::selSys_data()
{
    // The names add up to a bit mask in the sixth byte: GPS and Glonass give 03, and all four give
    // 0F. The second byte counts the bytes after it, here 5. The rows accept names in different
    // letter case, but only whole names.
    QTest::addColumn<int>("receiverSW");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QStringList>("lines");

    const QStringList ok { "Command complete" };
    QTest::newRow("gps GLONASS") << 29 << QStringList { "gps", "GLONASS" } << QStringList { "77 05 08 04 0C 03 00" }
                                 << ok;
    QTest::newRow("four on 29") << 29 << QStringList { "GPS", "Glonass", "BeiDou", "galileo" }
                                << QStringList { "77 05 08 04 0C 0F 00" } << ok;
    // Only receiver 29 looks at the third and fourth word. On 30 they are dropped unread, so
    // "nonsense" causes no error and the mask stays 03.
    QTest::newRow("four on another receiver: the first two")
        << 30 << QStringList { "GPS", "Glonass", "BeiDou", "nonsense" } << QStringList { "77 05 08 04 0C 03 00" } << ok;
    QTest::newRow("Beidu") << 29 << QStringList { "GPS", "Beidu" } << QStringList()
                           << QStringList { "Wrong GNSS value2!", "Error" };
    QTest::newRow("a part of a name") << 29 << QStringList { "GP" } << QStringList()
                                      << QStringList { "Wrong GNSS value1!", "Error" };
    // Checking goes on after the first bad word, so each bad word gets its own line before the
    // closing "Error". The repeated GPS in the second place draws no complaint.
    QTest::newRow("bad third and fourth on 29")
        << 29 << QStringList { "GPS", "GPS", "x", "y" } << QStringList()
        << QStringList { "Wrong GNSS value3!", "Wrong GNSS value4!", "Error" };
    QTest::newRow("empty") << 29 << QStringList() << QStringList() << QStringList { "Wrong GNSS value!", "Error" };
}

void TestGnssWriteCodes::selSys()
{
    QFETCH(int, receiverSW);
    QFETCH(QStringList, words);
    QFETCH(QStringList, frames);
    QFETCH(QStringList, lines);
    // The vector must be longer than Slot. Only the card under test gets a receiver number, since
    // that number decides how many words count.
    QVector<Card> cards(19);
    cards[Slot].gnssPart.setReceiverSW(receiverSW);
    SlotsModel store;
    const writecodes::Outcome out = writecodes::gnssWrite(cards, store, cmdSetSelSys, Slot, 0, words, true, false);
    QVERIFY(out.answer);
    QCOMPARE(out.lines, lines);
    QCOMPARE(framesOf(out), frames);
    // Each frame must also be logged as "uartCmd " and its hex text. A refused command has no
    // frames and so must leave the log empty too.
    QStringList logged;
    for (const QString& f : frames)
        logged << "uartCmd " + f;
    QCOMPARE(logOf(out), logged);
}

void TestGnssWriteCodes::advSet_data()
{
    // The channel picks what the word changes: 0 the mode, 1 the coordinate format, 2 a flag. The
    // frame carries all of them together, so the two that are not addressed must come from the
    // card's module. With mode 2 and format 1 stored, "XYZ" on channel 1 gives 02 00 00: the mode
    // stays and only the format bit falls.
    QTest::addColumn<int>("chan");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("frame");

    // The card's module: FixPnt, LatLonAlt, altitude valid.
    QTest::newRow("mode Off") << 0 << "Off" << "77 08 08 04 12 00 00 01 00 00";
    QTest::newRow("mode Accumulate") << 0 << "Accumulate" << "77 08 08 04 12 01 00 01 00 00";
    QTest::newRow("mode FixPnt") << 0 << "FixPnt" << "77 08 08 04 12 02 00 01 00 00";
    // Unlike the names of the satellite systems, these words must match in letter case, so
    // "fixpnt" and "on" are refused. An empty frame in a row stands for a refusal.
    QTest::newRow("mode fixpnt") << 0 << "fixpnt" << "";
    QTest::newRow("XYZ") << 1 << "XYZ" << "77 08 08 04 12 02 00 00 00 00";
    QTest::newRow("LatLonAlt") << 1 << "LatLonAlt" << "77 08 08 04 12 02 00 01 00 00";
    // The flag is bit 1 of the byte whose bit 0 is LatLonAlt. ON turns the stored 01 into 03, and
    // OFF leaves 01.
    QTest::newRow("ON") << 2 << "ON" << "77 08 08 04 12 02 00 03 00 00";
    QTest::newRow("OFF") << 2 << "OFF" << "77 08 08 04 12 02 00 01 00 00";
    QTest::newRow("on") << 2 << "on" << "";
    QTest::newRow("chan 3") << 3 << "ON" << "";
    QTest::newRow("chan -1") << -1 << "Off" << "";
}

void TestGnssWriteCodes::advSet()
{
    QFETCH(int, chan);
    QFETCH(QString, word);
    QFETCH(QString, frame);
    QVector<Card> cards(19);
    // The module as the card reported it: FixPnt, LatLonAlt, altitude valid.
    cards[Slot].gnssPart.parseStat1(QByteArray::fromHex("770844040D0200010000"));
    // Makes sure the report was really taken in. Without it, a parser that ignored the bytes would
    // show up only as puzzling frames further down.
    QCOMPARE(cards[Slot].gnssPart.getGnssModule().AdvSetMode, 2);
    SlotsModel store;
    const writecodes::Outcome out = writecodes::gnssWrite(cards, store, cmdSetAdvSet, Slot, chan, { word }, true, false);
    QVERIFY(out.answer);
    QCOMPARE(out.lines, frame.isEmpty() ? QStringList { "Error" } : QStringList { "Command complete" });
    QCOMPARE(framesOf(out), frame.isEmpty() ? QStringList() : QStringList { frame });
    // The card model changes only when the card reports.
    QCOMPARE(cards[Slot].gnssPart.getGnssModule().AdvSetMode, 2);
}

void TestGnssWriteCodes::setNetConfig_data()
{
    // The words are the configuration number, the kind (0 NET, 1 NTP, 2 PTP) and the values
    // separated by commas. Each row starts from filled() in every configuration, so the expected
    // text shows both what was written and what was kept.
    QTest::addColumn<int>("chan");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("config"); // configuration 2 of port `chan` afterwards; empty: unchanged
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("queued");

    // Taken: stored and queued, "Command complete" twice. Refused: "Error"
    // alone, nothing stored, nothing queued.
    const QStringList ok { "Command complete", "Command complete" };
    const QStringList refused { "Error" };
    const QStringList none;
    // A queued write reads port/number/NET NTP PTP, with three digits for each group: the first
    // for write, the second for clear, the third for leaving it alone. A NET write has both of the
    // first two digits set and is followed by reads of all three groups, while an NTP or PTP write
    // reads back only its own. The part counts 4, 1 and 8 match the number of frames per group in
    // frames_data.
    const QStringList net { "1/2/110 001 001", "read 1/2/0/4/0", "read 1/2/1/1/0", "read 1/2/2/8/0" };
    const QStringList ntp { "1/2/001 100 001", "read 1/2/1/1/0" };
    const QStringList ptp { "1/2/001 001 100", "read 1/2/2/8/0" };
    const QStringList netLog { "cmdSetGNnetConfig lNetConfReq size 3" };
    const QStringList oneLog { "cmdSetGNnetConfig lNetConfReq size 1" };
    // The null config marks the record as unchanged, and nothing may be queued. The log is empty
    // unless a row passes one, because most refusals are answered but not logged.
    const auto refusedRow = [&](const char* name, int chan, const QStringList& words, const QStringList& log = {}) {
        QTest::newRow(name) << chan << words << QString() << refused << log << none;
    };

    NetConfig c = filled();
    c.ip4 = "10.1.2.3";
    c.mask = "255.255.255.0";
    c.gateway = "10.1.2.254";
    c.ToS = 0;
    c.netValid = true;
    QTest::newRow("NET") << 1 << QStringList { "2", "0", "10.1.2.3,255.255.255.0,10.1.2.254,0" } << configText(c)
                         << ok << netLog << net;
    // ToS is kept as one byte: -1 is taken and stored as 255, while 300, an empty value and text
    // are refused below.
    c.ToS = 255;
    QTest::newRow("NET ToS -1") << 1 << QStringList { "2", "0", "10.1.2.3,255.255.255.0,10.1.2.254,-1" }
                                << configText(c) << ok << netLog << net;
    // An empty address, mask or gateway means "keep what is stored", which works here because
    // filled() has all three. ToS has no such rule and must be given.
    c = filled();
    c.ToS = 46;
    c.netValid = true;
    QTest::newRow("NET empty address, mask and gateway keep the stored ones")
        << 1 << QStringList { "2", "0", ",,,46" } << configText(c) << ok << netLog << net;
    c.mask = "255.255.0.0";
    QTest::newRow("NET mask alone") << 1 << QStringList { "2", "0", ",255.255.0.0,,46" } << configText(c) << ok
                                    << netLog << net;
    // An address needs exactly four numeric parts of at most 255, and the value list exactly four
    // entries. One bad value refuses the whole command, so a half-written configuration never gets
    // into the record.
    refusedRow("NET address of three parts", 1, { "2", "0", "10.1.2,255.255.255.0,10.1.2.254,0" });
    refusedRow("NET address part 300", 1, { "2", "0", "10.1.2.300,255.255.255.0,10.1.2.254,46" });
    refusedRow("NET mask part no number", 1, { "2", "0", "10.1.2.3,255.x.255.0,10.1.2.254,46" });
    refusedRow("NET gateway of five parts", 1, { "2", "0", "10.1.2.3,255.255.255.0,10.1.2.254.1,46" });
    refusedRow("NET ToS 300", 1, { "2", "0", "10.1.2.3,255.255.255.0,10.1.2.254,300" });
    refusedRow("NET ToS no number", 1, { "2", "0", "10.1.2.3,255.255.255.0,10.1.2.254,x" });
    refusedRow("NET ToS empty", 1, { "2", "0", "10.1.2.3,255.255.255.0,10.1.2.254," });
    refusedRow("NET three values", 1, { "2", "0", "10.1.2.3,255.255.255.0,0" });
    refusedRow("NET five values", 1, { "2", "0", "10.1.2.3,255.255.255.0,10.1.2.254,0,0" });
    refusedRow("kind no number", 1, { "2", "x", "1,2,3" });
    refusedRow("kind empty", 1, { "2", "", "10.1.2.3,255.255.255.0,10.1.2.254,0" });
    // Here a configuration number that is no number is refused and logged in the same way as one
    // out of range. Clearing reads such a word as 0 instead, see clearNetConfig_data.
    refusedRow("number no number", 1, { "x", "0", "10.1.2.3,255.255.255.0,10.1.2.254,0" },
               { "Wrong config number!" });

    c = filled();
    // 4294967295 is the largest value of 32 bits and must pass; 4294967296 below must not. The id
    // is stored as text, exactly as it was given.
    c.stratum = 5;
    c.serverRefId = "4294967295";
    c.ntpValid = true;
    QTest::newRow("NTP") << 1 << QStringList { "2", "1", "5,4294967295" } << configText(c) << ok << oneLog << ntp;
    c = filled();
    // The stratum may be left empty and then stays at the stored 3, but the reference id may not.
    c.serverRefId = "1";
    c.ntpValid = true;
    QTest::newRow("NTP stratum empty keeps the stored one")
        << 1 << QStringList { "2", "1", ",1" } << configText(c) << ok << oneLog << ntp;
    refusedRow("NTP id no number", 1, { "2", "1", "5,abc" });
    refusedRow("NTP id too big", 1, { "2", "1", "5,4294967296" });
    refusedRow("NTP id empty", 1, { "2", "1", "5," });
    refusedRow("NTP stratum 300", 1, { "2", "1", "300,1" });
    refusedRow("NTP stratum no number", 1, { "2", "1", "x,1" });
    refusedRow("NTP three values", 1, { "2", "1", "5,1,1" });

    c = filled();
    // These numbers are the codes of the words in Ptp15: Multicast 1, TwoWay 1, TwoStep 3, P2P 1,
    // Ipv4 2, Master 1. The timing values may be negative, as the -2 shows.
    c.txMode = 1;
    c.wayMode = 1;
    c.syncMode = 3;
    c.delayMechanism = 1;
    c.domainNumber = 24;
    c.protocol = 2;
    c.ptpMode = 1;
    c.clockId = "1234567890123";
    c.announceTimeout = 3;
    c.syncInterval = -2;
    c.delayRequest = 1;
    c.pDelayRequest = 0;
    c.priority1 = 128;
    c.priority2 = 127;
    c.clockClass = 6;
    // A Master has no remote master, so the address, MAC and switch that filled() put there must
    // be gone afterwards and not linger from an earlier Slave setting.
    c.remoteMasterAddress.clear();
    c.remoteMasterMAC.clear();
    c.enableRemoteMAC = false;
    c.ptpValid = true;
    // Kept aside because c is changed for the next rows, and the Slave rows start again from the
    // Master result.
    const NetConfig master = c;
    QTest::newRow("PTP Master") << 1 << QStringList { "2", "2", Ptp15 } << configText(c) << ok << oneLog << ptp;
    // A Master reads the first fifteen values and ignores the rest, even the "ON" without a MAC
    // that would refuse a Slave.
    QTest::newRow("PTP Master, extra values ignored")
        << 1 << QStringList { "2", "2", Ptp15 + ",1.2.3.4,ON" } << configText(c) << ok << oneLog << ptp;
    // Replacing the number together with its commas leaves an empty field in its place, so the
    // values after it do not move up. The stored clock id, 5, must survive.
    QString emptyClock = Ptp15;
    emptyClock.replace(",1234567890123,", ",,");
    c.clockId = filled().clockId;
    QTest::newRow("PTP Master, empty clock id keeps the stored one")
        << 1 << QStringList { "2", "2", emptyClock } << configText(c) << ok << oneLog << ptp;
    QString slave = Ptp15;
    slave.replace("Master", "Slave");
    // A Slave adds an address and ON or OFF, and with ON also a MAC, which makes 17 or 18 values.
    // With OFF the stored MAC is cleared, so the expected one stays empty as in the Master result.
    c = master;
    c.ptpMode = 0;
    c.remoteMasterAddress = "10.0.0.1";
    QTest::newRow("PTP Slave OFF") << 1 << QStringList { "2", "2", slave + ",10.0.0.1,OFF" } << configText(c) << ok
                                   << oneLog << ptp;
    c.remoteMasterMAC = "00:1a:2B:3c:4d:ff";
    c.enableRemoteMAC = true;
    QTest::newRow("PTP Slave ON") << 1 << QStringList { "2", "2", slave + ",10.0.0.1,ON,00:1a:2B:3c:4d:ff" }
                                  << configText(c) << ok << oneLog << ptp;
    c.remoteMasterAddress = filled().remoteMasterAddress;
    QTest::newRow("PTP Slave, empty address keeps the stored one")
        << 1 << QStringList { "2", "2", slave + ",,ON,00:1a:2B:3c:4d:ff" } << configText(c) << ok << oneLog << ptp;
    // section counts from 0 and includes the last index, so 0 to 13 gives fourteen values, one
    // short of what even a Master needs.
    refusedRow("PTP fourteen values", 1, { "2", "2", Ptp15.section(',', 0, 13) });
    refusedRow("PTP Slave, fifteen values", 1, { "2", "2", slave });
    refusedRow("PTP Slave, sixteen values", 1, { "2", "2", slave + ",10.0.0.1" });
    refusedRow("PTP Slave ON, MAC pair 100", 1, { "2", "2", slave + ",10.0.0.1,ON,00:1a:2B:3c:4d:100" });
    refusedRow("PTP Slave ON, five pairs", 1, { "2", "2", slave + ",10.0.0.1,ON,00:1a:2B:3c:4d" });
    refusedRow("PTP Slave ON, no MAC", 1, { "2", "2", slave + ",10.0.0.1,ON" });
    refusedRow("PTP Slave other word", 1, { "2", "2", slave + ",10.0.0.1,on" });
    refusedRow("PTP Slave, address part 256", 1, { "2", "2", slave + ",10.0.0.256,OFF" });
    refusedRow("PTP Slave, address of three parts", 1, { "2", "2", slave + ",10.0.0,OFF" });
    // replace changes the string in place and returns it, so bad must be set afresh before each
    // row. Otherwise the faults would pile up and a row could pass because of an earlier one.
    QString bad = Ptp15;
    refusedRow("PTP domain 300", 1, { "2", "2", bad.replace(",24,", ",300,") });
    bad = Ptp15;
    refusedRow("PTP unknown txMode", 1, { "2", "2", bad.replace("Multicast", "multicast") });
    bad = Ptp15;
    refusedRow("PTP unknown ptpMode", 1, { "2", "2", bad.replace("Master", "Boss") });
    bad = Ptp15;
    refusedRow("PTP clock id no number", 1, { "2", "2", bad.replace(",1234567890123,", ",12x,") });
    bad = Ptp15;
    refusedRow("PTP timing -200", 1, { "2", "2", bad.replace(",-2,", ",-200,") });
    bad = Ptp15;
    refusedRow("PTP Master, priority 256", 1, { "2", "2", bad.replace(",128,", ",256,") });
    bad = slave;
    refusedRow("PTP Slave, priority 256", 1, { "2", "2", bad.replace(",128,", ",256,") + ",10.0.0.1,OFF" });

    QTest::newRow("port 2") << 2 << QStringList { "2", "0", "1,2,3,4" } << QString() << refused
                            << QStringList { "Wrong port number!" } << none;
    // Numbers run from 0 to 15 and ports from 0 to 1. Breaking either limit is logged as well as
    // answered with "Error".
    QTest::newRow("number 16") << 1 << QStringList { "16", "0", "1,2,3,4" } << QString() << refused
                               << QStringList { "Wrong config number!" } << none;
    refusedRow("kind 5", 1, { "2", "5", "1,2" });
    refusedRow("two words", 1, { "2", "0" });
}

void TestGnssWriteCodes::setNetConfig()
{
    QFETCH(int, chan);
    QFETCH(QStringList, words);
    QFETCH(QString, config);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, log);
    QFETCH(QStringList, queued);

    // Every configuration of every port starts out the same, so a write that lands in the wrong
    // place is seen wherever it lands.
    CommonCardData record;
    for (auto& port : record.gnss.ports)
        port.netConfigs.fill(filled());
    const CommonCardData before = record;
    GNSSCard gnss;
    bool stored = false;
    const writecodes::Outcome out = writecodes::setNetConfig(record, stored, gnss, Slot, chan, words, true, true);
    QVERIFY(out.answer);
    QCOMPARE(out.lines, lines);
    QCOMPARE(logOf(out), log);
    // The fetched variable named queued hides the helper of the same name, hence the leading
    // colons.
    QCOMPARE(::queued(gnss), queued);
    // The flag tells the caller that the record changed. It must stay false on a refusal.
    QCOMPARE(stored, !config.isEmpty());
    // Goes through all 32 configurations: only number 2 of the addressed port may differ, and only
    // in a row that expects a change.
    for (int port = 0; port < 2; ++port) {
        for (int n = 0; n < 16; ++n) {
            const QString now = configText(record.gnss.ports[port].netConfigs[n]);
            const bool changed = port == chan && n == 2 && !config.isEmpty();
            QCOMPARE(now, changed ? config : configText(before.gnss.ports[port].netConfigs[n]));
        }
    }
}

void TestGnssWriteCodes::setNetConfigQueuesNothingInEmulatorMode()
{
    CommonCardData record;
    GNSSCard gnss;
    bool stored = false;
    // The first of the two flags at the end is false for emulator mode. The record is still
    // changed and both answer lines still come, but neither queue may grow, since there is no card
    // to work them off.
    const writecodes::Outcome out = writecodes::setNetConfig(
        record, stored, gnss, Slot, 0, { "3", "1", "5,7" }, false, true);
    QCOMPARE(out.lines, (QStringList { "Command complete", "Command complete" }));
    QVERIFY(stored);
    QCOMPARE(record.gnss.ports[0].netConfigs[3].serverRefId, QString("7"));
    QVERIFY(gnss.lNetConfSend.isEmpty());
    QVERIFY(gnss.lNetConfReq.isEmpty());
    // Clearing answers with one line where setting answers with two. It does not take the record
    // at all, so the queues are all there is to check.
    const writecodes::Outcome cleared = writecodes::clearNetConfig(gnss, Slot, 0, { "3", "1" }, false, true);
    QCOMPARE(cleared.lines, QStringList { "Command complete" });
    QVERIFY(gnss.lNetConfSend.isEmpty());
    QVERIFY(gnss.lNetConfReq.isEmpty());
}

void TestGnssWriteCodes::emptyFieldsNeedStoredOnes_data()
{
    // The same rules as in setNetConfig_data, but on a default configuration. Leaving a value
    // empty is allowed only if the stored one can stand in for it. The stratum is a number and
    // always has a value, so its 0 is kept, whereas an empty address text cannot be used.
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("config"); // empty: refused

    // A configuration never set: an empty value has nothing to keep.
    QTest::newRow("NET without any address") << QStringList { "2", "0", ",,,46" } << QString();
    QTest::newRow("NET without a mask") << QStringList { "2", "0", "10.1.2.3,,10.1.2.254,46" } << QString();
    QTest::newRow("NET whole") << QStringList { "2", "0", "10.1.2.3,255.255.255.0,10.1.2.254,46" }
                               << "net 1 10.1.2.3 255.255.255.0 10.1.2.254 46";
    QString slave = Ptp15;
    slave.replace("Master", "Slave");
    QTest::newRow("PTP Slave without a remote master address") << QStringList { "2", "2", slave + ",,OFF" }
                                                               << QString();
    QTest::newRow("NTP without a stratum: 0 kept") << QStringList { "2", "1", ",7" } << "ntp 1 0 7";
}

void TestGnssWriteCodes::emptyFieldsNeedStoredOnes()
{
    QFETCH(QStringList, words);
    QFETCH(QString, config);
    CommonCardData record;
    GNSSCard gnss;
    bool stored = false;
    const writecodes::Outcome out = writecodes::setNetConfig(record, stored, gnss, Slot, 1, words, true, false);
    QCOMPARE(stored, !config.isEmpty());
    if (config.isEmpty()) {
        QCOMPARE(out.lines, QStringList { "Error" });
        QVERIFY(gnss.lNetConfSend.isEmpty());
        QVERIFY(gnss.lNetConfReq.isEmpty());
        QCOMPARE(configText(record.gnss.ports[1].netConfigs[2]), configText(NetConfig()));
    } else {
        QCOMPARE(out.lines, (QStringList { "Command complete", "Command complete" }));
        // The row gives only the text of the group it writes, so this looks for that part and
        // leaves the other groups unchecked.
        QVERIFY(configText(record.gnss.ports[1].netConfigs[2]).contains(config));
    }
}

namespace {

// The card's report of configuration 2 of port 1 (69h, address byte 21h),
// valid: NTP stratum 4 and reference id 0A0B0C0D; PTP a Master with the
// clock id 0102030405060708.
const QStringList ReportedNtp { "77 0A 69 04 21 11 04 0D 0C 0B 0A 00" };
// PTP comes in eight parts, numbered in the byte after 12h. Numbers are sent lowest byte first:
// the clock id fills parts 1 and 2 as 08 07 06 05 and 04 03 02 01. Parts 5 to 7 hold the remote
// master and are zero for a Master.
const QStringList ReportedPtp { "77 0A 69 04 21 12 00 9A 05 01 00 00", "77 0A 69 04 21 12 01 08 07 06 05 00",
                                "77 0A 69 04 21 12 02 04 03 02 01 00", "77 0A 69 04 21 12 03 03 FE 01 00 00",
                                "77 0A 69 04 21 12 04 80 7F 06 00 00", "77 0A 69 04 21 12 05 00 00 00 00 00",
                                "77 0A 69 04 21 12 06 00 00 00 00 00", "77 0A 69 04 21 12 07 00 00 00 00 00" };
// The writes of these groups, as data of command 08h ("+": a 5 ms pause before).
const QStringList CardNtp { "+30 21 01 04 0D 0C 0B 0A" };
// The same four data bytes as in the reports, so what the card told must go back to it unchanged.
// Only the first frame of a group has the pause.
const QStringList CardPtp { "+30 21 02 00 9A 05 01 00", "30 21 02 01 08 07 06 05", "30 21 02 02 04 03 02 01",
                            "30 21 02 03 03 FE 01 00", "30 21 02 04 80 7F 06 00", "30 21 02 05 00 00 00 00",
                            "30 21 02 06 00 00 00 00", "30 21 02 07 00 00 00 00" };
// The same groups as the record of filled() holds them.
const QStringList RecordNtp { "+30 21 01 03 63 00 00 00" };
// Part 0 starts with a word of packed fields: domain 9 shifted by 6 is 240h, and txMode 1 makes it
// 241h, sent as 41 02. Its third byte is 02 for a Slave and 01 for a Master. The address and MAC
// go out in reverse order, and the closing 80 stands for the enabled remote MAC.
const QStringList RecordPtp { "+30 21 02 00 41 02 02 00", "30 21 02 01 05 00 00 00", "30 21 02 02 00 00 00 00",
                              "30 21 02 03 01 00 00 00", "30 21 02 04 64 00 00 00", "30 21 02 05 09 09 09 09",
                              "30 21 02 06 06 05 04 03", "30 21 02 07 02 01 00 80" };

// Builds the write frames for port 1, number 2, the configuration these tests use. A group whose
// valid flag is off gives an empty list.
QStringList writes(const GnssConfig& cfg, int kind)
{
    QStringList out;
    for (const netconfframes::Part& p : netconfframes::build(cfg, 1, 2, kind, false))
        out << (p.pause ? "+" : "") + QString::fromLatin1(p.data.toHex(' ').toUpper());
    return out;
}

} // namespace

void TestGnssWriteCodes::netWriteKeepsNtpAndPtp_data()
{
    // The first two columns say which groups are valid in the record, the next two which ones the
    // card has reported. A NET write must take the other two groups along if either side knows
    // them. Each group is decided separately, and the record wins over the card.
    QTest::addColumn<bool>("recordNtp");
    QTest::addColumn<bool>("recordPtp");
    QTest::addColumn<bool>("cardNtp");
    QTest::addColumn<bool>("cardPtp");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("ntp");
    QTest::addColumn<QStringList>("ptp");

    // With neither side knowing NTP or PTP, their digits stay 001 and nothing is written for them,
    // although filled() left values in those fields. The valid flag decides, not the content.
    QTest::newRow("known to neither: NET alone")
        << false << false << false << false << "1/2/110 001 001" << QStringList() << QStringList();
    QTest::newRow("the card's NTP and PTP") << false << false << true << true << "1/2/110 100 100" << CardNtp
                                            << CardPtp;
    QTest::newRow("the record's before the card's")
        << true << true << true << true << "1/2/110 100 100" << RecordNtp << RecordPtp;
    QTest::newRow("the record's NTP, the card's PTP")
        << true << false << false << true << "1/2/110 100 100" << RecordNtp << CardPtp;
    QTest::newRow("the record's PTP, NTP known to neither")
        << false << true << false << false << "1/2/110 001 100" << QStringList() << RecordPtp;
}

void TestGnssWriteCodes::netWriteKeepsNtpAndPtp()
{
    QFETCH(bool, recordNtp);
    QFETCH(bool, recordPtp);
    QFETCH(bool, cardNtp);
    QFETCH(bool, cardPtp);
    QFETCH(QString, item);
    QFETCH(QStringList, ntp);
    QFETCH(QStringList, ptp);

    CommonCardData record;
    // A reference into the record, so the flags set through it are what setNetConfig sees. The
    // values are the same in each row, which lets the frames show whether the record or the card
    // was the source.
    NetConfig& c = record.gnss.ports[1].netConfigs[2];
    c = filled();
    c.ntpValid = recordNtp;
    c.ptpValid = recordPtp;
    GNSSCard gnss;
    QStringList reports;
    if (cardNtp)
        reports << ReportedNtp;
    if (cardPtp)
        reports << ReportedPtp;
    // The reports go through the real parser, one frame at a time, and each must be accepted with
    // 1. The PTP group is known only after its eight parts.
    for (const QString& frame : reports) {
        NetConfRequest answer;
        QCOMPARE(gnss.parseNetworkConfiguration(QByteArray::fromHex(frame.toLatin1()), answer), 1);
    }

    bool stored = false;
    const writecodes::Outcome out = writecodes::setNetConfig(
        record, stored, gnss, Slot, 1, { "2", "0", "10.1.2.3,255.255.255.0,10.1.2.254,0" }, true, false);
    QCOMPARE(out.lines, (QStringList { "Command complete", "Command complete" }));
    QVERIFY(stored);
    // Only the writes are compared here, without the reads that were queued with them.
    QCOMPARE(netconftext::items(gnss), QStringList { item });
    // What the transfer then sends of NTP and PTP, from the stored record.
    QCOMPARE(writes(record.gnss, 1), ntp);
    QCOMPARE(writes(record.gnss, 2), ptp);
    QCOMPARE(writes(record.gnss, 0).size(), 4);

    // Without a card to send to, the record keeps only what was set.
    CommonCardData plain;
    // The card object still holds the reports from above. With the send flag false they must not
    // be copied, so NTP and PTP stay invalid in this second record and give no frames.
    plain.gnss.ports[1].netConfigs[2] = filled();
    QVERIFY(writecodes::setNetConfig(plain, stored, gnss, Slot, 1, { "2", "0", "10.1.2.3,255.255.255.0,10.1.2.254,0" },
                                     false, false)
                .answer);
    QCOMPARE(writes(plain.gnss, 1), QStringList());
    QCOMPARE(writes(plain.gnss, 2), QStringList());
}

void TestGnssWriteCodes::clearNetConfig_data()
{
    QTest::addColumn<int>("chan");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("queued");

    // Clearing uses the same queue text as writing, with the middle digit set. Clearing NET also
    // reads all three groups back, as a NET write does.
    const QStringList ok { "Command complete" };
    QTest::newRow("NET") << 0 << QStringList { "4", "0" } << ok << QStringList()
                         << QStringList { "0/4/010 001 001", "read 0/4/0/4/0", "read 0/4/1/1/0", "read 0/4/2/8/0" };
    QTest::newRow("NTP port 1 number 3") << 1 << QStringList { "3", "1" } << ok << QStringList()
                                         << QStringList { "1/3/001 010 001", "read 1/3/1/1/0" };
    QTest::newRow("PTP number 15") << 0 << QStringList { "15", "2" } << ok << QStringList()
                                   << QStringList { "0/15/001 001 010", "read 0/15/2/8/0" };
    // Words that are no numbers count as 0, so "a" and "b" clear the NET group of configuration 0.
    // Anyone making this stricter has to change this row.
    QTest::newRow("words no numbers: 0 NET") << 0 << QStringList { "a", "b" } << ok << QStringList()
                                             << QStringList { "0/0/010 001 001", "read 0/0/0/4/0", "read 0/0/1/1/0",
                                                              "read 0/0/2/8/0" };
    QTest::newRow("kind 3") << 0 << QStringList { "4", "3" } << QStringList { "Error" } << QStringList()
                            << QStringList();
    QTest::newRow("port 2") << 2 << QStringList { "4", "0" } << QStringList { "Error" }
                            << QStringList { "Wrong port number!" } << QStringList();
    QTest::newRow("number 16") << 0 << QStringList { "16", "0" } << QStringList { "Error" }
                               << QStringList { "Wrong config number!" } << QStringList();
    // Exactly two words are taken, and an extra one refuses the command without a log line.
    QTest::newRow("three words") << 0 << QStringList { "4", "0", "x" } << QStringList { "Error" } << QStringList()
                                 << QStringList();
}

void TestGnssWriteCodes::clearNetConfig()
{
    QFETCH(int, chan);
    QFETCH(QStringList, words);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, log);
    QFETCH(QStringList, queued);
    GNSSCard gnss;
    const writecodes::Outcome out = writecodes::clearNetConfig(gnss, Slot, chan, words, true, true);
    QVERIFY(out.answer);
    QCOMPARE(out.lines, lines);
    QCOMPARE(logOf(out), log);
    QCOMPARE(::queued(gnss), queued);
}

void TestGnssWriteCodes::frames_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("clear");
    QTest::addColumn<QString>("change"); // what differs from a valid configuration
    QTest::addColumn<QStringList>("frames"); // data of command 08h; "+" a 5 ms pause before

    const QStringList net { "+30 21 00 00 03 02 01 0A", "30 21 00 01 00 FF FF FF", "30 21 00 02 FE 02 01 0A",
                            "30 21 00 03 2E" };
    QTest::newRow("NET") << 0 << false << "" << net;
    QTest::newRow("NET not valid") << 0 << false << "netValid=0" << QStringList();
    // A value that cannot be parsed drops only its own frame, and the others still go out. The
    // pause belongs to the address frame and is dropped with it, so the remaining frames have
    // none.
    QTest::newRow("NET address of three parts") << 0 << false << "ip4=10.1.2" << QStringList(net.mid(1));
    QTest::newRow("NET address part 300") << 0 << false << "mask=255.255.300.0"
                                          << QStringList { net.at(0), net.at(2), net.at(3) };
    QTest::newRow("NET gateway no number") << 0 << false << "gateway=10.1.x.254" << QStringList(net.mid(0, 2) << net.at(3));
    // Clearing is a single short frame whose last byte is 10h plus the kind. It needs no valid
    // group and has no pause.
    QTest::newRow("NET clear") << 0 << true << "netValid=0" << QStringList { "30 21 10" };
    QTest::newRow("NTP") << 1 << false << "" << QStringList { "+30 21 01 05 0D 0C 0B 0A" };
    // NTP has just one frame, so an id that is no number or needs more than 32 bits leaves nothing
    // to send.
    QTest::newRow("NTP id no number") << 1 << false << "serverRefId=x" << QStringList();
    QTest::newRow("NTP id 33 bits") << 1 << false << "serverRefId=4294967296" << QStringList();
    QTest::newRow("NTP not valid") << 1 << false << "ntpValid=0" << QStringList();
    QTest::newRow("NTP clear") << 1 << true << "" << QStringList { "30 21 11" };
    // Part 3 holds the timing values as signed bytes, so -2 becomes FE. Part 4 holds the
    // priorities 128 and 127 and the class 6 as 80 7F 06.
    const QStringList master { "+30 21 02 00 9A 05 01 00", "30 21 02 01 08 07 06 05", "30 21 02 02 04 03 02 01",
                               "30 21 02 03 03 FE 01 00", "30 21 02 04 80 7F 06 00", "30 21 02 05 00 00 00 00",
                               "30 21 02 06 00 00 00 00", "30 21 02 07 00 00 00 00" };
    QTest::newRow("PTP Master") << 2 << false << "" << master;
    // A Slave differs from the Master in the mode byte of part 0 and in parts 5 to 7. The MAC
    // 00:1a:2B:3c:4d:ff is sent from its end: FF 4D 3C 2B in part 6, then 1A 00 in part 7 with the
    // enable byte 80.
    QStringList slave = master;
    slave[0] = "+30 21 02 00 9A 05 02 00";
    slave[5] = "30 21 02 05 01 00 00 0A";
    slave[6] = "30 21 02 06 FF 4D 3C 2B";
    slave[7] = "30 21 02 07 1A 00 00 80";
    QTest::newRow("PTP Slave ON") << 2 << false << "ptpMode=0" << slave;
    // With the remote MAC switched off, parts 6 and 7 are still sent, but as zeros, even though
    // the configuration holds a MAC.
    QStringList off = slave;
    off[6] = "30 21 02 06 00 00 00 00";
    off[7] = "30 21 02 07 00 00 00 00";
    QTest::newRow("PTP Slave OFF") << 2 << false << "ptpMode=0 enableRemoteMAC=0" << off;
    // The MAC spans two parts, so a bad one drops both 6 and 7. A bad address drops only part 5.
    QTest::newRow("PTP Slave, MAC of five pairs") << 2 << false << "ptpMode=0 remoteMasterMAC=00:1a:2B:3c:4d"
                                                  << QStringList(slave.mid(0, 6));
    QTest::newRow("PTP Slave, MAC pair 100") << 2 << false << "ptpMode=0 remoteMasterMAC=00:1a:2B:3c:4d:100"
                                             << QStringList(slave.mid(0, 6));
    QTest::newRow("PTP Slave, address of five parts") << 2 << false << "ptpMode=0 remoteMasterAddress=10.0.0.1.1"
                                                      << QStringList(slave.mid(0, 5) << slave.mid(6));
    // A clock id that is no number is sent as zero and not left out, unlike a bad address or MAC.
    QStringList zeroClock = master;
    zeroClock[1] = "30 21 02 01 00 00 00 00";
    zeroClock[2] = "30 21 02 02 00 00 00 00";
    QTest::newRow("PTP clock id no number") << 2 << false << "clockId=x" << zeroClock;
    QStringList wide = master;
    // Each field masked to its width: domain 0x1FF gives FF.
    wide[0] = "+30 21 02 00 FF FF 01 00";
    QTest::newRow("PTP word of wide fields") << 2 << false
                                             << "txMode=7 wayMode=3 syncMode=7 delayMechanism=3 domainNumber=511 "
                                                "protocol=7"
                                             << wide;
    QTest::newRow("PTP not valid") << 2 << false << "ptpValid=0" << QStringList();
    QTest::newRow("PTP clear") << 2 << true << "" << QStringList { "30 21 12" };
    // Groups other than 0 to 2 give nothing, even for a clear, which otherwise always yields a
    // frame for a valid port and number.
    QTest::newRow("kind 3") << 3 << true << "" << QStringList();
}

void TestGnssWriteCodes::frames()
{
    QFETCH(int, kind);
    QFETCH(bool, clear);
    QFETCH(QString, change);
    QFETCH(QStringList, frames);

    GnssConfig cfg;
    // Starts from a configuration in which all three groups are valid and every frame can be
    // built, so that a row's change is the only reason for a difference.
    NetConfig& c = cfg.ports[1].netConfigs[2];
    c.netValid = c.ntpValid = c.ptpValid = true;
    c.ip4 = "10.1.2.3";
    c.mask = "255.255.255.0";
    c.gateway = "10.1.2.254";
    c.ToS = 46;
    c.stratum = 5;
    c.serverRefId = "168496141"; // 0A0B0C0D
    c.txMode = 2;
    c.wayMode = 0;
    c.syncMode = 3;
    c.delayMechanism = 0;
    // The rest of that word comes from syncMode 3 shifted by 3, which is 18h, and txMode 2.
    // Together they make 59Ah, sent as 9A 05.
    c.domainNumber = 22; // 0x16 << 6 = 0x580
    c.protocol = 0;
    c.ptpMode = 1;
    c.clockId = "72623859790382856"; // 0102030405060708
    c.announceTimeout = 3;
    c.syncInterval = -2;
    c.delayRequest = 1;
    c.priority1 = 128;
    c.priority2 = 127;
    c.clockClass = 6;
    c.remoteMasterAddress = "10.0.0.1";
    c.remoteMasterMAC = "00:1a:2B:3c:4d:ff";
    c.enableRemoteMAC = true;
    // The change text is a list of name=value pairs separated by spaces. An empty text gives no
    // pairs and leaves the configuration as set above. Values therefore cannot contain a space.
    for (const QString& assignment : change.split(' ', Qt::SkipEmptyParts)) {
        const QString name = assignment.section('=', 0, 0);
        const QString value = assignment.section('=', 1);
        if (name == "netValid")
            c.netValid = value == "1";
        else if (name == "ntpValid")
            c.ntpValid = value == "1";
        else if (name == "ptpValid")
            c.ptpValid = value == "1";
        else if (name == "enableRemoteMAC")
            c.enableRemoteMAC = value == "1";
        else if (name == "ip4")
            c.ip4 = value;
        else if (name == "mask")
            c.mask = value;
        else if (name == "gateway")
            c.gateway = value;
        else if (name == "serverRefId")
            c.serverRefId = value;
        else if (name == "clockId")
            c.clockId = value;
        else if (name == "remoteMasterAddress")
            c.remoteMasterAddress = value;
        else if (name == "remoteMasterMAC")
            c.remoteMasterMAC = value;
        else if (name == "ptpMode")
            c.ptpMode = value.toInt();
        else if (name == "txMode")
            c.txMode = value.toInt();
        else if (name == "wayMode")
            c.wayMode = value.toInt();
        else if (name == "syncMode")
            c.syncMode = value.toInt();
        else if (name == "delayMechanism")
            c.delayMechanism = value.toInt();
        else if (name == "domainNumber")
            c.domainNumber = value.toInt();
        else if (name == "protocol")
            c.protocol = value.toInt();
        else
            QFAIL(qPrintable("unknown field " + name));
    }
    // The row's kind and clear flag go straight to the builder, with no queue or record check in
    // between, which lets a row ask for kinds that the command codes refuse.
    QStringList out;
    for (const netconfframes::Part& p : netconfframes::build(cfg, 1, 2, kind, clear))
        out << (p.pause ? "+" : "") + QString::fromLatin1(p.data.toHex(' ').toUpper());
    QCOMPARE(out, frames);
    // Out of range: nothing.
    QVERIFY(netconfframes::build(cfg, 2, 2, 0, true).isEmpty());
    // Uses the clear form on purpose, since it does not depend on the content: an empty result can
    // only come from the check of port and number.
    QVERIFY(netconfframes::build(cfg, 1, 16, 0, true).isEmpty());
    QVERIFY(netconfframes::build(cfg, -1, 2, 0, true).isEmpty());
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestGnssWriteCodes)
#include "tst_gnsswritecodes.moc"
