/*
 * Answers reads and writes of the controller's own objects from the record in the management slot
 * and the trap settings held by the configuration. A read finds the column in a table of small
 * reader functions, while a write goes through a switch that checks the value before anything
 * changes. Both ask managementBlock() first and answer noSuchInstance when it gives null. Network
 * address and mask can be written only between a BeginEdit and an EndEdit of 1, and stay in this
 * object as pending values. The trap columns change the configuration's settings directly.
 */
#include "monitoringcardstrategy.h"

#include "agentconfig.h"
#include "values.h"

using dovav::Oid;
using dovav::RawData;

namespace {

// SNMP error-status badValue. Once it is in the status, the caller does not use the returned
// element.
constexpr int BadValue = 3;

RawData integer(int value)
{
    RawData element;
    dovav::encodeInteger(value, element);
    return element;
}

RawData ipAddress(const QHostAddress& value)
{
    RawData element;
    dovav::encodeIpAddress(value, element);
    return element;
}

// Says that there is no value here, which is not a refusal: the status is left alone.
RawData noSuchInstance()
{
    RawData element;
    dovav::encodeNoSuchInstance(element);
    return element;
}

// A value that does not decode reads as 0.
int integerOf(const RawData& value)
{
    int number = 0;
    dovav::decodeInteger(value, number);
    return number;
}

// What a get reads, column by column, from the management block's record
// and the trap settings.
struct Reader {
    quint16 column;
    // A plain function pointer, so the readers capture nothing; the record, the trap settings and
    // the edit flag are handed in on each call.
    RawData (*read)(const Card& bm, const dovav::TrapSettings& traps, bool editing);
};

// get() compares the column numbers instead of indexing by them, so the order of the entries is
// free. A column without an entry reads noSuchInstance.
const Reader Readers[] = {
    { MonitoringCardAgentStrategy::Kind, [](const Card& bm, const dovav::TrapSettings&, bool) {
         return integer(bm.type);
     } },
    { MonitoringCardAgentStrategy::DeviceName, [](const Card& bm, const dovav::TrapSettings&, bool) {
         RawData element;
         dovav::encodeOctetString(bm.bmPart.getServerParams().name, element);
         return element;
     } },
    { MonitoringCardAgentStrategy::ThresholdAlarms, [](const Card& bm, const dovav::TrapSettings&, bool) {
         // The record stores the ban and the column shows its opposite: banned reads 0, not banned
         // reads 1.
         return integer(bm.bmPart.getBanThrs() ? 0 : 1);
     } },
    { MonitoringCardAgentStrategy::Address, [](const Card& bm, const dovav::TrapSettings&, bool) {
         return ipAddress(QHostAddress(bm.bmPart.getServerParams().addr));
     } },
    { MonitoringCardAgentStrategy::Netmask, [](const Card& bm, const dovav::TrapSettings&, bool) {
         return ipAddress(QHostAddress(bm.bmPart.getServerParams().mask));
     } },
    { MonitoringCardAgentStrategy::BeginEdit, [](const Card&, const dovav::TrapSettings&, bool editing) {
         return integer(editing ? 1 : 0);
     } },
    { MonitoringCardAgentStrategy::EndEdit, [](const Card&, const dovav::TrapSettings&, bool) { return integer(0); } },
    { MonitoringCardAgentStrategy::TrapsEnabled, [](const Card&, const dovav::TrapSettings& traps, bool) {
         return integer(traps.isEnabled() ? 1 : 0);
     } },
    { MonitoringCardAgentStrategy::AddTrapDestination, [](const Card&, const dovav::TrapSettings&, bool) {
         // Adding is an action with no stored value to read back, so the column reads as a null
         // address.
         return ipAddress(QHostAddress());
     } },
    { MonitoringCardAgentStrategy::RemoveTrapDestination, [](const Card&, const dovav::TrapSettings&, bool) {
         return ipAddress(QHostAddress());
     } },
    { MonitoringCardAgentStrategy::PowerInput1, [](const Card& bm, const dovav::TrapSettings&, bool) {
         return integer(bm.bmPart.getPwr1() ? 1 : 0);
     } },
    { MonitoringCardAgentStrategy::PowerInput2, [](const Card& bm, const dovav::TrapSettings&, bool) {
         return integer(bm.bmPart.getPwr2() ? 1 : 0);
     } },
    { MonitoringCardAgentStrategy::Fuse1, [](const Card& bm, const dovav::TrapSettings&, bool) {
         return integer(bm.bmPart.getFuse1() ? 1 : 0);
     } },
    { MonitoringCardAgentStrategy::Fuse2, [](const Card& bm, const dovav::TrapSettings&, bool) {
         return integer(bm.bmPart.getFuse2() ? 1 : 0);
     } },
};

} // namespace

MonitoringCardAgentStrategy::MonitoringCardAgentStrategy(QVector<Card>* cards, dovav::AgentConfig* config)
    : mCards(cards), mConfig(config)
{
}

// Null unless both the slot's record and the configuration exist, so callers that pass this check
// may also dereference mConfig. The pointer goes into the vector's own storage and must not be
// kept after the vector changes.
const Card* MonitoringCardAgentStrategy::managementBlock() const
{
    if (!mCards || mCards->size() < SlotCount || !mConfig)
        return nullptr;
    // at() reads without detaching the implicitly shared vector, which a non-const operator[]
    // could do.
    return &mCards->at(BMSlot);
}

RawData MonitoringCardAgentStrategy::get(quint16 column, const Oid&, int*)
{
    const Card* bm = managementBlock();
    if (!bm)
        return noSuchInstance();
    for (const Reader& reader : Readers) {
        if (reader.column == column)
            return reader.read(*bm, mConfig->trapSettings(), mEditing);
    }
    return noSuchInstance();
}

RawData MonitoringCardAgentStrategy::set(quint16 column, const Oid& index, const RawData& value, int* status)
{
    // Stands in for a missing status pointer, so that the cases below can write the status without
    // a check.
    int ignored = 0;
    if (!status)
        status = &ignored;
    // Must come before the trap settings are fetched, since it also rules out a null mConfig.
    if (!managementBlock())
        return noSuchInstance();
    dovav::TrapSettings& traps = mConfig->trapSettings();
    switch (column) {
    case ThresholdAlarms: {
        const int wanted = integerOf(value);
        // The later get() does not touch the status, so a refusal set here survives: 2 leaves
        // badValue, while 0 and 1 pass and are answered with the present value.
        if (wanted != 0 && wanted != 1)
            *status = BadValue;
        // Nothing changes: the ban belongs to the operators' commands.
        return get(ThresholdAlarms, index, status);
    }
    case Address:
    case Netmask: {
        // Outside an edit the write is refused and the pending values stay as they were.
        if (!mEditing) {
            *status = BadValue;
            return noSuchInstance();
        }
        // The reference selects the member to fill, so one body serves both columns. The answer is
        // encoded from the stored address, not copied from the request.
        QHostAddress& pending = column == Address ? mPendingAddress : mPendingNetmask;
        pending = dovav::decodeIpAddress(value);
        return ipAddress(pending);
    }
    case BeginEdit: {
        const int wanted = integerOf(value);
        // A 1 clears both pending values even when an edit is already open, so it restarts the
        // edit. A 0 changes nothing, and during an edit the answer is still 1.
        if (wanted == 1) {
            mPendingAddress = QHostAddress();
            mPendingNetmask = QHostAddress();
            mEditing = true;
        } else if (wanted != 0) {
            *status = BadValue;
        }
        return integer(mEditing ? 1 : 0);
    }
    case EndEdit: {
        const int wanted = integerOf(value);
        // Closing the edit drops the pending address and mask, so they can be read only while the
        // edit is open.
        if (wanted == 1) {
            mPendingAddress = QHostAddress();
            mPendingNetmask = QHostAddress();
            mEditing = false;
        } else if (wanted != 0) {
            *status = BadValue;
        }
        return integer(1);
    }
    case TrapsEnabled: {
        const int wanted = integerOf(value);
        if (wanted == 0 || wanted == 1)
            traps.setEnabled(wanted == 1);
        else
            *status = BadValue;
        // Read back from the settings, so after a refused value such as 2 it still shows the flag
        // in force.
        return integer(traps.isEnabled() ? 1 : 0);
    }
    case AddTrapDestination: {
        const QHostAddress address = dovav::decodeIpAddress(value);
        // A null address leaves the destination list unchanged and the status untouched.
        if (!address.isNull())
            traps.addDestination(address);
        return value;
    }
    case RemoveTrapDestination: {
        const QHostAddress address = dovav::decodeIpAddress(value);
        if (!address.isNull())
            traps.removeDestination(address);
        // The same null address that a read of this column gives.
        return ipAddress(QHostAddress());
    }
    default:
        // The kind, the device name, the power inputs and fuses, and any
        // other column: not writable here.
        return noSuchInstance();
    }
}
