// The Card record: construction, inventory and firmware lines, reset, the
// poll and reply counters, copies and the current configuration values.

#include "card.h"
#include "cardtestsupport.h"

#include <QTest>
#include <QSignalSpy>

namespace {

// A card of the kind in the slot, with its hardware information filled.
Card presentCard(int type, int slot)
{
    // The fields are filled by hand with no check of kind against slot, so a row may pair kind 6
    // with slot 12. The rack and power block serials are set for every kind, which lets the reset
    // test see that they are kept.
    Card card;
    card.present = true;
    card.type = type;
    card.slot = slot;
    // The address is a field of its own and does not follow an assignment to slot, so it has to be
    // derived here; slot 7 gives "A07".
    card.address = Card::slotToAddress(slot);
    card.setSN("1234");
    card.setSW("3.1");
    card.setHW("2.0");
    card.bmPart.setRackSN("R77");
    card.bmPart.setPb1SN("P1");
    card.bmPart.setPb2SN("P2");
    return card;
}

Alarm anAlarm(int code)
{
    // Start time is fixed and the channel stays at its default, so two calls with the same code
    // describe the same alarm. copyIsIndependent relies on this to end an alarm and to provoke a
    // duplicate.
    Alarm alarm;
    alarm.start = 1700000000;
    alarm.code = code;
    return alarm;
}

// Every per-kind part of a record away from its fresh state in fields its
// own reset returns: input channels and LEDs, an output card's section 0
// (active, homes, LEDs), a generator's state, mode and priorities, a GNSS
// receiver's tracked satellite and LEDs.
void fillParts(Card& card)
{
    // One channel is built and copied into every input channel, so a reset that missed some of
    // them would still show in the listing.
    InputChannel channel;
    channel.typ = 1;
    channel.STS = 2;
    channel.ssm = 4;
    channel.wtRT = 30;
    channel.meaM = true;
    card.inputPart.channels.fill(channel);
    card.inputPart.leds.fill(2);
    card.inputPart.led5 = 2;
    int reportedType = 0;
    // The output part is filled by decoding a frame, not by writing fields. A QCOMPARE that fails
    // in a helper leaves only the helper: the caller carries on, though the test is already marked
    // as failed.
    QCOMPARE(card.outputPart.parseStat1(QByteArray::fromHex("770C440A001103404015161722E2"), &reportedType), 1);
    card.generatorPart.state = 3;
    card.generatorPart.actC = 5;
    card.generatorPart.gmode = 2;
    card.generatorPart.manualChannel = 9;
    card.generatorPart.priT.fill(7);
    card.generatorPart.leds.fill(4);
    card.gnssPart.setSatellite(3, 9, 2, 10, 20, 30, true);
    card.gnssPart.led0 = 3;
    card.gnssPart.led7 = 2;
    card.gnssPart.state = 3;
}

// What operators read of each part: the part's own listings.
QStringList inputListing(const InputCard& part)
{
    // Parts are compared through their verbose listings, so two parts count as equal when these
    // lines match; a field that is not listed is not compared.
    return part.getParams(true);
}
QStringList outputListing(const OutputCard& part)
{
    return part.getParams(true);
}
QStringList generatorListing(const GeneratorCard& part)
{
    return part.getParams(true) + part.getCombinerParams(true);
}
QStringList gnssListing(const GNSSCard& part)
{
    return part.getParams(true) + part.getSatellites(true);
}
QStringList bmListing(const BMCard& part)
{
    // The verbose power listing has no LED lines, so LEDs play no part when management block parts
    // are compared.
    return part.getNetParams(true) + part.getPowerParams(true, true);
}

} // namespace

// Checks the Card record by itself, without a device. Most tests start from presentCard() and
// change the public fields or call the setters; the reset tests then compare the record with fixed
// values or with a copy taken before the reset. Each test and each row has its own record, so
// their order is free, except that initTestCase() runs before all of them.
class TestCard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void construction();
    void inventory_data();
    void inventory();
    void firmwareState_data();
    void firmwareState();
    void reset_data();
    void reset();
    void resetPartOfKind_data();
    void resetPartOfKind();
    void replyCounter_data();
    void replyCounter();
    void lostReplies();
    void setters();
    void managementLeds_data();
    void managementLeds();
    void copyIsIndependent();
    void jsonParamsCurrent_data();
    void jsonParamsCurrent();
};

void TestCard::initTestCase()
{
    // The helper returns the local zone's offset from UTC, which must not be 0: in UTC, a mix-up
    // of local time and UTC would go unnoticed. A failure here makes Qt Test skip the remaining
    // tests.
    QVERIFY(useNonUtcLocalZone() != 0);
}

void TestCard::construction()
{
    const Card card;
    QCOMPARE(card.present, false);
    QCOMPARE(card.getType(), 0);
    QCOMPARE(card.getSlot(), -1);
    // A new card has the address made from slot -1, while a reset card has an empty one. Likewise
    // the serial is "0" when new and empty after a reset, so the two states must not be treated as
    // the same.
    QCOMPARE(card.address, QString("A-1"));
    QCOMPARE(card.isAnswered(), false);
    QCOMPARE(card.configured, false);
    QCOMPARE(card.hasHwInfo(), false);
    QCOMPARE(card.getSN(), QString("0"));
    QVERIFY(card.getSW().isEmpty());
    QVERIFY(card.getHW().isEmpty());
    QCOMPARE(card.getBmSW(), QString("1.26.05.172"));
    QVERIFY(card.fwDate.isNull());
    QVERIFY(card.fwVersion.isEmpty());
    QCOMPARE(card.blCardType, 0);
    QCOMPARE(card.BLState, 0);
    QCOMPARE(card.Progress, 0);
    QCOMPARE(card.getPollCount(), 0);
    QCOMPARE(card.getReplyCount(), 0);
    QVERIFY(card.alarms.isEmpty());
    QCOMPARE(card.gnssPart.getReceiverSW(), 29);
    QVERIFY(card.gnssPart.getPtpNtpHW().isEmpty());
    QVERIFY(card.bmPart.getRackSN().isEmpty());
}

void TestCard::inventory_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("line");

    QTest::newRow("no card") << 0 << 7 << "A07, , SN 1234, SW 3.1, HW 2.0";
    QTest::newRow("input") << 1 << 2 << "A02, CardInput, SN 1234, SW 3.1, HW 2.0";
    QTest::newRow("output") << 3 << 10 << "A10, CardOutput, SN 1234, SW 3.1, HW 2.0";
    QTest::newRow("generator") << 4 << 6 << "A06, CardClock, SN 1234, SW 3.1, HW 2.0";
    // The management block has its own form: no HW, but the rack and power block serials and bmSW,
    // which is a preset text and was not set by presentCard().
    QTest::newRow("management block") << 5 << 18
                                      << "A18, CardBM, SN 1234, SW 3.1, rackSN R77, pb1SN P1, pb2SN P2, bmSW 1.26.05.172";
    // Nothing has been reported yet, so ptpNtpHW is empty but keeps its label, and receiverSW
    // shows its initial 29.
    QTest::newRow("GNSS before a report") << 7 << 4
                                          << "A04, CardGNSS, SN 1234, SW 3.1, HW 2.0, ptpNtpHW , receiverSW 29";
    QTest::newRow("distribution") << 8 << 12 << "A12, CardDistrib, SN 1234, SW 3.1, HW 2.0";
    // Kind 6 has no name, so the second field stays empty and the commas remain; the number of
    // fields does not shrink.
    QTest::newRow("kind without a name") << 6 << 12 << "A12, , SN 1234, SW 3.1, HW 2.0";
}

void TestCard::inventory()
{
    QFETCH(int, type);
    QFETCH(int, slot);
    QFETCH(QString, line);

    QCOMPARE(presentCard(type, slot).getInventory(), line);
}

void TestCard::firmwareState_data()
{
    QTest::addColumn<int>("blCardType");
    QTest::addColumn<int>("fwMajor");
    QTest::addColumn<int>("fwMinor");
    QTest::addColumn<QDate>("fwDate");
    QTest::addColumn<int>("blState");
    QTest::addColumn<int>("progress");
    QTest::addColumn<QStringList>("lines");

    // A kind of -1 tells the test to leave the card untouched, so the other input cells are not
    // used. Version and date are then both empty, which leaves the two blanks after "SW".
    QTest::newRow("before any boot reply") << -1 << 0 << 0 << QDate() << 0 << 0
                                           << QStringList { ", SW  ", "BLState 0", "Progress 0" };
    QTest::newRow("generator") << 4 << 2 << 7 << QDate(2024, 3, 5) << 1 << 55
                               << QStringList { "CardClock, SW 2.7 05.03.2024", "BLState 1", "Progress 55" };
    QTest::newRow("GNSS") << 7 << 10 << 12 << QDate(2021, 12, 31) << 2 << 100
                          << QStringList { "CardGNSS, SW 10.12 31.12.2021", "BLState 2", "Progress 100" };
    // Negative state and progress are listed as they are, neither clamped nor replaced by a text.
    QTest::newRow("kind without a name") << 2 << 1 << 0 << QDate(2020, 1, 1) << -3 << -1
                                         << QStringList { ", SW 1.0 01.01.2020", "BLState -3", "Progress -1" };
}

void TestCard::firmwareState()
{
    QFETCH(int, blCardType);
    QFETCH(int, fwMajor);
    QFETCH(int, fwMinor);
    QFETCH(QDate, fwDate);
    QFETCH(int, blState);
    QFETCH(int, progress);
    QFETCH(QStringList, lines);

    Card card;
    // Only rows with a real kind write to the card; the first row must see what the constructor
    // left.
    if (blCardType >= 0) {
        card.blCardType = blCardType;
        card.fwMajor = fwMajor;
        card.fwMinor = fwMinor;
        // The version text is stored beside its two numbers and is not derived from them, so the
        // test sets both; the same goes for the date and its day, month and year.
        card.fwVersion = QString::number(fwMajor) + "." + QString::number(fwMinor);
        card.fwDate = fwDate;
        card.fwDay = fwDate.day();
        card.fwMonth = fwDate.month();
        card.fwYear = fwDate.year();
        card.BLState = blState;
        card.Progress = progress;
    }
    QCOMPARE(card.getFirmwareState(), lines);
    QCOMPARE(card.getFirmwareState(), lines); // it changes nothing
}

void TestCard::reset_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("slot");

    QTest::newRow("no card") << 0 << 3;
    QTest::newRow("input") << 1 << 0;
    QTest::newRow("output") << 3 << 11;
    QTest::newRow("generator") << 4 << 9;
    QTest::newRow("management block") << 5 << 18;
    QTest::newRow("GNSS") << 7 << 5;
    QTest::newRow("distribution") << 8 << 17;
}

void TestCard::reset()
{
    QFETCH(int, type);
    QFETCH(int, slot);

    Card card = presentCard(type, slot);
    card.configured = true;
    card.answered = true;
    card.setHwInfo(true);
    // Poll, reply, poll leaves the poll count at 2 and the reply count at 1. Both are away from 0,
    // so the zeros expected after the reset prove that each was cleared.
    card.incPollCount();
    card.incReplyCount();
    card.incPollCount();
    card.blCardType = type;
    card.fwVersion = "1.2";
    card.fwDate = QDate(2022, 2, 2);
    card.fwMajor = 1;
    card.fwMinor = 2;
    card.BLState = 1;
    card.Progress = 40;
    card.gnssPart.setPtpNtpHW("F1");
    card.gnssPart.setReceiverSW(15);
    // 0 is the result for a new alarm that was added; the list must hold something for the reset
    // to clear.
    QCOMPARE(card.appendAlarm(true, anAlarm(101)), 0);

    card.reset();

    QCOMPARE(card.present, false);
    QCOMPARE(card.getType(), 0);
    QCOMPARE(card.getSlot(), -1);
    // Empty, not "A-1": reset() does not bring back the constructor's address.
    QVERIFY(card.address.isEmpty());
    QCOMPARE(card.getSN(), QString());
    QCOMPARE(card.getSW(), QString());
    QCOMPARE(card.getHW(), QString());
    QVERIFY(card.alarms.isEmpty());
    QCOMPARE(card.getPollCount(), 0);
    QCOMPARE(card.getReplyCount(), 0);
    QCOMPARE(card.hasHwInfo(), false);
    QCOMPARE(card.isAnswered(), false);
    // What a reset keeps.
    QCOMPARE(card.configured, true);
    QCOMPARE(card.getBmSW(), QString("1.26.05.172"));
    QCOMPARE(card.blCardType, type);
    QCOMPARE(card.fwVersion, QString("1.2"));
    QCOMPARE(card.fwDate, QDate(2022, 2, 2));
    QCOMPARE(card.fwMajor, 1);
    QCOMPARE(card.fwMinor, 2);
    QCOMPARE(card.BLState, 1);
    QCOMPARE(card.Progress, 40);
    QCOMPARE(card.bmPart.getRackSN(), QString("R77"));
    QCOMPARE(card.bmPart.getPb1SN(), QString("P1"));
    QCOMPARE(card.bmPart.getPb2SN(), QString("P2"));
    QCOMPARE(card.gnssPart.getPtpNtpHW(), QString("F1"));
    QCOMPARE(card.gnssPart.getReceiverSW(), 15);
    // With kind 0 there is no name, and address, serial and versions are empty, so only the commas
    // and labels are left, including the blank after "HW".
    QCOMPARE(card.getInventory(), QString(", , SN , SW , HW "));
}

// Tells which part a reset touches for each kind. Kinds 3 and 8 share the output part; kinds 0, 5,
// 6 and 9 reset none, and for kind 5 that means the management block keeps its settings.
void TestCard::resetPartOfKind_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("part"); // the part the reset returns; empty for none

    QTest::newRow("no card") << 0 << QString();
    QTest::newRow("input") << 1 << "input";
    QTest::newRow("output") << 3 << "output";
    QTest::newRow("generator") << 4 << "generator";
    QTest::newRow("management block") << 5 << QString();
    QTest::newRow("kind 6") << 6 << QString();
    QTest::newRow("GNSS") << 7 << "gnss";
    QTest::newRow("distribution") << 8 << "output";
    QTest::newRow("kind 9") << 9 << QString();
}

void TestCard::resetPartOfKind()
{
    QFETCH(int, type);
    QFETCH(QString, part);

    Card card = presentCard(type, 2);
    // All parts are filled, not just the one of the row's kind, so a reset that reaches into a
    // foreign part shows up as a changed listing.
    fillParts(card);
    card.bmPart.setServerParams("rack7", "10.0.0.5", "255.0.0.0", 5001, 1, "10.0.0.1");
    // This copy is the reference for parts that must stay as they are, and the source of the ones
    // reset below. It has to be taken after the filling and before card.reset().
    const Card before = card;

    // Each part as its own reset leaves it, for the kind it belongs to.
    InputCard input = before.inputPart;
    input.reset();
    OutputCard output = before.outputPart;
    output.reset();
    GeneratorCard generator = before.generatorPart;
    generator.reset();
    GNSSCard gnss = before.gnssPart;
    gnss.reset();
    // Guards the comparisons further down: if a part's reset did not change its listing, "reset"
    // and "left alone" would look the same and the test could not fail.
    QVERIFY(inputListing(input) != inputListing(before.inputPart));
    QVERIFY(outputListing(output) != outputListing(before.outputPart));
    QVERIFY(generatorListing(generator) != generatorListing(before.generatorPart));
    QVERIFY(gnssListing(gnss) != gnssListing(before.gnssPart));

    card.reset();

    // For each part the expected listing is the reset one when the row names that part, and the
    // one from before otherwise.
    QCOMPARE(inputListing(card.inputPart), inputListing(part == "input" ? input : before.inputPart));
    QCOMPARE(outputListing(card.outputPart), outputListing(part == "output" ? output : before.outputPart));
    QCOMPARE(generatorListing(card.generatorPart),
             generatorListing(part == "generator" ? generator : before.generatorPart));
    QCOMPARE(gnssListing(card.gnssPart), gnssListing(part == "gnss" ? gnss : before.gnssPart));
    // The management block's part keeps its values whatever the kind.
    QCOMPARE(bmListing(card.bmPart), bmListing(before.bmPart));
}

// The reply counter runs from 0 to 1000 and then starts again at 0, a cycle of 1001 replies. So
// 1001 gives 0, 1002 gives 1, and 2002, two full cycles, gives 0 again.
void TestCard::replyCounter_data()
{
    QTest::addColumn<int>("replies");
    QTest::addColumn<int>("count");

    QTest::newRow("1 reply") << 1 << 1;
    QTest::newRow("999 replies") << 999 << 999;
    QTest::newRow("1000 replies") << 1000 << 1000;
    QTest::newRow("1001 replies") << 1001 << 0;
    QTest::newRow("1002 replies") << 1002 << 1;
    QTest::newRow("2002 replies") << 2002 << 0;
}

void TestCard::replyCounter()
{
    QFETCH(int, replies);
    QFETCH(int, count);

    Card card;
    for (int i = 0; i < replies; ++i) {
        card.incPollCount();
        card.incReplyCount();
    }
    QCOMPARE(card.getReplyCount(), count);
    // A reply sets the poll count to the reply count, so both wrap together; otherwise the lost
    // replies would jump to about a thousand at the wrap.
    QCOMPARE(card.getPollCount(), count);
    QCOMPARE(card.getLostReplies(), 0);
}

void TestCard::lostReplies()
{
    Card card;
    // A reply without a poll before it takes both counts to 1. Three unanswered polls then raise
    // the poll count to 4, and 4 - 1 gives the 3 lost replies.
    card.incReplyCount();
    for (int i = 0; i < 3; ++i)
        card.incPollCount();
    QCOMPARE(card.getPollCount(), 4);
    QCOMPARE(card.getLostReplies(), 3);
    // One reply clears the whole backlog: the reply count becomes 2 and the poll count drops from
    // 4 to 2.
    card.incReplyCount();
    QCOMPARE(card.getLostReplies(), 0);
    QCOMPARE(card.getPollCount(), 2);
}

void TestCard::setters()
{
    Card card;
    card.setSN("A1");
    card.setSW("B2");
    card.setHW("C3");
    card.setSN("A1");
    QCOMPARE(card.getSN(), QString("A1"));
    QCOMPARE(card.getSW(), QString("B2"));
    QCOMPARE(card.getHW(), QString("C3"));
    card.setHwInfo(true);
    QVERIFY(card.hasHwInfo());
    card.gnssPart.setReceiverSW(15);
    QCOMPARE(card.gnssPart.getReceiverSWText(), QString("15"));
}

// Indexes 1 to 6 can be set from outside and return 1. Index 0, the block's own LED, and anything
// outside the seven are refused with 0, and the list stays as it was.
void TestCard::managementLeds_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("result");
    QTest::addColumn<QVector<int>>("leds");

    QTest::newRow("own LED refused") << 0 << 0 << QVector<int> { 1, 0, 0, 0, 0, 1, 1 };
    QTest::newRow("negative refused") << -1 << 0 << QVector<int> { 1, 0, 0, 0, 0, 1, 1 };
    QTest::newRow("past the end refused") << 7 << 0 << QVector<int> { 1, 0, 0, 0, 0, 1, 1 };
    QTest::newRow("first summary LED") << 1 << 1 << QVector<int> { 1, 3, 0, 0, 0, 1, 1 };
    QTest::newRow("NOT_ALARM LED") << 4 << 1 << QVector<int> { 1, 0, 0, 0, 3, 1, 1 };
    QTest::newRow("power 2 LED") << 6 << 1 << QVector<int> { 1, 0, 0, 0, 0, 1, 3 };
}

void TestCard::managementLeds()
{
    QFETCH(int, index);
    QFETCH(int, result);
    QFETCH(QVector<int>, leds);
    BMCard bm;
    QCOMPARE(bm.getLeds(), (QVector<int> { 1, 0, 0, 0, 0, 1, 1 }));
    QCOMPARE(bm.setLed(LedYellow, index), result);
    QCOMPARE(bm.getLeds(), leds);
}

void TestCard::copyIsIndependent()
{
    Card source = presentCard(1, 2);
    source.configured = true;
    QCOMPARE(source.appendAlarm(true, anAlarm(101)), 0);

    Card copy = source;
    // The record is also assigned into a vector element, so both copy construction and assignment
    // are covered.
    QVector<Card> cards(3);
    cards[2] = source;
    QCOMPARE(copy.getInventory(), source.getInventory());
    QCOMPARE(cards.at(2).alarms.size(), 1);

    // Passing false ends the running alarm of the same code, with 2 as the result. This must show
    // in the source alone; both copies still hold it as running.
    QCOMPARE(source.appendAlarm(false, anAlarm(101)), 2);
    source.setSN("changed");
    QCOMPARE(copy.alarms.size(), 1);
    QCOMPARE(copy.alarms.first().ended, false);
    QCOMPARE(cards.at(2).alarms.first().ended, false);
    QCOMPARE(copy.getSN(), QString("1234"));
    // The expected message has to be announced before the call that prints it, and Qt Test fails
    // the test if it never comes.
    QTest::ignoreMessage(QtDebugMsg, "Alarm append error! Alarm exists, id 101, channel -1");
    QCOMPARE(copy.appendAlarm(true, anAlarm(101)), 1); // still running in the copy
}

void TestCard::jsonParamsCurrent_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QStringList>("values");

    // The first three values are address, kind name and serial for every kind. The management
    // block and an empty slot add nothing to them; the other rows go on with the values of their
    // part.
    QTest::newRow("management block") << 5 << 18 << QStringList { "A18", "CardBM", "1234" };
    QTest::newRow("no card") << 0 << 3 << QStringList { "A03", "", "1234" };
    QTest::newRow("input, fresh part") << 1 << 0
                                       << QStringList { "A00", "CardInput", "1234", "OFF OFF OFF OFF",
                                                        "NONE NONE NONE NONE", "NONE NONE NONE NONE", "1 1 1 1",
                                                        "0 0 0 0", "sa4 sa4 sa4 sa4" };
    QTest::newRow("generator, fresh part") << 4 << 7
                                           << QStringList { "A07", "CardClock", "1234", "AUTO", "0 0 0 0 0 0 0 0 0 0",
                                                            "OFF", "SSU_A" };
    // The part follows its own kind, 3 until the card announces itself.
    const QString offs = QStringList(QVector<QString>(20, "OFF").toList()).join(' ');
    const QString zeros = QStringList(QVector<QString>(20, "0").toList()).join(' ');
    // An output part with its own kind still at 3 lists 20 channels, hence the 20 words in each of
    // the two joined texts. The name comes from the card's kind, 8, and so already reads
    // "CardDistrib".
    QTest::newRow("distribution, not announced yet")
        << 8 << 12
        << QStringList { "A12", "CardDistrib", "1234", "Active", offs, zeros, "NONE", "OFF", "OFF", "OFF", "OFF",
                         "0 0 0 0 0 0 0 0 0 0" };
    QTest::newRow("GNSS, fresh part") << 7 << 4
                                      << QStringList { "A04",   "CardGNSS",    "1234",  "AUTO",  "OFF",
                                                       "0",     "0 0 0",       "OFF OFF OFF", "0 0 0", "0 0 0",
                                                       "workMode", "0",        "OFF" };
}

void TestCard::jsonParamsCurrent()
{
    QFETCH(int, type);
    QFETCH(int, slot);
    QFETCH(QStringList, values);

    QCOMPARE(presentCard(type, slot).getJSONparams_Current(), values);
}

// Makes a main() with a core application only, so no display is needed. The moc file is included
// after the class because Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(TestCard)
#include "tst_card.moc"
