// The GNSS card part: its values after construction and reset, the selected
// systems, the antenna reply counters, independent copies of the queued
// network configuration entries, and the listings of the card and of the
// antenna monitor.

#include "card.h"
#include "cardtestsupport.h"

#include <QTest>
#include <QSignalSpy>

#include <functional>

namespace {

using Setup = std::function<void(GNSSCard&)>;

// fromHex skips characters that are not hex digits, so the spaces inside the frame texts below are
// layout and add no bytes.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// The slot and isReq are fixed because no test here varies them. The four arguments are the fields
// the tests tell entries apart by.
NetConfRequest request(int port, int configNum, int kind, int partsLeft)
{
    NetConfRequest r;
    r.slot = 4;
    r.port = port;
    r.configNum = configNum;
    r.kind = kind;
    r.partsLeft = partsLeft;
    r.isReq = true;
    return r;
}

// ntpDone is left as the struct initialises it. The copy test depends on that, since it sets the
// flag in the source and expects it still clear in the copy.
NetConfSendItem sendItem(int port, int configNum)
{
    NetConfSendItem item;
    item.port = port;
    item.configNum = configNum;
    item.ntpSet = true;
    return item;
}

// The terse listing of a new part, line by line.
const QStringList FreshTerse {
    "mode, AUTO",
    "state, Warmup",
    "actC, 255",
    "measMode, OFF",
    "wtBan, 0",
    "banFPGA, OFF",
    "wtRT1, 0",
    "wtRT2, 0",
    "wtRT3, 0",
    "power1, OFF",
    "power2, OFF",
    "power3, OFF",
    "state1, OFF",
    "state2, OFF",
    "state3, OFF",
    "priT, 0 0 0 ",
    "priCurr, 0 0 0 ",
    "clkClass, 0 0 0 ",
    "ssm, NONE",
    "SMAmode, workMode",
    "offsetTIE, 0",
    "enableSSM, OFF",
    "GNSS Module params:",
    "pdop, 0.00",
    "pdopMask, 0.0",
    "measDataValid, 0",
    "dateTime, ",
    "antennaCableDelay, 0",
    "latitude, 0.00000 N",
    "longtitude, 0.00000 W",
    "altitude, 0.0",
    "satTrCount, 0",
    "SNR, 0",
    "SNRmask, 0",
    "elevationMask, 0",
    "stateTimerCounter, 0",
    "refNumber, 0",
    "selSys, ",
    "countGPS, 0",
    "countGlonass, 0",
    "countBeiDou, 0",
    "countGalileo, 0",
    "Advanced Settings:",
    "AdvSetMode, Off",
    "CoordSys, XYZ",
    "AltInval, OFF",
    "XLatFix, 0",
    "YLongFix, 0",
    "ZAltFix, 0",
    "precFP, 0",
    "minTAcc, 0",
    "limLocPrec, 0",
    "timeAcc, 0",
    "statAcc, Off",
    "X_Lat, 0",
    "Y_Long, 0",
    "Z_Alt, 0",
    "averVal, 0",
    "led0, GREEN",
    "led1, OFF",
    "led2, OFF",
    "led3, OFF",
    "led4, OFF",
    "led5, OFF",
    "led6, OFF",
    "led7, OFF",
};

} // namespace

// QTest::addColumn and QFETCH carry the setup function through Qt's meta-type system, which needs
// this declaration. It specialises a Qt template, so it has to stand outside the namespace above
// and before the first use of Setup as a column.
Q_DECLARE_METATYPE(Setup)

class TestGnssCard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void construction();
    void reset();
    void cardResetResetsThePart();
    void selectedSystems_data();
    void selectedSystems();
    void antennaCounters_data();
    void antennaCounters();
    void copiedCardKeepsItsQueuedEntries();
    void moduleCopyIsTaken();
    void freshListing();
    void listingLines_data();
    void listingLines();
    void antennaListing_data();
    void antennaListing();
};

// Qt Test runs this before the other tests and skips them all if it fails. The zone has to differ
// from UTC, or a mix-up of local time and UTC in the date tests would go unnoticed.
void TestGnssCard::initTestCase()
{
    QVERIFY(useNonUtcLocalZone() != 0);
}

// The card is const, so what is read here, getReceiverSW and selectedSystems included, has to be
// callable without changing the card.
void TestGnssCard::construction()
{
    const GNSSCard g;
    QCOMPARE(g.actC, 255);
    QCOMPARE(g.manualChannel, -1);
    QCOMPARE(g.lastEventState, -1);
    QCOMPARE(g.getReceiverSW(), 29);
    // Both axes share one set of hemisphere codes: 0 is N, 1 is W, 2 is S and 3 is E. The new card
    // therefore lists its zero position as N and W.
    QCOMPARE(g.module.lonHemisphere, 1);
    QCOMPARE(g.module.latHemisphere, 0);
    // Code 1 is listed as GREEN. reset() puts 0 here instead, so a constructed card and a reset
    // card differ in this field.
    QCOMPARE(g.led0, 1);
    QCOMPARE(g.led7, 0);
    // The date is null but already carries the UTC spec. A null date is listed as an empty text
    // after "dateTime, ".
    QVERIFY(g.module.dateTime.isNull());
    QCOMPARE(g.module.dateTime.timeSpec(), Qt::UTC);
    QCOMPARE(g.channels.size(), 3);
    QCOMPARE(g.module.satellites.size(), 128);
    QCOMPARE(g.ports.size(), 2);
    // With 16 entries for each port, the valid configuration numbers run from 0 to 15.
    for (const GnssPort& port : g.ports)
        QCOMPARE(port.netConfigs.size(), 16);
    QCOMPARE(g.ledsChannels, QVector<int>({ 0, 0, 0 }));
    QCOMPARE(g.ledsAux, QVector<int>({ 0, 0, 0 }));
    QVERIFY(!g.readNetConf);
    QVERIFY(g.lNetConfSend.isEmpty());
    QVERIFY(g.lNetConfReq.isEmpty());
    QString names;
    QCOMPARE(g.selectedSystems(names), 0);
}

// Fills the part with values that differ from the expected ones, resets it once, then checks two
// groups: the fields that go back and the fields that must survive. A field added to reset()
// belongs in the first group, and one that must outlive it in the second.
void TestGnssCard::reset()
{
    GNSSCard g;
    g.readNetConf = true;
    g.lastEventState = 2;
    g.lNetConfSend << sendItem(1, 3);
    g.lNetConfReq << request(0, 5, 2, 8);
    g.waitConfirmCounter = 1;
    g.confirmWaitTime = 2;
    g.netConfReqAge = 1;
    g.netConfReqInFlight = 1;
    g.state = 2;
    g.actC = 1;
    g.led7 = 2;
    g.antPollCount = 5;
    g.antReplyCount = 4;
    g.setPtpNtpHW("hw 2");
    g.setReceiverSW(15);
    g.module.satTrCount = 7;
    // The first and the last of the 128 satellites are marked, so a loop that starts late or stops
    // early leaves an ID behind.
    g.module.satellites[0].ID = 12;
    g.module.satellites[0].tracked = true;
    g.module.satellites[127].ID = 3;
    g.module.satellites[127].snr = 40;
    g.module.latitude = 45.5;
    g.ports[1].mtu = 1500;

    g.reset();
    QVERIFY(!g.readNetConf);
    // The idle value is -1, as after construction, and not 0 like the counters below.
    QCOMPARE(g.lastEventState, -1);
    QCOMPARE(g.waitConfirmCounter, 0);
    QCOMPARE(g.confirmWaitTime, 0);
    QCOMPARE(g.netConfReqAge, 0);
    QCOMPARE(g.netConfReqInFlight, 0);
    QCOMPARE(g.state, 0);
    // led0 was not touched above. It goes from the constructed 1 to 0, which shows that reset()
    // does not simply rebuild the part.
    QCOMPARE(g.led0, 0);
    QCOMPARE(g.led7, 0);
    QCOMPARE(g.antPollCount, 0);
    QCOMPARE(g.antReplyCount, 0);
    QCOMPARE(g.module.satTrCount, 0);
    for (const GnssSatellite& s : g.module.satellites) {
        QCOMPARE(s.ID, 0);
        QVERIFY(!s.tracked);
    }
    // What stays.
    QCOMPARE(g.module.satellites[127].snr, 40);
    // The wait counters and the in-flight mark are cleared while both queues keep their entries,
    // so requests not yet finished are still there after a reset.
    QCOMPARE(g.lNetConfSend.size(), 1);
    QCOMPARE(g.lNetConfSend.first().configNum, 3);
    QCOMPARE(g.lNetConfReq.size(), 1);
    QCOMPARE(g.lNetConfReq.first().partsLeft, 8);
    // actC keeps 1 and does not return to the constructed 255. The hardware text and the receiver
    // number set above stay in the same way.
    QCOMPARE(g.actC, 1);
    QCOMPARE(g.module.latitude, 45.5);
    QCOMPARE(g.ports[1].mtu, 1500);
    QCOMPARE(g.getPtpNtpHW(), QString("hw 2"));
    QCOMPARE(g.getReceiverSW(), 15);
}

// Checks that Card::reset() reaches the GNSS part of a card of that type. led0 is 1 after
// construction, so finding 0 proves the call was passed on, and the queued request must survive on
// this path too.
void TestGnssCard::cardResetResetsThePart()
{
    Card card;
    card.present = true;
    card.type = CardGNSS;
    card.slot = 4;
    card.gnssPart.lNetConfReq << request(1, 15, 0, 4);
    card.reset();
    QCOMPARE(card.gnssPart.led0, 0);
    QCOMPARE(card.gnssPart.lNetConfReq.size(), 1);
}

// The returned mask uses the same bits as the use column: 1, 2, 4 and 8. The names follow that
// order, with one space between them and none at the end.
void TestGnssCard::selectedSystems_data()
{
    QTest::addColumn<int>("receiverSW");
    QTest::addColumn<int>("use"); // bits: GPS, Glonass, BeiDou, Galileo
    QTest::addColumn<QString>("names");
    QTest::addColumn<int>("mask");

    QTest::newRow("all four") << 29 << 0xF << "GPS Glonass BeiDou Galileo" << 15;
    // Receiver 15 leaves out Galileo even when its flag is set: 0xF loses bit 8 and becomes 7.
    // With receiver 29 the same flags give 15.
    QTest::newRow("all four, receiver 15") << 15 << 0xF << "GPS Glonass BeiDou" << 7;
    QTest::newRow("only BeiDou") << 29 << 0x4 << "BeiDou" << 4;
    // The one flag that is set does not count for this receiver, so the result equals that of no
    // selection at all: an empty text and mask 0.
    QTest::newRow("only Galileo, receiver 15") << 15 << 0x8 << "" << 0;
    QTest::newRow("Glonass and Galileo") << 29 << 0xA << "Glonass Galileo" << 10;
    QTest::newRow("none") << 29 << 0 << "" << 0;
}

void TestGnssCard::selectedSystems()
{
    QFETCH(int, receiverSW);
    QFETCH(int, use);
    QFETCH(QString, names);
    QFETCH(int, mask);

    GNSSCard g;
    g.setReceiverSW(receiverSW);
    g.module.useGPS = use & 1;
    g.module.useGlonass = use & 2;
    g.module.useBeiDou = use & 4;
    g.module.useGalileo = use & 8;
    // The text passed in must be replaced, not extended. In the rows that expect no names, a
    // method that returned early without clearing it would leave "stale" here.
    QString got = "stale";
    QCOMPARE(g.selectedSystems(got), mask);
    QCOMPARE(got, names);
}

// A reply adds one to the reply counter, which runs from 0 to 1000 and then starts again at 0, and
// sets the poll counter to the same value. Replies lost so far are thereby forgiven as soon as one
// arrives.
void TestGnssCard::antennaCounters_data()
{
    QTest::addColumn<int>("polls");
    QTest::addColumn<int>("replies");
    QTest::addColumn<int>("after"); // both counters after one reply

    // Four replies are missing before the call. The reply takes the counter from 999 to 1000,
    // which is still a valid value, and the polls drop from 1003 to 1000.
    QTest::newRow("999 to 1000") << 1003 << 999 << 1000;
    QTest::newRow("1000 wraps to 0") << 1000 << 1000 << 0;
    // Seven replies are missing here. The reply makes both counters 3, so the poll counter follows
    // the replies down from 9 and is not counted on.
    QTest::newRow("polls restart from the replies") << 9 << 2 << 3;
}

void TestGnssCard::antennaCounters()
{
    QFETCH(int, polls);
    QFETCH(int, replies);
    QFETCH(int, after);

    GNSSCard g;
    g.antPollCount = polls;
    g.antReplyCount = replies;
    QCOMPARE(g.getAntLostReplies(), polls - replies);
    g.incAntReplyCount();
    QCOMPARE(g.antReplyCount, after);
    QCOMPARE(g.antPollCount, after);
    QCOMPARE(g.getAntLostReplies(), 0);
    // Three polls without a reply must count as three lost. In the first row they start from 1000,
    // so the difference has to stay right beyond the point where the replies wrap.
    for (int i = 0; i < 3; ++i)
        g.incAntPollCount();
    QCOMPARE(g.getAntLostReplies(), 3);
}

// The queued entries belong to their list: a copied card keeps its own when
// the source drops or changes its entries.
void TestGnssCard::copiedCardKeepsItsQueuedEntries()
{
    Card source;
    source.type = CardGNSS;
    source.gnssPart.lNetConfSend << sendItem(0, 1) << sendItem(1, 2);
    source.gnssPart.lNetConfReq << request(0, 0, 0, 4) << request(0, 0, 1, 1);

    // The copy has to be taken before the changes below, because each of them would show up in it
    // if the two lists shared their entries.
    const Card copy = source;
    source.gnssPart.lNetConfSend.removeFirst();
    // The entry is changed before the list is cleared. A shared entry would then show 3 in the
    // copy, even though the source no longer holds it.
    source.gnssPart.lNetConfReq.first().partsLeft = 3;
    source.gnssPart.lNetConfReq.clear();
    // After removeFirst() the first entry is the one with configNum 2. This is why the copy is
    // checked for ntpDone at index 1.
    source.gnssPart.lNetConfSend.first().ntpDone = true;

    QCOMPARE(copy.gnssPart.lNetConfSend.size(), 2);
    QCOMPARE(copy.gnssPart.lNetConfSend.at(0).configNum, 1);
    QCOMPARE(copy.gnssPart.lNetConfSend.at(1).configNum, 2);
    QVERIFY(!copy.gnssPart.lNetConfSend.at(1).ntpDone);
    QCOMPARE(copy.gnssPart.lNetConfReq.size(), 2);
    QCOMPARE(copy.gnssPart.lNetConfReq.at(0).partsLeft, 4);
    QCOMPARE(copy.gnssPart.lNetConfReq.at(1).kind, 1);
}

// getGnssModule() must give a snapshot: neither a later status frame nor a direct write to the
// satellite list may change what was taken.
void TestGnssCard::moduleCopyIsTaken()
{
    GNSSCard g;
    // Part 5 carries the latitude as a little-endian number in units of 0.00001 degree: 20 AA 44
    // 00 is 4500000, which gives 45.0. The second frame holds 1000000, which gives 10.0.
    QCOMPARE(g.parseStat1(hex("7708440405 20AA4400 00")), 1);
    const GnssModule taken = g.getGnssModule();
    QCOMPARE(g.parseStat1(hex("7708440405 40420F00 00")), 1);
    g.module.satellites[3].ID = 9;
    QCOMPARE(taken.latitude, 45.0);
    QCOMPARE(g.module.latitude, 10.0);
    QCOMPARE(taken.satellites.at(3).ID, 0);
}

// The terse form is compared as a whole, so adding, moving or renaming a line means changing
// FreshTerse as well.
void TestGnssCard::freshListing()
{
    const GNSSCard g;
    QCOMPARE(g.getParams(false), FreshTerse);
    const QStringList verbose = g.getParams(true);
    // The terse listing has 66 lines. The verbose one drops the eight LED lines at the end, which
    // leaves 58 and makes averVal the last line.
    QCOMPARE(verbose.size(), 58);
    QCOMPARE(verbose.first(), QString("mode, GNSS Mode, AUTO, RW"));
    QCOMPARE(verbose.last(), QString("averVal, Average Value, 0, RO"));
}

// Each row prepares a new card with a function, then names the listing form, the exact number of
// lines and a sample of lines to find in it.
void TestGnssCard::listingLines_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("lines"); // each must be in the listing

    const Setup fresh = [](GNSSCard&) {};
    // Galileo is switched on on purpose: selSys must still show GPS alone, because this receiver
    // number leaves Galileo out. The count line for Galileo stays in the listing.
    const Setup receiver15 = [](GNSSCard& g) {
        g.setReceiverSW(15);
        g.module.useGPS = g.module.useGalileo = true;
    };
    // Byte 9 of part 1 is 11h, which sets mode 1 and manualChannel 2, listed as MANUAL-2. A
    // failing QCOMPARE leaves just this function, so the row carries on but is still reported as
    // failed.
    const Setup manual = [](GNSSCard& g) { QCOMPARE(g.parseStat1(hex("770A440401000000001100 27")), 1); };
    // Gives the fields codes that have no text. The hemisphere codes 1 and 0 are known ones, but
    // they stand for W and N and so do not fit the axis they are set on.
    const Setup odd = [](GNSSCard& g) {
        g.mode = 5;
        g.state = 9;
        g.ssm = 3;
        g.SMAmode = 7;
        g.module.AdvSetMode = 3;
        g.module.statAcc = 2;
        g.module.latHemisphere = 1;
        g.module.lonHemisphere = 0;
        // The LED lines are numbered across several fields: led1 to led3 come from ledsChannels
        // and led4 to led6 from ledsAux. Index 2 here is therefore the line led6.
        g.ledsAux[2] = 9;
    };
    // Channels are indexed from 0 but listed from 1, so channels[0].wtRT appears as wtRT1 and
    // channels[2].power as power3.
    const Setup values = [](GNSSCard& g) {
        g.channels[0].priT = 1;
        g.channels[1].priT = 2;
        g.channels[2].priT = 3;
        g.channels[0].wtRT = 30;
        g.channels[2].power = true;
        g.channels[1].priCurr = -1;
        g.ssm = 2;
        g.state = 2;
        g.module.latitude = 45.5;
        g.module.latHemisphere = 2;
        // The listing rounds to a fixed number of decimals: five here, giving 123.45679, two for
        // pdop and one for pdopMask, where 2.34 becomes 2.3.
        g.module.longtitude = 123.456789;
        g.module.lonHemisphere = 3;
        g.module.pdop = 1.5;
        g.module.pdopMask = 2.34;
        g.module.altitude = 102.5;
        g.module.antennaCableDelay = -7;
        // Done is listed for 256, while 0 gives Off and 2 gives an empty value, so this field is
        // not a plain on/off flag.
        g.module.statAcc = 256;
        g.module.CoordSys = true;
        g.module.useGPS = g.module.useGlonass = g.module.useBeiDou = g.module.useGalileo = true;
        g.ledsChannels[1] = 3;
        g.led7 = 2;
    };
    // The date is sent as the number 150324 for 15.03.24 and the time as 12345678 for 12:34:56 and
    // 78 hundredths. The listing shows the hundredths as milliseconds, 780.
    const Setup dateAndTime = [](GNSSCard& g) {
        QCOMPARE(g.parseStat1(hex("7708440404344B0200C8")), 1);
        QCOMPARE(g.parseStat1(hex("77084404034E61BC0012")), 1);
    };

    // Receiver 15 has no advanced settings block. Its heading and 15 values are missing, so 66
    // lines become 50, and 58 become 42 in the verbose form.
    QTest::newRow("receiver 15, terse") << receiver15 << false << 50
                                        << QStringList { "selSys, GPS", "countGalileo, 0", "led0, GREEN" };
    QTest::newRow("receiver 15, verbose") << receiver15 << true << 42
                                          << QStringList { "countGalileo, count Galileo, 0, RO" };
    QTest::newRow("manual channel 2") << manual << false << 66 << QStringList { "mode, MANUAL-2" };
    QTest::newRow("manual channel 2, verbose") << manual << true << 58 << QStringList { "mode, GNSS Mode, MANUAL-2, RW" };
    QTest::newRow("codes outside their lists give empty values")
        << odd << false << 66
        << QStringList { "mode, ", "state, ", "ssm, ", "SMAmode, ", "AdvSetMode, ", "statAcc, ", "latitude, 0.00000 ",
                         "longtitude, 0.00000 ", "led6, " };
    // An unknown code empties the value but keeps the line and its commas, so the line count stays
    // the same as for valid codes.
    QTest::newRow("codes outside their lists, verbose")
        << odd << true << 58
        << QStringList { "mode, GNSS Mode, , RW", "state, GNSS State, , RO", "ssm, SSM of signals, , RO",
                         "latitude, Latitude 0.00000 , RO" };
    QTest::newRow("values, terse")
        << values << false << 66
        << QStringList { "state, Tracking", "wtRT1, 30", "power3, ON", "priT, 1 2 3 ", "priCurr, 0 -1 0 ", "ssm, PRC",
                         "pdop, 1.50", "pdopMask, 2.3", "antennaCableDelay, -7", "latitude, 45.50000 S",
                         "longtitude, 123.45679 E", "altitude, 102.5", "selSys, GPS Glonass BeiDou Galileo",
                         "CoordSys, LatLonAlt", "statAcc, Done", "led0, GREEN", "led2, YELLOW", "led7, RED" };
    QTest::newRow("values, verbose")
        << values << true << 58
        << QStringList { "wtRT1, waitToRestoreTime_1, 30, RW", "power3, Power_Inp3, ON, RW",
                         "state1, State_Inp1, OFF, RO", "priT, Channels priorities, 1 2 3 , RW",
                         "ssm, SSM of signals, PRC, RO", "latitude, Latitude 45.50000 S, RO",
                         "longtitude, Longtitude 123.45679 E, RO", "pdop, PDOP coef, 1.50, RO",
                         "selSys, Selected Systems, GPS Glonass BeiDou Galileo, RW", "GNSS Module params:",
                         "Advanced Settings:", "statAcc, Status Accumulation, Done, RO" };
    QTest::newRow("date and time with hundredths") << dateAndTime << false << 66
                                                   << QStringList { "dateTime, 15.03.2024 12:34:56:780" };
    QTest::newRow("fresh, verbose: no LED lines") << fresh << true << 58
                                                  << QStringList { "dateTime, DateTime, , RO",
                                                                   "latitude, Latitude 0.00000 N, RO" };
}

void TestGnssCard::listingLines()
{
    QFETCH(Setup, setup);
    QFETCH(bool, verbose);
    QFETCH(int, count);
    QFETCH(QStringList, lines);

    GNSSCard g;
    setup(g);
    const QStringList got = g.getParams(verbose);
    QCOMPARE(got.size(), count);
    // contains() on a string list compares whole lines. An expected "mode, " is therefore met by
    // an empty value alone and not by "mode, AUTO".
    for (const QString& line : lines)
        QVERIFY2(got.contains(line), qPrintable(line + "\nnot in\n" + got.join('\n')));
    if (verbose) {
        for (const QString& line : got)
            QVERIFY2(!line.startsWith("led"), qPrintable(line));
    }
}

void TestGnssCard::antennaListing_data()
{
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<QStringList>("lines");

    // These lists are compared whole, so they fix the order as well as the text. Fields that the
    // test does not set appear with their values from construction.
    QTest::newRow("terse") << false
                           << QStringList { "antKomConnect, OFF", "thrGlonass, 200", "thrGPS, 0", "antKomEnable, ON",
                                            "NoiseThrBan, OFF", "pkgVersion, 3", "diagWord, 4294967295",
                                            "numNoiseGlonass, 0", "numNoiseGPS, 0", "pwrNoiseGlonass, 0",
                                            "pwrNoiseGPS, 0", "pwrNoiseCommon, 0", "pwrCompGlonass, 0",
                                            "pwrCompGPS, 255" };
    QTest::newRow("verbose") << true
                             << QStringList { "antKomConnect, antKomConnect, OFF, RO",
                                              "thrGlonass, thrGlonass, 200, RW",
                                              "thrGPS, thrGPS, 0, RW",
                                              "antKomEnable, antKomEnable, ON, RW",
                                              "NoiseThrBan, NoiseThrBan, OFF, RW",
                                              "pkgVersion, pkgVersion, 3, RO",
                                              "diagWord, diagWord, 4294967295, RO",
                                              "numNoiseGlonass, numNoiseGlonass, 0, RO",
                                              "numNoiseGPS, numNoiseGPS, 0, RO",
                                              "pwrNoiseGlonass, pwrNoiseGlonass, 0, RO",
                                              "pwrNoiseGPS, pwrNoiseGPS, 0, RO",
                                              "pwrNoiseCommon, pwrNoiseCommon, 0, RO",
                                              "pwrCompGlonass, pwrCompGlonass, 0, RO",
                                              "pwrCompGPS, pwrCompGPS, 255, RO" };
}

void TestGnssCard::antennaListing()
{
    QFETCH(bool, verbose);
    QFETCH(QStringList, lines);

    GNSSCard g;
    g.thrGlonass = 200;
    g.antKomEnable = true;
    g.pkgVersion = 3;
    // With all 32 bits set the listing must show 4294967295. Formatting the word as a signed
    // number would give -1.
    g.diagWord = 0xFFFFFFFF;
    g.pwrCompGPS = 255;
    QCOMPARE(g.getAntKomParams(verbose), lines);
}

// Runs the tests without creating an application object, so nothing in this class may depend on
// one or on its event loop.
QTEST_APPLESS_MAIN(TestGnssCard)
#include "tst_gnsscard.moc"
