// The built controller in normal mode on a pseudo-terminal bus with A03, A04,
// A06, A10 and A18 in its inventory (A08 not), an operator logged in. The
// cards' own event frames: a GNSS event in the quiet start is stored and
// sent while the card's arrival is not; an output card's alarms start and
// end, its reset ends them with their rows, signal 19 of an unlisted
// generator slot is not watched; a generator's state changes; the
// management block's reset starts the shelf anew; refused frames.

#include "busframes.h"
#include "e2eshelf.h"
#include "ptybus.h"

#include <QTest>
#include <QSignalSpy>

namespace {

const QByteArray Prompt = "operator@SSU-> ";
const QString Rows = "SELECT sec_beg, sec_end, slot, type, code, chan, text FROM EventLog WHERE code = %1;";

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

} // namespace

class TestE2eCardEvents : public QObject {
    Q_OBJECT
private slots:
    void eventFrames();
};

void TestE2eCardEvents::eventFrames()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox,
                              R"([{"slot":"A03","cardType":"CardInput"},{"slot":"A04","cardType":"CardGNSS"},)"
                              R"({"slot":"A06","cardType":"CardClock"},{"slot":"A10","cardType":"CardOutput"},)"
                              R"({"slot":"A18","cardType":"CardBM"}])",
                              port, loopback::E2eCardEvents));
    const QString db = sandbox.appDir() + "/ssu.db";

    ZorProcess zor(sandbox);
    OperatorClient op;
    PtyBus bus(sandbox);
    QVERIFY(e2e::startShelf(zor, op, port, bus));
    BusFrames frames(bus);
    frames.setIgnored({ "77 03 5D 12 76" });

    // In the quiet start: the GNSS card's reference change is stored and
    // sent; its arrival is not.
    QVERIFY(bus.write(hex("770606040106 03DD")));
    const QByteArray reference = "TRAP, A04, CardGNSS, GNSS reference signal changed, 713, NOT_ALARM, 2\r\n";
    QVERIFY2(!op.readUntil(reference, 10000).isEmpty(), op.takeAll().constData());
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(db, Rows.arg(713)).size(), 1, 10000);
    const QStringList row713 = dbtest::sqliteRows(db, Rows.arg(713)).first().split('|');
    QCOMPARE(row713.mid(1), (QStringList { row713.at(0), "4", "7", "713", "-1", "2" }));

    // The end of the first pass: the missing cards' lines; A04 is there.
    const QByteArray missing10 = "TRAP, A10, CardOutput, Card removed, 1, MAJOR\r\n";
    const QByteArray firstPass = op.readUntil(missing10, 10000);
    QVERIFY2(!firstPass.isEmpty(), op.takeAll().constData());
    QVERIFY(firstPass.contains("TRAP, A03, CardInput, Card removed, 1, MAJOR"));
    QVERIFY(!firstPass.contains("A04"));
    QCOMPARE(dbtest::sqliteRows(db, Rows.arg(0)), QStringList());
    op.sendLine("A04 get inv");
    QVERIFY(!op.readUntil(Prompt).contains("Address error!"));

    // The output card arrives with its AFC fault: its arrival lines, then
    // the start of 202 and the end of 201, which was not running.
    QVERIFY(bus.write(hex("7706060A0401 01BC")));
    const QByteArray endAfc1 = "TRAP, A10, CardOutput, END AFC loop fault 1, 201, MAJOR\r\n";
    const QByteArray arrival = op.readUntil(endAfc1, 10000);
    QVERIFY2(!arrival.isEmpty(), op.takeAll().constData());
    QCOMPARE(e2e::trapsOf(arrival, "A10"),
             (QStringList { "TRAP, A10, CardOutput, Card inserted, 0, NOT_ALARM",
                            "TRAP, A10, CardOutput, END Card removed, 1, MAJOR",
                            "TRAP, A10, CardOutput, AFC loop fault 2, 202, MAJOR",
                            "TRAP, A10, CardOutput, END AFC loop fault 1, 201, MAJOR" }));
    op.sendLine("A10 get ala");
    QByteArray alarms = op.readUntil(Prompt);
    QVERIFY2(alarms.contains(", A10, CardOutput, AFC loop fault 2, 202, MAJOR"), alarms.constData());

    // Its reset: the list is empty and 202 is stored, ended at the reset.
    QVERIFY(bus.write(hex("7706060A0400 00AE")));
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(db, Rows.arg(202)).size(), 1, 10000);
    const QStringList row202 = dbtest::sqliteRows(db, Rows.arg(202)).first().split('|');
    QCOMPARE(row202.mid(2), (QStringList { "10", "3", "202", "-1", "" }));
    QVERIFY(row202.at(0).toLongLong() <= row202.at(1).toLongLong());
    op.sendLine("A10 get ala");
    alarms = op.readUntil(Prompt);
    QVERIFY2(alarms.contains("No active alarms"), alarms.constData());

    // The end of 202 after the reset: its line only, nothing stored.
    QVERIFY(bus.write(hex("7706070A0401 01DE")));
    const QByteArray endAfc2 = "TRAP, A10, CardOutput, END AFC loop fault 2, 202, MAJOR\r\n";
    const QByteArray ended = op.readUntil(endAfc2, 10000);
    QVERIFY2(!ended.isEmpty(), op.takeAll().constData());
    QCOMPARE(e2e::trapsOf(ended, "A10"), QStringList { QString::fromLatin1(endAfc2).trimmed() });

    // Signal 18 is watched (A06 is listed), signal 19 not (A08 is not).
    QVERIFY(bus.write(hex("7706060A0403 14FD")));
    QVERIFY(bus.write(hex("7706060A0403 15FA")));
    const QByteArray uss18 = "TRAP, A10, CardOutput, Internal USS signal disqualification, 203, MINOR, chan 18\r\n";
    QVERIFY2(!op.readUntil(uss18, 10000).isEmpty(), op.takeAll().constData());
    op.sendLine("A10 get ala");
    alarms = op.readUntil(Prompt);
    QCOMPARE(e2e::trapsOf(alarms, "A10"), QStringList());
    QVERIFY2(alarms.contains(", 203, MINOR, chan 18") && !alarms.contains("chan 19"), alarms.constData());
    QCOMPARE(dbtest::sqlite(db, "SELECT count(*) FROM EventLog WHERE slot = 10 AND code <> 0;"), QString("1"));

    // The generator: holdover starts; tracking ends it and is logged; the
    // block's confirmation stores the ended holdover.
    QVERIFY(bus.write(hex("770606060203 030D")));
    const QByteArray holdover = "TRAP, A06, CardClock, Generator holdover, 403, MAJOR\r\n";
    QVERIFY2(!op.readUntil(holdover, 10000).isEmpty(), op.takeAll().constData());
    QVERIFY(bus.write(hex("770606060203 020A")));
    const QByteArray tracking = "TRAP, A06, CardClock, Generator tracking, 402, NOT_ALARM\r\n";
    const QByteArray toTracking = op.readUntil(tracking, 10000);
    QVERIFY2(!toTracking.isEmpty(), op.takeAll().constData());
    QCOMPARE(e2e::trapsOf(toTracking, "A06"),
             (QStringList { "TRAP, A06, CardClock, END Generator holdover, 403, MAJOR",
                            QString::fromLatin1(tracking).trimmed() }));
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(db, Rows.arg(402)).size(), 1, 10000);
    const QStringList row402 = dbtest::sqliteRows(db, Rows.arg(402)).first().split('|');
    QCOMPARE(row402.mid(1), (QStringList { row402.at(0), "6", "4", "402", "-1", "" }));
    QCOMPARE(dbtest::sqliteRows(db, Rows.arg(403)), QStringList());
    QVERIFY(bus.write(hex("77035506B2")));
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(db, Rows.arg(403)).size(), 1, 10000);
    const QStringList row403 = dbtest::sqliteRows(db, Rows.arg(403)).first().split('|');
    QCOMPARE(row403.mid(2), (QStringList { "6", "4", "403", "-1", "" }));
    QVERIFY(row403.at(0).toLongLong() <= row403.at(1).toLongLong());
    QVERIFY(row403.at(1).toLongLong() <= row402.at(0).toLongLong());

    // The management block's reset: the start frame and its hardware request
    // go out again, and the slots still missing are announced again.
    frames.readFor(300); // the frames of the bus so far
    const int startFrames = frames.countSeen("77 03 11 7F D5");
    QVERIFY(startFrames >= 1);
    QVERIFY(bus.write(hex("770506120E0037")));
    QVERIFY(zor.waitForLine("!!! Monitoring ResetOrPowerOff !!!"));
    const QStringList afterReset = frames.readUntil("77 03 3D 12 83", 15000);
    QVERIFY2(afterReset.contains("77 03 3D 12 83"), qPrintable(afterReset.join('\n')));
    QVERIFY(frames.countSeen("77 03 11 7F D5") > startFrames);
    const QByteArray missing3 = "TRAP, A03, CardInput, Card removed, 1, MAJOR\r\n";
    QVERIFY2(!op.readUntil(missing3, 10000).isEmpty(), op.takeAll().constData());

    // Refused frames: a 5-byte frame; an input frame for channel 0, whose
    // card arrives all the same.
    QVERIFY(bus.write(hex("7703070AB0")));
    QVERIFY(zor.waitForLine("6 Parse error, short message!"));
    QVERIFY(zor.waitForLine("5  <=  5"));
    QVERIFY(bus.write(hex("7707060300010002DA")));
    QVERIFY(zor.waitForLine("Channel == 0, must be > 0!!"));
    const QByteArray in3 = "TRAP, A03, CardInput, Card inserted, 0, NOT_ALARM\r\n";
    QVERIFY2(!op.readUntil(in3, 10000).isEmpty(), op.takeAll().constData());
    op.sendLine("A03 get inv");
    QVERIFY(!op.readUntil(Prompt).contains("Address error!"));

    op.close();
    QVERIFY_STOPS(zor);
}

QTEST_GUILESS_MAIN(TestE2eCardEvents)
#include "tst_e2e_cardevents.moc"
