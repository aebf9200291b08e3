// The card bus worker and the real database store, wired as the worker
// manager wires them: the start-up tables reach the event tables, the levels
// of a card kind come back as the answer of read code 5, and a level or mask
// change made by the store reaches the tables, the alarms and the operator,
// with the ticket of the operator's change, so that the session puts the
// answer in that change's place.

#include "agentconfig.h"
#include "cdatabase.h"
#include "dbtest.h"
#include "portprocess.h"
#include "sandbox.h"

#include <QTest>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

namespace {

// The rows the scenario starts from, on a copy of the shipped database with
// its event catalogue emptied.
const char* const Fixture = "DELETE FROM Events; DELETE FROM EventLevels;"
                            "INSERT INTO Events (id, text) VALUES (205, 'T');"
                            "INSERT INTO EventLevels (id, type, level, mask) VALUES (205, 3, 1, 1), (205, 8, 2, 0);";

struct Result {
    qintptr sockId = 0;
    QString strData;
    int slot = -1;
    int command = -1;
    QStringList lines;
    qulonglong ticket = 0;
};

} // namespace

// Receives the worker's answers in the test thread, queued, as a session
// worker does.
class ResultRelay : public QObject {
    Q_OBJECT
signals:
    void result(qintptr sockId, QString strData, int slot, int command, QStringList lData, qulonglong ticket);
};

class TestPortProcessEvents : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void startupTablesTaken();
    void levelsOfACardKind_data();
    void levelsOfACardKind();
    void levelChangeReachesTablesAlarmsAndOperator();
    void levelChangeWithoutRow();
    void clearingMasks();

private:
    // Waits for the next answer of the worker and checks its arguments.
    bool nextResult(Result& result);
    void inWorker(const std::function<void()>& call) { dbtest::runIn(mWorker.get(), call); }
    void inStore(const std::function<void()>& call) { dbtest::runIn(mStore.get(), call); }
    Result listLevels(qintptr sockId, const QString& strData, int cardType, int slot);
    Result setLevel(qintptr sockId, int cardType, int errID, int newLev, int mask, int resetMasks,
                    qulonglong ticket = 0);
    QStringList memoryLevels();

    Sandbox mSandbox;
    dovav::AgentConfig mConfig;
    std::unique_ptr<dbtest::DbCopy> mDb;
    std::unique_ptr<CDatabase> mStore;
    std::unique_ptr<PortProcess> mWorker;
    ResultRelay mRelay;
    std::unique_ptr<QSignalSpy> mSpy;
};

void TestPortProcessEvents::initTestCase()
{
    // No device in the sandbox: the emulator-mode worker starts at once.
    QVERIFY(mSandbox.isValid());
    mSandbox.applyToEnvironment();
    mDb = std::make_unique<dbtest::DbCopy>();
    QVERIFY(mDb->isValid());
    bool ok = false;
    mDb->exec(Fixture, &ok);
    QVERIFY(ok);

    mStore = std::make_unique<CDatabase>(mDb->path());
    mWorker = std::make_unique<PortProcess>("ttymxc1", &mConfig, true, 100);
    PortProcess* worker = mWorker.get();
    CDatabase* store = mStore.get();
    QObject::connect(worker, &PortProcess::sGetCardEvLev, store, &CDatabase::onGetCardEvLev);
    QObject::connect(store, &CDatabase::sCardLevReaded, worker, &PortProcess::onCardLevReaded);
    QObject::connect(store, &CDatabase::sTableReaded, worker, &PortProcess::onTableReaded);
    QObject::connect(store, &CDatabase::sLevelChanged, worker, &PortProcess::onLevelChanged);
    QObject::connect(worker, &PortProcess::sCommandResult, &mRelay, &ResultRelay::result);
    mSpy = std::make_unique<QSignalSpy>(&mRelay, &ResultRelay::result);
    QVERIFY(mSpy->isValid());

    mStore->start();
    // The store's start-up has sent its tables once this returns, and the
    // worker has taken them once the next call has run in its thread.
    inStore([] {});
    // No ticks: the emulator's frames would raise alarms and set the recount
    // flag that these cases watch.
    // The timer exists once the worker's start-up, which pauses, is done.
    const auto timerStopped = [this] {
        bool stopped = false;
        inWorker([&] {
            if (mWorker->mRequestTimer) {
                mWorker->mRequestTimer->stop();
                stopped = true;
            }
        });
        return stopped;
    };
    QTRY_VERIFY_WITH_TIMEOUT(timerStopped(), 15000);
}

void TestPortProcessEvents::cleanupTestCase()
{
    mSpy.reset();
    mStore.reset();
    mWorker.reset();
}

bool TestPortProcessEvents::nextResult(Result& result)
{
    if (mSpy->isEmpty() && !mSpy->wait(30000))
        return false;
    const QList<QVariant> args = mSpy->takeFirst();
    if (args.size() != 6)
        return false;
    for (const QVariant& arg : args) {
        if (!arg.isValid())
            return false;
    }
    result.sockId = args.at(0).value<qintptr>();
    result.strData = args.at(1).toString();
    result.slot = args.at(2).toInt();
    result.command = args.at(3).toInt();
    result.lines = args.at(4).toStringList();
    result.ticket = args.at(5).value<qulonglong>();
    return true;
}

Result TestPortProcessEvents::listLevels(qintptr sockId, const QString& strData, int cardType, int slot)
{
    // As read code 5 sends it, from the worker's thread.
    PortProcess* worker = mWorker.get();
    inWorker([=] { emit worker->sGetCardEvLev(sockId, strData, "EventLevels", cardType, slot); });
    Result result;
    if (!nextResult(result))
        qWarning("no answer to the level listing");
    return result;
}

Result TestPortProcessEvents::setLevel(qintptr sockId, int cardType, int errID, int newLev, int mask, int resetMasks,
                                      qulonglong ticket)
{
    // As the level set command sends it to the store.
    CDatabase* store = mStore.get();
    inStore([=] { store->onSetNewLevel(sockId, "set lev", cardType, errID, newLev, mask, resetMasks, ticket); });
    Result result;
    if (!nextResult(result))
        qWarning("no answer to the level change");
    return result;
}

QStringList TestPortProcessEvents::memoryLevels()
{
    QStringList out;
    inWorker([&] {
        const auto& levels = mWorker->mEventTables.eventLevels;
        for (auto it = levels.cbegin(); it != levels.cend(); ++it) {
            const LevelEntry& entry = it.value();
            out << QString("%1 %2 %3 %4").arg(it.key().first).arg(it.key().second).arg(entry.level).arg(entry.mask);
        }
    });
    return out;
}

void TestPortProcessEvents::startupTablesTaken()
{
    EventTables tables;
    QString software;
    int state = -1;
    inWorker([&] {
        tables = mWorker->mEventTables;
        software = mWorker->mSoftware;
        state = mWorker->mSoftwareState;
    });
    QCOMPARE(tables.eventTexts, (QMap<int, QString> { { 205, "T" } }));
    QCOMPARE(memoryLevels(), (QStringList { "205 3 1 1", "205 8 2 0" }));
    QCOMPARE(tables.thresholds, EventTables().thresholds);
    QCOMPARE(tables.thresholds.size(), 18);
    QCOMPARE(software, QString("1.26.05.172"));
    QCOMPARE(state, 1);
    QVERIFY(mSpy->isEmpty());
}

void TestPortProcessEvents::levelsOfACardKind_data()
{
    QTest::addColumn<qintptr>("sockId");
    QTest::addColumn<int>("cardType");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("output cards, from a TCP session")
        << qintptr(31) << 3 << 10 << QStringList { "205, T, MAJOR, MASK" };
    QTest::newRow("distribution cards, from console 0")
        << qintptr(-8) << 8 << 18 << QStringList { "205, T, MINOR" };
    QTest::newRow("a kind without rows") << qintptr(31) << 4 << 6 << QStringList {};
}

void TestPortProcessEvents::levelsOfACardKind()
{
    QFETCH(qintptr, sockId);
    QFETCH(int, cardType);
    QFETCH(int, slot);
    QFETCH(QStringList, lines);

    const QString strData = QString("get lev %1").arg(cardType);
    const Result result = listLevels(sockId, strData, cardType, slot);
    QCOMPARE(result.sockId, sockId);
    QCOMPARE(result.strData, strData);
    QCOMPARE(result.slot, slot);
    QCOMPARE(result.command, 5);
    QCOMPARE(result.lines, lines);
    QCOMPARE(result.ticket, qulonglong(0));
}

void TestPortProcessEvents::levelChangeReachesTablesAlarmsAndOperator()
{
    // An output card in slot 10 and a distribution card in slot 12, each with
    // an alarm of code 205 that has been counted and confirmed.
    inWorker([this] {
        for (const auto& [slot, type] : { std::pair<int, int> { 10, 3 }, std::pair<int, int> { 12, 8 } }) {
            Card& card = mWorker->vectCards[slot];
            card.present = true;
            card.type = type;
            card.slot = slot;
            Alarm alarm;
            alarm.code = 205;
            alarm.changed = false;
            alarm.notConfirmed = false;
            card.alarms = { alarm };
        }
        mWorker->bRecountAlarms = false;
    });

    const Result result = setLevel(7, 3, 205, 2, -1, 0, 4100);
    QCOMPARE(result.sockId, qintptr(7));
    QCOMPARE(result.ticket, qulonglong(4100));
    QCOMPARE(result.strData, QString("set lev"));
    QCOMPARE(result.slot, 18);
    QCOMPARE(result.command, 109);
    QCOMPARE(result.lines, QStringList { "Command complete" });
    QCOMPARE(mDb->rows("SELECT id, type, level, mask FROM EventLevels ORDER BY id, type;"),
             (QStringList { "205|3|2|1", "205|8|2|0" }));
    QCOMPARE(memoryLevels(), (QStringList { "205 3 2 1", "205 8 2 0" }));

    Alarm output, distribution;
    inWorker([&] {
        output = mWorker->vectCards[10].alarms.value(0);
        distribution = mWorker->vectCards[12].alarms.value(0);
    });
    QVERIFY(output.changed);
    QVERIFY(output.notConfirmed);
    QVERIFY(!distribution.changed);
    QVERIFY(!distribution.notConfirmed);

    QCOMPARE(listLevels(31, "get lev 3", 3, 10).lines, QStringList { "205, T, MINOR, MASK" });
}

void TestPortProcessEvents::levelChangeWithoutRow()
{
    const QStringList rowsBefore = mDb->rows("SELECT id, type, level, mask FROM EventLevels ORDER BY id, type;");
    const QStringList levelsBefore = memoryLevels();
    bool recount = true;
    inWorker([&] { mWorker->bRecountAlarms = false; });

    const Result result = setLevel(7, 3, 999, 2, -1, 0, 4101);
    QCOMPARE(result.ticket, qulonglong(4101));
    QCOMPARE(result.slot, 18);
    QCOMPARE(result.command, 109);
    QCOMPARE(result.lines, QStringList { "Error set level" });
    QCOMPARE(mDb->rows("SELECT id, type, level, mask FROM EventLevels ORDER BY id, type;"), rowsBefore);
    QCOMPARE(memoryLevels(), levelsBefore);
    inWorker([&] { recount = mWorker->bRecountAlarms; });
    QVERIFY(!recount);
}

void TestPortProcessEvents::clearingMasks()
{
    // Mask (205, 8) first: a mask change marks no alarm.
    QCOMPARE(setLevel(7, 8, 205, -1, 1, 0).lines, QStringList { "Command complete" });
    QCOMPARE(memoryLevels(), (QStringList { "205 3 2 1", "205 8 2 1" }));
    Alarm distribution;
    inWorker([&] { distribution = mWorker->vectCards[12].alarms.value(0); });
    QVERIFY(!distribution.changed);
    QVERIFY(!distribution.notConfirmed);

    // Clearing the masks of the output cards leaves the distribution cards'.
    const Result result = setLevel(7, 3, -1, -1, 0, 1);
    QCOMPARE(result.lines, QStringList { "Command complete" });
    QCOMPARE(mDb->rows("SELECT id, type, level, mask FROM EventLevels ORDER BY id, type;"),
             (QStringList { "205|3|2|0", "205|8|2|1" }));
    QCOMPARE(memoryLevels(), (QStringList { "205 3 2 0", "205 8 2 1" }));
    QCOMPARE(listLevels(31, "get lev 3", 3, 10).lines, QStringList { "205, T, MINOR" });
}

QTEST_GUILESS_MAIN(TestPortProcessEvents)
#include "tst_portprocess_events.moc"
