// The card bus worker's store at start: slot 18 registered, and the card
// inventory "cardsConfig.json" read from the application directory into the
// store, the card vector and the power supply flags.

#include "agentconfig.h"
#include "logcapture.h"
#include "portprocess.h"
#include "sandbox.h"
#include "slotsmodel.h"

#include <QTest>
#include <QSignalSpy>
#include <QTimer>

namespace {

// What the test reads of the worker, in the worker's thread.
struct StartState {
    bool started = false;
    QStringList configList;
    QList<int> configuredCards;
    bool power1 = false;
    bool power2 = false;
    bool slot18Present = false;
    QString slot18Inventory;
    QString bmInventory;
    QVector<bool> present;
};

} // namespace

class TestPortProcessSlots : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void inventoryFile();
    void noInventoryFile();
    void pauseOfThePolling();

private:
    // Starts an emulator-mode worker in `sandbox` and reads its state once
    // its start is over.
    StartState startAndRead(const Sandbox& sandbox);

    dovav::AgentConfig mConfig;
    LogCapture* mLog = nullptr;
};

void TestPortProcessSlots::initTestCase() { mLog = new LogCapture; }

void TestPortProcessSlots::cleanupTestCase() { delete mLog; }

StartState TestPortProcessSlots::startAndRead(const Sandbox& sandbox)
{
    StartState state;
    sandbox.applyToEnvironment();
    mLog->clear();
    auto* worker = new PortProcess("ttymxc1", &mConfig, true, 100);
    // The rest of the start runs without a pause, so a call queued after this
    // line runs once the start is over.
    if (!mLog->waitFor("mRequestInterval onStarted", 5000)) {
        delete worker;
        return state;
    }
    QMetaObject::invokeMethod(
        worker,
        [&] {
            const SlotsModel* store = worker->mSlotsModel;
            state.started = true;
            state.configList = store->getConfigList();
            for (int slot = 0; slot < worker->vectCards.size(); ++slot) {
                if (worker->vectCards.at(slot).configured)
                    state.configuredCards << slot;
                state.present << store->isPresent(slot);
            }
            state.power1 = worker->bPowerA19;
            state.power2 = worker->bPowerA20;
            state.slot18Present = store->isPresent(18);
            state.slot18Inventory = store->getInventory(18);
            state.bmInventory = worker->vectCards.at(18).getInventory();
        },
        Qt::BlockingQueuedConnection);
    delete worker;
    return state;
}

void TestPortProcessSlots::inventoryFile()
{
    Sandbox sandbox;
    QVERIFY(sandbox.isValid());
    // Everything after the first zero byte is not part of the file's text.
    QVERIFY(sandbox.writeFile("app/cardsConfig.json",
                              R"([{"slot":"A02","cardType":"CardInput","serialNum":"1234"},)"
                              R"({"slot":"A18","cardType":"CardBM"},)"
                              R"({"slot":"A19","cardType":""},{"slot":"A20","cardType":""},)"
                              R"({"slot":"A5","cardType":"CardOutput"}])"
                                  + QByteArray(1, '\0') + R"(, {"slot":"A07"}] trailing bytes)"));
    const StartState s = startAndRead(sandbox);
    QVERIFY(s.started);

    const QStringList lines = mLog->lines();
    QCOMPARE(lines.count("Config JSON error! Wrong slot number  19"), 1);
    QCOMPARE(lines.count("Config JSON error! Wrong slot number  20"), 1);
    QCOMPARE(lines.count("Config JSON error! Wrong slot number  -1"), 1);
    QCOMPARE(mLog->count("Config JSON error!"), 3);
    QCOMPARE(lines.count("S/N  1234"), 1);

    QCOMPARE(s.configList, (QStringList { "A02, CardInput", "A18, CardBM" }));
    QCOMPARE(s.configuredCards, (QList<int> { 2, 18 }));
    QVERIFY(s.power1);
    QVERIFY(s.power2);
    QVERIFY(s.slot18Present);
    QVERIFY(s.slot18Inventory.startsWith("A18, CardBM, "));
    QCOMPARE(s.slot18Inventory, s.bmInventory);
}

void TestPortProcessSlots::noInventoryFile()
{
    Sandbox sandbox;
    QVERIFY(sandbox.isValid());
    const StartState s = startAndRead(sandbox);
    QVERIFY(s.started);

    QVERIFY(mLog->contains("PortProcess destructor end"));
    QCOMPARE(mLog->count("jsDoc"), 0);
    QCOMPARE(mLog->count("Config JSON error!"), 0);
    QCOMPARE(s.configList, QStringList());
    QCOMPARE(s.configuredCards, QList<int>());
    QVERIFY(!s.power1);
    QVERIFY(!s.power2);
    // Slot 18 is in the store all the same, and no other slot.
    QVERIFY(s.slot18Present);
    QVERIFY(s.slot18Inventory.startsWith("A18, CardBM, "));
    QCOMPARE(s.slot18Inventory, s.bmInventory);
    QVector<bool> present(19, false);
    present[18] = true;
    QCOMPARE(s.present, present);
}

// Two pauses and one end of the pause: the poll timer stops at the first
// and runs again, at its interval, after the third; a second end changes
// nothing.
void TestPortProcessSlots::pauseOfThePolling()
{
    Sandbox sandbox;
    QVERIFY(sandbox.isValid());
    sandbox.applyToEnvironment();
    mLog->clear();
    auto* worker = new PortProcess("ttymxc1", &mConfig, true, 100);
    QVERIFY(mLog->waitFor("mRequestInterval onStarted", 5000));
    QList<bool> active;
    QMetaObject::invokeMethod(
        worker,
        [&] {
            active << worker->mRequestTimer->isActive();
            for (bool isPause : { true, true, false, false }) {
                worker->onPause(isPause);
                active << worker->mRequestTimer->isActive();
            }
            active << (worker->mRequestTimer->interval() == 100);
        },
        Qt::BlockingQueuedConnection);
    delete worker;
    QCOMPARE(active, (QList<bool> { true, false, false, true, true, true }));
}

QTEST_GUILESS_MAIN(TestPortProcessSlots)
#include "tst_portprocess_slots.moc"
