// Priorities and thresholds of the card bus worker: the reordering, the
// threshold records and the threshold frames to the output cards (the logic
// lives in priorities_thresholds.cpp).

#include "portprocess.h"

#include "log.h"
#include "priorities_thresholds.h"

bool PortProcess::setNewPrior(int index, int newPrior, const QVector<int>& list, QByteArray& payload)
{
    // prithr::setNewPrior writes no log itself, so its index error is collected here and written
    // after the call. False without a log line means that no entry holds newPrior or that index
    // already has it.
    QStringList indexError;
    const bool done = prithr::setNewPrior(index, newPrior, list, payload, &indexError);
    if (!indexError.isEmpty())
        zlogLines({ indexError });
    return done;
}

void PortProcess::onThrChanged(qintptr sockId, bool bChanged, int channel, int mType, int mST, int newThr)
{
    Q_UNUSED(sockId)
    if (bDebug)
        zlog() << "PortProcess onThrChanged begin";
    // Changes the records in mEventTables and sends nothing; the frames to the cards are made
    // separately in onSetThrs.
    prithr::storeThreshold(mEventTables.thresholds, bChanged, channel, mType, mST, newThr);
    if (bDebug)
        zlog() << "onThrChanged end";
}

void PortProcess::setAllThrs(int channel)
{
    // A negative channel is refused here, whereas in onThrChanged it stands for every record.
    if (!prithr::copyThresholds(mEventTables.thresholds, channel))
        zlog() << "setAllThrs error!! Wrong chan number " << channel;
}

void PortProcess::onSetThrs(int channel, int mType, int mST, int newThr)
{
    if (bDebug)
        zlog() << "onSetThrs begin";
    // The list is complete before the first emit, so the set of active cards is fixed for the
    // whole run.
    for (const QByteArray& frame : prithr::thresholdFrames(vectCards, channel, mType, mST, newThr)) {
        zlog() << "baMsg " << frame.toHex(' ').toUpper();
        emit slUARTwrite(frame);
    }
    if (bDebug)
        zlog() << "onSetThrs end";
}

void PortProcess::onAllThrsChan(quint8 channel)
{
    if (bDebug)
        zlog() << "onAllThrsChan begin";
    for (const QByteArray& frame : prithr::allThrsChanFrames(vectCards, channel))
        emit slUARTwrite(frame);
    if (bDebug)
        zlog() << "onAllThrsChan end";
}

void PortProcess::onBanThrs(bool isOn, bool isSend)
{
    if (bDebug)
        zlog() << "onBanThrs begin";
    zlog() << QStringLiteral("onBanThrs, ban is ") + (isOn ? QStringLiteral("true") : QStringLiteral("false"));
    // With isSend false the call only logs the ban; no flag is kept here for later use.
    if (isSend) {
        for (const QByteArray& frame : prithr::banThrsFrames(vectCards, isOn))
            emit slUARTwrite(frame);
    }
    if (bDebug)
        zlog() << "onBanThrs end";
}
