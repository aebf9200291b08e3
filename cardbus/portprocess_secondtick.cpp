// The once-a-second pass of the polling tick: the start-up frame and the
// management block's status request, the software update result, the pass
// over the present cards (hardware requests, GNSS steps, the threshold
// request, liveness and card loss), the measurement timeouts, firmware, and
// after a start or a reset of the block the configuration check.

#include "portprocess.h"

#include "log.h"
#include "platform.h"
#include "slotsmodel.h"

#include <QFile>

namespace {

// Passes a card may stay silent: more than this and it is lost.
constexpr int LostLimitAnswered = 2;
constexpr int LostLimitNotAnswered = 6;
// The update check runs when its count passes this, eight passes after it
// was armed.
constexpr int UpdCheckPasses = 7;
// An unanswered threshold request is repeated once its wait passes this.
constexpr int ThrWaitPasses = 9;

constexpr int ControllerSlot = 100; // "Firmware" row of the controller itself
constexpr int CodeUpdateDone = 516;
constexpr int CodeUpdateFailed = 517;
constexpr int UpdStateDone = 1;
constexpr int UpdStateFailed = 3;

const char* const UpdStateFile = "upd.state";
const char* const DateTimeFormat = "dd.MM.yyyy HH:mm:ss";

} // namespace

void PortProcess::secondTick()
{
    if (bStartupPending)
        sendStartCmd();
    if (!bEmulator)
        sendGetBMStatus();

    if (bUpdCheckArmed)
        ++updCheckSeconds;
    if (updCheckSeconds > UpdCheckPasses) {
        bUpdCheckArmed = false;
        updCheckSeconds = 0;
        checkUpdState();
    }

    if (bDebug)
        zlog() << "ot before mapCards cycle";
    const QVector<int> hwSlots = checkCards();

    if (bThrRequested && !bThrReceived) {
        ++thrWaitSeconds;
        if (thrWaitSeconds > ThrWaitPasses) {
            bThrRequested = false;
            thrWaitSeconds = 0;
        }
    }
    mSlotsModel->checkMeasTimeout();

    if (bDebug)
        zlog() << "ot before mapCards bGetHW";
    for (int slot : hwSlots)
        sendGetHW(slot);
    checkFirmwareFile();

    if (bStartupPending) {
        onCheckConfig();
        bUpdCheckArmed = true; // its count goes on from where it is
    }
    mStatusCounter = 0;
    bStartupPending = false;
}

QVector<int> PortProcess::checkCards()
{
    QVector<int> hwSlots;
    bool gnssServed = false;
    for (int slot = 0; slot < vectCards.size(); ++slot) {
        if (!vectCards.at(slot).present)
            continue;
        // The frames below pause in nested event loops, where queued calls
        // may change the records: each step reads the record anew.
        const Card& card = vectCards.at(slot);
        if (!bEmulator && !card.hasHwInfo() && card.isAnswered())
            hwSlots << slot;
        // The management block is never counted or lost.
        if (slot == BMSlot)
            continue;

        if (card.getType() == CardGNSS) {
            checkGnssCard(slot, !gnssServed);
            gnssServed = true;
        }

        const Card& asked = vectCards.at(slot);
        if (!bThrRequested && asked.getType() == CardOutput && asked.outputPart.getMode()) {
            sendGetThrs(slot);
            bThrRequested = true;
            thrWaitSeconds = 0;
            bThrReplyExpected = true;
            bThrReceived = false;
            if (bDebug)
                zlog() << "Get Thrs Sended!" << mClock.utc().toString(QLatin1String(DateTimeFormat));
        }

        Card& counted = vectCards[slot];
        if (!counted.present)
            continue; // lost meanwhile
        counted.incPollCount();
        if (bDebug) {
            zlog() << "Check counter for" << slot << counted.getPollCount();
            zlog() << "Update counter for" << slot << counted.getReplyCount();
        }
        const int limit = counted.isAnswered() ? LostLimitAnswered : LostLimitNotAnswered;
        if (counted.getLostReplies() > limit) {
            if (bDebug)
                zlog() << "ot before mapCards removeInt";
            loseCard(slot);
        }
    }
    return hwSlots;
}

void PortProcess::loseCard(int slot)
{
    zlog() << QStringLiteral("No update card %1, disable").arg(slot);
    // The sessions hear that the card is gone before its card-out line, as
    // they hear of an arrival before its card-in line: an operator who reads
    // the line and asks the card is refused.
    mSlotsModel->setPresent(slot, false);
    emit sCardsActualChanged(slot, false);
    Card& card = vectCards[slot];
    // Every alarm of the card ends with it and leaves its row, confirmed or
    // not: the log shows when each one stopped.
    QList<QVariantList> rows;
    card.removeAllAlarms(rows, mEventTables, mClock.secs());
    if (!rows.isEmpty())
        emit sSaveTable(rows, QStringLiteral("EventLog"));

    CardInOut(card.getType(), slot, false);
    bRecountAlarms = true;
    mSlotsModel->setAlarmLines(slot, {});

    Card& gone = vectCards[slot];
    gone.present = false;
    gone.reset();
}

void PortProcess::checkUpdState()
{
    if (vectCards.size() <= BMSlot)
        return;
    const qint64 now = mClock.secs();
    const QString version = vectCards.at(BMSlot).getBmSW();

    // The update leaves its result here; the file is read once and removed.
    // One that cannot be opened is left alone.
    QFile file(platform::appFile(QLatin1String(UpdStateFile)));
    QString content;
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray bytes = file.readAll();
        const int end = bytes.indexOf('\0');
        if (end >= 0)
            bytes.truncate(end);
        content = QString::fromUtf8(bytes);
        file.close();
        file.remove();
    } else {
        zlog() << QStringLiteral("Error open update config file: ") + file.fileName();
    }

    int code = 0;
    QString software;
    int state = 0;
    if (content.startsWith(QLatin1Char('3'))) {
        code = CodeUpdateFailed;
        state = UpdStateFailed;
    } else if (content.startsWith(QLatin1Char('2'))) {
        code = CodeUpdateDone;
        software = version;
        state = UpdStateDone;
    } else {
        return;
    }

    // An event of the controller itself: kept in no list, so no lasting
    // alarm and no LED.
    Alarm event;
    event.start = now;
    event.code = code;
    event.slot = BMSlot;
    event.cardType = CardBM;
    event.text = version;
    const Card& bm = vectCards.at(BMSlot);
    QList<QVariantList> rows;
    const QVariantList row = bm.getEventLogRow(event, now, now);
    if (!row.isEmpty())
        rows << row;
    const QString line = bm.getAlarmMessage(event, mEventTables, false, true);

    emit sSetSoftware(ControllerSlot, software, state);
    if (!rows.isEmpty())
        emit sSaveTable(rows, QStringLiteral("EventLog"));
    emitAlarmLines({ line });
}
