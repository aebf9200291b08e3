// The built controller in normal mode on a pseudo-terminal card bus, on the
// shipped database, with A02, A03 and A18 in its card inventory: card
// announcements before and after the first once-a-second pass (which reports
// the missing A03), the register answer, the LED and indication frames of the
// alarm recount and the rows of "EventLog", seen on the bus, in the log and
// with the sqlite3 shell.

#include "busframes.h"
#include "dbtest.h"
#include "e2eshelf.h"
#include "ptybus.h"
#include "sandbox.h"
#include "zorprocess.h"

#include <QProcess>
#include <QTest>
#include <QSignalSpy>

#include <csignal>

namespace {

const char* const Inventory = R"([{"slot":"A02","cardType":"CardInput"},{"slot":"A03","cardType":"CardInput"},)"
                              R"({"slot":"A18","cardType":"CardBM"}])";

// The LED frame with the NOT_ALARM bit (the announcement alarm's level),
// and with the MAJOR bit (the card-missing alarm's).
const QString LedNotAlarm = "77 04 79 12 08 F7";
const QString LedMajorNotAlarm = "77 04 79 12 0A F9";
const QString MajorOn = "77 06 08 12 03 01 01 2F";
const QString MajorOff = "77 06 08 12 03 01 00 28";
const QString SoundOn = "77 06 08 12 03 03 01 05";
const QString SoundOff = "77 06 08 12 03 03 00 02";
const QString StartFrame = "77 03 11 7F D5";
const QString StatusRequest = "77 03 5D 12 76";

// A recount's frames: the LED byte, the three indicators, the sound.
QStringList recountFrames(const QString& led, const QString& major, const QString& sound)
{
    QStringList frames { led, "77 06 08 12 03 00 00 3D" };
    if (!major.isEmpty())
        frames << major;
    frames << "77 06 08 12 03 02 00 17" << sound;
    return frames;
}

// Register answers, one per tick: each is taken in a later tick than the one
// before, so after ten of them the first once-a-second pass (the tenth tick)
// is over. `frame` must be one the program logs as `logged`.
bool waitPastFirstPass(PtyBus& bus, ZorProcess& zor, const QByteArray& frame, const QString& logged)
{
    const int before = zor.countLines(logged);
    for (int i = 1; i <= 10; ++i) {
        if (!bus.write(frame))
            return false;
        QDeadlineTimer deadline(15000);
        while (zor.countLines(logged) < before + i && !deadline.hasExpired())
            QTest::qWait(10);
        if (zor.countLines(logged) != before + i)
            return false;
    }
    return true;
}

} // namespace

class TestE2eDispatch : public QObject {
    Q_OBJECT
private slots:
    void announcementsRegisterAnswerAndLeds();
    void sessionSeesTheLines();
};

void TestE2eDispatch::announcementsRegisterAnswerAndLeds()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, Inventory, port, loopback::E2eDispatch));
    const QString db = sandbox.appDir() + "/ssu.db";
    const QString eventRows = "SELECT sec_beg, sec_end, slot, type, code, chan, text FROM EventLog;";

    PtyBus bus(sandbox);
    QVERIFY(bus.start());
    BusFrames frames(bus);
    frames.setIgnored({ StartFrame, StatusRequest });
    ZorProcess zor(sandbox);
    QVERIFY(zor.start({}));
    QVERIFY2(zor.waitForLine("Port ttymxc1 opened!"), qPrintable(zor.lines().join('\n')));
    // The store has sent the event texts and levels once it has written this.
    QVERIFY(zor.waitForLine("mapTableFields"));

    // Slot 2 announces itself in the quiet start: present, its announcement
    // alarm counted (LED and indication frames), no card-in row.
    QVERIFY(bus.write(QByteArray::fromHex("77043F020063")));
    QCOMPARE(frames.readUntil(SoundOff), recountFrames(LedNotAlarm, MajorOff, SoundOff));

    // The first pass: the start frame, the status request, and A03 missing.
    QVERIFY(waitPastFirstPass(bus, zor, QByteArray::fromHex("7708420300021A12341D"),
                              "FPGA_RESP:  7708420300021a12341d"));
    QCOMPARE(zor.countLines("FPGA_RESP error"), 0);
    QCOMPARE(frames.readUntil(SoundOn), recountFrames(LedMajorNotAlarm, MajorOn, SoundOn));
    // The pass begins with the start frame and the status request, behind
    // the announcement's five frames.
    QCOMPARE(frames.seen().mid(5, 2), (QStringList { StartFrame, StatusRequest }));
    QCOMPARE(frames.countSeen(StartFrame), 1);

    // The same frame again sends nothing.
    QVERIFY(bus.write(QByteArray::fromHex("77043F020063")));
    QVERIFY(zor.waitForLine("Alarm append error! Alarm exists, id 10, channel -1"));
    QCOMPARE(frames.readFor(500), QStringList());

    // Slot 3 after the first second: its card-in row, and a recount; the
    // ended card-out alarm counts until it is confirmed.
    QVERIFY(bus.write(QByteArray::fromHex("77043F030076")));
    QCOMPARE(frames.readUntil(SoundOn), recountFrames(LedMajorNotAlarm, QString(), SoundOn));
    QTRY_VERIFY_WITH_TIMEOUT(!dbtest::sqliteRows(db, eventRows).isEmpty(), 15000);
    QStringList rows = dbtest::sqliteRows(db, eventRows);
    QCOMPARE(rows.size(), 1);
    const QStringList row = rows.first().split('|');
    QCOMPARE(row.mid(2), (QStringList { "3", "1", "0", "-1", "" }));
    QCOMPARE(row.at(0), row.at(1));
    QVERIFY(qAbs(row.at(0).toLongLong() - QDateTime::currentSecsSinceEpoch()) < 3600);

    // The block's confirmation: the card-out alarm of A03 leaves as one row
    // with both times; indicator and sound off.
    QVERIFY(bus.write(QByteArray::fromHex("77035502AE")));
    QCOMPARE(frames.readUntil(SoundOff), recountFrames(LedNotAlarm, MajorOff, SoundOff));
    QVERIFY(zor.waitForLine("Msg 55h"));
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(db, eventRows).size(), 2, 15000);
    const QStringList out = dbtest::sqliteRows(db, eventRows).at(1).split('|');
    QCOMPARE(out.mid(2), (QStringList { "3", "1", "1", "-1", "" }));
    QVERIFY(out.at(0).toLongLong() <= out.at(1).toLongLong());
    QCOMPARE(out.at(1), row.at(0));

    QCOMPARE(zor.countLines("Wrong message"), 0);
    QVERIFY_STOPS(zor);
}

// A logged-in operator sees the announcement in the quiet start, the card-in
// and announcement lines after it, and the register answer's two messages;
// the card's address is accepted once the card is present.
void TestE2eDispatch::sessionSeesTheLines()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, Inventory, port, loopback::E2eDispatch));

    // No bus device yet: the card bus waits while the operator logs in.
    ZorProcess zor(sandbox);
    QVERIFY(zor.start({}));
    OperatorClient op;
    QVERIFY(e2e::logIn(zor, op, port));
    op.sendLine("A02 get inv");
    QVERIFY(op.readUntil("operator@SSU-> ").contains("Address error!"));

    PtyBus bus(sandbox);
    QVERIFY(bus.start());
    QVERIFY(zor.waitForLine("Port ttymxc1 opened!", 5000));

    // In the quiet start: the announcement line only.
    QVERIFY(bus.write(QByteArray::fromHex("77043F020063")));
    const QByteArray announced = op.readUntil("TRAP, A02, CardInput, Card announced, 10, NOT_ALARM", 15000);
    QVERIFY2(!announced.isEmpty(), op.takeAll().constData());
    QVERIFY(!announced.contains("Card inserted"));
    QVERIFY(bus.write(QByteArray::fromHex("77043F020063")));
    QVERIFY(zor.waitForLine("Alarm append error! Alarm exists, id 10, channel -1"));
    const QByteArray again = op.readFor(500);
    QVERIFY(!again.contains("Card announced"));
    QVERIFY(!again.contains("Card inserted"));

    // Slot 2 is present for the session now: the line reaches the interpreter.
    op.sendLine("A02 get inv");
    const QByteArray reply = op.readUntil("operator@SSU-> ");
    QVERIFY2(!reply.contains("Address error!"), reply.constData());

    // After the first once-a-second pass: card-in line, then the announcement.
    QVERIFY(waitPastFirstPass(bus, zor, QByteArray::fromHex("7708420500021A1234EB"),
                              "FPGA_RESP:  7708420500021a1234eb"));
    QVERIFY(bus.write(QByteArray::fromHex("77043F030076")));
    const QByteArray inserted = op.readUntil("TRAP, A03, CardInput, Card announced, 10, NOT_ALARM", 15000);
    QVERIFY2(!inserted.isEmpty(), op.takeAll().constData());
    const int cardIn = inserted.indexOf("TRAP, A03, CardInput, Card inserted, 0, NOT_ALARM");
    QVERIFY(cardIn >= 0);
    QVERIFY(cardIn < inserted.indexOf("Card announced"));

    // The register answer: the frame in hexadecimal, then its reading.
    QVERIFY(bus.write(QByteArray::fromHex("7708420300021A12341D")));
    const QByteArray fpga = op.readUntil("Slot: A03, NumBytes: 02, REGADDR: 1a, DATA: 1234", 15000);
    QVERIFY2(!fpga.isEmpty(), op.takeAll().constData());
    QVERIFY(fpga.toLower().contains("7708420300021a12341d") || fpga.toLower().contains("77 08 42 03 00 02 1a 12 34 1d"));

    op.close();
    QVERIFY_STOPS(zor);
}

QTEST_GUILESS_MAIN(TestE2eDispatch)
#include "tst_e2e_dispatch.moc"
