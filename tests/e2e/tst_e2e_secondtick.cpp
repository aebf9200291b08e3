// The built controller's once-a-second work, with a logged-in operator on a
// copy of the shipped database. Normal mode on a pseudo-terminal bus, A03 and
// A18 in the inventory and no card in slot 3: the start-up pass's frames, the
// card-missing line, the indication and sound frames before and after the
// block's confirmation, the status request once a second, no "EventLog" row,
// and the update check finding no "upd.state". Emulator mode with "upd.state"
// holding 3: the update event's line, its row and the "Firmware" state, and
// nothing on the bus.

#include "busframes.h"
#include "e2eshelf.h"
#include "ptybus.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QSignalSpy>

#include <csignal>

namespace {

const QString Version = "1.26.05.172"; // the controller's software
const QByteArray Prompt = "operator@SSU-> ";

const QString StartFrame = "77 03 11 7F D5";
const QString StatusRequest = "77 03 5D 12 76";
const QString LedMajor = "77 04 79 12 02 C1";
const QString MinorOff = "77 06 08 12 03 00 00 3D";
const QString MajorOn = "77 06 08 12 03 01 01 2F";
const QString MajorOff = "77 06 08 12 03 01 00 28";
const QString CriticalOff = "77 06 08 12 03 02 00 17";
const QString SoundOn = "77 06 08 12 03 03 01 05";
const QString SoundOff = "77 06 08 12 03 03 00 02";

// An alarm line as a session shows it: the line, its end and the prompt.
QByteArray trap(OperatorClient& op, const QByteArray& line, int timeoutMs = 20000)
{
    return op.readUntil(line + "\r\n" + Prompt, timeoutMs);
}


} // namespace

class TestE2eSecondTick : public QObject {
    Q_OBJECT
private slots:
    void configurationCheckAndIndication();
    void updateFailedInEmulatorMode();
};

void TestE2eSecondTick::configurationCheckAndIndication()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox,
                              R"([{"slot":"A03","cardType":"CardInput"},{"slot":"A18","cardType":"CardBM"}])", port,
                              loopback::E2eSecondTick));
    const QString db = sandbox.appDir() + "/ssu.db";

    // No bus yet: the card bus waits while the operator logs in.
    ZorProcess zor(sandbox);
    OperatorClient op;
    PtyBus bus(sandbox);
    QVERIFY(e2e::startShelf(zor, op, port, bus));
    BusFrames frames(bus);

    // The first pass: start frame, status request, and A03 missing, with the
    // recount's LED byte, MAJOR on and the sound.
    const QByteArray missing = trap(op, "TRAP, A03, CardInput, Card removed, 1, MAJOR");
    QVERIFY2(!missing.isEmpty(), op.takeAll().constData());
    QCOMPARE(frames.readUntil(SoundOn),
             (QStringList { StartFrame, StatusRequest, LedMajor, MinorOff, MajorOn, CriticalOff, SoundOn }));
    op.sendLine("A03 get ala");
    QVERIFY(op.readUntil(Prompt).contains("Address error!"));
    // The alarm lives on the management block's list, with the missing slot.
    const QRegularExpression alarmLine(
        "\\r\\n\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d, A03, CardInput, Card removed, 1, MAJOR");
    op.sendLine("get ala");
    const QString alarms = QString::fromUtf8(op.readUntil(Prompt));
    QVERIFY2(alarmLine.match(alarms).hasMatch(), qPrintable(alarms));
    op.sendLine("get fullalrms");
    const QString full = QString::fromUtf8(op.readUntil(Prompt));
    QVERIFY2(full.contains("NOT_CONF") && full.contains("A03, CardInput, Card removed, 1, MAJOR"), qPrintable(full));

    // Later passes: the status request alone, once a second.
    const QStringList later = frames.readFor(2500);
    QVERIFY2(later.size() >= 2, qPrintable(later.join(" | ")));
    QCOMPARE(later.count(StatusRequest), later.size());

    // The block's confirmation: MAJOR off and the sound off in the same tick.
    frames.setIgnored({ StatusRequest });
    QVERIFY(bus.write(QByteArray::fromHex("77035512DE")));
    QCOMPARE(frames.readUntil(SoundOff), (QStringList { LedMajor, MinorOff, MajorOff, CriticalOff, SoundOff }));
    op.sendLine("get fullalrms");
    const QString confirmed = QString::fromUtf8(op.readUntil(Prompt));
    QVERIFY2(confirmed.contains("CONFIRM") && !confirmed.contains("NOT_CONF"), qPrintable(confirmed));

    // The update check, eight passes after the first: no file, one line,
    // nothing else.
    QVERIFY(zor.waitForLine("Error open update config file: ", 20000));
    QTest::qWait(1500);
    QTRY_COMPARE(zor.countLines("Error open update config file: "), 1);
    QTRY_COMPARE(zor.countLines("Error open update config file: " + sandbox.appDir() + "/upd.state"), 1);
    QCOMPARE(dbtest::sqliteRows(db, "SELECT * FROM Firmware;"), QStringList { "100|" + Version + "|1" });
    // The card-missing alarm runs: no row, and no other line.
    QCOMPARE(dbtest::sqliteRows(db, "SELECT count(*) FROM EventLog;"), QStringList { "0" });
    QVERIFY(!op.takeAll().contains("TRAP"));
    QCOMPARE(frames.countSeen(StartFrame), 1);
    QCOMPARE(zor.countLines("No update card"), 0);

    op.close();
    QVERIFY_STOPS(zor);
}

void TestE2eSecondTick::updateFailedInEmulatorMode()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, R"([{"slot":"A18","cardType":"CardBM"}])", port, loopback::E2eSecondTick));
    QVERIFY(sandbox.writeFile("app/upd.state", "3\n"));
    const QString db = sandbox.appDir() + "/ssu.db";

    // A bus device is there: the emulator opens it and writes nothing.
    PtyBus bus(sandbox);
    QVERIFY(bus.start());
    BusFrames frames(bus);
    ZorProcess zor(sandbox);
    QVERIFY(zor.start({ "emul" }));
    OperatorClient op;
    QVERIFY(e2e::logIn(zor, op, port));

    const QByteArray line = trap(op, "TRAP, A18, CardBM, Software update failed, 517, MAJOR, " + Version.toLatin1());
    QVERIFY2(!line.isEmpty(), op.takeAll().constData());
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(db, "SELECT * FROM Firmware;"),
                              QStringList { "100|" + Version + "|3" }, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(db, "SELECT count(*) FROM EventLog;"), QStringList { "1" }, 10000);
    const QStringList row =
        dbtest::sqliteRows(db, "SELECT sec_beg, sec_end, slot, type, code, chan, text FROM EventLog;").value(0).split('|');
    QCOMPARE(row.mid(2), (QStringList { "18", "5", "517", "-1", Version }));
    QCOMPARE(row.at(0), row.at(1));
    QVERIFY(qAbs(row.at(0).toLongLong() - QDateTime::currentSecsSinceEpoch()) < 3600);
    QVERIFY(!QFile::exists(sandbox.appDir() + "/upd.state"));
    QCOMPARE(zor.countLines("Error open update config file: "), 0);

    QVERIFY(zor.waitForLine("Port ttymxc1 opened!", 1000));
    frames.readFor(300);
    QCOMPARE(frames.seen(), QStringList());

    op.close();
    QVERIFY_STOPS(zor);
}

QTEST_GUILESS_MAIN(TestE2eSecondTick)
#include "tst_e2e_secondtick.moc"
