// The once-a-second pass of the card bus worker, driven pass by pass in the
// worker's thread with its timer stopped and its frames caught before the
// write path: the order of the pass's frames, the loss limits and what a loss
// leaves behind, the threshold request and its re-arm, and the software
// update result from "upd.state"; the antenna data for the first GNSS card
// and the firmware for the ready slots.

#include "antennadata.h"
#include "presenceevents.h"
#include "rowtext.h"
#include "agentconfig.h"
#include "logcapture.h"
#include "portprocess.h"
#include "sandbox.h"
#include "slotsmodel.h"

#include <QFile>
#include <QTimer>
#include <QTest>
#include <QSignalSpy>

namespace {

// In UTC this is 14.11.2023 22:23:20, ten minutes after T0. The expected rows and alarm lines are
// worked out from these two constants, so changing either one also changes the date text checked
// in lossLeavesRowsLinesAndStore.
const qint64 Now = 1700000600; // the worker's clock
const qint64 T0 = 1700000000;
const QString Version = "1.26.05.172"; // the controller's software, as the slot-18 record holds it

// Slot 3 is configured here, but the passOrder shelf leaves it empty, which is what makes a
// start-up pass report A03 as removed. Slot 5 is absent, so a card there counts as outside the
// configuration.
const char* const Inventory = R"([{"slot":"A02","cardType":"CardInput"},{"slot":"A03","cardType":"CardInput"},)"
                              R"({"slot":"A18","cardType":"CardBM"}])";
const char* const InventoryWithoutBlock = R"([{"slot":"A02","cardType":"CardInput"}])";

// Adds the two update results to the presence events. The first number of a level selects the
// severity word in the alarm lines: 3 gives NOT_ALARM for 516, 1 gives MAJOR for 517.
EventTables tables()
{
    EventTables t = presenceEvents();
    t.eventTexts.insert(516, "Software update complete");
    t.eventTexts.insert(517, "Software update failed");
    t.eventLevels.insert({ 516, CardBM }, { 3, 0 });
    t.eventLevels.insert({ 517, CardBM }, { 1, 0 });
    return t;
}

} // namespace

// Each test calls prepare, places cards with addCard, runs passes and then compares mEmitted,
// where frames and signals share one list so that their relative order is checked too. The worker
// is shared by all tests, so whatever state a pass reads or changes has to be reset in prepare.
class TestPortProcessSecondTick : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void passOrder_data();
    void passOrder();
    void lossLimits_data();
    void lossLimits();
    void lossLeavesRowsLinesAndStore_data();
    void lossLeavesRowsLinesAndStore();
    void thresholdRequest_data();
    void thresholdRequest();
    void updState_data();
    void updState();
    void antennaAndFirmwareSteps();

private:
    // Blocks the test thread until f has run in the worker's thread, so f may capture locals by
    // reference and the results can be read straight afterwards. It must not be called from inside
    // another inWorker call: a blocking call to the thread's own queue would deadlock.
    template <typename F>
    void inWorker(F&& f)
    {
        QMetaObject::invokeMethod(mWorker, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }
    // A fresh card model and store: slot 18 present, the inventory's slot
    // plan, the test's tables, the clock at Now, every flag of the pass
    // cleared; nothing recorded.
    void prepare(bool emulator, bool startup, const char* inventory = Inventory);
    // In the worker thread: a present card. `flags`: a answered, h hardware
    // information taken, p passive, s silent up to its loss limit.
    void addCard(int slot, int type, const QString& flags);
    // Runs one pass in the worker thread.
    void pass() { inWorker([this] { mWorker->secondTick(); }); }
    // Calls inWorker itself, so it belongs in the test thread, unlike addCard, which must already
    // run inside inWorker.
    bool isPresent(int slot);

    Sandbox mSandbox;
    dovav::AgentConfig mConfig;
    LogCapture* mLog = nullptr;
    PortProcess* mWorker = nullptr;
    // Context object for the signal connections. The lambdas still run in the worker's thread
    // because the connections are direct, and mEmitted needs no lock because the test thread
    // touches it only while no pass is running.
    QObject mCollector;
    // Written in the worker thread inside inWorker only: frames as hex,
    // signals as text, in the order sent.
    QStringList mEmitted;
};

void TestPortProcessSecondTick::initTestCase()
{
    // No device: the emulator-mode worker starts at once. The test runs each
    // pass itself, and takes the frames before the write path.
    QVERIFY(mSandbox.isValid());
    mSandbox.applyToEnvironment();
    // Created before the worker so that the start line waited for below cannot be missed.
    mLog = new LogCapture;
    mWorker = new PortProcess("ttymxc1", &mConfig, true, 100);
    QVERIFY(mLog->waitFor("mRequestInterval onStarted", 10000));
    inWorker([this] {
        // A QTimer may be stopped only from the thread it lives in, hence the call through
        // inWorker. With it stopped, passes happen only when a test asks for one.
        mWorker->mRequestTimer->stop();
        disconnect(mWorker, &PortProcess::slUARTwrite, mWorker, &PortProcess::onUARTwrite);
    });

    // Direct, so that the frame is in the list before secondTick returns. A queued connection
    // would leave it waiting in the test thread's event loop, and the comparison after the pass
    // would find nothing.
    connect(mWorker, &PortProcess::slUARTwrite, &mCollector,
            [this](QByteArray frame) { mEmitted << QString::fromLatin1(frame.toHex().toUpper()); },
            Qt::DirectConnection);
    connect(mWorker, &PortProcess::sSaveTable, &mCollector,
            [this](QList<QVariantList> rows, QString table) { mEmitted << "save " + table + " " + rowsText(rows); },
            Qt::DirectConnection);
    connect(mWorker, &PortProcess::sTcpAlrmMessages, &mCollector,
            [this](QStringList lines) { mEmitted << "lines " + lines.join(" / "); }, Qt::DirectConnection);
    connect(mWorker, &PortProcess::sCardsActualChanged, &mCollector,
            [this](int slot, bool in) { mEmitted << QString("card %1 %2").arg(slot).arg(in ? "in" : "out"); },
            Qt::DirectConnection);
    connect(mWorker, &PortProcess::sSetSoftware, &mCollector,
            [this](int slot, QString software, int state) {
                mEmitted << QString("software %1 '%2' %3").arg(slot).arg(software).arg(state);
            },
            Qt::DirectConnection);
}

void TestPortProcessSecondTick::cleanupTestCase()
{
    // The worker goes first, while the log capture still exists to take its last messages.
    delete mWorker;
    delete mLog;
}

// Call from the test thread, before any addCard, because the card model is built anew. The
// inventory pointer is only passed on, which is enough as the call blocks until it has been read.
void TestPortProcessSecondTick::prepare(bool emulator, bool startup, const char* inventory)
{
    inWorker([=] {
        PortProcess* w = mWorker;
        w->initCardModel();
        w->readCardsConfig(inventory);
        w->mEventTables = tables();
        // The extra 250 ms must not show up anywhere: the rows hold whole seconds, exactly Now.
        w->mClock.setSource([] { return Now * 1000 + 250; });
        w->bEmulator = emulator;
        w->bStartupPending = startup;
        w->bRecountAlarms = false;
        w->bThrRequested = false;
        w->bThrReceived = false;
        w->bThrReplyExpected = false;
        w->thrWaitSeconds = 0;
        w->bUpdCheckArmed = false;
        w->updCheckSeconds = 0;
        w->mStatusCounter = 0;
        w->antData.clear();
        w->antOffset = 0;
        // Without a size argument fill keeps the array's length, so the slot indexes used by the
        // firmware test stay valid.
        w->fwReadyFlags.fill('\0');
    });
    // Cleared after the reset, so that anything the reset itself sends or logs does not count as
    // output of the first pass.
    mEmitted.clear();
    mLog->clear();
}

// Touches the worker's data directly, so it must run inside inWorker. For example "ahs" gives a
// card that has answered, needs no hardware request and is lost in the next pass.
void TestPortProcessSecondTick::addCard(int slot, int type, const QString& flags)
{
    Card& card = mWorker->vectCards[slot];
    card.present = true;
    card.type = type;
    card.slot = slot;
    card.address = Card::slotToAddress(slot);
    card.answered = flags.contains('a');
    card.setHwInfo(flags.contains('h'));
    // The mode is true for an active card, so "p" switches it off. It matters only for output
    // cards, where a passive one is passed over for the threshold request.
    card.outputPart.setMode(!flags.contains('p'));
    // One short of the limit: an answered card is lost at its third silent pass and an unanswered
    // one at its seventh, so starting from 2 or 6 the next pass reaches it.
    if (flags.contains('s'))
        card.polls = card.answered ? 2 : 6;
    mWorker->mSlotsModel->setPresent(slot, true);
}

// True only while the card record and the store both hold the card, so a loss shows as soon as
// either lets it go.
bool TestPortProcessSecondTick::isPresent(int slot)
{
    bool present = false;
    inWorker([&] { present = mWorker->vectCards.at(slot).present && mWorker->mSlotsModel->isPresent(slot); });
    return present;
}

// The rows fix the order start, status, losses, threshold request, hardware requests by slot,
// missing cards. Which of these appear depends on the two flags and on the cards.
void TestPortProcessSecondTick::passOrder_data()
{
    QTest::addColumn<bool>("emulator");
    QTest::addColumn<bool>("startup");
    QTest::addColumn<QStringList>("cards"); // "slot type flags", see addCard
    QTest::addColumn<QStringList>("emitted"); // frames with their CRC placeholder, and signals

    // Apart from this one, the frames in this table carry the slot in their fourth byte: 0A is
    // slot 10, 12 is slot 18. The last byte stays 00 because the frames are caught before the
    // write path.
    const QString start = "7703117F00";
    const QString status = "77035D1200";
    // Two output cards answer, in slots 10 and 11, yet only slot 10 is asked for thresholds: the
    // first active one is enough.
    const QStringList shelf { "2 1 a", "10 3 a", "11 3 a", "12 8 a", "18 5 a" };
    const QStringList hw { "77033D0200", "77033D0A00", "77033D0B00", "77033D0C00", "77033D1200" };
    const QString missing3 = "lines TRAP, A03, CardInput, Card removed, 1, MAJOR";

    QTest::newRow("start-up pass")
        << false << true << shelf
        << (QStringList { start, status, "7703030A00" } + hw + QStringList { missing3 });
    // Without the start-up flag both the start frame and the check for missing cards drop out,
    // although slot 3 is just as empty as before.
    QTest::newRow("later pass") << false << false << shelf
                                << (QStringList { status, "7703030A00" } + hw);
    // The threshold request still goes out in emulator mode; only the status and hardware requests
    // are held back.
    QTest::newRow("emulator mode: no status and no hardware request")
        << true << true << shelf << QStringList { start, "7703030A00", missing3 };
    // With slot 10 passive the threshold request moves on to slot 11, whose frame ends in 0B00.
    // Card type 8 in slot 12 is not considered for it.
    QTest::newRow("passive output card skipped; distribution cards never asked")
        << false << false << QStringList { "10 3 ahp", "11 3 ah", "12 8 ah" }
        << QStringList { status, "7703030B00" };
    // The trailing blank in "2 1 " splits into an empty third field, which means no flags: the
    // card is present but has not answered.
    QTest::newRow("no request without an answer or with the information taken")
        << false << false << QStringList { "2 1 ", "3 1 ah", "18 5 ah" } << QStringList { status };
    // The sessions hear of the loss before its line.
    QTest::newRow("a lost card leaves before the hardware requests")
        << false << false << QStringList { "2 1 a", "3 1 ahs", "18 5 a" }
        << QStringList { status, "card 3 out", "lines TRAP, A03, CardInput, Card removed, 1, MAJOR", "77033D0200",
                         "77033D1200" };
}

// Runs its pass by hand instead of through pass(), so that the counter and the start-up flag are
// read in the same visit to the worker's thread.
void TestPortProcessSecondTick::passOrder()
{
    QFETCH(bool, emulator);
    QFETCH(bool, startup);
    QFETCH(QStringList, cards);
    QFETCH(QStringList, emitted);

    prepare(emulator, startup);
    inWorker([&] {
        for (const QString& c : cards) {
            const QStringList f = c.split(' ');
            addCard(f.at(0).toInt(), f.at(1).toInt(), f.value(2));
        }
    });
    int counter = -1;
    bool pending = true;
    inWorker([&] {
        // A value other than zero, so that the zero checked below can only come from the pass
        // itself.
        mWorker->mStatusCounter = 1000;
        mWorker->secondTick();
        counter = mWorker->mStatusCounter;
        pending = mWorker->bStartupPending;
    });
    QCOMPARE(mEmitted, emitted);
    QCOMPARE(counter, 0);
    QVERIFY(!pending);
}

// A reply after pass 2 leaves passes 3, 4 and 5 silent, so the loss moves from pass 3 to pass 5.
// With a reply after every second pass at most two passes go by unanswered, one short of the
// limit.
void TestPortProcessSecondTick::lossLimits_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QList<int>>("repliesAfter"); // passes after which a message of the card is counted
    QTest::addColumn<int>("lostIn"); // the pass that loses the card; 0 for none in 15

    QTest::newRow("answered: three silent passes") << 2 << true << QList<int> {} << 3;
    QTest::newRow("not answered: seven") << 2 << false << QList<int> {} << 7;
    QTest::newRow("a message starts the count again") << 2 << true << QList<int> { 2 } << 5;
    QTest::newRow("messages every other pass keep it") << 2 << true << QList<int> { 2, 4, 6, 8, 10, 12, 14 } << 0;
    QTest::newRow("the management block is never lost") << 18 << true << QList<int> {} << 0;
    QTest::newRow("nor when it never answered") << 18 << false << QList<int> {} << 0;
}

// Plays up to 15 passes and stops at the loss, which is why the log line is expected exactly once.
void TestPortProcessSecondTick::lossLimits()
{
    QFETCH(int, slot);
    QFETCH(bool, answered);
    QFETCH(QList<int>, repliesAfter);
    QFETCH(int, lostIn);

    prepare(true, false);
    inWorker([&] {
        // prepare has already put the management block in slot 18, so only other slots need a
        // card.
        if (slot != BMSlot)
            addCard(slot, CardInput, QString());
        mWorker->vectCards[slot].answered = answered;
        mWorker->vectCards[slot].setHwInfo(true);
    });
    int lost = 0;
    for (int n = 1; n <= 15 && lost == 0; ++n) {
        pass();
        if (!isPresent(slot))
            lost = n;
        // Counted after the presence check, so a reply listed for pass n first helps the card in
        // pass n + 1.
        if (repliesAfter.contains(n))
            inWorker([&] { mWorker->vectCards[slot].incReplyCount(); });
    }
    QCOMPARE(lost, lostIn);
    QCOMPARE(mLog->count(QString("No update card %1, disable").arg(slot)), lostIn ? 1 : 0);
}

// A row reads start, end, slot, type, code, channel. The ended alarm keeps its own end, T0 - 30,
// while the one still running is closed at the moment of the loss, Now. Its channel is -1 because
// the test sets none.
void TestPortProcessSecondTick::lossLeavesRowsLinesAndStore_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QStringList>("emitted");
    QTest::addColumn<QStringList>("block"); // the management block's list after: code@slot

    // The card's announcement alarm runs unconfirmed; an earlier one has
    // ended and waits for confirmation. The sessions hear of the loss first.
    QTest::newRow("configured: every alarm of the card leaves its row; the card-out alarm")
        << 2
        << QStringList { "card 2 out",
                         QString("save EventLog %1|%2|2|1|10|7|; %3|%4|2|1|10|-1|")
                             .arg(T0 - 60)
                             .arg(T0 - 30)
                             .arg(T0)
                             .arg(Now),
                         "lines TRAP, A02, CardInput, Card removed, 1, MAJOR" }
        << QStringList { "1@2" };
    // Slot 5 is not in the inventory, so its alarms vanish without rows and the block's list stays
    // empty, but the sessions still get the removal line.
    QTest::newRow("outside the configuration: no row, no alarm, the block's line")
        << 5 << QStringList { "card 5 out", "lines TRAP, A05, CardInput, Card removed, 1, MAJOR" }
        << QStringList {};
}

// Gives the card one ended and one running alarm, runs a single pass, then checks four places:
// what was sent, the block's list, the stored lines and the card record.
void TestPortProcessSecondTick::lossLeavesRowsLinesAndStore()
{
    QFETCH(int, slot);
    QFETCH(QStringList, emitted);
    QFETCH(QStringList, block);

    prepare(true, false);
    inWorker([&] {
        addCard(slot, CardInput, "ahs");
        Card& card = mWorker->vectCards[slot];
        Alarm earlier;
        earlier.start = T0 - 60;
        earlier.code = 10;
        earlier.channel = 7;
        card.appendAlarm(true, earlier);
        // For an ending alarm the time passed in start becomes the end time: the expected row has
        // T0 - 60 as start and T0 - 30 as end. Code and channel stay the same so that it matches
        // the alarm added above.
        earlier.start = T0 - 30;
        card.appendAlarm(false, earlier);
        Alarm announce;
        announce.start = T0;
        announce.code = 10;
        card.appendAlarm(true, announce);
        // Fills the store's lines for the slot first, otherwise finding them empty after the loss
        // would prove nothing.
        mWorker->mSlotsModel->setAlarmLines(slot, card.getAlarmMessages(mWorker->mEventTables));
    });
    pass();
    QCOMPARE(mEmitted, emitted);

    QStringList blockList;
    QStringList slotLines;
    QStringList blockLines;
    Card record;
    bool recount = false;
    inWorker([&] {
        for (const Alarm& a : mWorker->vectCards.at(BMSlot).alarms)
            blockList << QString("%1@%2").arg(a.code).arg(a.slot);
        slotLines = mWorker->mSlotsModel->vectAlarmLines.at(slot);
        blockLines = mWorker->mSlotsModel->vectAlarmLines.at(BMSlot);
        // A copy of the whole record, so that it can be examined in the test thread after the call
        // has returned.
        record = mWorker->vectCards.at(slot);
        recount = mWorker->bRecountAlarms;
    });
    QCOMPARE(blockList, block);
    QVERIFY(slotLines.isEmpty());
    QCOMPARE(blockLines.size(), block.size());
    // The time is Now written in UTC, the moment of the loss and not the start of any earlier
    // alarm.
    if (!block.isEmpty())
        QCOMPARE(blockLines.first(), QString("14.11.2023 22:23:20, A02, CardInput, Card removed, 1, MAJOR"));
    QVERIFY(recount);
    QVERIFY(!record.present);
    // A lost card's record goes back to type 0 and slot -1, so code that runs after a loss cannot
    // take the slot number from the record.
    QCOMPARE(record.getType(), 0);
    QCOMPARE(record.getSlot(), -1);
    QVERIFY(record.alarms.isEmpty());
    QVERIFY(!record.isAnswered());
    QVERIFY(!isPresent(slot));
}

// An unanswered request is repeated ten passes later, so 25 passes give 1, 11 and 21. A reply
// after pass 12 comes too late for the request in pass 11 but stops the one due in pass 21.
void TestPortProcessSecondTick::thresholdRequest_data()
{
    QTest::addColumn<int>("replyAfter"); // the pass after which a threshold reply is taken; 0 none
    QTest::addColumn<QList<int>>("requests"); // passes that ask, all to slot 10

    QTest::newRow("unanswered: again every ten passes") << 0 << QList<int> { 1, 11, 21 };
    QTest::newRow("answered: not again") << 1 << QList<int> { 1 };
    QTest::newRow("answered after the second request") << 12 << QList<int> { 1, 11 };
}

void TestPortProcessSecondTick::thresholdRequest()
{
    QFETCH(int, replyAfter);
    QFETCH(QList<int>, requests);

    // Two active output cards that keep answering.
    prepare(true, false);
    inWorker([this] {
        addCard(10, CardOutput, "ah");
        addCard(11, CardOutput, "ah");
    });
    QList<int> asked;
    for (int n = 1; n <= 25; ++n) {
        // Emptied before each pass, so that a request found below belongs to pass n alone.
        mEmitted.clear();
        inWorker([&] {
            mWorker->secondTick();
            // Without a counted message in every pass both cards would be lost at the third one,
            // and no later request could be seen.
            mWorker->vectCards[10].incReplyCount();
            mWorker->vectCards[11].incReplyCount();
            // Set after the pass, as a reply can only follow the request that the pass has just
            // sent.
            if (n == replyAfter) {
                // What the threshold reply parser does with the first reply.
                mWorker->bThrReplyExpected = false;
                mWorker->bThrReceived = true;
            }
        });
        if (mEmitted.contains("7703030A00"))
            asked << n;
        // Slot 11 is active too, but stays unasked even while slot 10 leaves its requests
        // unanswered.
        QVERIFY(!mEmitted.contains("7703030B00"));
    }
    QCOMPARE(asked, requests);
}

// Content "3" reports state 3 with an empty version, "2" reports state 1 with the running version.
// Any other first character sends nothing.
void TestPortProcessSecondTick::updState_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("inventory");
    QTest::addColumn<QStringList>("emitted"); // in the ninth pass

    // The first arg fills both %1 markers, so start and end are the same second: the event is over
    // as soon as it is logged. For a failure the row is Now|Now|18|5|517|-1| followed by the
    // version.
    const QString row = QString("save EventLog %1|%1|18|5|%2|-1|") + Version;
    const QString line = "lines TRAP, A18, CardBM, %1, %2, %3, " + Version;

    QTest::newRow("3: the update failed")
        << true << QByteArray("3\n") << QByteArray(Inventory)
        << QStringList { "software 100 '' 3", row.arg(Now).arg(517),
                         line.arg("Software update failed").arg(517).arg("MAJOR") };
    QTest::newRow("2: the new software runs")
        << true << QByteArray("2") << QByteArray(Inventory)
        << QStringList { "software 100 '" + Version + "' 1", row.arg(Now).arg(516),
                         line.arg("Software update complete").arg(516).arg("NOT_ALARM") };
    // The length is given because the constructor would otherwise stop at the zero byte, and the
    // literal is split because "\03" would be read as a single octal escape.
    QTest::newRow("the text ends at a zero byte") << true << QByteArray("\0" "3", 2) << QByteArray(Inventory)
                                                  << QStringList {};
    QTest::newRow("the first character decides") << true << QByteArray("23") << QByteArray(Inventory)
                                                 << QStringList { "software 100 '" + Version + "' 1",
                                                                  row.arg(Now).arg(516),
                                                                  line.arg("Software update complete")
                                                                      .arg(516)
                                                                      .arg("NOT_ALARM") };
    QTest::newRow("another result") << true << QByteArray("1\n") << QByteArray(Inventory) << QStringList {};
    QTest::newRow("a blank first") << true << QByteArray(" 3") << QByteArray(Inventory) << QStringList {};
    // Only the row and the line depend on the configuration; the software signal goes out
    // regardless.
    QTest::newRow("management block outside the configuration: no row, no line")
        << true << QByteArray("3") << QByteArray(InventoryWithoutBlock) << QStringList { "software 100 '' 3" };
    QTest::newRow("no file") << false << QByteArray() << QByteArray(Inventory) << QStringList {};
}

// Pass 1 is the start-up pass and pass 9 does the check, so the test looks at the file just
// before, just after and well after the ninth pass.
void TestPortProcessSecondTick::updState()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, inventory);
    QFETCH(QStringList, emitted);

    const QString file = mSandbox.appDir() + "/upd.state";
    // Clears away a file left by an earlier data row, which would spoil the "no file" case.
    QFile::remove(file);
    if (exists)
        QVERIFY(mSandbox.writeFile("app/upd.state", content));
    prepare(true, true, inventory.constData());

    // The start-up pass arms the check; it runs eight passes later.
    for (int n = 1; n <= 8; ++n)
        pass();
    // After eight passes the file must be untouched and no attempt to open it logged, which pins
    // the check to the ninth pass.
    QCOMPARE(QFile::exists(file), exists);
    QVERIFY(!mLog->contains("Error open update config file: "));
    // Drops what the start-up pass sent, such as its start frame and the lines for missing cards.
    mEmitted.clear();
    pass();
    QCOMPARE(mEmitted, emitted);
    // The file is removed whatever it held, even when its content leads to no signal. A missing
    // file costs one log line instead.
    QVERIFY(!QFile::exists(file));
    QCOMPARE(mLog->count("Error open update config file: " + file), exists ? 0 : 1);

    // Once only, until the next start-up pass.
    if (exists)
        QVERIFY(mSandbox.writeFile("app/upd.state", content));
    // The file written again above must survive passes 10 to 20, which shows that the check has
    // disarmed itself rather than merely found nothing.
    mEmitted.clear();
    for (int n = 10; n <= 20; ++n)
        pass();
    QVERIFY(mEmitted.isEmpty());
    QCOMPARE(QFile::exists(file), exists);
    QCOMPARE(mLog->count("Error open update config file: "), exists ? 0 : 1);
    QFile::remove(file);
}

void TestPortProcessSecondTick::antennaAndFirmwareSteps()
{
    // One record of "ant.bin": the signature, byte k = k, its sums.
    QByteArray record = antenna::signature();
    // Since byte k holds k, the values in the expected frames tell which record bytes were picked:
    // 1D and 1E in the second frame are bytes 29 and 30.
    for (int k = 6; k <= 216; ++k)
        record.append(char(k));
    // The sums cover the signature and the data, so they have to be taken before the two sum bytes
    // are appended.
    const antenna::Sums sums = antenna::runningSums(record);
    record.append(char(sums.a));
    record.append(char(sums.b));
    const QStringList antennaFrames { "7709560400061516171800", "770B5604011D1E252627383900" };
    const QString firmware = mSandbox.appDir() + "/firmware.hex";
    // The two characters appear in the image frames as 41 42.
    QVERIFY(mSandbox.writeFile("app/firmware.hex", "AB"));

    prepare(true, false);
    inWorker([&] {
        addCard(2, CardInput, "ah");
        addCard(4, CardGNSS, "ah");
        addCard(5, CardGNSS, "ah");
        mWorker->vectCards[4].gnssPart.antKomConnect = true;
        mWorker->vectCards[5].gnssPart.antKomConnect = true;
        mWorker->antData = record;
        // Set in the order 7, 2 while the frames come as 2, 7: the pass goes by slot number. No
        // card is placed in slot 7, so the flag alone decides who gets the image.
        mWorker->fwReadyFlags[7] = 1;
        mWorker->fwReadyFlags[2] = 1;
    });
    QStringList polls;
    QByteArray flags;
    // Reads the antenna state first, then counts a message for each card. That message keeps the
    // card from being lost but does not reset the count of lost antenna replies, which goes on
    // rising.
    const auto look = [&] {
        inWorker([&] {
            polls << QString("%1 %2 %3 %4")
                         .arg(mWorker->vectCards[4].gnssPart.getAntLostReplies())
                         .arg(mWorker->vectCards[4].gnssPart.antKomConnect)
                         .arg(mWorker->vectCards[5].gnssPart.getAntLostReplies())
                         .arg(mWorker->vectCards[5].gnssPart.antKomConnect);
            flags = mWorker->fwReadyFlags;
            // The cards stay: one counted message each.
            for (int slot : { 2, 4, 5 })
                mWorker->vectCards[slot].incReplyCount();
        });
    };

    // The record to slot 4 only; the image to slot 2, then to slot 7.
    pass();
    look();
    const QStringList image { "77056502414200", "77076602074C693000", "77056507414200", "77076607074C693000" };
    QCOMPARE(mEmitted, antennaFrames + image);
    // Both flags are taken down once the image is sent, which is why the later passes send none.
    // The firmware file itself stays in place.
    QCOMPARE(flags, QByteArray(19, '\0'));
    QVERIFY(QFile::exists(firmware));

    // Later passes: the record again, no image; after three unanswered polls
    // slot 4's antenna monitor counts as gone, slot 5's is never polled.
    mEmitted.clear();
    pass();
    look();
    pass();
    look();
    QCOMPARE(mEmitted, antennaFrames + antennaFrames);
    // Each entry gives lost replies and connected for slot 4, then for slot 5. The third pass
    // still sends the record, and its missing reply brings the count to 3 and ends the connection.
    QCOMPARE(polls, (QStringList { "1 1 0 1", "2 1 0 1", "3 0 0 1" }));
    QFile::remove(firmware);
}

QTEST_GUILESS_MAIN(TestPortProcessSecondTick)
#include "tst_portprocess_secondtick.moc"
