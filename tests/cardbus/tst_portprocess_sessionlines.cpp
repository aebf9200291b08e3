// What the operator sessions receive from the card bus worker, seen through a
// queued relay as a session worker would: the worker runs on a
// pseudo-terminal bus with its own ticks, A02, A03 and A18 in its inventory.
// A card announced in the quiet start sends only its announcement line; a
// card announced later sends its card-in row, its card-in line, then its
// announcement line; a register answer sends the frame and its reading; the
// LED frame follows each recount.

#include "agentconfig.h"
#include "logcapture.h"
#include "portprocess.h"
#include "ptybus.h"
#include "sandbox.h"

#include <QtTest>

#include <memory>

namespace {

const char* const Inventory = R"([{"slot":"A02","cardType":"CardInput"},{"slot":"A03","cardType":"CardInput"},)"
                              R"({"slot":"A18","cardType":"CardBM"}])";

EventTables presenceEvents()
{
    EventTables t;
    t.eventTexts = { { 0, "Card inserted" }, { 1, "Card removed" }, { 10, "Card announced" } };
    for (int kind : { CardInput, CardOutput, CardClock, CardBM, CardGNSS, CardDistrib }) {
        t.eventLevels.insert({ 0, kind }, { 3, 0 });
        t.eventLevels.insert({ 1, kind }, { 1, 0 });
        t.eventLevels.insert({ 10, kind }, { 3, 0 });
    }
    return t;
}

QString hex(const QByteArray& b) { return QString::fromLatin1(b.toHex(' ').toUpper()); }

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
        QStringList texts;
        for (const QVariantList& row : rows) {
            QStringList values;
            for (const QVariant& v : row)
                values << v.toString();
            texts << values.join('|');
        }
        mReceived << "rows " + table + " " + texts.join("; ");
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
    QVERIFY(mLog->waitFor("Port ttymxc1 opened!", 10000));
    // The tables the database store sends at start.
    QMetaObject::invokeMethod(
        worker, [worker] { worker->mEventTables = presenceEvents(); }, Qt::BlockingQueuedConnection);

    // Slot 2 announces itself before the first once-a-second pass is over.
    QVERIFY(mBus->write(QByteArray::fromHex("77043F020063")));
    QTRY_COMPARE_WITH_TIMEOUT(mReceived.size(), 1, 10000);
    QCOMPARE(mReceived, QStringList { "lines TRAP, A02, CardInput, Card announced, 10, NOT_ALARM" });
    QCOMPARE(hex(mBus->readBytes(6, 10000)), QString("77 04 79 12 08 F7"));

    // Again: the announcement runs; nothing is sent, on the bus or to the sessions.
    QVERIFY(mBus->write(QByteArray::fromHex("77043F020063")));
    QVERIFY(mLog->waitFor("Alarm append error! Alarm exists, id 10, channel -1", 10000));
    QCOMPARE(hex(mBus->readFor(500)), QString());
    QCOMPARE(mReceived.size(), 1);

    QTRY_VERIFY_WITH_TIMEOUT(!quietStart(), 10000);

    // Slot 3 after the quiet start: row, card-in line, announcement line.
    mReceived.clear();
    QVERIFY(mBus->write(QByteArray::fromHex("77043F030076")));
    QTRY_COMPARE_WITH_TIMEOUT(mReceived.size(), 3, 10000);
    QCOMPARE(mReceived.at(1), QString("lines TRAP, A03, CardInput, Card inserted, 0, NOT_ALARM"));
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
    QCOMPARE(hex(mBus->readBytes(6, 10000)), QString("77 04 79 12 08 F7"));

    // A register answer: the frame, then its reading.
    mReceived.clear();
    QVERIFY(mBus->write(QByteArray::fromHex("7708420300021A12341D")));
    QTRY_COMPARE_WITH_TIMEOUT(mReceived.size(), 1, 10000);
    QCOMPARE(mReceived.first(),
             QString("lines 7708420300021a12341d / Slot: A03, NumBytes: 02, REGADDR: 1a, DATA: 1234"));

    // The block's confirmation: a new LED frame, no row, no line.
    mReceived.clear();
    QVERIFY(mBus->write(QByteArray::fromHex("77035502AE")));
    QCOMPARE(hex(mBus->readBytes(6, 10000)), QString("77 04 79 12 08 F7"));
    QTest::qWait(300);
    QVERIFY(mReceived.isEmpty());
    QCOMPARE(mRowSpy->count(), 1);
}

QTEST_GUILESS_MAIN(TestPortProcessSessionLines)
#include "tst_portprocess_sessionlines.moc"
