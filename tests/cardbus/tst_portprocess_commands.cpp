// The numbered operator commands of the card bus worker, called in the
// worker's thread with its timer stopped: the slot check before the number,
// the numbers that get no answer, and the read codes 0..17 from a prepared
// card model, event tables and per-slot store.

#include "agentconfig.h"
#include "logcapture.h"
#include "portprocess.h"
#include "sandbox.h"
#include "slotsmodel.h"

#include <QTimer>
#include <QTest>
#include <QSignalSpy>

#include <cstring>

namespace {

// Drives the worker's command handler row by row and compares what it emits. Each test rebuilds
// the card model with prepare(); call() then runs onCommand() in the worker's thread and returns
// the texts that two direct connections gathered in mEmitted. The worker's fields are used without
// locks, because its timer is stopped and the test thread waits while a functor runs over there.
// So initTestCase() has to stop the timer before the first test, and prepare() has to come before
// call(), which does not clear the gathered texts itself.
const qint64 Now = 1700000600; // 14.11.2023 22:23:20 UTC, the worker's clock
const qint64 T0 = 1700000000; // 14.11.2023 22:13:20 UTC
const qintptr Sock = 42;
// Passed along as the command's text; the collecting lambdas compare it with what comes back, so
// an answer that lost its request is noticed.
const char* const Line = "the operator's line";
// The controller's own software version a new card record shows.
const QString bmSW = "1.26.05.172";

// The slot plan of the fixtures: A02, A10, A18, and power supply 2.
const char* const Inventory = R"([{"slot":"A02","cardType":"CardInput"},{"slot":"A10","cardType":"CardOutput"},)"
                              R"({"slot":"A18","cardType":"CardBM"},{"slot":"A20","cardType":""}])";

// Slot and card kind stay unset here. The expected lines still name A02 and CardInput, so these
// must come from the card that holds the alarm.
Alarm alarm(int code, int channel)
{
    Alarm a;
    a.start = T0;
    a.code = code;
    a.channel = channel;
    return a;
}

// Each tau gets a multiple of tdev: with 1.5 the record reads 1.5, 3, 4.5, 6, 7.5. The other two
// quantities are the same for every tau.
MeasRecord measRecord(int chan, double tdev, qint32 mtie, qint32 dfF)
{
    MeasRecord r;
    r.chan = chan;
    r.bValid = true;
    for (int tau = 0; tau < MeasTauCount; ++tau) {
        const double value = tdev * (tau + 1);
        // Copies the bit pattern of the double into the record's raw field; a plain assignment
        // could convert the number instead.
        std::memcpy(&r.tdevIn[tau], &value, sizeof(value));
        r.mtie[tau] = mtie;
        r.dfF[tau] = dfF;
    }
    return r;
}

// Builds the three expected lines of one threshold record. For record 3 they are 300 to 304, 310
// to 314, and -3, -2, -1, 0, 1. The formulas mirror the fill loop in prepare(), so the two must be
// changed together.
QStringList thresholdsOf(int record)
{
    const auto line = [record](const char* name, int base) {
        QStringList items { QString::number(record), name };
        for (int i = 0; i < 5; ++i)
            items << QString::number(base + i);
        return items.join(", ");
    };
    return { line("TDEV_thr", record * 100), line("MTIE_thr", record * 100 + 10), line("df_F_thr", -record) };
}

} // namespace

class TestPortProcessCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void onCommand_data();
    void onCommand();
    void shelfInventory();
    void loginEventWithoutPlan();
    void traceOfThresholds();

private:
    template <typename F>
    void inWorker(F&& f)
    {
        // The blocking connection returns only after the functor has run, so lambdas may capture
        // locals by reference and their results can be read right away. Calling this from the
        // worker's own thread would deadlock.
        QMetaObject::invokeMethod(mWorker, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }
    // A fresh model: the block in 18, an input card in 2 and an output card in
    // 10 (both in the slot plan), an unplanned input card in 3, each with
    // their inventory in the store; texts, levels and thresholds; nothing
    // recorded.
    void prepare();
    QStringList call(int command, int slot, int chan, const QStringList& lArgs);

    Sandbox mSandbox;
    // The worker is given this object's address, so it has to outlive the worker;
    // cleanupTestCase() deletes the worker while the test object still exists.
    dovav::AgentConfig mConfig;
    LogCapture* mLog = nullptr;
    PortProcess* mWorker = nullptr;
    QObject mCollector;
    QStringList mEmitted; // written in the worker thread inside inWorker only
};

void TestPortProcessCommands::initTestCase()
{
    // No device in the sandbox: the emulator-mode worker starts at once.
    QVERIFY(mSandbox.isValid());
    // Must come before the worker is created, so that the worker starts with the sandbox's
    // environment.
    mSandbox.applyToEnvironment();
    mLog = new LogCapture(false);
    mWorker = new PortProcess("ttymxc1", &mConfig, true, 100);
    // The line shows that the timer setup has run. Stopping the timer without waiting for it could
    // be undone by a later start.
    QVERIFY(mLog->waitFor("mRequestInterval onStarted", 10000));
    // A QTimer may only be stopped from the thread it lives in. From here on no tick can change
    // the model between two calls.
    inWorker([this] { mWorker->mRequestTimer->stop(); });

    // Direct, so the lambda runs in the emitting thread while inWorker() is still blocking. A
    // queued connection would need an event loop in the test thread, and mEmitted would still be
    // empty when call() returns.
    connect(mWorker, &PortProcess::sCommandResult, &mCollector,
            [this](qintptr sockId, QString strData, int slot, int command, QStringList lData) {
                // A wrong socket or text is not reported at once but appended to the record, which
                // then fails the row's comparison.
                const QString origin = sockId == Sock && strData == Line ? "" : " (other origin)";
                mEmitted << QString("%1 %2: %3%4").arg(slot).arg(command).arg(lData.join(" | ")).arg(origin);
            },
            Qt::DirectConnection);
    // Requests to the store go into the same list as the answers, so a row also proves that code 5
    // sends one or the other and not both.
    connect(mWorker, &PortProcess::sGetCardEvLev, &mCollector,
            [this](qintptr sockId, QString strData, QString table, int cardType, int slot) {
                const QString origin = sockId == Sock && strData == Line ? "" : " (other origin)";
                mEmitted << QString("ask %1 kind %2 slot %3%4").arg(table).arg(cardType).arg(slot).arg(origin);
            },
            Qt::DirectConnection);
}

void TestPortProcessCommands::cleanupTestCase()
{
    // The worker goes first, while the log capture still exists.
    delete mWorker;
    delete mLog;
}

void TestPortProcessCommands::prepare()
{
    inWorker([this] {
        PortProcess* w = mWorker;
        w->vectCards = QVector<Card>(SlotCount);
        *w->mSlotsModel = SlotsModel();
        // Presence is kept twice, in the card and in the store, so both are set. The inventory
        // text is taken last because it is made from the card's fields.
        const auto plug = [w](int slot, int type) {
            Card& c = w->vectCards[slot];
            c.present = true;
            c.type = type;
            c.slot = slot;
            c.address = Card::slotToAddress(slot);
            w->mSlotsModel->setPresent(slot, true);
            w->mSlotsModel->setInventory(slot, c.getInventory());
        };
        plug(BMSlot, CardBM);
        plug(2, CardInput);
        plug(3, CardInput);
        plug(10, CardOutput);
        plug(6, CardClock);
        w->vectCards[6].present = false; // a kind without a card: code 17 looks only at the kind
        w->mSlotsModel->setPresent(6, false);
        // The power flags are put back before the plan is read, so that code 8's A20 entry results
        // from this reading and not from an earlier row.
        w->bPowerSlots = true;
        w->bPowerA19 = false;
        w->bPowerA20 = false;
        w->readCardsConfig(Inventory);
        // Slot 3 stays present but unplanned: the inventory on 18 lists it, the alarm list on 18
        // does not.
        w->vectCards[3].configured = false;

        EventTables t;
        t.eventTexts = { { 10, "Card announced" }, { 101, "Loss of signal" }, { 511, "User login" } };
        // Levels are keyed by code and card kind together. The pair 1, 0 is listed as MAJOR and 3,
        // 0 as NOT_ALARM. Event 10 has a text but no level.
        t.eventLevels.insert({ 101, CardInput }, { 1, 0 });
        t.eventLevels.insert({ 511, CardBM }, { 3, 0 });
        for (int r = 0; r < EventTables::ThresholdChannels; ++r) {
            for (int i = 0; i < 5; ++i) {
                t.thresholds[r].TDEV_thr[i] = r * 100 + i;
                t.thresholds[r].MTIE_thr[i] = r * 100 + 10 + i;
                t.thresholds[r].df_F_thr[i] = -r + i;
            }
        }
        w->mEventTables = t;

        Card& in2 = w->vectCards[2];
        // The same code on two channels makes two separate alarms.
        in2.alarms << alarm(101, 0) << alarm(101, 3);
        // Must not show up in the answer to code 1 on 18, since this card is not in the plan.
        w->vectCards[3].alarms << alarm(101, 1);
        in2.blCardType = CardInput;
        in2.fwVersion = "2.5";
        in2.fwDate = QDate(2023, 4, 5);
        in2.BLState = 2;
        in2.Progress = 40;

        // Index 2 gets no record, so code 4 has to step over it and go from channel 1 to channel
        // 3.
        w->mSlotsModel->setMeasRecord(1, measRecord(1, 1.5, 7, 9));
        // Both -1 for MTIE and 2147483647 for df_F are expected as a dash in the listing.
        w->mSlotsModel->setMeasRecord(3, measRecord(3, 2.0, -1, 2147483647));
        w->mClock.setSource([] { return Now * 1000 + 999; });
        w->bDebug = false;
    });
    // Drops whatever the preparation itself emitted or logged, so that a row sees its own
    // command's output.
    mEmitted.clear();
    mLog->clear();
}

// Returns everything gathered since prepare(); a second call in the same test would return the
// first one's texts as well.
QStringList TestPortProcessCommands::call(int command, int slot, int chan, const QStringList& lArgs)
{
    inWorker([&] { mWorker->onCommand(Sock, Line, command, slot, chan, lArgs); });
    return mEmitted;
}

// In the column "emitted" an empty list means that no signal was sent, while an entry such as "10
// 1: " means that an answer was sent and carried no data. The two cases must not be mixed up.
void TestPortProcessCommands::onCommand_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("chan");
    QTest::addColumn<QStringList>("lArgs");
    QTest::addColumn<QStringList>("emitted");
    QTest::addColumn<QString>("log"); // a debug line that must be written, or ""

    const QStringList none;
    const QString blockInventory = "A18, CardBM, SN 0, SW , rackSN , pb1SN , pb2SN , bmSW " + bmSW;

    // The slot is checked first, whatever the number.
    for (int slot : { 19, -1 }) {
        // One code with an answer of its own and two outside 0..17: on a bad slot they all get the
        // same text, so the slot check comes before the number is looked at.
        for (int command : { 3, 50, 500 }) {
            QTest::addRow("slot %d, code %d", slot, command)
                << command << slot << 0 << none << QStringList { QString("%1 %2: Wrong slot number!").arg(slot).arg(command) }
                << QString("onCommand wrong slot <<  %1").arg(slot);
        }
    }
    // Numbers that do nothing, on a valid slot.
    for (int command : { 18, 99, 109, 110, 118, -1 })
        QTest::addRow("slot 5, code %d", command) << command << 5 << 0 << none << none << "";

    // 0: inventory.
    QTest::newRow("0 on 18: every present card") << 0 << 18 << 0 << none
        << QStringList { "18 0: A02, CardInput, SN 0, SW , HW  | A03, CardInput, SN 0, SW , HW  | "
                         "A10, CardOutput, SN 0, SW , HW  | " + blockInventory } << "";
    QTest::newRow("0 on 10") << 0 << 10 << 0 << none << QStringList { "10 0: A10, CardOutput, SN 0, SW , HW " } << "";

    // 1 and 16: alarms; on 18 one entry per present configured card.
    const QString alarm0 = "14.11.2023 22:13:20, A02, CardInput, Loss of signal, 101, MAJOR, chan 0";
    const QString alarm3 = "14.11.2023 22:13:20, A02, CardInput, Loss of signal, 101, MAJOR, chan 3";
    // On 18 a card's alarms form one entry, joined by a line break; on the slot itself each alarm
    // is an entry of its own, which the collector joins with a bar. A10 and A18 have no alarms and
    // add no entry.
    QTest::newRow("1 on 18") << 1 << 18 << 0 << none << QStringList { "18 1: " + alarm0 + "\r\n" + alarm3 } << "";
    QTest::newRow("1 on 2") << 1 << 2 << 0 << none << QStringList { "2 1: " + alarm0 + " | " + alarm3 } << "";
    QTest::newRow("1 on 10, none") << 1 << 10 << 0 << none << QStringList { "10 1: " } << "";
    // Code 16 adds the end time, empty here because the alarm still runs, and the confirmation
    // state to the line of code 1.
    const QString full0 = "14.11.2023 22:13:20, END , NOT_CONF, -, A02, CardInput, Loss of signal, 101, MAJOR, chan 0";
    const QString full3 = "14.11.2023 22:13:20, END , NOT_CONF, -, A02, CardInput, Loss of signal, 101, MAJOR, chan 3";
    QTest::newRow("16 on 18") << 16 << 18 << 0 << none << QStringList { "18 16: " + full0 + "\r\n" + full3 } << "";

    // 2 and 3: an answer also when the card kind has no listing.
    QTest::newRow("2 on 5, no card") << 2 << 5 << 0 << none << QStringList { "5 2: " } << "";

    // 4: the three lines of each valid channel, channel by channel.
    QTest::newRow("4 on 18") << 4 << 18 << 0 << none
        << QStringList { "18 4: 1, TDEV, 1.5, 3, 4.5, 6, 7.5 | 1, MTIE, 7, 7, 7, 7, 7 | 1, df_F, 9, 9, 9, 9, 9 | "
                         "3, TDEV, 2, 4, 6, 8, 10 | 3, MTIE, -, -, -, -, - | 3, df_F, -, -, -, -, -" } << "";
    // The measurement records are listed on slot 18; an output card's own slot gets an answer
    // without data.
    QTest::newRow("4 on 10") << 4 << 10 << 0 << none << QStringList { "10 4: " } << "";

    // 5: the store answers later; a kind it cannot name is answered now.
    QTest::newRow("5 on 18, empty lArgs") << 5 << 18 << 0 << none
                                          << QStringList { "ask EventLevels kind 5 slot 18" } << "";
    QTest::newRow("5 on 18, empty word") << 5 << 18 << 0 << QStringList { "" }
                                         << QStringList { "ask EventLevels kind 5 slot 18" } << "";
    QTest::newRow("5 on 2, its own kind") << 5 << 2 << 0 << QStringList { "" }
                                          << QStringList { "ask EventLevels kind 1 slot 2" } << "";
    // On 18 the word picks the kind, but the request still carries slot 18, where the answer
    // belongs.
    QTest::newRow("5 CardInput on 18") << 5 << 18 << 0 << QStringList { "CardInput" }
                                       << QStringList { "ask EventLevels kind 1 slot 18" } << "";
    // The answer has two items. The first ends in a space of its own, hence two spaces before the
    // bar.
    QTest::newRow("5 Foo on 18") << 5 << 18 << 0 << QStringList { "Foo" }
                                 << QStringList { "18 5: Wrong card type  | 18" } << "Wrong card type  18";
    // A valid kind name does not help on an empty slot.
    QTest::newRow("5 CardInput on 4") << 5 << 4 << 0 << QStringList { "CardInput" }
                                      << QStringList { "4 5: Wrong card type  | 4" } << "Wrong card type  4";
    QTest::newRow("5 on 5, no inventory") << 5 << 5 << 0 << none << QStringList { "5 5: Wrong card type  | 5" }
                                          << "Wrong card type  5";

    // 6: every event text, on 18 only.
    QTest::newRow("6 on 18") << 6 << 18 << 0 << none
                             << QStringList { "18 6: 10, Card announced | 101, Loss of signal | 511, User login" } << "";
    // No signal at all, unlike code 8 on slot 2, which is answered with an empty list.
    QTest::newRow("6 on 2") << 6 << 2 << 0 << none << none << "";

    // 7: thresholds, on 18 only.
    QStringList all;
    // 18 records of three lines each make 54 entries, in record order.
    for (int r = 0; r < 18; ++r)
        all << thresholdsOf(r);
    QTest::newRow("7 on 18, empty lArgs") << 7 << 18 << 0 << none << QStringList { "18 7: " + all.join(" | ") } << "";
    QTest::newRow("7 on 18, empty word") << 7 << 18 << 0 << QStringList { "" } << QStringList { "18 7: " + all.join(" | ") }
                                         << "";
    // 17 and, below, 0 are the ends of the valid range.
    QTest::newRow("7 on 18, 17") << 7 << 18 << 0 << QStringList { "17" }
                                 << QStringList { "18 7: " + thresholdsOf(17).join(" | ") } << "";
    QTest::newRow("7 on 18, 0") << 7 << 18 << 0 << QStringList { "0" }
                                << QStringList { "18 7: " + thresholdsOf(0).join(" | ") } << "";
    // 18 and -1 lie just outside the range; "x" and "1.5" are not whole numbers, and 1.5 is
    // refused rather than cut to 1. The refused word is repeated in the answer.
    for (const char* word : { "18", "-1", "x", "1.5" })
        QTest::addRow("7 on 18, %s", word) << 7 << 18 << 0 << QStringList { word }
                                           << QStringList { QString("18 7: Wrong channel  | %1").arg(word) }
                                           << QString("Wrong channel  %1").arg(word);
    QTest::newRow("7 on 10") << 7 << 10 << 0 << none << none << "";

    // 8: the slot plan and the configured power supply.
    QTest::newRow("8 on 18") << 8 << 18 << 0 << none
                             << QStringList { "18 8: A02, CardInput | A10, CardOutput | A18, CardBM | A20, CardPower" }
                             << "";
    QTest::newRow("8 on 2") << 8 << 2 << 0 << none << QStringList { "2 8: " } << "";

    // 9 to 13: the GNSS part of any slot.
    QTest::newRow("9, chan 2") << 9 << 18 << 2 << none << QStringList { "18 9: " } << "";
    QTest::newRow("12, empty lArgs") << 12 << 4 << 1 << none << QStringList { "4 12: " } << "";
    QTest::newRow("12, no number") << 12 << 4 << 1 << QStringList { "", "full" } << QStringList { "4 12: " } << "";

    // 14: boot state.
    QTest::newRow("14 on 2") << 14 << 2 << 0 << none
                             << QStringList { "2 14: CardInput, SW 2.5 05.04.2023 | BLState 2 | Progress 40" } << "";

    // 15: the login notice, as a TRAP line of event 511.
    const QString trap = "TRAP, A18, CardBM, User login, 511, NOT_ALARM, chan 0, admin, 10.0.0.9";
    // The channel argument carries the login level: 0 is User, 1 Administrator, 2 Security. The
    // notice itself shows chan 0 whatever the level is, and the words are appended at its end.
    QTest::newRow("15, Administrator") << 15 << 18 << 1 << QStringList { "admin", "10.0.0.9" }
                                       << QStringList { "18 15: Administrator | " + trap } << "";
    // Level 7 has no name, so the first item is empty, but the notice is still built.
    QTest::newRow("15, no level") << 15 << 18 << 7 << QStringList { "admin", "10.0.0.9" }
                                  << QStringList { "18 15:  | " + trap } << "";
    QTest::newRow("15, no words") << 15 << 18 << 0 << none
                                  << QStringList { "18 15: User | TRAP, A18, CardBM, User login, 511, NOT_ALARM, chan 0" }
                                  << "";

    // 17: combiner of a generator card only.
    QTest::newRow("17 on 18") << 17 << 18 << 0 << none << QStringList { "18 17: Wrong slot number!" } << "";
    // Slot 6 has the generator kind but no card present, so the listing shows the initial values
    // of its combiner.
    QTest::newRow("17 on 6") << 17 << 6 << 0 << none
                             << QStringList { "6 17: enableCombiner, OFF | gnssSlotComb, 0 | genPllComb, OFF | "
                                              "actChanComb, 0 | currTuneComb, 0 | combState, Warmup | "
                                              "stateTimerComb, 0" }
                             << "";
}

// Rebuilds the model for each row, so rows do not depend on their order. The expected log text
// must equal a whole line, not just part of one.
void TestPortProcessCommands::onCommand()
{
    QFETCH(int, command);
    QFETCH(int, slot);
    QFETCH(int, chan);
    QFETCH(QStringList, lArgs);
    QFETCH(QStringList, emitted);
    QFETCH(QString, log);
    prepare();
    QCOMPARE(call(command, slot, chan, lArgs), emitted);
    if (!log.isEmpty())
        QVERIFY2(mLog->lines().contains(log), qPrintable(mLog->lines().join('\n')));
}

// Cards in 2, 10 and 18: three entries in slot order.
void TestPortProcessCommands::shelfInventory()
{
    prepare();
    // Clears the card's flag only. The store still has slot 3 as present with its text, so the
    // listing has to follow the card.
    inWorker([this] { mWorker->vectCards[3].present = false; });
    QCOMPARE(call(0, 18, 0, {}), QStringList { "18 0: A02, CardInput, SN 0, SW , HW  | A10, CardOutput, SN 0, SW , HW  | "
                                               "A18, CardBM, SN 0, SW , rackSN , pb1SN , pb2SN , bmSW " + bmSW });
}

// Without slot 18 in the slot plan the notice's line is empty.
void TestPortProcessCommands::loginEventWithoutPlan()
{
    prepare();
    // The name for level 2 is still answered; only the second item becomes empty.
    inWorker([this] { mWorker->vectCards[BMSlot].configured = false; });
    QCOMPARE(call(15, 18, 2, { "security", "10.0.0.9" }), QStringList { "18 15: Security | " });
}

// With the trace flag each listed record is also written to the debug channel.
void TestPortProcessCommands::traceOfThresholds()
{
    prepare();
    inWorker([this] { mWorker->bDebug = true; });
    call(7, 18, 0, { "3" });
    // Turned off again before anything is checked, because a failing check leaves the function at
    // once.
    inWorker([this] { mWorker->bDebug = false; });
    const QStringList lines = mLog->lines();
    const int at = lines.indexOf("Channel  3");
    QVERIFY(at >= 0);
    // The three lines have to follow the channel line directly and in this order.
    QCOMPARE(lines.mid(at + 1, 3), thresholdsOf(3));
}

QTEST_GUILESS_MAIN(TestPortProcessCommands)
#include "tst_portprocess_commands.moc"
