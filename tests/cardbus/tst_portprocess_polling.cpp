// The polling tick of the card bus worker. Ticks driven one by one with a
// clock the test sets: the once-a-second counter and the end of the quiet
// start, the measurement log at ten-minute minutes (in memory and in the
// database store), the recount with its LED and indication frames. Ticks on a pseudo-terminal
// bus: a long tick is reported and never re-entered.

#include "agentconfig.h"
#include "cdatabase.h"
#include "dbtest.h"
#include "logcapture.h"
#include "portprocess.h"
#include "ptybus.h"
#include "sandbox.h"
#include "slotsmodel.h"

#include <QMutex>
#include <QRegularExpression>
#include <QTimer>
#include <QTest>
#include <QSignalSpy>

#include <atomic>
#include <cstring>
#include <memory>

namespace {

const char* const Inventory = R"([{"slot":"A02","cardType":"CardInput"},{"slot":"A03","cardType":"CardInput"},)"
                              R"({"slot":"A18","cardType":"CardBM"}])";

// Milliseconds since the epoch of a UTC time on 1 May 2024, "HH:mm:ss.zzz".
qint64 at(const QString& time)
{
    return QDateTime(QDate(2024, 5, 1), QTime::fromString(time, "HH:mm:ss.zzz"), Qt::UTC).toMSecsSinceEpoch();
}

// A valid measurement record of channel 3, as the measurement parser leaves it.
MeasRecord record3()
{
    MeasRecord r;
    r.chan = 3;
    for (int tau = 0; tau < 5; ++tau) {
        const double tdev = 0.5 * (tau + 1);
        std::memcpy(&r.tdevIn[tau], &tdev, sizeof tdev);
        r.mtie[tau] = 10 * (tau + 1);
        r.dfF[tau] = -tau;
    }
    r.outSlot = 10;
    r.genSlot = 6;
    return r;
}

// "sectime rows channels" of one "MeasLog" save.
QString saveText(const QList<QVariantList>& rows)
{
    QStringList channels;
    for (const QVariantList& row : rows)
        channels << row.value(0).toString();
    return QString("%1 %2 %3").arg(rows.value(0).value(2).toLongLong()).arg(rows.size()).arg(channels.join(','));
}

} // namespace

class TestPortProcessPolling : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void onceASecondEndsQuietStart();
    void measLog_data();
    void measLog();
    void emulatorRowsHaveTenValues();
    void measLogStored();
    void recountInTick();
    void longTickReportedNotReentered();

private:
    template <typename F>
    void inWorker(F&& f)
    {
        QMetaObject::invokeMethod(mWorker, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }
    void tickAt(qint64 ms);
    // In the worker thread: a new store with the inventory's slot plan.
    void freshStore()
    {
        *mWorker->mSlotsModel = SlotsModel();
        mWorker->mSlotsModel->setPresent(BMSlot, true);
        mWorker->readCardsConfig(Inventory);
    }

    Sandbox mSandbox;
    dovav::AgentConfig mConfig;
    LogCapture* mLog = nullptr;
    PortProcess* mWorker = nullptr;
    QObject mCollector;
    // Written in the worker thread inside inWorker only.
    QList<QList<QVariantList>> mMeasSaves;
    QStringList mEventSaves;
    QList<QByteArray> mFrames;
};

void TestPortProcessPolling::initTestCase()
{
    // No device: the emulator-mode worker starts at once; its timer is
    // stopped and the test runs each tick.
    QVERIFY(mSandbox.isValid());
    mSandbox.applyToEnvironment();
    mLog = new LogCapture;
    mWorker = new PortProcess("ttymxc1", &mConfig, true, 100);
    QVERIFY(mLog->waitFor("mRequestInterval onStarted", 10000));
    inWorker([this] {
        mWorker->mRequestTimer->stop();
        mWorker->readCardsConfig(Inventory);
    });
    connect(mWorker, &PortProcess::sSaveTable, &mCollector,
            [this](QList<QVariantList> rows, QString table) {
                if (table == "MeasLog")
                    mMeasSaves << rows;
                else
                    mEventSaves << table;
            },
            Qt::DirectConnection);
    connect(mWorker, &PortProcess::slUARTwrite, &mCollector, [this](QByteArray frame) { mFrames << frame; },
            Qt::DirectConnection);
}

void TestPortProcessPolling::cleanupTestCase()
{
    delete mWorker;
    delete mLog;
}

void TestPortProcessPolling::tickAt(qint64 ms)
{
    inWorker([this, ms] {
        mWorker->mClock.setSource([ms] { return ms; });
        mWorker->onTimer();
    });
}

void TestPortProcessPolling::onceASecondEndsQuietStart()
{
    inWorker([this] {
        mWorker->mStatusCounter = 0;
        mWorker->bStartupPending = true;
    });
    int counter = -1;
    bool quiet = false;
    for (int tick = 1; tick <= 9; ++tick)
        tickAt(at("12:01:00.000") + 100 * tick);
    inWorker([&] {
        counter = mWorker->mStatusCounter;
        quiet = mWorker->bStartupPending;
    });
    QCOMPARE(counter, 900);
    QVERIFY(quiet);

    tickAt(at("12:01:01.000"));
    inWorker([&] {
        counter = mWorker->mStatusCounter;
        quiet = mWorker->bStartupPending;
    });
    QCOMPARE(counter, 0);
    QVERIFY(!quiet);
}

void TestPortProcessPolling::measLog_data()
{
    QTest::addColumn<bool>("emulator");
    QTest::addColumn<bool>("valid"); // channel 3 holds a valid record
    QTest::addColumn<QStringList>("ticks"); // UTC times of the ticks, 1 May 2024
    QTest::addColumn<QStringList>("saves");
    QTest::addColumn<QString>("logged"); // the date and time written at the first ten-minute tick

    const qint64 t1210 = at("12:10:00.000") / 1000;
    const qint64 t1220 = at("12:20:00.000") / 1000;
    const QStringList day { "12:09:59.950", "12:10:00.050", "12:10:00.150", "12:10:59.950", "12:11:00.000",
                            "12:19:59.990", "12:20:00.300", "12:20:00.400" };

    QTest::newRow("once in each ten-minute minute")
        << false << true << day
        << QStringList { QString("%1 3 3,3,3").arg(t1210), QString("%1 3 3,3,3").arg(t1220) }
        << "01.05.2024 12:10:00.050";
    QTest::newRow("a missed minute is not made up")
        << false << true << QStringList { "12:09:59.950", "12:11:00.000", "12:20:00.300" }
        << QStringList { QString("%1 3 3,3,3").arg(t1220) } << "01.05.2024 12:20:00.300";
    QTest::newRow("nothing valid, nothing sent") << false << false << day << QStringList {}
                                                 << "01.05.2024 12:10:00.050";
    QTest::newRow("emulator rows alone") << true << false << QStringList { "12:10:00.050", "12:10:30.000" }
                                         << QStringList { QString("%1 3 19,19,19").arg(t1210) }
                                         << "01.05.2024 12:10:00.050";
    QTest::newRow("emulator rows after the records")
        << true << true << QStringList { "12:10:00.050" } << QStringList { QString("%1 6 3,3,3,19,19,19").arg(t1210) }
        << "01.05.2024 12:10:00.050";
}

void TestPortProcessPolling::measLog()
{
    QFETCH(bool, emulator);
    QFETCH(bool, valid);
    QFETCH(QStringList, ticks);
    QFETCH(QStringList, saves);
    QFETCH(QString, logged);

    inWorker([&] {
        freshStore();
        if (valid) {
            mWorker->mSlotsModel->setMeasRecord(3, record3());
            mWorker->mSlotsModel->setMeasValid(3, true);
        }
        mWorker->bEmulator = emulator;
        mWorker->bMeasHoursSaved = false;
    });
    mMeasSaves.clear();
    mLog->clear();
    for (const QString& t : ticks)
        tickAt(at(t));
    inWorker([this] { mWorker->bEmulator = true; });

    QStringList got;
    for (const QList<QVariantList>& rows : qAsConst(mMeasSaves))
        got << saveText(rows);
    QCOMPARE(got, saves);
    // Written whether rows are sent or not.
    QVERIFY(mLog->lines().contains(logged));
}

void TestPortProcessPolling::emulatorRowsHaveTenValues()
{
    const qint64 seconds = at("12:10:00.050") / 1000;
    const QList<QVariantList> rows = PortProcess::emulatorMeasRows(seconds);
    QCOMPARE(rows.size(), 3);
    const QList<QVariantList> want {
        { 19, 0, seconds, 1.59947006170826, 1.35926105101319, 0.18210893921855, 0.96729276735843, 0, -1, -1 },
        { 19, 1, seconds, 36, 335, 3293, 32844, 328458, -1, -1 },
        { 19, 2, seconds, -1000, -800, -830, -820, -821, -1, -1 },
    };
    QCOMPARE(rows, want);
    QCOMPARE(rows.at(0).at(2).userType(), int(QMetaType::LongLong));
    QCOMPARE(rows.at(0).at(3).userType(), int(QMetaType::Double));
    QCOMPARE(rows.at(0).at(7).userType(), int(QMetaType::Int));
}

void TestPortProcessPolling::measLogStored()
{
    // The worker's saves reach the database store as the worker manager
    // wires them.
    dbtest::DbCopy db;
    QVERIFY(db.isValid());
    CDatabase store(db.path());
    connect(mWorker, &PortProcess::sSaveTable, &store, &CDatabase::onSaveTable);
    store.start();
    dbtest::runIn(&store, [] {});

    inWorker([&] {
        freshStore();
        mWorker->mSlotsModel->setMeasRecord(3, record3());
        mWorker->mSlotsModel->setMeasValid(3, true);
        mWorker->bMeasHoursSaved = false;
    });
    for (const char* t : { "12:09:59.950", "12:10:00.050", "12:10:00.150", "12:15:00.000", "12:20:00.000",
                           "12:20:01.000" })
        tickAt(at(t));
    dbtest::runIn(&store, [] {});
    disconnect(mWorker, &PortProcess::sSaveTable, &store, &CDatabase::onSaveTable);

    const qint64 t1210 = at("12:10:00.000") / 1000;
    const qint64 t1220 = at("12:20:00.000") / 1000;
    QCOMPARE(db.rows("SELECT sectime, count(*) FROM MeasLog GROUP BY sectime ORDER BY sectime;"),
             (QStringList { QString("%1|6").arg(t1210), QString("%1|6").arg(t1220) }));
    QCOMPARE(db.rows(QString("SELECT channel, type, typeof(tau1), tau10000, outSlot, genSlot FROM MeasLog "
                             "WHERE sectime = %1 ORDER BY channel, type;")
                         .arg(t1210)),
             (QStringList { "3|0|real|2.5|10|6", "3|1|integer|50|10|6", "3|2|integer|-4|10|6", "19|0|real|0|-1|-1",
                            "19|1|integer|328458|-1|-1", "19|2|integer|-821|-1|-1" }));
}

void TestPortProcessPolling::recountInTick()
{
    // Slot 3: one MAJOR and one NOT_ALARM alarm; slot 5, outside the
    // configuration, a CRITICAL one that does not count. (Slot 2 holds the
    // emulator's input card, whose frames raise alarms of their own.)
    inWorker([this] {
        mWorker->mEventTables.eventLevels.insert({ 101, CardInput }, { 1, 0 });
        mWorker->mEventTables.eventLevels.insert({ 102, CardInput }, { 3, 0 });
        mWorker->mEventTables.eventLevels.insert({ 103, CardInput }, { 0, 0 });
        for (int slot : { 3, 5 }) {
            Card& card = mWorker->vectCards[slot];
            card.present = true;
            card.type = CardInput;
            card.slot = slot;
        }
        Alarm a;
        a.code = 101;
        mWorker->vectCards[3].appendAlarm(true, a);
        a.code = 102;
        mWorker->vectCards[3].appendAlarm(true, a);
        a.code = 103;
        mWorker->vectCards[5].appendAlarm(true, a);
        // Nothing from the earlier passes' configuration checks or the
        // emulator's cards; no pass here.
        for (Card& card : mWorker->vectCards) {
            if (card.slot != 3 && card.slot != 5)
                card.alarms.clear();
        }
        mWorker->mStatusCounter = 0;
        mWorker->bRecountAlarms = false;
    });

    // No flag, no frame.
    mFrames.clear();
    tickAt(at("12:31:00.000"));
    QVERIFY(mFrames.isEmpty());

    inWorker([this] { mWorker->bRecountAlarms = true; });
    tickAt(at("12:31:00.100"));
    QVector<int> all;
    QVector<int> leds;
    bool flag = true;
    inWorker([&] {
        all = mWorker->lAlarmsAll;
        leds = mWorker->vectCards.at(BMSlot).bmPart.getLeds();
        flag = mWorker->bRecountAlarms;
    });
    QCOMPARE(all, (QVector<int> { 0, 1, 0, 1 }));
    QCOMPARE(leds, (QVector<int> { 1, 0, 2, 0, 3, 1, 1 }));
    QVERIFY(!flag);
    // The LED byte, then the indicators (MAJOR on) and the sound.
    QCOMPARE(mFrames, (QList<QByteArray> { QByteArray::fromHex("770479120A00"), QByteArray::fromHex("7706081203000000"),
                                           QByteArray::fromHex("7706081203010100"), QByteArray::fromHex("7706081203020000"),
                                           QByteArray::fromHex("7706081203030100") }));

    // A confirmation from the block brings new frames in the same tick
    // (MAJOR and the sound off), and no row: nothing has ended.
    mFrames.clear();
    mEventSaves.clear();
    inWorker([this] {
        mWorker->parseMsg(QByteArray::fromHex("77035512BE"), false);
        mWorker->onTimer();
    });
    QCOMPARE(mFrames, (QList<QByteArray> { QByteArray::fromHex("770479120A00"), QByteArray::fromHex("7706081203000000"),
                                           QByteArray::fromHex("7706081203010000"), QByteArray::fromHex("7706081203020000"),
                                           QByteArray::fromHex("7706081203030000") }));
    QVERIFY(mEventSaves.isEmpty());
}

void TestPortProcessPolling::longTickReportedNotReentered()
{
    // A frame whose dispatch pauses 300 ms in a nested event loop, as the
    // write transactions do; a second frame arrives during the pause.
    std::atomic<int> depth { 0 };
    std::atomic<int> deepest { 0 };
    std::atomic<bool> pausing { false };
    QMutex mutex;
    QList<QByteArray> seen;

    Sandbox sandbox;
    sandbox.applyToEnvironment();
    PtyBus bus(sandbox);
    QVERIFY(bus.start());
    mLog->clear();
    // Declared after the state its hook uses, so that it goes first.
    std::unique_ptr<PortProcess> owner = std::make_unique<PortProcess>("ttymxc1", &mConfig, false, 100);
    PortProcess* worker = owner.get();
    QVERIFY(mLog->waitFor("mRequestInterval onStarted", 10000));

    QMetaObject::invokeMethod(
        worker,
        [&] {
            worker->setParseHook([&](const QByteArray& frame, bool) {
                const int d = ++depth;
                deepest = qMax(deepest.load(), d);
                {
                    QMutexLocker lock(&mutex);
                    seen << frame;
                }
                if (frame.size() > 2 && frame.at(2) == char(0x42)) {
                    pausing = true;
                    QEventLoop loop;
                    QTimer::singleShot(300, &loop, &QEventLoop::quit);
                    loop.exec();
                }
                --depth;
            });
        },
        Qt::BlockingQueuedConnection);

    QVERIFY(bus.write(QByteArray::fromHex("7708420300021A12341D")));
    QTRY_VERIFY_WITH_TIMEOUT(pausing.load(), 10000);
    QVERIFY(bus.write(QByteArray::fromHex("7703990300")));
    QVERIFY(mLog->waitFor("PortProc onTimer exec time ", 10000));
    QTRY_COMPARE_WITH_TIMEOUT(([&] {
                                  QMutexLocker lock(&mutex);
                                  return seen.size();
                              }()),
                              2, 10000);
    QCOMPARE(deepest.load(), 1);
    {
        QMutexLocker lock(&mutex);
        QCOMPARE(seen.at(1), QByteArray::fromHex("7703990300"));
    }

    // The report: a bar, the time taken, the date and time, a bar.
    const QStringList lines = mLog->lines();
    const int i = lines.indexOf(QRegularExpression("^PortProc onTimer exec time  \\d+$"));
    QVERIFY2(i > 0, qPrintable(lines.join('\n')));
    QVERIFY(lines.at(i).section(' ', -1).toInt() >= 300);
    QCOMPARE(lines.at(i - 1), QString(38, '!'));
    QVERIFY(QDateTime::fromString(lines.value(i + 1), "dd.MM.yyyy HH:mm:ss.zzz").isValid());
    QCOMPARE(lines.value(i + 2), QString(38, '!'));
}

QTEST_GUILESS_MAIN(TestPortProcessPolling)
#include "tst_portprocess_polling.moc"
