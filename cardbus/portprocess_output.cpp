// Output and distribution cards and their measurements: the state replies
// 44h and 45h, the measurement blocks 3Ah, the threshold replies 43h and the
// measurement reset. The work is done by outputstate and meascollect; here the
// card is appended, the results stored and the rows and lines emitted.

#include "portprocess.h"

#include "frame_builders.h"
#include "log.h"
#include "outputstate.h"
#include "slotsmodel.h"

namespace {

// Rows first, then the lines, once per reply.
void emitOutput(PortProcess* worker, const ChangeReport::Output& out)
{
    if (!out.rows.isEmpty())
        emit worker->sSaveTable(out.rows, QStringLiteral("EventLog"));
    if (!out.lines.isEmpty())
        emit worker->sTcpAlrmMessages(out.lines);
}

} // namespace

int PortProcess::parseOutputStat1(const QByteArray& frame, int slot, int kind)
{
    appendCard(kind, slot);
    const outputstate::Shelf shelf { vectCards, *mSlotsModel, mEventTables, mClock, bRecountAlarms, bDebug };
    const outputstate::Result r = outputstate::stat1(shelf, slot, kind, frame, bStartupPending);
    emitOutput(this, r.out);
    return r.result;
}

int PortProcess::parseOutputStat2(const QByteArray& frame, int slot)
{
    appendCard(CardOutput, slot);
    const outputstate::Shelf shelf { vectCards, *mSlotsModel, mEventTables, mClock, bRecountAlarms, bDebug };
    const outputstate::Result r = outputstate::stat2(shelf, slot, frame, bStartupPending);
    emitOutput(this, r.out);
    return r.result;
}

int PortProcess::parseMeas(const QByteArray& frame)
{
    const meas::MeasResult r = meas::parseMeas(measCollect, frame, vectCards);
    if (r.completed) {
        const int channel = r.record.chan;
        mSlotsModel->setMeasRecord(channel, r.record);
        mSlotsModel->measUpdated(channel);
        mSlotsModel->setMeasValid(channel, true);
    }
    return r.result;
}

int PortProcess::parseOutMeas(const QByteArray& frame)
{
    return meas::parseOutMeas(thrCollect, { bThrReplyExpected, bThrReceived }, frame, mEventTables.thresholds);
}

void PortProcess::onMeasReset(int chan)
{
    if (bDebug)
        zlog() << "onMeasReset begin";
    // Collected first: each frame pauses in the write path, where queued calls
    // may change the cards.
    QVector<int> outputSlots;
    for (const Card& card : qAsConst(vectCards)) {
        if (card.present && card.getType() == CardOutput)
            outputSlots << card.getSlot();
    }
    for (int slot : qAsConst(outputSlots))
        emit slUARTwrite(frames::measReset(slot, chan));
}
