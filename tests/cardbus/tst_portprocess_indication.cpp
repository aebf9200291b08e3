// The alarm side of the card bus worker, driven in its thread with the timer
// stopped and the frames caught before the write path: the configuration
// check, the indicator and sound frames after the recount and after the
// block's confirmation, and the switch-over of a redundant pair.

#include "agentconfig.h"
#include "logcapture.h"
#include "portprocess.h"
#include "sandbox.h"
#include "slotsmodel.h"

#include <QTimer>
#include <QTest>
#include <QSignalSpy>

namespace {

const qint64 Now = 1700000600; // 14.11.2023 22:23:20 UTC

// prepare() puts cards in slots 2 and 18, so this plan leaves 3 and 7 as the configured slots
// without a card.
const char* const Inventory = R"([{"slot":"A02","cardType":"CardInput"},{"slot":"A03","cardType":"CardInput"},)"
                              R"({"slot":"A07","cardType":"CardClock"},{"slot":"A18","cardType":"CardBM"}])";
// Slot 3 is planned but empty, while slot 18 holds a card that this plan does not list.
const char* const InventoryWithoutBlock = R"([{"slot":"A03","cardType":"CardInput"}])";
const char* const InventoryAllPresent = R"([{"slot":"A02","cardType":"CardInput"},{"slot":"A18","cardType":"CardBM"}])";

// Code 1 gets a row just for the two kinds that the plans leave without a card. The entry { 1, 0 }
// is level 1 with no mask, which is why the expected lines end in MAJOR and carry no MASK.
EventTables tables()
{
    EventTables t;
    t.eventTexts = { { 1, "Card removed" } };
    for (int kind : { CardInput, CardClock })
        t.eventLevels.insert({ 1, kind }, { 1, 0 });
    return t;
}

} // namespace

// Each case rebuilds the worker's state with prepare(), calls the worker's own methods through
// inWorker() and then compares mEmitted, the log and values copied out of the worker. With the
// request timer stopped, the check and the recount run when a case calls them, so the expected
// lists can be exact.
class TestPortProcessIndication : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void checkConfig_data();
    void checkConfig();
    void indicationAfterRecount();
    void switchAct_data();
    void switchAct();

private:
    // Runs the call in the worker's thread and returns once it has finished. Lambdas may therefore
    // capture the caller's locals by reference, and the test thread may read mEmitted afterwards
    // without a lock. Calling this from the worker's own thread would deadlock.
    template <typename F>
    void inWorker(F&& f)
    {
        QMetaObject::invokeMethod(mWorker, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }
    // A fresh card model and store with the inventory's slot plan, slot 18
    // and slot 2 present.
    void prepare(const char* inventory);

    Sandbox mSandbox;
    dovav::AgentConfig mConfig;
    LogCapture* mLog = nullptr;
    PortProcess* mWorker = nullptr;
    QObject mCollector;
    QStringList mEmitted; // written in the worker thread inside inWorker only
};

void TestPortProcessIndication::initTestCase()
{
    QVERIFY(mSandbox.isValid());
    mSandbox.applyToEnvironment();
    // The capture exists before the worker does, so the start-up line awaited below cannot be
    // missed.
    mLog = new LogCapture;
    mWorker = new PortProcess("ttymxc1", &mConfig, true, 100);
    QVERIFY(mLog->waitFor("mRequestInterval onStarted", 10000));
    inWorker([this] {
        // A QTimer must be stopped from the thread it lives in, hence the call through inWorker().
        mWorker->mRequestTimer->stop();
        // The worker writes frames by a signal to its own slot. Cutting that link keeps them off
        // the port, and the collector below sees them as built.
        disconnect(mWorker, &PortProcess::slUARTwrite, mWorker, &PortProcess::onUARTwrite);
    });
    // The collector lives in the test thread, so a default connection would queue these calls
    // until that thread ran its event loop. Direct connections fill the list before inWorker()
    // returns and keep frames, table saves and lines in the order they were sent.
    connect(mWorker, &PortProcess::slUARTwrite, &mCollector,
            [this](QByteArray frame) { mEmitted << QString::fromLatin1(frame.toHex().toUpper()); },
            Qt::DirectConnection);
    connect(mWorker, &PortProcess::sSaveTable, &mCollector,
            [this](QList<QVariantList>, QString table) { mEmitted << "save " + table; }, Qt::DirectConnection);
    connect(mWorker, &PortProcess::sTcpAlrmMessages, &mCollector,
            [this](QStringList lines) { mEmitted << "lines " + lines.join(" / "); }, Qt::DirectConnection);
}

void TestPortProcessIndication::cleanupTestCase()
{
    // The worker goes first, so the capture is still there for whatever it logs while it ends.
    delete mWorker;
    delete mLog;
}

void TestPortProcessIndication::prepare(const char* inventory)
{
    inWorker([=] {
        PortProcess* w = mWorker;
        // Replaces the whole vector, so that cards and alarms left by an earlier data row cannot
        // reach the next one.
        w->vectCards = QVector<Card>(SlotCount);
        *w->mSlotsModel = SlotsModel();
        for (int slot : { 2, BMSlot }) {
            Card& card = w->vectCards[slot];
            card.present = true;
            card.type = slot == BMSlot ? CardBM : CardInput;
            card.slot = slot;
            card.address = Card::slotToAddress(slot);
            w->mSlotsModel->setPresent(slot, true);
        }
        w->readCardsConfig(inventory);
        w->mEventTables = tables();
        // The source gives milliseconds, so the seconds of Now are multiplied by 1000. A fixed
        // time lets a case compare the full text of a stored line.
        w->mClock.setSource([] { return Now * 1000; });
        // Cleared after the plan and the tables are in place, so a true flag read later was raised
        // by the call under test.
        w->bRecountAlarms = false;
        w->bStartupPending = false;
    });
    // Drops whatever the preparation itself sent or logged; the exact lists and log counts below
    // depend on it.
    mEmitted.clear();
    mLog->clear();
}

void TestPortProcessIndication::checkConfig_data()
{
    QTest::addColumn<QByteArray>("inventory");
    QTest::addColumn<QStringList>("emitted"); // of one check; a second check sends the same
    QTest::addColumn<QStringList>("block"); // the block's list after both: code@slot:kind
    QTest::addColumn<int>("lines"); // the block's alarm lines in the store
    QTest::addColumn<bool>("recount");

    const QString lines37 = "lines TRAP, A03, CardInput, Card removed, 1, MAJOR / "
                            "TRAP, A07, CardClock, Card removed, 1, MAJOR";
    // Both missing cards go out in one signal, hence one entry joined by " / ". In the block's
    // list "1@7:4" is code 1, slot 7, kind 4, the clock card.
    QTest::newRow("two configured slots without a card")
        << QByteArray(Inventory) << QStringList { lines37 } << QStringList { "1@3:1", "1@7:4" } << 2 << true;
    QTest::newRow("every configured slot holds a card") << QByteArray(InventoryAllPresent) << QStringList {}
                                                        << QStringList {} << 0 << false;
    // Nothing is sent to the operator here, yet the alarm is in the block's list, its line is in
    // the store and the recount flag is set.
    QTest::newRow("management block outside the configuration: the alarm, no line")
        << QByteArray(InventoryWithoutBlock) << QStringList {} << QStringList { "1@3:1" } << 1 << true;
}

void TestPortProcessIndication::checkConfig()
{
    QFETCH(QByteArray, inventory);
    QFETCH(QStringList, emitted);
    QFETCH(QStringList, block);
    QFETCH(int, lines);
    QFETCH(bool, recount);

    prepare(inventory.constData());
    inWorker([this] { mWorker->onCheckConfig(); });
    QCOMPARE(mEmitted, emitted);
    mEmitted.clear();
    // The second check must send the same lines again without adding the alarms twice.
    inWorker([this] { mWorker->onCheckConfig(); });
    QCOMPARE(mEmitted, emitted);

    QStringList list;
    QStringList stored;
    bool flag = false;
    inWorker([&] {
        for (const Alarm& a : mWorker->vectCards.at(BMSlot).alarms)
            list << QString("%1@%2:%3").arg(a.code).arg(a.slot).arg(a.cardType);
        stored = mWorker->mSlotsModel->vectAlarmLines.at(BMSlot);
        flag = mWorker->bRecountAlarms;
    });
    QCOMPARE(list, block);
    QCOMPARE(stored.size(), lines);
    QCOMPARE(flag, recount);
    // The first check appends and the second is refused once per alarm: two missing cards give two
    // log lines, and a complete shelf gives none.
    QCOMPARE(mLog->count("Alarm append error! Alarm exists, id 1, channel -1"), block.size());
}

void TestPortProcessIndication::indicationAfterRecount()
{
    // Slots 3 and 7 configured without a card: two MAJOR card-missing alarms.
    prepare(Inventory);
    inWorker([this] { mWorker->onCheckConfig(); });
    mEmitted.clear();
    QStringList stored;
    // In 7706081203010100, 12 is slot 18 in hex, the 01 after 03 picks MAJOR and the next 01 turns
    // it on. The last byte is still 00 because the frame is caught before its checksum is filled
    // in.
    inWorker([&] {
        mWorker->recountAlarms();
        stored = mWorker->mSlotsModel->vectAlarmLines.at(BMSlot);
    });
    // The LED byte, indicators MINOR off, MAJOR on, CRITICAL off, the sound.
    QCOMPARE(mEmitted, (QStringList { "770479120200", "7706081203000000", "7706081203010100", "7706081203020000",
                                      "7706081203030100" }));
    QCOMPARE(stored.first(), QString("14.11.2023 22:23:20, A03, CardInput, Card removed, 1, MAJOR"));

    // Unchanged and unconfirmed: no MAJOR frame, the sound again.
    mEmitted.clear();
    inWorker([this] { mWorker->recountAlarms(); });
    QCOMPARE(mEmitted, (QStringList { "770479120200", "7706081203000000", "7706081203020000", "7706081203030100" }));

    // The block's confirmation: MAJOR off and the sound off; the alarm runs
    // on, so no row.
    mEmitted.clear();
    // The confirmation enters through the parser, as a received frame would, and the recount
    // follows in the same call. The MAJOR frame then changes from 010100 to 010000 and the sound
    // from 030100 to 030000. A written row would show as a "save" entry.
    inWorker([this] {
        mWorker->parseMsg(QByteArray::fromHex("77035512DE"), false);
        mWorker->recountAlarms();
    });
    QCOMPARE(mEmitted, (QStringList { "770479120200", "7706081203000000", "7706081203010000", "7706081203020000",
                                      "7706081203030000" }));

    // With the block's sound setting off the sound stays off.
    prepare(Inventory);
    mEmitted.clear();
    // The setting is changed, used and put back within one worker call, so nothing else runs in
    // the worker while it is off.
    inWorker([this] {
        mWorker->vectCards[BMSlot].bmPart.setAlarmSound(false);
        mWorker->onCheckConfig();
        mWorker->recountAlarms();
        mWorker->vectCards[BMSlot].bmPart.setAlarmSound(true);
    });
    QCOMPARE(mEmitted.last(), QString("7706081203030000"));
}

void TestPortProcessIndication::switchAct_data()
{
    QTest::addColumn<QStringList>("cards"); // "slot type a|p [s]": active or passive, synchronized
    QTest::addColumn<int>("slot");
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QString>("log");

    const QStringList pair { "12 8 a", "13 8 p s" };
    // The fourth byte, 0C, is slot 12, the active card. The next row asks for slot 13 and expects
    // this same frame.
    QTest::newRow("active card asked, partner synchronized") << pair << 12 << QStringList { "7706080C03000400" } << "";
    QTest::newRow("passive card asked: the frame goes to the active one")
        << pair << 13 << QStringList { "7706080C03000400" } << "";
    QTest::newRow("passive not synchronized, asked on the active card")
        << QStringList { "12 8 a", "13 8 p" } << 12 << QStringList {} << "";
    QTest::newRow("passive not synchronized, asked on itself")
        << QStringList { "12 8 a", "13 8 p" } << 13 << QStringList {} << "";
    QTest::newRow("output cards in slots 0 and 1")
        << QStringList { "0 3 a", "1 3 p s" } << 1 << QStringList { "7706080003000400" } << "";
    QTest::newRow("partner of another kind") << QStringList { "12 8 a", "13 1 p s" } << 12 << QStringList {} << "";
    // A missing partner is logged with slot -1, whereas an unsynchronized partner or one of
    // another kind is refused without a log line.
    QTest::newRow("active output card without a partner")
        << QStringList { "10 3 a" } << 10 << QStringList {} << "onSwitchAct wrong passiveSlot -1";
    QTest::newRow("passive output card without a partner")
        << QStringList { "11 3 p s" } << 11 << QStringList {} << "onSwitchAct wrong activeSlot -1";
    QTest::newRow("not an output card") << QStringList { "2 1 a" } << 2 << QStringList {} << "";
    // Slots run from 0 to 18, so -1 and 19 are the nearest values outside on either side.
    QTest::newRow("slot -1") << pair << -1 << QStringList {} << "onSwitchAct wrong slot -1";
    QTest::newRow("slot 19") << pair << 19 << QStringList {} << "onSwitchAct wrong slot 19";
}

void TestPortProcessIndication::switchAct()
{
    QFETCH(QStringList, cards);
    QFETCH(int, slot);
    QFETCH(QStringList, frames);
    QFETCH(QString, log);

    prepare(Inventory);
    inWorker([&] {
        for (const QString& c : cards) {
            const QStringList f = c.split(' ');
            Card& card = mWorker->vectCards[f.at(0).toInt()];
            card.present = true;
            card.slot = f.at(0).toInt();
            card.type = f.at(1).toInt();
            // The card's first status part: byte 5 bit 0 active, bit 1 synchronized.
            QByteArray part0 = QByteArray::fromHex("770C44000000000000000000000000");
            part0[3] = char(card.slot);
            // "a" gives 1, "p s" gives 2 and "p" gives 0. value(3) returns an empty string when
            // the last field is left out, where at(3) would be out of range.
            part0[5] = char((f.at(2) == "a" ? 1 : 0) | (f.value(3) == "s" ? 2 : 0));
            int reported = 0;
            // The state is set by parsing a status frame, so the switch-over sees what a real
            // card's report would leave behind.
            card.outputPart.parseStat1(part0, &reported);
        }
        mWorker->onSwitchAct(slot);
    });
    QCOMPARE(mEmitted, frames);
    // An empty log column means that the slot must stay silent, not that the log goes unchecked.
    if (!log.isEmpty())
        QVERIFY2(mLog->contains(log), qPrintable(mLog->lines().join('\n')));
    else
        QCOMPARE(mLog->count("onSwitchAct"), 0);
}

QTEST_GUILESS_MAIN(TestPortProcessIndication)
#include "tst_portprocess_indication.moc"
