// The write codes of the numbered operator commands: the plain logic of
// writecodes.cpp decides, the worker does what it hands back, in order, and
// answers last.

#include "portprocess.h"

#include "gnsswritecodes.h"
#include "log.h"
#include "slotsmodel.h"
#include "writecodes.h"

void PortProcess::runWriteCode(qintptr sockId, const QString& strData, int command, int slot, int chan,
                               const QStringList& lArgs)
{
    writecodes::Shelf shelf { vectCards, mEventTables, *mSlotsModel, bStartupPending, mClock.secs(), bDebug };
    // In emulator mode no card could confirm a transfer: 112 and 113 queue nothing.
    const writecodes::Outcome out = writecodes::isGnssCode(command)
        ? writecodes::gnssWrite(vectCards, *mSlotsModel, command, slot, chan, lArgs, !bEmulator, bDebug)
        : writecodes::write(shelf, command, slot, chan, lArgs);
    if (out.recountAlarms)
        bRecountAlarms = true;
    if (out.thrRequestCleared)
        bThrRequested = false;
    for (const writecodes::Step& step : out.steps) {
        switch (step.kind) {
        case writecodes::Step::Log:
            zlogLines({ step.items });
            break;
        case writecodes::Step::Frame:
            emit slUARTwrite(step.frame);
            break;
        case writecodes::Step::Rows:
            emit sSaveTable(step.rows, QStringLiteral("EventLog"));
            break;
        case writecodes::Step::AlarmLines:
            emit sTcpAlrmMessages(step.items);
            break;
        }
    }
    if (out.answer)
        emit sCommandResult(sockId, strData, slot, command, out.lines);
}
