// The reply dispatcher and card presence of the card bus worker, driven in
// the worker's thread with its timer stopped: a frame goes in; the result,
// the signals in the order sent (rows before lines), the cards present and
// the management block's list come out.

#include "presenceevents.h"
#include "gnssframes.h"
#include "rowtext.h"
#include "agentconfig.h"
#include "logcapture.h"
#include "portprocess.h"
#include "sandbox.h"
#include "slotsmodel.h"

#include <QTimer>
#include <QTest>
#include <QSignalSpy>

#include <atomic>

namespace {

// Feeds hand-made frames to the worker's parseMsg() and checks everything they cause. Each test
// resets the card model with prepare(), sets up its own starting state, and runs the frame in the
// worker's thread through inWorker(). Direct connections write rows, lines and card changes into
// the one list mEmitted, so their order across signals is checked as well. Flags and lists are
// copied out in the same functor that ran the frame and compared afterwards. The timer stays
// stopped between tests, except where one test starts it for a while.
const qint64 Now = 1700000600; // the fixed time of the worker's clock
// 600 seconds before Now, so a row that runs from T0 to Now can be told from a notice whose start
// and end are equal.
const qint64 T0 = 1700000000; // an earlier start

// Slots 2, 3 and 18 are configured. Rows that need a card outside the configuration use other
// slots, such as 5, 6, 7, 10 or 12.
const char* const Inventory = R"([{"slot":"A02","cardType":"CardInput"},{"slot":"A03","cardType":"CardInput"},)"
                              R"({"slot":"A18","cardType":"CardBM"}])";

// The shipped card presence events.
QByteArray hex(const QString& text) { return QByteArray::fromHex(text.toLatin1()); }

} // namespace

class TestPortProcessDispatch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void parseMsg_data();
    void parseMsg();
    void confirmAlarms();
    void firmwareReady_data();
    void firmwareReady();
    void cardInOut_data();
    void cardInOut();
    void slotOutOfRange();
    void gnssStateReplies_data();
    void gnssStateReplies();
    void eventFrameEffects_data();
    void eventFrameEffects();
    void gnssDetailReplies_data();
    void gnssDetailReplies();
    void netConfReplies_data();
    void netConfReplies();
    void netConfReadBackSurvivesLoss();
    void netConfNothingQueuedInEmulatorMode();

private:
    template <typename F>
    void inWorker(F&& f)
    {
        // Waits until the functor has run in the worker's thread, which is why locals can be
        // captured by reference. It must not be called from inside another inWorker() functor,
        // since that thread would wait for itself.
        QMetaObject::invokeMethod(mWorker, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }
    // A fresh card model: slot 18 present, A02, A03 and A18 configured,
    // the presence events, the clock at Now; nothing recorded.
    void prepare(bool quiet);
    // Cards present as "slot:kind", in slot order.
    QString presentCards();
    // The management block's list as "code@slot", " ended" when ended.
    QStringList blockAlarms();
    // Starts a card-out alarm of slot 3 on the block's list at T0.
    void presetCardOut(bool confirmed);

    Sandbox mSandbox;
    dovav::AgentConfig mConfig;
    LogCapture* mLog = nullptr;
    PortProcess* mWorker = nullptr;
    // Context object of the connections. Disconnecting a signal from it leaves the worker's own
    // connections alone.
    QObject mCollector;
    QStringList mEmitted; // written in the worker thread inside inWorker only
};

void TestPortProcessDispatch::initTestCase()
{
    // No device in the sandbox: the emulator-mode worker starts at once.
    QVERIFY(mSandbox.isValid());
    mSandbox.applyToEnvironment();
    mLog = new LogCapture;
    mWorker = new PortProcess("ttymxc1", &mConfig, true, 100);
    // Waits until the timer has been started; a stop sent earlier could be followed by the start.
    QVERIFY(mLog->waitFor("mRequestInterval onStarted", 10000));
    // Done in the worker's thread because a QTimer cannot be stopped from another one.
    inWorker([this] { mWorker->mRequestTimer->stop(); });

    // Direct connections run in the worker's thread during the blocking call, so mEmitted is
    // complete when inWorker() returns. The prefixes "save", "lines" and "card" tell the signals
    // apart in the shared list.
    connect(mWorker, &PortProcess::sSaveTable, &mCollector,
            [this](QList<QVariantList> rows, QString table) { mEmitted << "save " + table + " " + rowsText(rows); },
            Qt::DirectConnection);
    connect(mWorker, &PortProcess::sTcpAlrmMessages, &mCollector,
            [this](QStringList lines) { mEmitted << "lines " + lines.join(" / "); }, Qt::DirectConnection);
    connect(mWorker, &PortProcess::sCardsActualChanged, &mCollector,
            [this](int slot, bool in) { mEmitted << QString("card %1 %2").arg(slot).arg(in ? "in" : "out"); },
            Qt::DirectConnection);
}

void TestPortProcessDispatch::cleanupTestCase()
{
    // The log capture has to exist as long as the worker, so it is deleted second.
    delete mWorker;
    delete mLog;
}

void TestPortProcessDispatch::prepare(bool quiet)
{
    inWorker([this, quiet] {
        PortProcess* w = mWorker;
        // The model is built first; the configuration is then read into the new cards.
        w->initCardModel();
        w->readCardsConfig(Inventory);
        w->mEventTables = presenceEvents();
        // The quarter second must not appear in rows, which carry whole seconds.
        w->mClock.setSource([] { return Now * 1000 + 250; });
        w->bStartupPending = quiet;
        w->bRecountAlarms = false;
        // Fill keeps the array's size, one flag for each slot from 0 to 18.
        w->fwReadyFlags.fill('\0');
    });
    // Signals and log lines caused by the reset itself must not count for the test.
    mEmitted.clear();
    mLog->clear();
}

// Besides listing the cards it checks each present one against the store, its own slot number and
// the address made from the slot. A mismatch adds "(inconsistent)", which fails any comparison
// with a plain list.
QString TestPortProcessDispatch::presentCards()
{
    QStringList out;
    inWorker([&] {
        for (int slot = 0; slot < mWorker->vectCards.size(); ++slot) {
            const Card& card = mWorker->vectCards.at(slot);
            if (card.present) {
                out << QString("%1:%2").arg(slot).arg(card.type);
                if (!mWorker->mSlotsModel->isPresent(slot) || card.slot != slot
                    || card.address != Card::slotToAddress(slot))
                    out << "(inconsistent)";
            }
        }
    });
    return out.join(' ');
}

// An alarm that runs for slot 3 reads "1@3"; one that has ended but waits for confirmation reads
// "1@3 ended".
QStringList TestPortProcessDispatch::blockAlarms()
{
    QStringList out;
    inWorker([&] {
        for (const Alarm& a : mWorker->vectCards.at(BMSlot).alarms)
            out << QString("%1@%2%3").arg(a.code).arg(a.slot).arg(a.ended ? " ended" : "");
    });
    return out;
}

// The alarm is about slot 3 but is kept in the management block's list, since the lost card has no
// say any more.
void TestPortProcessDispatch::presetCardOut(bool confirmed)
{
    inWorker([this, confirmed] {
        Alarm out;
        out.start = T0;
        out.code = 1;
        out.slot = 3;
        out.cardType = CardInput;
        out.notConfirmed = !confirmed;
        // True starts an alarm, false ends the one that matches, as confirmAlarms() does further
        // down.
        mWorker->vectCards[BMSlot].appendAlarm(true, out);
    });
}

// A frame is the start byte 77, a length, the message code, the slot and the data. The length
// counts the bytes after it: in 77043F030076 these are 3F, 03, 00 and 76, four in all. Rows that
// break this rule do so on purpose.
void TestPortProcessDispatch::parseMsg_data()
{
    QTest::addColumn<bool>("quiet"); // the quiet start is on
    QTest::addColumn<QStringList>("before"); // frames taken first, their signals not looked at
    QTest::addColumn<QString>("frame");
    QTest::addColumn<bool>("fromEmulator");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("emitted");
    QTest::addColumn<bool>("recount");
    QTest::addColumn<QString>("present");
    QTest::addColumn<QString>("log"); // a debug line that must be written, or ""

    // The announcement has a line but no row in the event log, unlike the card-in notice below.
    const QString announce2 = "lines TRAP, A02, CardInput, Card announced, 10, NOT_ALARM";
    const QString announce3 = "lines TRAP, A03, CardInput, Card announced, 10, NOT_ALARM";
    const QString cardIn3 = "lines TRAP, A03, CardInput, Card inserted, 0, NOT_ALARM";
    // Start, end, slot, kind, code, channel and text. Card-in is a notice without duration, so
    // start and end are both Now; -1 stands for no channel.
    const QString row3 = "save EventLog 1700000600|1700000600|3|1|0|-1|";
    // The first line repeats the whole frame in lower case, the second shows its fields.
    const QString fpga = "lines 7708420300021a12341d / Slot: A03, NumBytes: 02, REGADDR: 1a, DATA: 1234";
    const QStringList none;

    // Entry checks.
    QTest::newRow("3 bytes refused") << false << none << "773F02" << false << 0 << none << false << "18:5"
                                     << "Error parseMsg, too short  773f02";
    // 93 without bit 7 is 13 hex, that is 19, one past the last slot.
    QTest::newRow("slot 19 refused") << false << none << "77043F930000" << false << 0 << none << false << "18:5"
                                     << "Wrong slot number  19";
    // 85 without bit 7 is slot 5. The card is taken in and a recount asked for, but without a
    // configured slot there is neither a row nor a line.
    QTest::newRow("address bit 7 masked, slot 5 outside the configuration")
        << false << none << "77043F8500BE" << false << 1 << QStringList { "card 5 in" } << true << "5:1 18:5" << "";
    QTest::newRow("length not checked for the tick's frames")
        << false << none << "7705990300" << false << 1 << none << false << "18:5" << "";
    // The length says 5, yet three bytes follow. The same bytes are taken in the row before, where
    // the frame does not come from the emulator.
    QTest::newRow("emulator frame with a wrong length") << false << none << "7705990300" << true << 0 << none << false
                                                        << "18:5" << "Wrong msg  77 05 99 03 00 7705990300";
    QTest::newRow("emulator frame without the start byte")
        << false << none << "7603990300" << true << 0 << none << false << "18:5" << "Wrong msg ";
    // Length 3 fits the three bytes that follow, so the entry check passes; an unknown code still
    // gives 1.
    QTest::newRow("emulator frame, id without a handler")
        << false << none << "7703990300" << true << 1 << none << false << "18:5" << "";
    // The card is taken in before its parser sees the data, so a refused reply still leaves the
    // card present, with its row, line and recount.
    QTest::newRow("state reply of an empty input slot: appended, then refused as short")
        << false << none << "770544020000" << false << 0
        << QStringList { "card 2 in", "save EventLog 1700000600|1700000600|2|1|0|-1|",
                         "lines TRAP, A02, CardInput, Card inserted, 0, NOT_ALARM" }
        << true << "2:1 18:5" << "44 h InputCard Parse error, short message!";
    QTest::newRow("state reply of an empty generator slot outside the configuration")
        << false << none << "770C4406280203400215161722CE" << false << 1 << QStringList { "card 6 in" } << true
        << "6:4 18:5" << "";
    // The space inside the frame does no harm, because QByteArray::fromHex skips characters that
    // are not hex digits.
    QTest::newRow("output card state reply appends the card")
        << false << none << "770C440A0011034040151617 22E2" << false << 1 << QStringList { "card 10 in" } << true
        << "10:3 18:5" << "";
    // Two bytes shorter than the frame above, with the length byte adjusted, so it is the card's
    // parser that refuses it and not an entry check.
    QTest::newRow("refused output card state reply: the card stays appended")
        << false << none << "770A440A0011034040151617" << false << 0 << QStringList { "card 10 in" } << true
        << "10:3 18:5" << "44 h OutputCard Parse error, short message  0";
    QTest::newRow("second state reply of a distribution slot taken without effect")
        << false << none << "7706450E01040153" << false << 1 << none << false << "18:5" << "";
    // The parser's complaint shows in the log alone: the result stays 1, and no card is taken in
    // for slot 10.
    QTest::newRow("measurement frame taken whatever its parser says")
        << false << none << "77033A0A00" << false << 1 << none << false << "18:5" << "3a h Parse error, short message!";
    QTest::newRow("threshold frame taken whatever its parser says")
        << false << none << "770943 0A 11 00 01000000 00" << false << 1 << none << false << "18:5"
        << "43 h Ignore message part 1!";

    // Card announcement.
    QTest::newRow("announcement in the quiet start: its line only")
        << true << none << "77043F020063" << false << 1 << QStringList { "card 2 in", announce2 } << true
        << "2:1 18:5" << "";
    // The order matters: the card change first, then the row, then the line of the insertion, and
    // the announcement's own line last.
    QTest::newRow("announcement after start: card-in row and line, then its line")
        << false << none << "77043F030076" << false << 1 << QStringList { "card 3 in", row3, cardIn3, announce3 }
        << true << "3:1 18:5" << "";
    // The first frame left the card present and the announcement recorded, so the second one is
    // turned away as a duplicate and asks for no recount.
    QTest::newRow("announcement again sends nothing")
        << false << QStringList { "77043F030076" } << "77043F030076" << false << 1 << none << false << "3:1 18:5"
        << "Alarm append error! Alarm exists, id 10, channel -1";
    // Slot 3 keeps kind 1 although the identifier now says otherwise; a present card is not
    // retyped by an announcement.
    QTest::newRow("another kind for a present card changes nothing")
        << false << QStringList { "77043F030076" } << "77043F030400" << false << 1 << none << false << "3:1 18:5"
        << "";
    // The identifier is not the kind number: 00 gives kind 1, while 04 gives kind 3.
    QTest::newRow("kind by hardware identifier, outside the configuration")
        << false << none << "77043F0A0400" << false << 1 << QStringList { "card 10 in" } << true << "10:3 18:5" << "";
    // Refused before the card is taken in, so slot 2 stays empty, in contrast to the short state
    // replies above.
    QTest::newRow("announcement without its identifier refused")
        << false << none << "77023F02" << false << 0 << none << false << "18:5" << "";

    // FPGA register answer.
    QTest::newRow("register answer") << false << none << "7708420300021A12341D" << false << 1
                                     << QStringList { fpga } << false << "18:5" << "FPGA_RESP:  7708420300021a12341d";
    // The quiet start holds back presence notices, not answers to a register access. No card is
    // taken in for slot 3 either.
    QTest::newRow("register answer in the quiet start")
        << true << none << "7708420300021A12341D" << false << 1 << QStringList { fpga } << false << "18:5" << "";
    // A count that does not fit leaves DATA empty, but the frame is still passed on with both
    // lines and counts as taken.
    QTest::newRow("register answer for slot 12")
        << false << none << "7705420C00011F" << false << 1
        << QStringList { "lines 7705420c00011f / Slot: A12, NumBytes: 01, REGADDR: 1f, DATA: " } << false << "18:5"
        << "FPGA_RESP error, wrong numBytes:  1";
    QTest::newRow("register answer, count 6")
        << false << none << "7708420300061A12345B" << false << 1
        << QStringList { "lines 7708420300061a12345b / Slot: A03, NumBytes: 06, REGADDR: 1a, DATA: " } << false
        << "18:5" << "FPGA_RESP error, wrong numBytes:  6";
    // The count is a signed byte: FF shows as ff in the line and as -1 in the log, so a check
    // against an upper limit alone would let it through.
    QTest::newRow("register answer, count negative")
        << false << none << "770842030FFF1A12345B" << false << 1
        << QStringList { "lines 770842030fff1a12345b / Slot: A03, NumBytes: ff, REGADDR: 1a, DATA: " } << false
        << "18:5" << "FPGA_RESP error, wrong numBytes:  -1";
    // Both data bytes are there, but the closing byte is missing, and so the data are not shown.
    QTest::newRow("register answer, data without its CRC byte")
        << false << none << "7708420300021A1234" << false << 1
        << QStringList { "lines 7708420300021a1234 / Slot: A03, NumBytes: 02, REGADDR: 1a, DATA: " } << false
        << "18:5" << "FPGA_RESP error, wrong numBytes:  2";
    QTest::newRow("register answer, cut in its data")
        << false << none << "7707420300021A12" << false << 1
        << QStringList { "lines 7707420300021a12 / Slot: A03, NumBytes: 02, REGADDR: 1a, DATA: " } << false << "18:5"
        << "FPGA_RESP error, wrong numBytes:  2";
    // Without the register byte there is nothing to show, so the frame is refused and no line is
    // sent.
    QTest::newRow("register answer without its register refused")
        << false << none << "770442030002" << false << 0 << none << false << "18:5" << "";

    // Alarm confirmation and event frames.
    QTest::newRow("confirmation asks for a recount, rows or not")
        << false << none << "77035502AE" << false << 1 << none << true << "18:5" << "Msg 55h";
    // An event frame alone is enough to make the card present, with the same row and line as any
    // other arrival.
    QTest::newRow("event frame of an empty slot: the card arrives")
        << false << none << "7706060300010200" << false << 1 << QStringList { "card 3 in", row3, cardIn3 } << true
        << "3:1 18:5" << "";
    // The arrival is handled before the event is parsed, and the parser's refusal changes neither
    // the card nor the result.
    QTest::newRow("refused event frame taken, the card arrives all the same")
        << false << none << "770607030001" << false << 1 << QStringList { "card 3 in", row3, cardIn3 } << true
        << "3:1 18:5" << "6 Parse error, short message!";
}

// Runs the earlier frames, forgets what they caused, then runs the row's frame and compares
// everything it left behind.
void TestPortProcessDispatch::parseMsg()
{
    QFETCH(bool, quiet);
    QFETCH(QStringList, before);
    QFETCH(QString, frame);
    QFETCH(bool, fromEmulator);
    QFETCH(int, result);
    QFETCH(QStringList, emitted);
    QFETCH(bool, recount);
    QFETCH(QString, present);
    QFETCH(QString, log);

    prepare(quiet);
    inWorker([&] {
        for (const QString& f : before)
            mWorker->parseMsg(hex(f), false);
        // The earlier frames may have asked for a recount themselves; without this reset the row
        // about a repeated announcement would see their request.
        mWorker->bRecountAlarms = false;
    });
    mEmitted.clear();
    int got = -1;
    bool recountFlag = false;
    inWorker([&] {
        got = mWorker->parseMsg(hex(frame), fromEmulator);
        // Copied in the same functor, so nothing can run in the worker between the frame and the
        // reading.
        recountFlag = mWorker->bRecountAlarms;
    });
    QCOMPARE(got, result);
    QCOMPARE(mEmitted, emitted);
    QCOMPARE(recountFlag, recount);
    QCOMPARE(presentCards(), present);
    if (!log.isEmpty())
        QVERIFY2(mLog->contains(log), qPrintable(mLog->lines().join('\n')));
}

// One confirmation frame meets three cases: an ended alarm on a configured slot, a running one on
// a configured slot, and an ended one outside the configuration.
void TestPortProcessDispatch::confirmAlarms()
{
    prepare(false);
    inWorker([this] {
        QVector<Card>& cards = mWorker->vectCards;
        for (int slot : { 2, 3, 5 }) {
            cards[slot].present = true;
            cards[slot].type = CardInput;
            cards[slot].slot = slot;
            Alarm a;
            a.start = T0;
            a.code = 101;
            cards[slot].appendAlarm(true, a);
        }
        // Slots 2 and 5: the alarm has ended; slot 3: it runs.
        Alarm end;
        end.start = Now;
        end.code = 101;
        // Slots 2 and 5 now hold an alarm that ran from T0 to Now and is still unconfirmed, so it
        // stays in the list.
        cards[2].appendAlarm(false, end);
        cards[5].appendAlarm(false, end);
    });
    mEmitted.clear();
    int result = -1;
    QList<Alarm> two, three, five;
    bool recount = false;
    inWorker([&] {
        // The frame carries slot 12 hex, that is 18: the confirmation comes from the management
        // block and reaches the other cards' alarms.
        result = mWorker->parseMsg(hex("77035512BE"), false);
        // The lists are copied in the worker's thread and looked at after the call.
        two = mWorker->vectCards.at(2).alarms;
        three = mWorker->vectCards.at(3).alarms;
        five = mWorker->vectCards.at(5).alarms;
        recount = mWorker->bRecountAlarms;
    });
    QCOMPARE(result, 1);
    // The ended alarm of configured slot 2 leaves as a row; slot 5 is not
    // configured and keeps its alarm unconfirmed.
    QCOMPARE(mEmitted, QStringList { "save EventLog 1700000000|1700000600|2|1|101|-1|" });
    QVERIFY(two.isEmpty());
    // The running alarm is marked as confirmed but keeps its place; it has no end yet, so there is
    // no row for it.
    QCOMPARE(three.size(), 1);
    QVERIFY(!three.first().notConfirmed);
    QCOMPARE(five.size(), 1);
    QVERIFY(five.first().notConfirmed);
    QVERIFY(recount);
}

// Byte 5 holds the event type, here 0F, and byte 6 the state, counted from 0 at the start byte.
// The preset is the opposite of the expected flag where a change is expected, and equal to it
// where the flag must stay.
void TestPortProcessDispatch::firmwareReady_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<char>("preset");
    QTest::addColumn<char>("flag");
    QTest::addColumn<QString>("log");

    QTest::newRow("ready") << "77060607020F0100" << '\0' << '\1' << "Card 7 ready to get firmware!";
    QTest::newRow("not ready clears") << "77060607020F0000" << '\1' << '\0' << "ALARM_FIRMWARE  7";
    // Read as state 0, so an incomplete frame clears the flag and cannot set it.
    QTest::newRow("byte 6 missing counts as 0") << "7704060702 0F" << '\1' << '\0' << "ALARM_FIRMWARE  7";
    QTest::newRow("other event type") << "7706060702050100" << '\1' << '\1' << "";
    QTest::newRow("byte 5 missing") << "77030607" << '\1' << '\1' << "";
    // Code 07 in place of 06: the bytes would otherwise mean ready, but the flag stays off.
    QTest::newRow("end frame not looked at") << "77060707020F0100" << '\0' << '\0' << "";
}

void TestPortProcessDispatch::firmwareReady()
{
    QFETCH(QString, frame);
    QFETCH(char, preset);
    QFETCH(char, flag);
    QFETCH(QString, log);

    prepare(false);
    int result = -1;
    QByteArray flags;
    inWorker([&] {
        // Slot 7 is set before the frame in the same functor, so the row can show setting,
        // clearing and leaving alone.
        mWorker->fwReadyFlags[7] = preset;
        result = mWorker->parseMsg(hex(frame.remove(' ')), false);
        flags = mWorker->fwReadyFlags;
    });
    // Even the frame without byte 5 gives 1; the dispatcher does not refuse it.
    QCOMPARE(result, 1);
    QCOMPARE(flags.at(7), flag);
    // Of 19 flags, 18 are zero when slot 7 is set and 19 when it is not, so no other slot's flag
    // was touched.
    QCOMPARE(flags.count('\0'), flag ? 18 : 19);
    if (!log.isEmpty())
        QVERIFY(mLog->contains(log));
    else
        QCOMPARE(mLog->count("ALARM_FIRMWARE"), 0);
    // A generator's event frame makes its card present; slot 7 is outside
    // the configuration, so nothing else is sent.
    mEmitted.removeAll("card 7 in");
    QVERIFY(mEmitted.isEmpty());
}

// An arrival goes through appendCard(), which calls for the card change as well; a loss calls
// CardInOut() directly. The column "block" shows how the card-out alarm of slot 3 moves through
// the management block's list.
void TestPortProcessDispatch::cardInOut_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("isIn"); // in: through appendCard; out: the card pass's call
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<QString>("cardOut"); // "", "running" or "confirmed": slot 3's card-out alarm before
    QTest::addColumn<QStringList>("emitted");
    QTest::addColumn<QStringList>("block"); // the block's list after
    QTest::addColumn<bool>("recount");

    // Without the "lines" prefix, because two of these texts can leave in one signal, joined by "
    // / ".
    const QString in3 = "TRAP, A03, CardInput, Card inserted, 0, NOT_ALARM";
    const QString end3 = "TRAP, A03, CardInput, END Card removed, 1, MAJOR";
    const QString row3 = "1700000600|1700000600|3|1|0|-1|";
    // The card-out alarm ran from T0 to Now; its row is written when it has both ended and been
    // confirmed.
    const QString outRow3 = "1700000000|1700000600|3|1|1|-1|";
    const QString out3 = "lines TRAP, A03, CardInput, Card removed, 1, MAJOR";

    QTest::newRow("arrival") << 3 << 1 << true << false << "" << QStringList { "card 3 in", "save EventLog " + row3, "lines " + in3 }
                             << QStringList {} << true;
    // Row and line are held back, but the card change and the recount are not.
    QTest::newRow("arrival in the quiet start") << 3 << 1 << true << true << "" << QStringList { "card 3 in" }
                                                << QStringList {} << true;
    QTest::newRow("arrival outside the configuration")
        << 5 << 1 << true << false << "" << QStringList { "card 5 in" } << QStringList {} << true;
    // The end of the alarm and the insertion go out together: one save with two rows, then one
    // signal with two lines.
    QTest::newRow("arrival ends the confirmed card-out alarm")
        << 3 << 1 << true << false << "confirmed"
        << QStringList { "card 3 in", "save EventLog " + row3 + "; " + outRow3, "lines " + in3 + " / " + end3 }
        << QStringList {} << true;
    // The insertion's row is dropped in the quiet start, but the ended alarm's row is not: the
    // alarm leaves the list here, and its record would otherwise be lost.
    QTest::newRow("row of the ended card-out alarm kept in the quiet start")
        << 3 << 1 << true << true << "confirmed" << QStringList { "card 3 in", "save EventLog " + outRow3 }
        << QStringList {} << true;
    // The end is announced by its line, but without confirmation the alarm stays in the list and
    // no row is saved for it.
    QTest::newRow("unconfirmed card-out alarm ends and stays listed")
        << 3 << 1 << true << false << "running"
        << QStringList { "card 3 in", "save EventLog " + row3, "lines " + in3 + " / " + end3 }
        << QStringList { "1@3 ended" } << true;
    // The lines name the new card's kind, CardClock, while the row of the ended alarm keeps kind 1
    // of the card that was lost.
    QTest::newRow("a card of another kind ends it too")
        << 3 << 4 << true << false << "confirmed"
        << QStringList { "card 3 in", "save EventLog 1700000600|1700000600|3|4|0|-1|; " + outRow3,
                         "lines TRAP, A03, CardClock, Card inserted, 0, NOT_ALARM / "
                         "TRAP, A03, CardClock, END Card removed, 1, MAJOR" }
        << QStringList {} << true;
    // A loss starts an alarm, so there is a line but no row yet; the row needs an end time.
    QTest::newRow("loss of a configured card") << 3 << 1 << false << false << "" << QStringList { out3 }
                                               << QStringList { "1@3" } << true;
    // Silent, but the alarm is listed all the same, so the loss is not forgotten.
    QTest::newRow("loss in the quiet start") << 3 << 1 << false << true << "" << QStringList {}
                                             << QStringList { "1@3" } << true;
    // The list must not get a second entry for the same slot, although the line is sent again.
    QTest::newRow("loss while the card-out alarm runs")
        << 3 << 1 << false << false << "running" << QStringList { out3 } << QStringList { "1@3" } << true;
    // The line goes out, but nothing is listed, and therefore no recount is asked for.
    QTest::newRow("loss outside the configuration")
        << 5 << 1 << false << false << ""
        << QStringList { "lines TRAP, A05, CardInput, Card removed, 1, MAJOR" } << QStringList {} << false;
}

void TestPortProcessDispatch::cardInOut()
{
    QFETCH(int, slot);
    QFETCH(int, kind);
    QFETCH(bool, isIn);
    QFETCH(bool, quiet);
    QFETCH(QString, cardOut);
    QFETCH(QStringList, emitted);
    QFETCH(QStringList, block);
    QFETCH(bool, recount);

    prepare(quiet);
    if (!cardOut.isEmpty())
        presetCardOut(cardOut == "confirmed");
    bool recountFlag = false;
    QStringList storeLines;
    int result = -1;
    inWorker([&] {
        if (isIn) {
            // Turned into 0 or -1, so that one comparison serves both directions; CardInOut()
            // itself returns 0 when it succeeds.
            result = mWorker->appendCard(kind, slot) ? 0 : -1;
        } else {
            Card& card = mWorker->vectCards[slot];
            // CardInOut() is called here without the steps that normally lead to it, so the card
            // is made present by hand.
            card.present = true;
            card.type = kind;
            card.slot = slot;
            result = mWorker->CardInOut(kind, slot, false);
        }
        recountFlag = mWorker->bRecountAlarms;
        // The store keeps its own lines of the block's alarms; they have to match the list in
        // number once a recount was asked for.
        storeLines = mWorker->mSlotsModel->vectAlarmLines.at(BMSlot);
    });
    QCOMPARE(result, 0);
    QCOMPARE(mEmitted, emitted);
    QCOMPARE(blockAlarms(), block);
    QCOMPARE(recountFlag, recount);
    if (recount)
        QCOMPARE(storeLines.size(), block.size());
}

void TestPortProcessDispatch::slotOutOfRange()
{
    prepare(false);
    // Starts as true, so the check fails if the functor never sets it. The second appendCard()
    // runs only when the first has refused; the log lines for 19 and -1 prove that both ran.
    bool appended = true;
    int inOut = -1;
    int inOutNegative = -1;
    inWorker([&] {
        appended = mWorker->appendCard(CardInput, 19) || mWorker->appendCard(CardInput, -1);
        inOut = mWorker->CardInOut(CardInput, 19, true);
        inOutNegative = mWorker->CardInOut(CardInput, -1, false);
    });
    QVERIFY(!appended);
    QCOMPARE(inOut, 1);
    // 1 is the error result; a handled slot gives 0, as cardInOut() expects.
    QCOMPARE(inOutNegative, 1);
    QVERIFY(mEmitted.isEmpty());
    QCOMPARE(presentCards(), QString("18:5"));
    QVERIFY(blockAlarms().isEmpty());
    QVERIFY(mLog->contains("appendCard Wrong slot number  19"));
    QVERIFY(mLog->contains("appendCard Wrong slot number  -1"));
    QVERIFY(mLog->contains("CardInOut error, wrong address  19 , return 1!"));
    QVERIFY(mLog->contains("CardInOut error, wrong address  -1 , return 1!"));
}

// The GNSS card's state replies through the dispatcher: the card is
// appended first, even when its reply is refused; its first reply asks for
// the read-back of its network configurations, later ones do not; the end
// of its status cycle counts a reply; its changes leave after the quiet
// start.
void TestPortProcessDispatch::gnssStateReplies_data()
{
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("emitted");
    QTest::addColumn<bool>("readNetConf");
    QTest::addColumn<int>("counter"); // netConfGetCounter after, 5 before
    QTest::addColumn<int>("replies");

    // Reused as the first and as the later reply; since its content is the same, a repeat has no
    // change to report.
    const QString keepAlive = QString::fromLatin1(gnssframes::keepAlive(4).toHex());
    const QStringList cardIn { "card 4 in", "save EventLog 1700000600|1700000600|4|7|0|-1|",
                               "lines TRAP, A04, CardGNSS, Card inserted, 0, NOT_ALARM" };
    // A change carries its value at the end, here 3, both in the row and in the line.
    const QStringList sma { "save EventLog 1700000600|1700000600|4|7|719|-1|3",
                            "lines TRAP, A04, CardGNSS, SMA mode, 719, NOT_ALARM, 3" };
    const QString syncE = QString::fromLatin1(gnssframes::stat2(4, 2, QByteArray::fromHex("010100")).toHex());

    QTest::newRow("first reply appends the card and asks for the read-back")
        << false << QStringList {} << keepAlive << 1 << cardIn + sma << true << 0 << 1;
    // The read-back is asked for and the reply counted as usual; only rows and lines are held
    // back.
    QTest::newRow("first reply in the quiet start") << true << QStringList {} << keepAlive << 1
                                                    << QStringList { "card 4 in" } << true << 0 << 1;
    // The counter keeps its preset 5 and the flag stays off: a second read-back on each reply
    // would never let the first one finish its work undisturbed.
    QTest::newRow("a later reply touches neither")
        << false << QStringList { keepAlive } << keepAlive << 1 << QStringList {} << false << 5 << 2;
    // The arrival alone triggers the read-back, so it is due although this reply was refused and
    // not counted.
    QTest::newRow("a refused first reply still appends the card")
        << false << QStringList {} << "770844040B0503060305" << 0 << cardIn << true << 0 << 0;
    // A 45h frame brings the card in and reports its changes, but the reply count stays 0, so the
    // card does not yet pass as answered.
    QTest::newRow("first 45h reply appends, counts nothing")
        << false << QStringList {} << syncE << 1
        << cardIn + QStringList { "save EventLog 1700000600|1700000600|4|7|722|1|1",
                                  "lines TRAP, A04, CardGNSS, SyncE, 722, NOT_ALARM, chan 1, 1" }
        << true << 0 << 0;
}

void TestPortProcessDispatch::gnssStateReplies()
{
    QFETCH(bool, quiet);
    QFETCH(QStringList, before);
    QFETCH(QString, frame);
    QFETCH(int, result);
    QFETCH(QStringList, emitted);
    QFETCH(bool, readNetConf);
    QFETCH(int, counter);
    QFETCH(int, replies);

    prepare(quiet);
    inWorker([&] {
        PortProcess* w = mWorker;
        // Replaces the plan from prepare(), because slot 4 has to be configured for its rows and
        // lines to appear.
        w->readCardsConfig(R"([{"slot":"A04","cardType":"CardGNSS"},{"slot":"A18","cardType":"CardBM"}])");
        w->mEventTables.eventTexts.insert(719, "SMA mode");
        w->mEventTables.eventTexts.insert(722, "SyncE");
        w->mEventTables.eventLevels.insert({ 719, CardGNSS }, { 3, 0 });
        w->mEventTables.eventLevels.insert({ 722, CardGNSS }, { 3, 0 });
        for (const QString& f : before)
            w->parseMsg(hex(f), false);
        // The polling cycle has taken the read-back meanwhile.
        w->vectCards[4].gnssPart.readNetConf = false;
        // A value other than 0, so that a reset of the counter can be told from leaving it alone.
        w->netConfGetCounter = 5;
    });
    mEmitted.clear();
    int got = -1;
    bool gotReadNetConf = false;
    int gotCounter = -1;
    int gotReplies = -1;
    bool answered = false;
    inWorker([&] {
        got = mWorker->parseMsg(hex(frame), false);
        const Card& card = mWorker->vectCards.at(4);
        gotReadNetConf = card.gnssPart.readNetConf;
        gotCounter = mWorker->netConfGetCounter;
        gotReplies = card.getReplyCount();
        answered = card.isAnswered();
    });
    QCOMPARE(got, result);
    QCOMPARE(mEmitted, emitted);
    QCOMPARE(presentCards(), QString("4:7 18:5"));
    QCOMPARE(gotReadNetConf, readNetConf);
    QCOMPARE(gotCounter, counter);
    QCOMPARE(gotReplies, replies);
    // A card passes as answered exactly when its reply count is above zero.
    QCOMPARE(answered, replies > 0);
}

void TestPortProcessDispatch::eventFrameEffects_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("effects"); // the worker's flags after the frame
    QTest::addColumn<QStringList>("emitted");

    const QStringList none;
    // Preset: slot 2 (configured) present with a running alarm 101 since
    // T0; the block answered nothing; thresholds asked for; read-back off.
    QTest::newRow("input reset clears the list with its rows")
        << "770606020000 0000" << "recount thr startup=0 bm=0/1 lines2=0 list2=0"
        << QStringList { "save EventLog 1700000000|1700000600|2|1|101|0|" };
    // The same frame as above except for byte 6: 00 empties the list and closes the running alarm
    // with a row ending at Now, 01 leaves list and stored lines as they are.
    QTest::newRow("input reset keeping the list")
        << "770606020000 0100" << "recount thr startup=0 bm=0/1 lines2=1 list2=1" << none;
    // "thr" is missing from the flags: the mark that the thresholds were requested has been taken
    // back. Slot 10 was empty, so the frame also brings the card in.
    QTest::newRow("output reset asks for the thresholds again")
        << "7706060A0400 0100" << "recount startup=0 bm=0/1 lines2=1 list2=1" << QStringList { "card 10 in" };
    // Arrival and reset both lead to the read-back; the counter has dropped from 5 to 0.
    QTest::newRow("GNSS arrival and reset read the configurations back")
        << "770606040100 0100" << "recount thr readback4 counter=0 startup=0 bm=0/1 lines2=1 list2=1"
        << QStringList { "card 4 in" };
    QTest::newRow("distribution reset touches neither the start nor the block")
        << "7706060C0500 0100" << "recount thr startup=0 bm=0/1 lines2=1 list2=1" << QStringList { "card 12 in" };
    // The worker goes back to its quiet start, the block passes as answered and loses its hardware
    // information. Slot 2 keeps its alarm, and no recount is asked for.
    QTest::newRow("block reset") << "770506120E0037" << "thr startup=1 bm=1/0 lines2=1 list2=1" << none;
}

// Sets every flag to the opposite of what a reset would leave, runs the frame, and renders the
// result as one text in a fixed order.
void TestPortProcessDispatch::eventFrameEffects()
{
    QFETCH(QString, frame);
    QFETCH(QString, effects);
    QFETCH(QStringList, emitted);

    prepare(false);
    inWorker([this] {
        PortProcess* w = mWorker;
        Card& input = w->vectCards[2];
        input.present = true;
        input.type = CardInput;
        input.slot = 2;
        Alarm a;
        a.start = T0;
        a.code = 101;
        a.channel = 0;
        input.appendAlarm(true, a);
        w->mSlotsModel->setPresent(2, true);
        // The store's lines are filled from the same alarm, so that clearing the list and clearing
        // the stored lines are seen separately.
        w->mSlotsModel->setAlarmLines(2, input.getAlarmMessages(w->mEventTables));
        // Without this the loss of the hardware information on a block reset could not be seen.
        w->vectCards[BMSlot].setHwInfo(true);
        w->bThrRequested = true;
        w->netConfGetCounter = 5;
        w->bRecountAlarms = false;
    });
    mEmitted.clear();
    QString got;
    inWorker([&] {
        PortProcess* w = mWorker;
        // A failure here leaves just the lambda. The text "got" then stays empty, and the
        // comparison after the call fails too.
        QCOMPARE(w->parseMsg(hex(frame.remove(' ')), false), 1);
        QStringList flags;
        if (w->bRecountAlarms)
            flags << "recount";
        if (w->bThrRequested)
            flags << "thr";
        // The counter is shown only together with the read-back, so the other rows do not mention
        // it.
        if (w->vectCards.at(4).gnssPart.readNetConf)
            flags << "readback4" << QString("counter=%1").arg(w->netConfGetCounter);
        flags << QString("startup=%1").arg(w->bStartupPending);
        flags << QString("bm=%1/%2").arg(w->vectCards.at(BMSlot).isAnswered()).arg(w->vectCards.at(BMSlot).hasHwInfo());
        flags << QString("lines2=%1").arg(w->mSlotsModel->vectAlarmLines.at(2).size());
        flags << QString("list2=%1").arg(w->vectCards.at(2).alarms.size());
        got = flags.join(' ');
    });
    QCOMPARE(got, effects);
    QCOMPARE(mEmitted, emitted);
}

// 51h, 52h and 57h go to the GNSS part of the frame's slot, whatever card
// the slot holds; they append no card and report nothing.
void TestPortProcessDispatch::gnssDetailReplies_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("state"); // of that slot's GNSS part after the frame

    QTest::newRow("51h") << "77095104232DBC030300FF" << 1 << 4 << "sat0 7/3 stat 0 ant 0/0";
    // One byte shorter than the row above, with a matching length byte; this time the refusal
    // reaches the result as 0.
    QTest::newRow("51h, 10 bytes") << "77085104232DBC03035B" << 0 << 4 << "sat0 0/0 stat 0 ant 0/0";
    // Only the index byte differs from the first row. The entry is not stored, yet the frame
    // counts as taken.
    QTest::newRow("51h, bad index: taken") << "77095104232DBC030380FF" << 1 << 4 << "sat0 0/0 stat 0 ant 0/0";
    QTest::newRow("52h on an input card's slot") << "7709520201200100000000" << 1 << 2 << "sat0 0/0 stat 1 ant 0/0";
    // The port byte is 02 instead of 01. The GNSS part refuses it and changes nothing, but the
    // dispatcher still returns 1.
    QTest::newRow("52h refused, taken") << "7709520202200100000000" << 1 << 2 << "sat0 0/0 stat 0 ant 0/0";
    QTest::newRow("57h") << "7708570400 0A140100C3" << 1 << 4 << "sat0 0/0 stat 0 ant 1/1";
    // Too short to carry a state, so the connection stays 0, but the reply count goes up: the
    // antenna has answered.
    QTest::newRow("57h of 4 bytes counts as a reply") << "77025704" << 1 << 4 << "sat0 0/0 stat 0 ant 0/1";
}

void TestPortProcessDispatch::gnssDetailReplies()
{
    QFETCH(QString, frame);
    QFETCH(int, result);
    QFETCH(int, slot);
    QFETCH(QString, state);

    prepare(false);
    int got = -1;
    QString gotState;
    inWorker([&] {
        mWorker->vectCards[slot].gnssPart.antPollCount = 3;
        got = mWorker->parseMsg(hex(frame), false);
        // Read from the slot's GNSS part, which exists for every slot used here, even with no card
        // in it.
        const GNSSCard& g = mWorker->vectCards.at(slot).gnssPart;
        const GnssSatellite& sat = g.module.satellites.at(0);
        gotState = QString("sat0 %1/%2 stat %3 ant %4/%5")
                       .arg(sat.ID)
                       .arg(sat.type)
                       .arg(g.ports.at(1).statistics.txFromEthFollowUp)
                       .arg(int(g.antKomConnect))
                       .arg(g.antReplyCount);
    });
    QCOMPARE(got, result);
    QCOMPARE(gotState, state);
    QCOMPARE(mEmitted, QStringList());
    // Slots 2 and 4 stay empty, in contrast to the state replies, which take the card in.
    QCOMPARE(presentCards(), QString("18:5"));
}

namespace {

// The four NET parts of port 1, number 3 as the card reads them back.
const QStringList NetParts13 { "770A69043110000302010A00", "770A690431100100FFFFFF00", "770A6904311002FE02010A00",
                               "7707690431100300 00" };

// Builds a queue entry for slot 4. Kind 0 is NET. isReq is true for an entry of the read-back of
// all configurations and false for the read-back of a single change, and only the latter ends in
// event 714.
NetConfRequest netRequest(int port, int configNum, int kind, int partsLeft, bool isReq)
{
    NetConfRequest r;
    r.slot = 4;
    r.port = port;
    r.configNum = configNum;
    r.kind = kind;
    r.partsLeft = partsLeft;
    r.isReq = isReq;
    return r;
}

// Slot 4 configured, its card present; 714 and 726 as shipped.
void addNetConfEvents(EventTables& t)
{
    // Adds to the tables that prepare() has set; the presence events stay, since the arrival of
    // the card needs them.
    t.eventTexts.insert(714, "GNSS network configuration read back");
    t.eventTexts.insert(726, "GNSS configuration transfer failed");
    t.eventLevels.insert({ 714, CardGNSS }, { 3, 0 });
    t.eventLevels.insert({ 726, CardGNSS }, { 2, 0 });
}

} // namespace

// 69h through the dispatcher: an acknowledgement is only logged; every
// other frame, a refused one too, is counted with its two lines; only the
// part that completes a read-back of a change raises 714, after the quiet
// start.
void TestPortProcessDispatch::netConfReplies_data()
{
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<bool>("isReq"); // of the queued request 1/3/NET
    QTest::addColumn<int>("partsLeft");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QStringList>("emitted");
    QTest::addColumn<int>("counter"); // netConfGetCounter after, 5 before
    QTest::addColumn<QStringList>("log"); // lines that must be written, in this order
    QTest::addColumn<int>("queued"); // requests left

    // Part four of four; with partsLeft at 1 it completes the request.
    const QString last = NetParts13.last();
    // Port 1 becomes the channel, and the configuration's number and kind become the text "3,
    // NET".
    const QStringList event { "save EventLog 1700000600|1700000600|4|7|714|1|3, NET",
                              "lines TRAP, A04, CardGNSS, GNSS network configuration read back, 714, NOT_ALARM, "
                              "chan 1, 3, NET" };
    // The preset counter of 5 goes to 6, and the second line shows the mark of the queued request.
    const QStringList counted { "NETCONFIG GET MESSAGE COUNTER  6", "isReq   false" };
    QTest::newRow("the last part of a change's read-back") << false << false << 1 << last << event << 6
                                                           << counted << 0;
    // The request is completed and leaves the queue as usual; just the event is held back.
    QTest::newRow("in the quiet start") << true << false << 1 << last << QStringList() << 6 << counted << 0;
    // One of two outstanding parts has come, so the request stays queued and no event is raised,
    // even though the part itself is the fourth.
    QTest::newRow("a part before the last") << false << false << 2 << last << QStringList() << 6 << counted << 1;
    // Completed without an event, since nothing was changed; otherwise each arrival of a card
    // would raise one for every configuration.
    QTest::newRow("the last part of the read-back of all")
        << false << true << 1 << last << QStringList() << 6
        << QStringList { "lNetConfReq has!", "NETCONFIG GET MESSAGE COUNTER  6", "isReq   true" } << 0;
    // One byte is missing at the end: the frame has 8 bytes where more than 8 are needed. The
    // request keeps waiting for a good part.
    QTest::newRow("a refused part counts, completes nothing")
        << false << false << 1 << "7706690431100300" << QStringList() << 6
        << QStringList { "69 h GNSSCard NET Parse error, short message  3", "8  <=  8",
                         "NETCONFIG GET MESSAGE COUNTER  6", "isReq   false" }
        << 1;
    // The byte 32 holds number 3 and port 2; the frames above have 31, number 3 and port 1.
    QTest::newRow("a wrong port counts") << false << false << 1 << "7707690432100300 00" << QStringList() << 6
                                         << QStringList { "69 h GNSSCard error, wrong port number  2",
                                                          "NETCONFIG GET MESSAGE COUNTER  6", "isReq   false" }
                                         << 1;
    QTest::newRow("an acknowledgement") << false << false << 1 << "77056904 31F000" << QStringList() << 5
                                        << QStringList { "CONFIRM MESSAGE!!!" } << 1;
}

void TestPortProcessDispatch::netConfReplies()
{
    QFETCH(bool, quiet);
    QFETCH(bool, isReq);
    QFETCH(int, partsLeft);
    QFETCH(QString, frame);
    QFETCH(QStringList, emitted);
    QFETCH(int, counter);
    QFETCH(QStringList, log);
    QFETCH(int, queued);

    prepare(quiet);
    inWorker([&] {
        PortProcess* w = mWorker;
        w->readCardsConfig(R"([{"slot":"A04","cardType":"CardGNSS"},{"slot":"A18","cardType":"CardBM"}])");
        addNetConfEvents(w->mEventTables);
        // Brings the card in. The first reply also makes a read-back due, which the next lines
        // take back so that the queue holds the row's request alone.
        w->parseMsg(gnssframes::keepAlive(4), false);
        GNSSCard& g = w->vectCards[4].gnssPart;
        g.readNetConf = false;
        g.lNetConfReq << netRequest(1, 3, 0, partsLeft, isReq);
        // Marks the request as sent, so that the frame counts as the answer to it.
        g.netConfReqInFlight = 1;
        w->netConfGetCounter = 5;
    });
    mEmitted.clear();
    mLog->clear();
    int got = -1;
    int gotCounter = -1;
    int gotQueued = -1;
    inWorker([&] {
        got = mWorker->parseMsg(hex(frame.remove(' ')), false);
        gotCounter = mWorker->netConfGetCounter;
        gotQueued = mWorker->vectCards.at(4).gnssPart.lNetConfReq.size();
    });
    QCOMPARE(got, 1);
    QCOMPARE(mEmitted, emitted);
    QCOMPARE(gotCounter, counter);
    QCOMPARE(gotQueued, queued);
    QStringList lines = mLog->lines();
    for (const QString& line : log) {
        const int at = lines.indexOf(line);
        QVERIFY2(at >= 0, qPrintable(line + "\nnot in order in\n" + mLog->lines().join('\n')));
        // The search goes on behind the line just found, so the order is checked while other lines
        // may stand in between.
        lines = lines.mid(at + 1);
    }
}

// A change's read-back (1/3/NET) waits through the loss of the card and goes
// out first when it is back, ahead of the card's new read-back of all
// configurations; its completion raises 714.
void TestPortProcessDispatch::netConfReadBackSurvivesLoss()
{
    prepare(false);
    QStringList frames;
    inWorker([this, &frames] {
        PortProcess* w = mWorker;
        // Cuts the worker off from its own writer; with emulator mode off below, frames would
        // otherwise go out to the port.
        disconnect(w, &PortProcess::slUARTwrite, w, &PortProcess::onUARTwrite);
        connect(w, &PortProcess::slUARTwrite, &mCollector,
                [&frames](QByteArray f) {
                    // Byte 4 being 30 marks a read request; other frames are not collected.
                    if (f.size() > 4 && quint8(f.at(4)) == 0x30)
                        frames << QString::fromLatin1(f.toHex(' ').toUpper());
                },
                Qt::DirectConnection);
        w->bEmulator = false; // the read-back of a card that could answer
        w->readCardsConfig(R"([{"slot":"A04","cardType":"CardGNSS"},{"slot":"A18","cardType":"CardBM"}])");
        addNetConfEvents(w->mEventTables);
        w->parseMsg(gnssframes::keepAlive(4), false);
        w->checkGnssCard(4, true); // the card's read-back of all
        GNSSCard& g = w->vectCards[4].gnssPart;
        // Put in front of the 96 entries that checkGnssCard() has queued, so 97 are waiting.
        g.lNetConfReq.prepend(netRequest(1, 3, 0, 4, false));
        w->feedNetConfQueues();
    });
    // One frame although 97 requests wait: the next one is held until this one is answered. In 31,
    // the 3 is the number and the 1 the port.
    QCOMPARE(frames, QStringList { "77 06 08 04 30 31 20 00" });

    QString state;
    inWorker([&] {
        PortProcess* w = mWorker;
        // The loss keeps the queue of 97 but clears the mark of the request in flight; its answer
        // can no longer come, and the mark would block the queue for good.
        w->loseCard(4);
        w->feedNetConfQueues(); // a lost card gets nothing
        const GNSSCard& g = w->vectCards.at(4).gnssPart;
        state = QString("%1 %2 %3").arg(g.lNetConfReq.size()).arg(g.netConfReqInFlight).arg(w->vectCards.at(4).present);
    });
    QCOMPARE(state, QString("97 0 0"));
    QCOMPARE(frames.size(), 1);

    inWorker([&] {
        PortProcess* w = mWorker;
        // The card is back, and its first reply makes a new read-back of all due. Until
        // checkGnssCard() has queued it, feeding must send nothing.
        w->parseMsg(gnssframes::keepAlive(4), false);
        w->feedNetConfQueues(); // the read-back is due: nothing yet
        w->checkGnssCard(4, true);
        w->feedNetConfQueues();
        const GNSSCard& g = w->vectCards.at(4).gnssPart;
        state = QString("%1 %2").arg(g.lNetConfReq.size()).arg(g.lNetConfReq.first().isReq);
    });
    // Still 97, not 193: the old 96 entries were replaced, while the change's request, with isReq
    // false, was kept in front.
    QCOMPARE(state, QString("97 0"));
    // The same request was sent a second time, since the first got no answer before the loss.
    QCOMPARE(frames, (QStringList { "77 06 08 04 30 31 20 00", "77 06 08 04 30 31 20 00" }));

    mEmitted.clear();
    inWorker([&] {
        PortProcess* w = mWorker;
        for (const QString& part : NetParts13)
            w->parseMsg(hex(QString(part).remove(' ')), false);
        // The four parts have completed the first request, which frees the queue for the next one.
        w->feedNetConfQueues();
        const GNSSCard& g = w->vectCards.at(4).gnssPart;
        state = QString("%1 %2").arg(g.lNetConfReq.size()).arg(g.ports.at(1).netConfigs.at(3).ip4);
    });
    // The address bytes come lowest first: 03 02 01 0A in the first part is 10.1.2.3.
    QCOMPARE(state, QString("96 10.1.2.3"));
    QCOMPARE(mEmitted, (QStringList { "save EventLog 1700000600|1700000600|4|7|714|1|3, NET",
                                      "lines TRAP, A04, CardGNSS, GNSS network configuration read back, 714, "
                                      "NOT_ALARM, chan 1, 3, NET" }));
    // The read-back of all starts with port 0, number 0.
    QCOMPARE(frames.last(), QString("77 06 08 04 30 00 20 00"));

    // The worker is shared by all tests, so emulator mode and its own writer are put back for the
    // next one.
    inWorker([this] {
        PortProcess* w = mWorker;
        w->bEmulator = true;
        disconnect(w, &PortProcess::slUARTwrite, &mCollector, nullptr);
        connect(w, &PortProcess::slUARTwrite, w, &PortProcess::onUARTwrite);
    });
}

// Emulator mode: no card could answer a read, so none is queued. Ten
// seconds of the worker's own ticks with its emulated GNSS card in slot 4.
void TestPortProcessDispatch::netConfNothingQueuedInEmulatorMode()
{
    prepare(false);
    // Counted in the worker's thread and polled by the test thread while the ticks run, so these
    // are atomic rather than guarded by inWorker().
    std::atomic<int> emulated { 0 };
    std::atomic<int> readRequests { 0 };
    inWorker([&] {
        PortProcess* w = mWorker;
        w->setParseHook([&emulated](const QByteArray&, bool fromEmulator) {
            if (fromEmulator)
                ++emulated;
        });
        // Connected in addition to the worker's own writer, which stays in place here.
        connect(w, &PortProcess::slUARTwrite, &mCollector,
                [&readRequests](QByteArray f) {
                    if (f.size() > 4 && quint8(f.at(4)) == 0x30)
                        ++readRequests;
                },
                Qt::DirectConnection);
        // Started in the worker's thread, where the timer lives.
        w->mRequestTimer->start();
    });
    // Nine emulated frames a tick: a hundred ticks.
    QTRY_VERIFY_WITH_TIMEOUT(emulated >= 900, 120000);
    bool present = false;
    QString state;
    inWorker([&] {
        PortProcess* w = mWorker;
        // Timer, hook and connection are removed in one functor, before the counters they refer to
        // go out of scope.
        w->mRequestTimer->stop();
        w->setParseHook(nullptr);
        disconnect(w, &PortProcess::slUARTwrite, &mCollector, nullptr);
        const Card& card = w->vectCards.at(4);
        // Without the emulated card in slot 4 an empty queue would prove nothing.
        present = card.present && card.getType() == CardGNSS;
        state = QString("%1 %2").arg(card.gnssPart.readNetConf).arg(card.gnssPart.lNetConfReq.size());
    });
    QVERIFY(present);
    // No read-back due and nothing queued, although the card's first reply would ask for one
    // outside emulator mode.
    QCOMPARE(state, QString("0 0"));
    QCOMPARE(readRequests.load(), 0);
}

QTEST_GUILESS_MAIN(TestPortProcessDispatch)
#include "tst_portprocess_dispatch.moc"
