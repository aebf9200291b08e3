// What the operator sessions receive from the card bus worker, seen through a
// queued relay as a session worker would: the worker runs on a
// pseudo-terminal bus with its own ticks, A02, A03 and A18 in its inventory.
// A card announced in the quiet start sends only its announcement line; the
// first once-a-second pass reports the missing A03; a card announced later
// sends its card-in row, its card-in line with the end of its card-out
// alarm, then its announcement line; a register answer sends the frame and
// its reading; the LED and indication frames follow each recount.

#include "presenceevents.h"
#include "rowtext.h"
#include "agentconfig.h"
#include "busframes.h"
#include "logcapture.h"
#include "portprocess.h"
#include "ptybus.h"
#include "sandbox.h"

#include <QTest>
#include <QSignalSpy>

#include <memory>

namespace {

const char* const Inventory = R"([{"slot":"A02","cardType":"CardInput"},{"slot":"A03","cardType":"CardInput"},)"
                              R"({"slot":"A18","cardType":"CardBM"}])";

// A recount's frames: the LED byte, the three indicators, the sound.
QStringList recountFrames(const QString& led, const QString& major, const QString& sound)
{
    QStringList frames { led, "77 06 08 12 03 00 00 3D" };
    if (!major.isEmpty())
        frames << major;
    frames << "77 06 08 12 03 02 00 17" << sound;
    return frames;
}
const QString LedNotAlarm = "77 04 79 12 08 F7";
const QString LedMajorNotAlarm = "77 04 79 12 0A F9";
const QString MajorOn = "77 06 08 12 03 01 01 2F";
const QString MajorOff = "77 06 08 12 03 01 00 28";
const QString SoundOn = "77 06 08 12 03 03 01 05";
const QString SoundOff = "77 06 08 12 03 03 00 02";

} // namespace

// Lives in the test thread: the worker's signals reach it queued.
class SessionRelay : public QObject {
    Q_OBJECT
signals:
    void lines(QStringList msgList);
    void rows(QList<QVariantList> lRecs, QString tableName);
};

class TestPortProcessSessionLines : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void linesOfAStart();

private:
    bool quietStart();

    Sandbox mSandbox;
    dovav::AgentConfig mConfig;
    std::unique_ptr<LogCapture> mLog;
    std::unique_ptr<PtyBus> mBus;
    SessionRelay mRelay;
    QStringList mReceived; // "rows ..." and "lines ...", in the order received
    std::unique_ptr<QSignalSpy> mRowSpy;
    std::unique_ptr<PortProcess> mWorker;
};

void TestPortProcessSessionLines::initTestCase()
{
    qRegisterMetaType<QList<QVariantList>>("QList<QVariantList>");
    QVERIFY(mSandbox.isValid());
    mSandbox.applyToEnvironment();
    QVERIFY(mSandbox.writeFile("app/cardsConfig.json", Inventory));
    mLog = std::make_unique<LogCapture>();
    mBus = std::make_unique<PtyBus>(mSandbox);
    QVERIFY(mBus->start());

    connect(&mRelay, &SessionRelay::lines, this, [this](QStringList lines) { mReceived << "lines " + lines.join(" / "); });
    connect(&mRelay, &SessionRelay::rows, this, [this](QList<QVariantList> rows, QString table) {
        mReceived << "rows " + table + " " + rowTexts(rows).join("; ");
    });
    mRowSpy = std::make_unique<QSignalSpy>(&mRelay, &SessionRelay::rows);
    QVERIFY(mRowSpy->isValid());

    mWorker = std::make_unique<PortProcess>("ttymxc1", &mConfig, false, 100);
    connect(mWorker.get(), &PortProcess::sTcpAlrmMessages, &mRelay, &SessionRelay::lines);
    connect(mWorker.get(), &PortProcess::sSaveTable, &mRelay, &SessionRelay::rows);
}

void TestPortProcessSessionLines::cleanupTestCase()
{
    mWorker.reset();
    mBus.reset();
}

bool TestPortProcessSessionLines::quietStart()
{
    bool quiet = true;
    PortProcess* worker = mWorker.get();
    QMetaObject::invokeMethod(
        worker, [&] { quiet = worker->bStartupPending; }, Qt::BlockingQueuedConnection);
    return quiet;
}

void TestPortProcessSessionLines::linesOfAStart()
{
    PortProcess* worker = mWorker.get();
    BusFrames frames(*mBus);
    // The once-a-second requests are not looked at here.
    frames.setIgnored({ "77 03 11 7F D5", "77 03 5D 12 76" });
    QVERIFY(mLog->waitFor("Port ttymxc1 opened!", 10000));
    // The tables the database store sends at start.
    QMetaObject::invokeMethod(
        worker, [worker] { worker->mEventTables = presenceEvents(); }, Qt::BlockingQueuedConnection);

    // Slot 2 announces itself before the first once-a-second pass is over.
    QVERIFY(mBus->write(QByteArray::fromHex("77043F020063")));
    QTRY_COMPARE_WITH_TIMEOUT(mReceived.size(), 1, 10000);
    QCOMPARE(mReceived, QStringList { "lines TRAP, A02, CardInput, Card announced, 10, NOT_ALARM" });
    QCOMPARE(frames.readUntil(SoundOff), recountFrames(LedNotAlarm, MajorOff, SoundOff));

    // The first pass: A03 is missing.
    QTRY_VERIFY_WITH_TIMEOUT(!quietStart(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(mReceived.size(), 2, 10000);
    QCOMPARE(mReceived.at(1), QString("lines TRAP, A03, CardInput, Card removed, 1, MAJOR"));
    QCOMPARE(frames.readUntil(SoundOn), recountFrames(LedMajorNotAlarm, MajorOn, SoundOn));

    // Slot 2 again: the announcement runs (and the card stays); nothing is
    // sent, on the bus or to the sessions.
    QVERIFY(mBus->write(QByteArray::fromHex("77043F020063")));
    QVERIFY(mLog->waitFor("Alarm append error! Alarm exists, id 10, channel -1", 10000));
    QCOMPARE(frames.readFor(500), QStringList());
    QCOMPARE(mReceived.size(), 2);

    // Slot 3 after the quiet start: row, card-in line with the end of the
    // card-out alarm (which waits for confirmation), announcement line.
    mReceived.clear();
    QVERIFY(mBus->write(QByteArray::fromHex("77043F030076")));
    QTRY_COMPARE_WITH_TIMEOUT(mReceived.size(), 3, 10000);
    QCOMPARE(mReceived.at(1), QString("lines TRAP, A03, CardInput, Card inserted, 0, NOT_ALARM / "
                                      "TRAP, A03, CardInput, END Card removed, 1, MAJOR"));
    QCOMPARE(mReceived.at(2), QString("lines TRAP, A03, CardInput, Card announced, 10, NOT_ALARM"));
    const QStringList row = mReceived.at(0).split(' ');
    QCOMPARE(row.value(0), QString("rows"));
    QCOMPARE(row.value(1), QString("EventLog"));
    const QStringList values = row.value(2).split('|');
    QCOMPARE(values.mid(2), (QStringList { "3", "1", "0", "-1", "" }));
    QCOMPARE(values.at(0), values.at(1));
    QVERIFY(qAbs(values.at(0).toLongLong() - QDateTime::currentSecsSinceEpoch()) < 3600);
    QCOMPARE(mRowSpy->count(), 1);
    for (const QVariant& arg : mRowSpy->first())
        QVERIFY(arg.isValid());
    // The ended card-out alarm counts until it is confirmed.
    QCOMPARE(frames.readUntil(SoundOn), recountFrames(LedMajorNotAlarm, QString(), SoundOn));

    // A register answer: the frame, then its reading.
    mReceived.clear();
    QVERIFY(mBus->write(QByteArray::fromHex("7708420300021A12341D")));
    QTRY_COMPARE_WITH_TIMEOUT(mReceived.size(), 1, 10000);
    QCOMPARE(mReceived.first(),
             QString("lines 7708420300021a12341d / Slot: A03, NumBytes: 02, REGADDR: 1a, DATA: 1234"));

    // The block's confirmation: the card-out alarm leaves as its row, the
    // MAJOR indicator and the sound go off, no line.
    mReceived.clear();
    QVERIFY(mBus->write(QByteArray::fromHex("77035502AE")));
    QCOMPARE(frames.readUntil(SoundOff), recountFrames(LedNotAlarm, MajorOff, SoundOff));
    QTRY_COMPARE_WITH_TIMEOUT(mRowSpy->count(), 2, 10000);
    QCOMPARE(mReceived.size(), 1);
    QVERIFY2(mReceived.first().startsWith("rows EventLog "), qPrintable(mReceived.first()));
    QVERIFY(mReceived.first().endsWith("|3|1|1|-1|"));
}

QTEST_GUILESS_MAIN(TestPortProcessSessionLines)
#include "tst_portprocess_sessionlines.moc"
