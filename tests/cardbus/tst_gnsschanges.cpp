// A GNSS card's status replies taken into its record, without a worker: the
// reply count, the records in their order with channels and texts, the
// yellow-LED alarm in the card's list and the store, and the rows and lines
// that leave.

#include "rowtext.h"
#include "card.h"
#include "changereport.h"
#include "gnsschanges.h"
#include "slotsmodel.h"

#include <QTest>
#include <QSignalSpy>

namespace {

// A fixed clock makes the times in the rows predictable. Earlier frames are taken at Now - 60, so
// begin and end times can be told apart.
const qint64 Now = 1700000600;
const QString KeepAlive = "770C44040B0503060305161722 64";

EventTables tables()
{
    EventTables t;
    for (int code : { 711, 715, 716, 717, 718, 719, 720, 721, 722, 723, 724 }) {
        // Short texts such as "E711" let the expected lines be built from the code alone.
        t.eventTexts.insert(code, QString("E%1").arg(code));
        // Level 1 comes out as MAJOR and level 3 as NOT_ALARM, which line() relies on.
        t.eventLevels.insert({ code, CardGNSS }, { code == 716 ? 1 : 3, 0 });
    }
    return t;
}

Card gnssCard()
{
    Card card;
    card.present = true;
    card.type = CardGNSS;
    card.slot = 4;
    // The frames below carry 04 as their fourth byte, in keeping with this card.
    card.address = Card::slotToAddress(4);
    card.configured = true;
    return card;
}

QByteArray hex(const QString& text)
{
    return QByteArray::fromHex(text.toLatin1());
}

// The command byte picks the handler: 45 hex goes to takeGnssStat2, anything else to
// takeGnssStat1. The frame must have at least three bytes.
int take(Card& card, const QByteArray& frame, ChangeReport& report)
{
    return frame.at(2) == 0x45 ? takeGnssStat2(card, frame, report) : takeGnssStat1(card, frame, report);
}

QString line(int code, const QString& rest)
{
    // One arg() call fills both places marked %1, so the code appears in the text and as the
    // number.
    return QString("TRAP, A04, CardGNSS, E%1, %1, %2").arg(code).arg(code == 716 ? "MAJOR" : "NOT_ALARM")
        + (rest.isEmpty() ? QString() : ", " + rest);
}

QString row(int code, int channel, const QString& text = QString())
{
    // Begin and end are the same time for a plain event. Channel -1 stands for no channel, and the
    // matching line then has no "chan" part.
    return QString("%1|%1|4|7|%2|%3|%4").arg(Now).arg(code).arg(channel).arg(text);
}

} // namespace

class TestGnssChanges : public QObject {
    Q_OBJECT
private slots:
    void take_data();
    void take();
};

void TestGnssChanges::take_data()
{
    QTest::addColumn<QStringList>("before"); // taken first, reports not looked at
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("replies"); // the card's reply count after
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("alarms"); // the card's list as "code@channel"
    QTest::addColumn<bool>("recount");

    const QStringList none;

    // Result 3 goes with a counted reply; the other accepted frames here return 1 and leave the
    // count alone.
    QTest::newRow("keep-alive counts a reply and changes SMA mode")
        << none << KeepAlive << 3 << 1 << QStringList { row(719, -1, "3") } << QStringList { line(719, "3") } << none
        << false;
    QTest::newRow("the same keep-alive again: counted, nothing reported")
        << QStringList { KeepAlive } << KeepAlive << 3 << 2 << none << none << none << false;
    // In byte 11 hex the lowest bit means manual and the bits from the fourth up hold the channel:
    // 10 hex / 8 = 2. Mode and channel each give a record.
    QTest::newRow("manual mode on channel 2: two records of 711")
        << QStringList { KeepAlive } << "770A440401000000001100 27" << 1 << 1
        << QStringList { row(711, -1, "MANUAL-2"), row(711, 2) }
        << QStringList { line(711, "MANUAL-2"), line(711, "chan 2") } << none << false;
    QTest::newRow("back to AUTO on channel 0")
        << QStringList { "770A440401000000001100 00" } << "770A440401000000000000 00" << 1 << 0
        << QStringList { row(711, -1, "AUTO"), row(711, 0) } << QStringList { line(711, "AUTO"), line(711, "chan 0") }
        << none << false;
    // 09 to 19 keeps the manual bit and moves the channel from 1 to 3, so only the channel is
    // reported.
    QTest::newRow("manual channel alone: no mode record")
        << QStringList { "770A440401000000000900 00" } << "770A440401000000001900 00" << 1 << 0
        << QStringList { row(711, 3) } << QStringList { line(711, "chan 3") } << none << false;
    // On a fresh card channel 0 is itself a change and is reported, while AUTO is not.
    QTest::newRow("measurement mode") << none << "770A440401000000000001 00" << 1 << 0
                                      << QStringList { row(711, 0), row(717, -1, "1") }
                                      << QStringList { line(711, "chan 0"), line(717, "1") } << none << false;
    // The mask goes from 01 to 09, GPS 1 plus Galileo 8, and the record carries the new mask, 9,
    // in its channel field.
    QTest::newRow("Galileo added to GPS: one 720 with the new mask")
        << QStringList { "7709440408000000000100" } << "7709440408000000000900" << 1 << 0
        << QStringList { row(720, 9, "GPS Galileo") } << QStringList { line(720, "chan 9, GPS Galileo") } << none
        << false;
    // One bit per channel: 05 has bits 0 and 2 set, so those two channels are reported.
    QTest::newRow("power on: 715 on its channel")
        << none << "770B44040000050000000000 00" << 1 << 0 << QStringList { row(715, 0), row(715, 2) }
        << QStringList { line(715, "chan 0"), line(715, "chan 2") } << none << false;
    QTest::newRow("power off reports nothing")
        << QStringList { "770B44040000050000000000 00" } << "770B44040000010000000000 00" << 1 << 0 << none << none
        << none << false;
    // The 716 alarm has a line and a place in the card's list but no row yet; its row is written
    // when it ends. The change also asks for a recount.
    QTest::newRow("channel by channel: 718 of channel 1, then alarm 716 of channel 2")
        << none << "770A44040A00000200300000" << 1 << 0 << QStringList { row(718, 1, "10") }
        << QStringList { line(718, "chan 1, 10"), line(716, "chan 2") } << QStringList { "716@2" } << true;
    // The row spans the alarm's life, from Now - 60 to Now.
    QTest::newRow("yellow LED off ends it")
        << QStringList { "770A44040A00000000300000" } << "770A44040A00000000000000" << 1 << 0
        << QStringList { QString("%1|%2|4|7|716|2|").arg(Now - 60).arg(Now) }
        << QStringList { "TRAP, A04, CardGNSS, END E716, 716, MAJOR, chan 2" } << none << true;
    // Same part 0B as the keep-alive but 10 bytes long instead of 14. It returns 0 and is not
    // counted as a reply.
    QTest::newRow("refused part reports nothing") << none << "770844040B05030603 05" << 0 << 0 << none << none << none
                                                  << false;

    QTest::newRow("45h syncE of port 1") << none << "7707450402010100 00" << 1 << 0 << QStringList { row(722, 1, "1") }
                                         << QStringList { line(722, "chan 1, 1") } << none << false;
    // The record with 7 comes before the one with 4, although 04 stands earlier in the frame: the
    // order is that of the handler, not of the bytes.
    QTest::newRow("45h part 0: ptpClock then speedSet")
        << none << "770B450400010204DC051007 00" << 1 << 0 << QStringList { row(721, 1, "7"), row(724, 1, "4") }
        << QStringList { line(721, "chan 1, 7"), line(724, "chan 1, 4") } << none << false;
    QTest::newRow("45h qlMode of port 0") << none << "7707450402000001 00" << 1 << 0 << QStringList { row(723, 0, "1") }
                                          << QStringList { line(723, "chan 0, 1") } << none << false;
    QTest::newRow("45h counts no reply") << QStringList { KeepAlive } << "770B450401000102030405060 0" << 1 << 1 << none
                                         << none << none << false;
    // Ports 0 and 1 are accepted in the rows above; port 2 is refused with 0.
    QTest::newRow("45h wrong port") << none << "7707450402020100 00" << 0 << 0 << none << none << none << false;
}

void TestGnssChanges::take()
{
    QFETCH(QStringList, before);
    QFETCH(QString, frame);
    QFETCH(int, result);
    QFETCH(int, replies);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, alarms);
    QFETCH(bool, recount);

    Card card = gnssCard();
    SlotsModel store;
    const EventTables t = tables();
    bool recountFlag = false;
    for (const QString& f : before) {
        ChangeReport earlier(card, store, t, Now - 60, recountFlag);
        // The :: is needed because the test method of the same name hides the helper. A refused
        // frame here would leave the card in the wrong starting state.
        QVERIFY(::take(card, hex(f), earlier) != 0);
    }
    // The alarms of the frames before are confirmed: one that ends leaves
    // the list with its row.
    for (Alarm& a : card.alarms)
        a.notConfirmed = false;
    // Cleared so that only the frame under test can set it.
    recountFlag = false;

    ChangeReport report(card, store, t, Now, recountFlag);
    QCOMPARE(::take(card, hex(frame), report), result);
    QCOMPARE(card.getReplyCount(), replies);
    QCOMPARE(card.isAnswered(), replies > 0);
    const ChangeReport::Output out = report.output(false);
    QCOMPARE(rowTexts(out.rows), rows);
    QCOMPARE(out.lines, lines);
    QStringList list;
    // The suffix exposes an alarm that has ended but still stands in the list.
    for (const Alarm& a : card.alarms)
        list << QString("%1@%2%3").arg(a.code).arg(a.channel).arg(a.ended ? " ended" : "");
    QCOMPARE(list, alarms);
    QCOMPARE(recountFlag, recount);
    // In the quiet start only the rows of alarms that left the list go out.
    const ChangeReport::Output quiet = report.output(true);
    QVERIFY(quiet.lines.isEmpty());
    QStringList alarmRows;
    for (const QString& r : rows) {
        // Field 4, counted from zero, is the event code.
        if (r.section('|', 4, 4) == "716")
            alarmRows << r;
    }
    QCOMPARE(rowTexts(quiet.rows), alarmRows);
}

// Runs without an application object, so nothing in this test may depend on an event loop.
QTEST_APPLESS_MAIN(TestGnssChanges)
#include "tst_gnsschanges.moc"
