// The management block in slot 18: its status reply (5Dh) with the power
// inputs, fuses, power blocks and alarm sound, and the controller's network
// parameters that its record keeps.

#include "portprocess.h"

#include "bmstatus.h"
#include "slotsmodel.h"

// 5Dh: always the record of slot 18, whatever the frame's slot byte. Its
// alarms are sent at once, also in the quiet start, lines before rows.
int PortProcess::parseBMStatus(const QByteArray& frame)
{
    BMStatus status;
    if (vectCards.size() <= BMSlot || BMCard::decodeStatus(frame, status) == 0)
        return 0;
    const bmstatus::Gates gates { bPowerSlots, bPowerA19, bPowerA20 };
    const bmstatus::Output out = bmstatus::apply(vectCards[BMSlot], status, *mSlotsModel, mEventTables, gates,
                                                 mClock.secs(), bRecountAlarms);
    emitAlarmLines(out.lines);
    if (!out.rows.isEmpty())
        emit sSaveTable(out.rows, QStringLiteral("EventLog"));
    return 1;
}

void PortProcess::onSendServerParams(QString name, QString addr, QString netmask, int port, int banThrs,
                                     QString gateway)
{
    if (vectCards.size() <= BMSlot)
        return;
    vectCards[BMSlot].bmPart.setServerParams(name, addr, netmask, port, banThrs, gateway);
    startSnmpAgent(addr);
}
