// The full card configuration on a pseudo-terminal bus: a "ssuConfig.json"
// in the application directory, read through the worker's slot as the
// sessions' signal calls it, pushed to the configured slots while polling
// goes on, with one sConfigSended at the end.

#include "agentconfig.h"
#include "busframes.h"
#include "logcapture.h"
#include "portprocess.h"
#include "ptybus.h"
#include "sandbox.h"
#include "uartframe.h"

#include <QAtomicInt>
#include <QTimer>
#include <QTest>
#include <QSignalSpy>

namespace {

const QByteArray Inventory = R"([{"slot":"A02","cardType":"CardInput"},{"slot":"A06","cardType":"CardClock"},)"
                             R"({"slot":"A08","cardType":"CardClock"},{"slot":"A10","cardType":"CardOutput"},)"
                             R"({"slot":"A11","cardType":"CardOutput"},{"slot":"A12","cardType":"CardOutput"},)"
                             R"({"slot":"A13","cardType":"CardOutput"},{"slot":"A14","cardType":"CardDistrib"},)"
                             R"({"slot":"A18","cardType":"CardBM"}])";
const QByteArray Announce2 = QByteArray::fromHex("77043F020063"); // slot 2 answers
const QString Status = "77 03 5D 12 76"; // the once-a-second status request

QString repeat(const QString& word, int n) { return QStringList(QVector<QString>(n, word).toList()).join(' '); }

QByteArray output(const QString& slot, const QString& mode)
{
    return QString(R"({"slot":"%1","cardType":"CardOutput","mode":"%2","typ":"%3 E1","priBypass":"1 2 3 4 5 6 7 8 9 10",)"
                   R"("enableOutAtHoldover":"1 %4","ssm":"PRC","ssmAuto":"ON","ssmRAI":"OFF","enableSSM":"ON",)"
                   R"("enableBypass":"OFF"})")
        .arg(slot, mode, repeat("OFF", 19), repeat("0", 19))
        .toUtf8();
}

QByteArray clock6(const QString& lastPriority)
{
    return QString(R"({"slot":"A06","cardType":"CardClock","gmode":"MANUAL-2","priT":"1 2 3 4 5 6 7 8 9 %1",)"
                   R"("enableSSM":"ON","typeUSS":"SSU_A"})")
        .arg(lastPriority)
        .toUtf8();
}

QByteArray shelf()
{
    return "[" + QByteArray(R"({"slot":"A02","cardType":"CardInput","serialNum":"1","ssm":"PRC SSU_T SEC DNU",)"
                            R"("STS":"NONE LOW HIGH LOW","typ":"E1 2048Khz AUTO 1Mhz","wtRT":"7 -7 1280 x",)"
                            R"("Elsb":"1 4660 65535 0","ssmB":"sa4 sa5 sa7 sa8"},)")
        + clock6("10") + ","
        + R"({"slot":"A08","cardType":"CardClock","gmode":"AUTO","priT":"1 1 1 1 1 1 1 1 1 1","typeUSS":"SSU_B"},)"
        + output("A10", "Active") + "," + output("A11", "Passive") + "," + output("A12", "Active") + ","
        + output("A13", "Active") + ","
        + QString(R"({"slot":"A14","cardType":"CardDistrib","mode":"Active","typ":"2048khz %1",)"
                  R"("enableOutAtHoldover":"%2"},)")
              .arg(repeat("E1", 19), repeat("1", 20))
              .toUtf8()
        + R"({"slot":"A18","cardType":"CardBM"}])";
}

// The wire form of a builder's frame.
QString wire(const QString& hex)
{
    return QString::fromLatin1(uart::withCrc(QByteArray::fromHex(hex.toLatin1())).toHex(' ').toUpper());
}

int slotOf(const QString& frame) { return frame.section(' ', 3, 3).toInt(nullptr, 16); }
// Register and priority frames to a card; the polling writes the management
// block's alarm outputs (slot 18) with command 08h too.
bool isPush(const QString& frame)
{
    const QString cmd = frame.section(' ', 2, 2);
    return (cmd == "08" || cmd == "09") && slotOf(frame) != 18;
}

} // namespace

class TestPortProcessJsConfig : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void shelfPush();
    void shelfPushReadDuringATick();
    void secondReadWaitsForThePush();
    void filesThatPushNothing();

private:
    // Writes the file (or removes it), asks for `reads` reads of it, and
    // collects the bus until `signals` more sConfigSended have come.
    QStringList push(const QByteArray& file, int reads = 1, int signalsWanted = 1);
    void read(const QString& path)
    {
        QMetaObject::invokeMethod(mWorker, "onReadJSConfig", Qt::QueuedConnection, Q_ARG(QString, path));
    }
    QString path(const QString& name) const { return mSandbox.appDir() + "/" + name; }
    // The frames of the push (08h and 09h) to `slot`, in order.
    static QStringList pushedTo(const QStringList& frames, int slot);
    // Polling went on: a status request between the first and the last
    // push frame, and slot 2 never lost.
    void checkPollingWentOn(const QStringList& frames);

    Sandbox mSandbox;
    dovav::AgentConfig mConfig;
    PtyBus* mBus = nullptr;
    LogCapture* mLog = nullptr;
    PortProcess* mWorker = nullptr;
    QTimer mAnnouncer;
    QObject mReceiver;
    int mSended = 0;
    QList<bool> mSlot2; // presence changes of slot 2
};

void TestPortProcessJsConfig::initTestCase()
{
    QVERIFY(mSandbox.isValid());
    mSandbox.applyToEnvironment();
    QVERIFY(mSandbox.writeFile("app/cardsConfig.json", Inventory));
    mLog = new LogCapture(false);
    mBus = new PtyBus(mSandbox);
    QVERIFY(mBus->start());
    mWorker = new PortProcess("ttymxc1", &mConfig, false, 100);
    QVERIFY(mLog->waitFor("Card type  CardBM", 10000));

    // Queued into this thread.
    connect(mWorker, &PortProcess::sConfigSended, &mReceiver, [this] { ++mSended; });
    connect(mWorker, &PortProcess::sCardsActualChanged, &mReceiver, [this](int slot, bool in) {
        if (slot == 2)
            mSlot2 << in;
    });

    // Slot 2 answers every second, as long as the test runs.
    connect(&mAnnouncer, &QTimer::timeout, this, [this] { mBus->write(Announce2); });
    mAnnouncer.start(1000);
    mBus->write(Announce2);
    QTRY_COMPARE_WITH_TIMEOUT(mSlot2, QList<bool> { true }, 10000);
}

void TestPortProcessJsConfig::cleanupTestCase()
{
    mAnnouncer.stop();
    delete mWorker;
    delete mBus;
    delete mLog;
}

QStringList TestPortProcessJsConfig::push(const QByteArray& file, int reads, int signalsWanted)
{
    const QString file1 = path("ssuConfig.json");
    QFile::remove(file1);
    if (!file.isNull())
        mSandbox.writeFile("app/ssuConfig.json", file);
    mBus->readFor(50);
    BusFrames frames(*mBus);
    const int wanted = mSended + signalsWanted;
    for (int i = 0; i < reads; ++i)
        read(file1);
    QDeadlineTimer deadline(60000);
    while (mSended < wanted && !deadline.hasExpired())
        frames.readFor(100);
    frames.readFor(300); // what the signal overtook
    return frames.seen();
}

QStringList TestPortProcessJsConfig::pushedTo(const QStringList& frames, int slot)
{
    QStringList out;
    for (const QString& f : frames) {
        if (isPush(f) && slotOf(f) == slot)
            out << f;
    }
    return out;
}

void TestPortProcessJsConfig::checkPollingWentOn(const QStringList& frames)
{
    int first = -1;
    int last = -1;
    for (int i = 0; i < frames.size(); ++i) {
        if (isPush(frames.at(i))) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    QVERIFY(first >= 0);
    QVERIFY2(frames.mid(first, last - first).contains(Status), "no status request during the push");
    QCOMPARE(mSlot2, QList<bool> { true });
    QVERIFY(!mLog->contains("No update card 2"));
}

void TestPortProcessJsConfig::shelfPush()
{
    mLog->clear();
    const int before = mSended;
    const QStringList frames = push(shelf());
    QCOMPARE(mSended, before + 1);

    // Input card: channel 3's wtRT of 1280 is refused, "x" was read as 0.
    QStringList input { "77 06 08 02 02 01 01 23", "77 06 08 02 02 02 FF E8", "77 06 08 02 02 04 00 65" };
    for (const char* f :
         { "770608020301 0000", "770608020302 0100", "770608020303 0200", "770608020304 0100", "770608020401 0500",
           "770608020402 0200", "770608020403 0600", "770608020404 0100", "770608020701 0200", "770608020702 0400",
           "770608020703 0B00", "770608020704 0F00", "770608020501 0000", "770608020502 0100", "770608020503 0300",
           "770608020504 0400", "77070802080101 0000", "77070802080234 1200", "770708020803FF FF00",
           "77070802080400 0000" })
        input << wire(f);
    QCOMPARE(pushedTo(frames, 2), input);
    QVERIFY(mLog->contains("JSON config error. Wrong wtRT value x"));
    QVERIFY(mLog->contains("JSON config error. Wrong wtRT value 1280"));

    // The first generator only.
    QCOMPARE(pushedTo(frames, 6), (QStringList { "77 05 08 06 02 11 71", "77 08 09 06 21 43 65 87 A9 88",
                                                 "77 05 08 06 06 01 55", "77 05 08 06 07 04 5B" }));
    QCOMPARE(pushedTo(frames, 8), QStringList {});

    // Active output cards, the passive one, the distribution card.
    for (int slot : { 10, 12, 13 })
        QCOMPARE(pushedTo(frames, slot).size(), 46);
    QVERIFY(pushedTo(frames, 10).contains("77 05 08 0A 02 53 42"));
    QVERIFY(pushedTo(frames, 10).contains("77 05 08 0A 04 20 62"));
    QCOMPARE(pushedTo(frames, 11), QStringList {});
    const QStringList distrib = pushedTo(frames, 14);
    QCOMPARE(distrib.size(), 40);
    QCOMPARE(distrib.first(), QString("77 05 08 0E 02 20 B7"));

    // Slots in ascending order, nothing else pushed.
    QList<int> order;
    for (const QString& f : frames) {
        if (isPush(f) && (order.isEmpty() || order.last() != slotOf(f)))
            order << slotOf(f);
    }
    QCOMPARE(order, (QList<int> { 2, 6, 10, 12, 13, 14 }));
    QCOMPARE(mLog->count("Chan "), 3 * 20 + 20);
    checkPollingWentOn(frames);
}

void TestPortProcessJsConfig::shelfPushReadDuringATick()
{
    // The read is asked for from inside a tick, which then pauses: the
    // queued call is served in that pause.
    // Armed only once the bus is quiet: a frame parsed before then must not
    // start a push of its own.
    QAtomicInt armed(0);
    QAtomicInt served(0);
    const QString file = path("ssuConfig.json");
    QMetaObject::invokeMethod(
        mWorker,
        [&, file] {
            mWorker->setParseHook([&, file](const QByteArray&, bool) {
                if (!armed.testAndSetOrdered(1, 0))
                    return;
                QMetaObject::invokeMethod(mWorker, "onReadJSConfig", Qt::QueuedConnection, Q_ARG(QString, file));
                QEventLoop pause;
                QTimer::singleShot(100, &pause, &QEventLoop::quit);
                pause.exec();
                served = 1;
            });
        },
        Qt::BlockingQueuedConnection);

    mSandbox.writeFile("app/ssuConfig.json", shelf());
    mBus->readFor(50);
    BusFrames frames(*mBus);
    const int wanted = mSended + 1;
    armed = 1;
    mBus->write(Announce2);
    QDeadlineTimer deadline(60000);
    while (mSended < wanted && !deadline.hasExpired())
        frames.readFor(100);
    frames.readFor(300);
    QMetaObject::invokeMethod(mWorker, [this] { mWorker->setParseHook({}); }, Qt::BlockingQueuedConnection);

    QCOMPARE(int(served), 1);
    QCOMPARE(mSended, wanted);
    const QStringList seen = frames.seen();
    QCOMPARE(pushedTo(seen, 6).size(), 4);
    QCOMPARE(pushedTo(seen, 14).size(), 40);
    checkPollingWentOn(seen);
}

void TestPortProcessJsConfig::secondReadWaitsForThePush()
{
    // The shelf, then at once a file with one generator whose last priority
    // is 17: the second read starts when the first push has ended.
    mLog->clear();
    const QString second = path("second.json");
    QVERIFY(mSandbox.writeFile("app/second.json", "[" + clock6("17") + "]"));
    mSandbox.writeFile("app/ssuConfig.json", shelf());
    mBus->readFor(50);
    BusFrames frames(*mBus);
    const int wanted = mSended + 2;
    read(path("ssuConfig.json"));
    read(second);
    QDeadlineTimer deadline(60000);
    while (mSended < wanted && !deadline.hasExpired())
        frames.readFor(100);
    frames.readFor(300);
    QCOMPARE(mSended, wanted);

    const QStringList seen = frames.seen();
    QStringList pushed;
    for (const QString& f : seen) {
        if (isPush(f))
            pushed << f;
    }
    QCOMPARE(pushed.size(), 23 + 4 + 3 * 46 + 40 + 3);
    QCOMPARE(pushed.mid(pushed.size() - 4),
             (QStringList { wire("7705080E043300"), "77 05 08 06 02 11 71", "77 05 08 06 06 01 55",
                            "77 05 08 06 07 04 5B" }));
    QCOMPARE(mLog->count("JSON config error. Wrong priT value 17"), 1);
}

void TestPortProcessJsConfig::filesThatPushNothing()
{
    mLog->clear();
    const int before = mSended;
    // A slot out of range, an empty array, bad JSON: none pushes a frame,
    // each signals once.
    QStringList frames = push(R"([{"slot":"A25","cardType":"CardInput","wtRT":"5 5 5 5"}])");
    QCOMPARE(mSended, before + 1);
    QVERIFY(mLog->contains("Config JSON error! Wrong slot number  25"));
    frames += push("[]");
    QCOMPARE(mSended, before + 2);
    frames += push("[{");
    QCOMPARE(mSended, before + 3);
    for (const QString& f : frames)
        QVERIFY2(!isPush(f), qPrintable(f));

    // A missing file, then an empty array: the reads are served in order, so
    // a signal of the missing file would come before the array's.
    mSandbox.writeFile("app/later.json", "[]");
    QFile::remove(path("ssuConfig.json"));
    BusFrames bus(*mBus);
    read(path("ssuConfig.json"));
    read(path("later.json"));
    QDeadlineTimer deadline(10000);
    while (mSended < before + 4 && !deadline.hasExpired())
        bus.readFor(100);
    bus.readFor(500);
    QCOMPARE(mSended, before + 4);
    for (const QString& f : bus.seen())
        QVERIFY2(!isPush(f), qPrintable(f));
}

QTEST_GUILESS_MAIN(TestPortProcessJsConfig)
#include "tst_portprocess_jsconfig.moc"
