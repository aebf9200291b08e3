// The built controller in normal mode on a pseudo-terminal bus, A02 and A18
// in its inventory, an operator logged in, "upd.state" holding 2. The card in
// slot 2 announces itself every second and stays; the update check reports
// the new software ("Firmware", its row and line); then the card falls
// silent and is lost (its alarms' rows, the card-missing line, the address
// refused, the indication frames); it comes back (card-in line, the end of
// the card-out alarm, a new announcement) and stays, and the block's
// confirmation stores the card-out alarm as one row. The management block, which never
// answers here, is never lost.

#include "busframes.h"
#include "e2eshelf.h"
#include "ptybus.h"

#include <QFile>
#include <QTest>
#include <QSignalSpy>

#include <csignal>

namespace {

const QString Version = "1.26.05.172"; // the controller's software
const QByteArray Prompt = "operator@SSU-> ";
const QByteArray Announce = QByteArray::fromHex("77043F020063");
const QString Rows = "SELECT sec_beg, sec_end, slot, type, code, chan, text FROM EventLog WHERE code = %1;";

const QString LedNotAlarm = "77 04 79 12 08 F7";
const QString LedMajor = "77 04 79 12 02 C1";
const QString MinorOff = "77 06 08 12 03 00 00 3D";
const QString MajorOn = "77 06 08 12 03 01 01 2F";
const QString MajorOff = "77 06 08 12 03 01 00 28";
const QString CriticalOff = "77 06 08 12 03 02 00 17";
const QString SoundOn = "77 06 08 12 03 03 01 05";
const QString SoundOff = "77 06 08 12 03 03 00 02";

} // namespace

class TestE2eCardLoss : public QObject {
    Q_OBJECT
private slots:
    void silentCardLostAndBack();
};

void TestE2eCardLoss::silentCardLostAndBack()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox,
                              R"([{"slot":"A02","cardType":"CardInput"},{"slot":"A18","cardType":"CardBM"}])", port,
                              loopback::E2eCardLoss));
    const QString db = sandbox.appDir() + "/ssu.db";
    // An update in progress: another version, state 3.
    bool ok = false;
    dbtest::sqlite(db, "UPDATE Firmware SET version = '1.26.04.001', state = 3 WHERE slot = 100;", &ok);
    QVERIFY(ok);
    QVERIFY(sandbox.writeFile("app/upd.state", "2"));

    ZorProcess zor(sandbox);
    OperatorClient op;
    PtyBus bus(sandbox);
    QVERIFY(e2e::startShelf(zor, op, port, bus));
    BusFrames frames(bus);
    frames.setIgnored({ "77 03 11 7F D5", "77 03 5D 12 76" });

    // Slot 2 every second until the update check has run (the ninth pass).
    const QByteArray updated = "TRAP, A18, CardBM, Software update complete, 516, NOT_ALARM, " + Version.toLatin1()
        + "\r\n";
    QByteArray seen;
    for (int i = 0; i < 30 && !seen.contains(updated); ++i) {
        QVERIFY(bus.write(Announce));
        seen += op.readFor(1000);
    }
    QVERIFY2(seen.contains(updated), seen.constData());
    QVERIFY(seen.contains("TRAP, A02, CardInput, Card announced, 10, NOT_ALARM"));
    QVERIFY(!seen.contains("Card removed"));
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(db, "SELECT * FROM Firmware;"),
                              QStringList { "100|" + Version + "|1" }, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(db, Rows.arg(516)).size(), 1, 10000);
    const QStringList update = dbtest::sqliteRows(db, Rows.arg(516)).first().split('|');
    QCOMPARE(update.mid(2), (QStringList { "18", "5", "516", "-1", Version }));
    QCOMPARE(update.at(0), update.at(1));
    QVERIFY(!QFile::exists(sandbox.appDir() + "/upd.state"));
    QCOMPARE(zor.countLines("No update card"), 0);
    // The announcement's recount in the quiet start.
    QCOMPARE(frames.readUntil(SoundOff), (QStringList { LedNotAlarm, MinorOff, MajorOff, CriticalOff, SoundOff }));

    // Silence: lost seven passes after its last frame (it never completed a
    // status cycle).
    QVERIFY(zor.waitForLine("No update card 2, disable", 20000));
    const QByteArray lost = op.readUntil("TRAP, A02, CardInput, Card removed, 1, MAJOR\r\n" + Prompt, 5000);
    QVERIFY2(!lost.isEmpty(), op.takeAll().constData());
    op.sendLine("A02 get inv");
    const QByteArray refused = op.readUntil(Prompt);
    QVERIFY2(refused.contains("Address error!"), refused.constData());
    op.sendLine("get ala");
    const QByteArray alarms = op.readUntil(Prompt);
    QVERIFY2(alarms.contains(", A02, CardInput, Card removed, 1, MAJOR"), alarms.constData());
    // The recount: the card-missing alarm is MAJOR, new and unconfirmed.
    QCOMPARE(frames.readUntil(SoundOn), (QStringList { LedMajor, MinorOff, MajorOn, CriticalOff, SoundOn }));
    // The announcement alarm leaves with its row, ended at the loss; the
    // card-out alarm runs and has none.
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(db, Rows.arg(10)).size(), 1, 10000);
    const QStringList announced = dbtest::sqliteRows(db, Rows.arg(10)).first().split('|');
    QCOMPARE(announced.mid(2), (QStringList { "2", "1", "10", "-1", "" }));
    const qint64 lossTime = announced.at(1).toLongLong();
    QVERIFY(lossTime > announced.at(0).toLongLong());
    QCOMPARE(dbtest::sqliteRows(db, Rows.arg(1)), QStringList());

    // Back: card-in line, the end of the card-out alarm, a new announcement.
    // From now on it announces itself every half second whatever the test
    // waits on, so that it is not lost again (its rows would be counted).
    QVERIFY(bus.write(Announce));
    e2e::CardBeat stays(bus, Announce);
    const QByteArray back = op.readUntil("TRAP, A02, CardInput, Card announced, 10, NOT_ALARM\r\n", 15000);
    QVERIFY2(!back.isEmpty(), op.takeAll().constData());
    const int in = back.indexOf("TRAP, A02, CardInput, Card inserted, 0, NOT_ALARM\r\n");
    const int end = back.indexOf("TRAP, A02, CardInput, END Card removed, 1, MAJOR\r\n");
    QVERIFY2(in >= 0 && end > in, back.constData());
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(db, Rows.arg(0)).size(), 1, 10000);
    const QStringList cardIn = dbtest::sqliteRows(db, Rows.arg(0)).first().split('|');
    QCOMPARE(cardIn.mid(2), (QStringList { "2", "1", "0", "-1", "" }));

    // The block's confirmation: the card-out alarm becomes one row with both
    // times.
    QVERIFY(bus.write(QByteArray::fromHex("77035512DE")));
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(db, Rows.arg(1)).size(), 1, 10000);
    const QStringList cardOut = dbtest::sqliteRows(db, Rows.arg(1)).first().split('|');
    QCOMPARE(cardOut.mid(1), (QStringList { cardIn.at(0), "2", "1", "1", "-1", "" }));
    // Started at the loss (the same second but for a tick of the clock).
    QVERIFY(qAbs(cardOut.at(0).toLongLong() - lossTime) <= 1);

    // Card-in, announcement and alarm rows carry no text: an empty text,
    // never NULL, so one query finds them all.
    QCOMPARE(dbtest::sqlite(db, "SELECT count(*) FROM EventLog WHERE text IS NULL;"), QString("0"));
    QCOMPARE(dbtest::sqliteRows(db, "SELECT DISTINCT typeof(text) FROM EventLog WHERE code IN (0, 1, 10);"),
             QStringList { "text" });
    QCOMPARE(dbtest::sqlite(db, "SELECT count(*) FROM EventLog WHERE code IN (0, 1, 10) AND text = '';"),
             QString("3"));
    // Shown to operators as "-".
    op.sendLine("get log");
    const QByteArray log = op.readUntil(Prompt);
    QVERIFY2(log.contains(", 2, 1, 0, -1, -\r\n"), log.constData());

    QCOMPARE(zor.countLines("No update card 18"), 0);
    QTRY_COMPARE(zor.countLines("No update card"), 1);
    op.close();
    QVERIFY_STOPS(zor);
}

QTEST_GUILESS_MAIN(TestE2eCardLoss)
#include "tst_e2e_cardloss.moc"
