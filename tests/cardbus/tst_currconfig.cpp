// The current configuration file with no thread: a card vector in, the
// written "currConfig.json" parsed back, its debug lines, the failures of the
// write, and the round trip through the configuration reader.

#include "card.h"
#include "converters.h"
#include "currconfig.h"
#include "slotsmodel.h"
#include "ssuconfig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QSignalSpy>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Turns hex text into raw bytes. fromHex skips characters that are not hex digits, so a typing
// slip in a literal shortens or shifts the bytes instead of failing here.
QByteArray hex(const QString& text) { return QByteArray::fromHex(text.toLatin1()); }

// An output or distribution card frame: start, length, id, slot, part, data.
QByteArray frame(quint8 id, int part, int size, const QString& data, int slot)
{
    // The zero fill matters: data shorter than the frame leaves zero bytes behind it, so a test
    // can spell out just the leading bytes it cares about.
    QByteArray f(size, '\0');
    f[0] = char(0x77);
    // The length byte leaves out the start byte and itself. A frame of 13 bytes carries 11, the
    // same 0B that opens the hand-written generator frame in fullShelf().
    f[1] = char(size - 2);
    f[2] = char(id);
    f[3] = char(slot);
    f[4] = char(part);
    const QByteArray bytes = hex(data);
    // Data starts at byte 5, behind the part number. Bytes past the frame's size are dropped, so
    // the size given wins over the length of the data.
    for (int i = 0; i < bytes.size() && 5 + i < size; ++i)
        f[5 + i] = bytes.at(i);
    return f;
}

// Whole frame sizes indexed by part number, header included: part 0 has 13 bytes, which leaves 8
// for data. stat1() indexes without a check, so the part must be 0 to 8.
const int Stat1Sizes[9] = { 13, 12, 9, 13, 13, 12, 11, 9, 9 };
QByteArray stat1(int part, const QString& data, int slot) { return frame(0x44, part, Stat1Sizes[part], data, slot); }

QVector<Card> emptyShelf()
{
    // The vector position and the slot number must agree, because the tests address cards as
    // cards[slot] and the expected slot texts follow from the same number.
    QVector<Card> cards(19);
    for (int slot = 0; slot < cards.size(); ++slot) {
        cards[slot].slot = slot;
        cards[slot].address = Card::slotToAddress(slot);
    }
    return cards;
}

void place(QVector<Card>& cards, int slot, int type)
{
    // Marks the slot as filled and leaves the card's part at its defaults. The serial number is
    // built from the slot, so slot 2 gives "SN2", and a test can tell from it which card a record
    // came from.
    Card& card = cards[slot];
    card.present = true;
    card.type = type;
    card.setSN(QString("SN%1").arg(slot));
}

// Input A02, GNSS A04, generator A06, output A10, distribution A14, block
// A18; every code of the first four has a name.
QVector<Card> fullShelf()
{
    // Five cards that build() writes, and the block in the last slot, which it does not. The
    // distribution card is the last one before the block, and that order decides the size in the
    // debug line shelf() expects.
    QVector<Card> cards = emptyShelf();
    place(cards, 2, CardInput);
    place(cards, 4, CardGNSS);
    place(cards, 6, CardClock);
    place(cards, 10, CardOutput);
    place(cards, 14, CardDistrib);
    place(cards, 18, CardBM);

    // One value for each of the four channels, mostly range ends and named codes. The types 5, 2,
    // 0, 6 come out as "E1 2048Khz OFF AUTO" and the ssmB values 0, 1, 4, 3 as "sa4 sa5 sa8 sa7".
    const int typ[] = { 5, 2, 0, 6 };
    const int sts[] = { 0, 1, 2, 1 };
    const int ssm[] = { 2, 11, 15, 0 };
    const int wtRT[] = { 60, 0, 1275, 5 };
    // 65535 is the largest value the quint16 field holds, so the round trip also covers its upper
    // end.
    const int elsb[] = { 0, 257, 65535, 3 };
    const int ssmB[] = { 0, 1, 4, 3 };
    for (int i = 0; i < 4; ++i) {
        InputChannel& ch = cards[2].inputPart.channels[i];
        ch.typ = typ[i];
        ch.STS = sts[i];
        ch.ssm = ssm[i];
        ch.wtRT = wtRT[i];
        ch.Elsb = quint16(elsb[i]);
        ch.ssmB = ssmB[i];
    }

    GeneratorCard& g = cards[6].generatorPart;
    // The generator is filled through its own frame parser. These are complete frames written by
    // hand, so their length bytes have to match: 0B for 13 bytes, 06 for 8, 0A for 12. shelf() and
    // roundTrip() expect mode 1, manual channel 3 and the priorities 1 2 3 4 9 10 11 12 1 2 from
    // them.
    g.parseStat2(hex("770B45060121436587A9CBED00"));
    g.parseStat2(hex("7706450602FE2100"));
    g.parseStat2(hex("770A450600000000190100"
                     "00"));
    // Assigned directly, not carried by a frame of this fixture; roundTrip() expects the 8 back.
    g.typeUSS = 8;

    // parseStat1 takes the address of an int. One variable serves both output cards, and the
    // fixture does not look at it afterwards.
    int reported = 0;
    for (const QByteArray& f : { stat1(0, "00000018", 10), stat1(2, "000013", 10), stat1(6, "06", 10),
                                 stat1(7, "03", 10) })
        cards[10].outputPart.parseStat1(f, &reported);
    cards[10].outputPart.parseStat2(frame(0x45, 0, 13, "21436587A9CBED", 10));
    cards[10].outputPart.parseStat2(frame(0x45, 1, 8, "2143", 10));
    for (const QByteArray& f : { stat1(0, "0000000005", 14), stat1(6, "0900000080", 14), stat1(7, "010008", 14) })
        cards[14].outputPart.parseStat1(f, &reported);
    return cards;
}

// One network configuration entry as one line; the card's record and the
// configuration record name their fields alike.
template <typename Config>
QString netText(const Config& c)
{
    // Joins 27 fields: 5 of the network part, 3 of NTP and 19 of PTP, the same counts the tests
    // expect as keys in the file. Comparing one line shows any differing field at once. The field
    // order is fixed by the literal at the end of gnssRoundTrip(), so a field added or moved here
    // must be changed there too. Flags print as 0 or 1.
    return QStringList { QString::number(c.netValid),       c.ip4,
                         c.mask,                            c.gateway,
                         QString::number(c.ToS),            QString::number(c.ntpValid),
                         QString::number(c.stratum),        c.serverRefId,
                         QString::number(c.ptpValid),       QString::number(c.txMode),
                         QString::number(c.wayMode),        QString::number(c.syncMode),
                         QString::number(c.delayMechanism), QString::number(c.domainNumber),
                         QString::number(c.protocol),       QString::number(c.ptpMode),
                         c.clockId,                         QString::number(c.announceTimeout),
                         QString::number(c.syncInterval),   QString::number(c.delayRequest),
                         QString::number(c.pDelayRequest),  QString::number(c.priority1),
                         QString::number(c.priority2),      QString::number(c.clockClass),
                         c.remoteMasterAddress,             QString::number(c.enableRemoteMAC),
                         c.remoteMasterMAC }
        .join('|');
}

// A GNSS card whose every setting differs from the default record's.
void setGnss(GNSSCard& g)
{
    g.mode = 1;
    g.manualChannel = 2;
    g.measMode = true;
    g.wtBan = 600;
    const int wtRT[] = { 7, 1280, -5 };
    // The channels differ from one another so that swapped entries show up: power becomes on, off,
    // on, the priorities 1, 2, 3 and the clock classes 6, 7, 8.
    for (int i = 0; i < 3; ++i) {
        g.channels[i].wtRT = wtRT[i];
        g.channels[i].power = i != 1;
        g.channels[i].priT = i + 1;
        g.channels[i].clkClass = 6 + i;
    }
    g.SMAmode = 3;
    g.offsetTIE = -22;
    g.enableSSM = true;
    g.module.pdopMask = 2.5;
    g.module.antennaCableDelay = -300;
    g.module.SNR = 200;
    g.module.SNRmask = 20;
    g.module.elevationMask = 15;
    g.module.useGPS = true;
    g.module.useBeiDou = true;
    g.module.useGalileo = true;
    g.module.AdvSetMode = 2;
    g.module.CoordSys = true;
    g.module.AltInval = true;
    g.module.XLatFix = -123456;
    // The largest 32-bit signed value, next to the smallest one below. The smallest is written as
    // a subtraction because 2147483648 does not fit an int, so its negation would not be an int
    // constant.
    g.module.YLongFix = 2147483647;
    g.module.ZAltFix = -2147483647 - 1;
    g.module.precFP = 4;
    g.module.minTAcc = 5;
    g.module.limLocPrec = 6;
    g.ports[0].speedSet = 2;
    g.ports[0].mtu = 1500;
    g.ports[0].syncE = true;
    g.ports[0].ptpClock = 7;
    g.ports[0].macAddress = "00:11:22:33:44:55";
    g.ports[1].speedSet = 4;
    g.ports[1].mtu = 9000;
    g.ports[1].qlMode = true;
    g.ports[1].ptpClock = 3;
    g.ports[1].macAddress = "aa:bb:cc:dd:ee:ff";

    // The first entry of the first port gets all three groups, NET, NTP and PTP. gnssRoundTrip()
    // compares this entry with a literal as well as with the card.
    GnssNetConfig& full = g.ports[0].netConfigs[0];
    full.netValid = true;
    full.ip4 = "10.1.2.3";
    full.mask = "255.255.255.0";
    full.gateway = "10.1.2.254";
    full.ToS = 46;
    full.ntpValid = true;
    full.stratum = 2;
    full.serverRefId = "3232235777";
    full.ptpValid = true;
    full.txMode = 2;
    full.wayMode = 1;
    full.syncMode = 3;
    full.delayMechanism = 1;
    full.domainNumber = 24;
    full.protocol = 3;
    full.ptpMode = 0;
    // The largest unsigned 64-bit number, kept as text. A JSON number read as a double could not
    // hold it exactly, so it survives the trip only as a string.
    full.clockId = "18446744073709551615";
    full.announceTimeout = -3;
    full.syncInterval = -1;
    full.delayRequest = 2;
    full.pDelayRequest = 3;
    full.priority1 = 255;
    full.priority2 = 128;
    full.clockClass = 6;
    full.remoteMasterAddress = "10.0.0.9";
    full.enableRemoteMAC = true;
    full.remoteMasterMAC = "00:11:22:33:44:55";
    // The last of the 16 entries, with the network part alone; its NTP and PTP fields keep their
    // defaults. Together with entry 0 it covers both ends of the list.
    GnssNetConfig& netOnly = g.ports[0].netConfigs[15];
    netOnly.netValid = true;
    netOnly.ip4 = "192.168.1.2";
    netOnly.mask = "255.255.0.0";
    netOnly.gateway = "192.168.1.1";
    // An entry in the middle of the other port with PTP settings but no valid network part, so a
    // mix-up of ports or of entry numbers changes the compared text.
    GnssNetConfig& master = g.ports[1].netConfigs[7];
    master.ptpValid = true;
    master.ptpMode = 1;
    master.protocol = 2;
    master.txMode = 1;
    master.priority1 = 1;
    master.clockClass = 248;
    master.clockId = "1";
}

// The paths of the leaves that are not strings.
void nonStrings(const QJsonValue& value, const QString& path, QStringList& out)
{
    // Walks the tree depth first and collects the path of a number, bool or null, such as
    // "/0/slot" for a bad slot of the first card. Empty objects and arrays add nothing, so an
    // empty result means that the leaves are strings, not that there are any.
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            nonStrings(it.value(), path + "/" + it.key(), out);
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (int i = 0; i < array.size(); ++i)
            nonStrings(array.at(i), path + "/" + QString::number(i), out);
    } else if (!value.isString()) {
        out << path;
    }
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // The marker is not valid JSON and differs from the content the tests write, so a file that
    // cannot be opened fails a comparison with a readable text.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<cannot open>");
}

template <typename Array>
QString join(const Array& values)
{
    // Takes anything a range-based for accepts, so the vectors and arrays of the card and of the
    // record give comparable text. Flags come out as 0 and 1, and an empty list gives an empty
    // string.
    QStringList words;
    for (const auto v : values)
        words << QString::number(v);
    return words.join(' ');
}

} // namespace

// QtTest runs the private slots in the order declared. No state is kept in the class: each test
// builds its own shelf, and those that write a file use their own temporary directory, so one can
// be run alone.
class TestCurrConfig : public QObject {
    Q_OBJECT
private slots:
    void shelf();
    void gnssObject();
    void keyListOfTheCardBefore_data();
    void keyListOfTheCardBefore();
    void gnssPortWithoutValues();
    void roundTrip();
    void gnssRoundTrip();
    void writeReplacesTheFile();
    void directoryIsRefused();
    void failedWriteKeepsThePreviousFile();
};

void TestCurrConfig::shelf()
{
    QStringList lines;
    const QJsonArray document = currconfig::build(fullShelf(), [&](const QString& l) { lines << l; });
    QStringList written;
    for (const QJsonValue& v : document)
        written << v.toObject().value("slot").toString();
    QCOMPARE(written, (QStringList { "A02", "A04", "A06", "A10", "A14" }));
    // The block in A18 adds no object but does leave a line: its 3 values are held against the 6
    // keys still current from the distribution card before it.
    QCOMPARE(lines, QStringList { "Error, lParams.size != keysCurrent.size: 3 != 6" });
    QStringList bad;
    nonStrings(document, "", bad);
    QCOMPARE(bad, QStringList());

    const QJsonObject input = document.at(0).toObject();
    // Nine keys is also the size named in the "3 != 9" line of keyListOfTheCardBefore_data(); a
    // key added to the input card changes both places.
    QCOMPARE(input.keys().size(), 9);
    QCOMPARE(input.value("cardType").toString(), QString("CardInput"));
    QCOMPARE(input.value("serialNum").toString(), QString("SN2"));
    QCOMPARE(input.value("typ").toString(), QString("E1 2048Khz OFF AUTO"));
    QCOMPARE(input.value("ssmB").toString(), QString("sa4 sa5 sa8 sa7"));
    const QJsonObject clock = document.at(2).toObject();
    QCOMPARE(clock.keys().size(), 7);
    QCOMPARE(clock.value("gmode").toString(), QString("MANUAL-3"));
    QCOMPARE(clock.value("priT").toString(), QString("1 2 3 4 9 10 11 12 1 2"));
    QCOMPARE(document.at(3).toObject().keys().size(), 12);
    QCOMPARE(document.at(4).toObject().keys().size(), 6);
}

void TestCurrConfig::gnssObject()
{
    QVector<Card> cards = fullShelf();
    cards[4].gnssPart.SMAmode = 3;
    cards[4].gnssPart.ports[1].netConfigs[9].stratum = 2;
    QStringList lines;
    // Index 1 is the GNSS card, because the objects come in slot order and A02 stands before A04.
    const QJsonObject gnss = currconfig::build(cards, [&](const QString& l) { lines << l; }).at(1).toObject();

    // The 13 plain keys of the card, plus four nested values: GNSSmodule, AdvancedSet and the two
    // GNSSport objects.
    QCOMPARE(gnss.keys().size(), 13 + 4);
    QCOMPARE(gnss.value("SMAmode").toString(), QString("ppsPtp1"));
    QCOMPARE(gnss.value("wtRT").toString(), QString("0 0 0"));
    QCOMPARE(gnss.value("power").toString(), QString("OFF OFF OFF"));
    QCOMPARE(gnss.value("GNSSmodule").toObject().keys().size(), 6);
    QCOMPARE(gnss.value("GNSSmodule").toObject().value("pdopMask").toString(), QString("0.0"));
    QCOMPARE(gnss.value("AdvancedSet").toObject().keys().size(), 9);
    QCOMPARE(gnss.value("AdvancedSet").toObject().value("CoordSys").toString(), QString("XYZ"));
    for (int port = 0; port < 2; ++port) {
        const QJsonObject p = gnss.value(QString("GNSSport%1").arg(port)).toObject();
        // Six settings of the port and the NetConfigs array, which gives seven.
        QCOMPARE(p.keys().size(), 7);
        QCOMPARE(p.value("speedSet").toString(), QString("Auto"));
        const QJsonArray configs = p.value("NetConfigs").toArray();
        QCOMPARE(configs.size(), 16);
        for (int n = 0; n < configs.size(); ++n) {
            const QJsonObject c = configs.at(n).toObject();
            // QJsonObject returns its keys sorted, so this order is alphabetical and says nothing
            // about the order in which they were inserted.
            QCOMPARE(c.keys(), (QStringList { "NET", "NTP", "PTP", "number" }));
            QCOMPARE(c.value("number").toString(), QString::number(n));
            QCOMPARE(c.value("NET").toObject().keys().size(), 5);
            // The one changed stratum must show in entry 9 of port 1 and nowhere else, which
            // proves that the entries of the two ports are not mixed up.
            QCOMPARE(c.value("NTP").toObject().value("stratum").toString(),
                     QString(port == 1 && n == 9 ? "2" : "0"));
            QCOMPARE(c.value("PTP").toObject().keys().size(), 19);
            QCOMPARE(c.value("PTP").toObject().value("valid").toString(), QString("0"));
        }
    }
}

void TestCurrConfig::keyListOfTheCardBefore_data()
{
    QTest::addColumn<QList<int>>("present"); // present cards, by the slot plan's kind
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("empty shelf") << QList<int> {} << QStringList {} << QStringList {};
    // With no card before the block the line names 9 keys, the size of the input card's list, so
    // that list is the one in force at the start.
    QTest::newRow("the block alone: the input list") << QList<int> { 18 } << QStringList {}
                                                     << QStringList { "Error, lParams.size != keysCurrent.size: 3 != 9" };
    QTest::newRow("the block after a generator")
        << QList<int> { 6, 18 } << QStringList { "A06" }
        << QStringList { "Error, lParams.size != keysCurrent.size: 3 != 7" };
    // The size is 13, not 17: the four nested objects of a GNSS card are not part of the key list
    // that the block is held against.
    QTest::newRow("the block after a GNSS card")
        << QList<int> { 5, 18 } << QStringList { "A05" }
        << QStringList { "Error, lParams.size != keysCurrent.size: 3 != 13" };
}

void TestCurrConfig::keyListOfTheCardBefore()
{
    QFETCH(QList<int>, present);
    QFETCH(QStringList, written);
    QFETCH(QStringList, lines);
    QVector<Card> cards = emptyShelf();
    for (int slot : present)
        place(cards, slot, cardTypeByAddr(slot));
    // The rows name slots alone; cardTypeByAddr() supplies the kind, so the rows depend on the
    // slot plan having a generator in 6, GNSS in 5 and the block in 18.
    QStringList traced;
    const QJsonArray document = currconfig::build(cards, [&](const QString& l) { traced << l; });
    QStringList slotTexts;
    for (const QJsonValue& v : document)
        slotTexts << v.toObject().value("slot").toString();
    QCOMPARE(slotTexts, written);
    QCOMPARE(traced, lines);
}

void TestCurrConfig::gnssPortWithoutValues()
{
    // A model with one port: the second port's lists are empty.
    QVector<Card> cards = emptyShelf();
    place(cards, 4, CardGNSS);
    // Drops the second port from the card while build() still writes both port objects.
    cards[4].gnssPart.ports.resize(1);
    QStringList lines;
    const QJsonArray document = currconfig::build(cards, [&](const QString& l) { lines << l; });
    QCOMPARE(document.size(), 1);
    const QJsonObject port1 = document.at(0).toObject().value("GNSSport1").toObject();
    // The port's six settings are missing, since there are no values for them, but the array keeps
    // its 16 numbered entries with empty groups.
    QCOMPARE(port1.keys(), QStringList { "NetConfigs" });
    const QJsonArray configs = port1.value("NetConfigs").toArray();
    QCOMPARE(configs.size(), 16);
    QCOMPARE(configs.at(15).toObject().value("number").toString(), QString("15"));
    QVERIFY(configs.at(15).toObject().value("PTP").toObject().isEmpty());
    QCOMPARE(document.at(0).toObject().value("GNSSport0").toObject().keys().size(), 7);
    QCOMPARE(lines.count("Error, lPars_GNSSport.size != keysGnssPort.size: 0 != 6"), 1);
    // One line for each entry and group: 16 entries with 3 groups make 48 lines, besides the
    // single line for the port's own settings. The sizes 5, 3 and 19 tell NET, NTP and PTP apart.
    QCOMPARE(lines.count("Error, lPars_NetConf.size != keysNetConf_curr.size: 0 != 5"), 16);
    QCOMPARE(lines.count("Error, lPars_NetConf.size != keysNetConf_curr.size: 0 != 3"), 16);
    QCOMPARE(lines.count("Error, lPars_NetConf.size != keysNetConf_curr.size: 0 != 19"), 16);
}

void TestCurrConfig::roundTrip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("currConfig.json");
    QStringList lines;
    const currconfig::TraceSink trace = [&](const QString& l) { lines << l; };
    const QVector<Card> cards = fullShelf();
    QVERIFY(currconfig::write(path, currconfig::build(cards, trace), trace));
    QCOMPARE(lines, QStringList { "Error, lParams.size != keysCurrent.size: 3 != 6" });

    // Forgets the line the block caused during build(), which would otherwise be caught by the
    // search for errors after the load.
    lines.clear();
    SlotsModel store;
    QVERIFY(ssuconfig::load(path, store, trace));
    // The reader may trace other lines; just those that contain "rror", in either case, count as
    // failures.
    QCOMPARE(lines.filter("rror", Qt::CaseInsensitive), QStringList());

    const CommonCardData input = store.getCardData(2);
    QCOMPARE(input.cardType, int(CardInput));
    QCOMPARE(input.serialNum, QString("SN2"));
    QCOMPARE(join(input.input.typ), QString("5 2 0 6"));
    QCOMPARE(join(input.input.STS), QString("0 1 2 1"));
    QCOMPARE(join(input.input.ssm), QString("2 11 15 0"));
    QCOMPARE(join(input.input.wtRT), QString("60 0 1275 5"));
    QCOMPARE(join(input.input.Elsb), QString("0 257 65535 3"));
    QCOMPARE(join(input.input.ssmB), QString("0 1 4 3"));

    const CommonCardData clock = store.getCardData(6);
    QCOMPARE(clock.cardType, int(CardClock));
    // The file holds mode and channel in the single text "MANUAL-3"; the reader has to split it
    // into mode 1 and channel 3.
    QCOMPARE(clock.clock.gmode, 1);
    QCOMPARE(clock.clock.manualChannel, 3);
    QCOMPARE(join(clock.clock.priT), QString("1 2 3 4 9 10 11 12 1 2"));
    QCOMPARE(clock.clock.enableSSM, true);
    QCOMPARE(clock.clock.typeUSS, 8);

    const CommonCardData output = store.getCardData(10);
    const OutputCard& outPart = cards[10].outputPart;
    QCOMPARE(output.cardType, int(CardOutput));
    QCOMPARE(output.output.mode, outPart.getMode());
    // Twenty outputs: the four spelled out and 16 zeros. The next line does the same with 2 and
    // 18.
    QCOMPARE(join(output.output.typ), QString("2 1 0 0") + QString(" 0").repeated(16));
    QCOMPARE(join(output.output.enableOutAtHoldover), QString("1 1") + QString(" 0").repeated(18));
    QCOMPARE(output.output.ssm, 8);
    QCOMPARE(output.output.ssmAuto, outPart.getSsmAuto());
    QCOMPARE(output.output.enableSSM, outPart.getEnableSSM());
    // The card's list is cut to its first ten entries before the comparison, so the record read
    // back must hold exactly those.
    QCOMPARE(join(output.output.priBypass), join(outPart.getPriBypass().mid(0, 10)));

    const CommonCardData distrib = store.getCardData(14);
    QCOMPARE(distrib.cardType, int(CardDistrib));
    QCOMPARE(distrib.distrib.mode, cards[14].outputPart.getMode());
    QCOMPARE(join(distrib.distrib.typ), QString("1 2 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 2"));
    QCOMPARE(join(distrib.distrib.enableOutAtHoldover), QString("1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1"));
}

void TestCurrConfig::gnssRoundTrip()
{
    QVector<Card> cards = emptyShelf();
    place(cards, 4, CardGNSS);
    // A reference into the vector: what setGnss() changes here is what build() reads below, and
    // the later loop compares the record with the same card.
    GNSSCard& g = cards[4].gnssPart;
    setGnss(g);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("currConfig.json");
    QStringList lines;
    const currconfig::TraceSink trace = [&](const QString& l) { lines << l; };
    QVERIFY(currconfig::write(path, currconfig::build(cards, trace), trace));
    // No lines at all, because there is no block on this shelf whose values would be held against
    // the GNSS key list.
    QCOMPARE(lines, QStringList());

    SlotsModel store;
    QVERIFY(ssuconfig::load(path, store, trace));
    QCOMPARE(lines.filter("rror", Qt::CaseInsensitive), QStringList());

    const CommonCardData record = store.getCardData(4);
    QCOMPARE(record.cardType, int(CardGNSS));
    QCOMPARE(record.serialNum, QString("SN4"));
    const GnssConfig& r = record.gnss;
    QCOMPARE(QString("%1 %2 %3 %4").arg(r.mode).arg(r.manualChannel).arg(r.measMode).arg(r.wtBan),
             QString("1 2 1 600"));
    QCOMPARE(join(r.wtRT), QString("7 1280 -5"));
    QCOMPARE(join(r.power), QString("1 0 1"));
    QCOMPARE(join(r.priT), QString("1 2 3"));
    QCOMPARE(join(r.clkClass), QString("6 7 8"));
    QCOMPARE(QString("%1 %2 %3").arg(r.SMAmode).arg(r.offsetTIE).arg(r.enableSSM), QString("3 -22 1"));
    QCOMPARE(r.module.pdopMask, 2.5);
    QCOMPARE(QString("%1 %2 %3 %4").arg(r.module.antennaCableDelay).arg(r.module.SNR).arg(r.module.SNRmask)
                 .arg(r.module.elevationMask),
             QString("-300 200 20 15"));
    // The second place is 0 because setGnss() switches on three of the four systems; an all-ones
    // result would not show a shifted flag.
    QCOMPARE(join(r.module.selSys), QString("1 0 1 1"));
    QCOMPARE(QString("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                 .arg(r.advSet.AdvSetMode)
                 .arg(r.advSet.CoordSys)
                 .arg(r.advSet.AltInval)
                 .arg(r.advSet.XLatFix)
                 .arg(r.advSet.YLongFix)
                 .arg(r.advSet.ZAltFix)
                 .arg(r.advSet.precFP)
                 .arg(r.advSet.minTAcc)
                 .arg(r.advSet.limLocPrec),
             QString("2 1 1 -123456 2147483647 -2147483648 4 5 6"));
    for (int p = 0; p < 2; ++p) {
        const GnssPortConfig& q = r.ports[p];
        const GnssPort& card = g.ports.at(p);
        QCOMPARE(QString("%1 %2 %3 %4 %5 %6").arg(q.speedSet).arg(q.mtu).arg(q.syncE).arg(q.qlMode).arg(q.ptpClock)
                     .arg(q.macAddress),
                 QString("%1 %2 %3 %4 %5 %6").arg(card.speedSet).arg(card.mtu).arg(card.syncE).arg(card.qlMode)
                     .arg(card.ptpClock).arg(card.macAddress));
        // Covers all 32 entries, including the untouched ones, which must come back with the
        // card's default values.
        for (int n = 0; n < 16; ++n)
            QCOMPARE(netText(q.netConfigs[n]), netText(card.netConfigs.at(n)));
    }
    // The loop above compares two records through the same function. This literal also pins the
    // values themselves, so it fails if a field were lost on both sides alike.
    QCOMPARE(netText(r.ports[0].netConfigs[0]),
             QString("1|10.1.2.3|255.255.255.0|10.1.2.254|46|1|2|3232235777|1|2|1|3|1|24|3|0|18446744073709551615|-3|-1|"
                     "2|3|255|128|6|10.0.0.9|1|00:11:22:33:44:55"));
}

void TestCurrConfig::writeReplacesTheFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("currConfig.json");
    QStringList lines;
    const currconfig::TraceSink trace = [&](const QString& l) { lines << l; };
    QVERIFY(currconfig::write(path, currconfig::build(fullShelf(), trace), trace));
    QCOMPARE(QJsonDocument::fromJson(readAll(path)).array().size(), 5);
    QVERIFY2(readAll(path).contains("\n    {"), "indented");

    // The second document is much shorter than the first. Old bytes left behind the new end would
    // make the file unparsable, so this shows that the content is replaced as a whole.
    QVERIFY(currconfig::write(path, currconfig::build(emptyShelf(), trace), trace));
    const QJsonDocument second = QJsonDocument::fromJson(readAll(path));
    // A failed parse also yields an array of size 0, so the size check below means something only
    // after this one.
    QVERIFY(second.isArray());
    QCOMPARE(second.array().size(), 0);
    // The directory must hold the target and nothing else, so no helper file of the write may be
    // left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { "currConfig.json" });
}

void TestCurrConfig::directoryIsRefused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("currConfig.json");
    // A directory under the target's name makes opening the file fail, whatever rights the user
    // running the test has.
    QVERIFY(QDir().mkdir(path));
    QStringList lines;
    QVERIFY(!currconfig::write(path, QJsonArray(), [&](const QString& l) { lines << l; }));
    QCOMPARE(lines, QStringList { "JSON file write open error! " + path });
    QVERIFY(QFileInfo(path).isDir());
}

void TestCurrConfig::failedWriteKeepsThePreviousFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("currConfig.json");
    const QByteArray previous = "[\n    \"previous\"\n]\n";
    {
        // The inner block ends the life of the QFile, which flushes and closes it, so the old
        // content is on disk before the process forks.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(previous), qint64(previous.size()));
    }
    // Built before the fork, so the child has just the write to do. Its debug lines are of no
    // interest here.
    const QJsonArray document = currconfig::build(fullShelf(), [](const QString&) {});

    // The write in a child whose files may not grow past 512 bytes: the disk
    // is full for it.
    const pid_t child = fork();
    // A negative result means that no child was started, and the wait below would have nothing to
    // wait for.
    QVERIFY(child >= 0);
    if (child == 0) {
        // The default action of this signal ends the process. With it ignored, a write past the
        // limit returns an error instead, and the code under test gets to handle it.
        signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit in bytes. The limit is set after the fork and so binds the child
        // alone; the parent can still write files of any size.
        const rlimit limit { 512, 512 };
        setrlimit(RLIMIT_FSIZE, &limit);
        bool traced = false;
        const bool ok = currconfig::write(path, document, [&](const QString& l) {
            // Plain assignment: the last line traced decides, so the write error has to be the
            // final line.
            traced = l.startsWith("JSON file write error! " + path);
        });
        // Leaves without running destructors or exit handlers; otherwise the child's copy of the
        // QTemporaryDir would delete the directory that the parent is about to examine. Status 0
        // is the expected failure with its line, 1 a write that reported success, 2 a failure
        // without the line.
        _exit(ok ? 1 : traced ? 0 : 2);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    // False if a signal ended the child, in which case the exit status below would have no
    // meaning.
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(readAll(path), previous);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { "currConfig.json" });
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestCurrConfig)
#include "tst_currconfig.moc"
