#include "gnsswritecodes.h"

#include "commandcode.h"
#include "converters.h"
#include "frame_builders.h"
#include "netconfqueue.h"
#include "netconfframes.h"
#include "slotsmodel.h"

#include <initializer_list>

namespace writecodes {

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray data;
    for (int v : values)
        data.append(char(v & 0xFF));
    return data;
}

const QString CommandComplete = QStringLiteral("Command complete");
const QString Error = QStringLiteral("Error");

constexpr int CmdSetRegister = 0x08;
constexpr char SubSelSys = 0x0C;
constexpr char SubAdvSet = 0x12;
constexpr int KindNet = 0;
constexpr int KindNtp = 1;
constexpr int KindPtp = 2;
constexpr int ReceiverSwFourSystems = 29;

void log(Outcome& out, const QStringList& items)
{
    Step step;
    step.kind = Step::Log;
    step.items = items;
    out.steps.append(step);
}

void frame(Outcome& out, const QByteArray& bytes)
{
    // The frame is always written to the debug channel before it goes out.
    log(out, { QStringLiteral("uartCmd "), QString::fromLatin1(bytes.toHex(' ').toUpper()) });
    Step step;
    step.kind = Step::Frame;
    step.frame = bytes;
    out.steps.append(step);
}

Outcome answer(Outcome out, const QStringList& lines)
{
    out.answer = true;
    out.lines += lines;
    return out;
}

// An 8-bit field given as a decimal number: false for a word that is no
// number or one its byte cannot hold (-128..255).
bool byteValue(const QString& word, int& value)
{
    bool ok = false;
    value = word.toInt(&ok);
    return ok && value >= -128 && value <= 255;
}

// An unsigned 8-bit field given as a decimal unsigned 16-bit number.
bool ubyteValue(const QString& word, int& value)
{
    bool ok = false;
    value = word.toUShort(&ok);
    return ok && value <= 255;
}

// An address field of a group: a dotted address of four numbers 0-255
// replaces it, an empty value keeps it. False for any other value, and when
// the field would not hold such an address afterwards.
bool takeAddress(QString& field, const QString& value)
{
    quint8 parts[4];
    if (value.isEmpty())
        return netconfframes::dottedParts(field, parts);
    if (!netconfframes::dottedParts(value, parts))
        return false;
    field = value;
    return true;
}

int systemBit(const QString& word)
{
    static const struct {
        const char* name;
        int bit;
    } systems[] = { { "GPS", 1 }, { "Glonass", 2 }, { "BeiDou", 4 }, { "Galileo", 8 } };
    for (const auto& s : systems) {
        if (word.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0)
            return s.bit;
    }
    return 0;
}

Outcome selSys(const GNSSCard& gnss, int slot, const QStringList& args)
{
    Outcome out;
    if (args.isEmpty())
        return answer(out, { QStringLiteral("Wrong GNSS value!"), Error });
    const int words = gnss.getReceiverSW() == ReceiverSwFourSystems ? 4 : 2;
    int mask = 0;
    bool failed = false;
    for (int i = 0; i < words && i < args.size(); ++i) {
        const int bit = systemBit(args.at(i));
        if (bit == 0) {
            out.lines << QStringLiteral("Wrong GNSS value%1!").arg(i + 1);
            failed = true;
        }
        mask |= bit;
    }
    if (failed)
        return answer(out, { Error });
    frame(out, frames::cmd(slot, CmdSetRegister, bytes({ SubSelSys, mask })));
    return answer(out, { CommandComplete });
}

Outcome advSet(const GNSSCard& gnss, int slot, int chan, const QStringList& args)
{
    Outcome out;
    if (args.isEmpty())
        return answer(out, { Error });
    const GnssModule current = gnss.getGnssModule();
    int mode = current.AdvSetMode;
    bool coordSys = current.CoordSys;
    bool altInval = current.AltInval;
    const QString& word = args.first();
    const auto starts = [&word](const char* value) { return word.startsWith(QLatin1String(value)); };
    bool known = true;
    switch (chan) {
    case 0:
        if (starts("Off"))
            mode = 0;
        else if (starts("Accum"))
            mode = 1;
        else if (starts("FixPnt"))
            mode = 2;
        else
            known = false;
        break;
    case 1:
        if (starts("LatLonAlt"))
            coordSys = true;
        else if (starts("XYZ"))
            coordSys = false;
        else
            known = false;
        break;
    case 2:
        if (starts("ON"))
            altInval = true;
        else if (starts("OFF"))
            altInval = false;
        else
            known = false;
        break;
    default:
        // No setting is named.
        known = false;
        break;
    }
    if (!known)
        return answer(out, { Error });
    const char bits = char((coordSys ? 1 : 0) | (altInval ? 2 : 0));
    frame(out, frames::cmd(slot, CmdSetRegister, bytes({ SubAdvSet, mode, 0, bits, 0 })));
    return answer(out, { CommandComplete });
}

bool portAndNumber(Outcome& out, int port, int number)
{
    if (port != 0 && port != 1) {
        log(out, { QStringLiteral("Wrong port number!") });
        return false;
    }
    if (number < 0 || number > 15) {
        log(out, { QStringLiteral("Wrong config number!") });
        return false;
    }
    return true;
}

// Queues the transfer of one group: for a write of NET (which goes out as a
// clear of the whole configuration first) `restore` names the groups to
// write again after it, NTP and PTP.
void queueTransfer(Outcome& out, GNSSCard& gnss, int slot, int port, int number, int kind, bool clear, bool trace,
                   const NetConfig* restore = nullptr)
{
    NetConfSendItem item;
    item.port = port;
    item.configNum = number;
    item.netDone = kind != KindNet;
    item.ntpDone = kind != KindNtp;
    item.ptpDone = kind != KindPtp;
    switch (kind) {
    case KindNet:
        // A clear of NET empties the whole configuration on the card first.
        item.netClear = true;
        item.netSet = !clear;
        if (restore) {
            item.ntpSet = restore->ntpValid;
            item.ntpDone = !restore->ntpValid;
            item.ptpSet = restore->ptpValid;
            item.ptpDone = !restore->ptpValid;
        }
        break;
    case KindNtp:
        (clear ? item.ntpClear : item.ntpSet) = true;
        break;
    default:
        (clear ? item.ptpClear : item.ptpSet) = true;
        break;
    }
    gnss.lNetConfSend.append(item);

    // A NET write or clear reads back all three groups, since a clear of NET
    // empties them all.
    for (int k : { KindNet, KindNtp, KindPtp }) {
        if (kind == KindNet || k == kind)
            gnss.lNetConfReq.append(netconf::readRequest(slot, port, number, k, false));
    }
    if (trace && !clear)
        log(out, { QStringLiteral("cmdSetGNnetConfig lNetConfReq size "), QString::number(gnss.lNetConfReq.size()) });
}

// NET: address, mask, gateway, ToS. An empty address, mask or gateway keeps
// the stored one. True when every value was taken.
bool takeNet(NetConfig& c, const QStringList& values)
{
    if (values.size() != 4)
        return false;
    if (!takeAddress(c.ip4, values.at(0)) || !takeAddress(c.mask, values.at(1))
        || !takeAddress(c.gateway, values.at(2)))
        return false;
    int tos = 0;
    if (!byteValue(values.at(3), tos))
        return false;
    c.ToS = tos & 0xFF;
    c.netValid = true;
    return true;
}

// NTP: stratum (empty keeps the stored one) and the server reference id.
bool takeNtp(NetConfig& c, const QStringList& values)
{
    if (values.size() != 2)
        return false;
    if (!values.at(0).isEmpty()) {
        int stratum = 0;
        if (!ubyteValue(values.at(0), stratum))
            return false;
        c.stratum = stratum;
    }
    bool ok = false;
    values.at(1).toUInt(&ok);
    if (!ok)
        return false;
    c.serverRefId = values.at(1);
    c.ntpValid = true;
    return true;
}

// PTP: fifteen values, a Slave's remote master address and MAC switch
// after them, and its MAC when the switch is ON. An empty clock id or
// remote master address keeps the stored one.
bool takePtp(NetConfig& c, const QStringList& v)
{
    if (v.size() < 15)
        return false;
    int domain = 0;
    const int codes[] = { stringToTxMode(v.at(0)),         stringToWayMode(v.at(1)),  stringToSyncMode(v.at(2)),
                          stringToDelayMechanism(v.at(3)), stringToProtocol(v.at(5)), stringToPtpMode(v.at(6)) };
    if (!byteValue(v.at(4), domain))
        return false;
    for (int code : codes) {
        if (code < 0)
            return false;
    }
    c.txMode = codes[0];
    c.wayMode = codes[1];
    c.syncMode = codes[2];
    c.delayMechanism = codes[3];
    c.domainNumber = domain;
    c.protocol = codes[4];
    c.ptpMode = codes[5];

    if (!v.at(7).isEmpty()) {
        bool ok = false;
        v.at(7).toULongLong(&ok);
        if (!ok)
            return false;
        c.clockId = v.at(7);
    }

    int timing[4];
    for (int i = 0; i < 4; ++i) {
        if (!byteValue(v.at(8 + i), timing[i]))
            return false;
    }
    c.announceTimeout = qint8(timing[0]);
    c.syncInterval = qint8(timing[1]);
    c.delayRequest = qint8(timing[2]);
    c.pDelayRequest = qint8(timing[3]);

    int prio[3];
    for (int i = 0; i < 3; ++i) {
        if (!ubyteValue(v.at(12 + i), prio[i]))
            return false;
    }
    c.priority1 = quint8(prio[0]);
    c.priority2 = quint8(prio[1]);
    c.clockClass = quint8(prio[2]);

    if (c.ptpMode != 0) {
        // Master: no remote master.
        c.remoteMasterAddress.clear();
        c.remoteMasterMAC.clear();
        c.enableRemoteMAC = false;
        c.ptpValid = true;
        return true;
    }
    if (v.size() < 17 || !takeAddress(c.remoteMasterAddress, v.at(15)))
        return false;
    if (v.at(16) == QLatin1String("ON")) {
        quint8 mac[6];
        if (v.size() < 18 || !netconfframes::macParts(v.at(17), mac))
            return false;
        c.remoteMasterMAC = v.at(17);
        c.enableRemoteMAC = true;
        c.ptpValid = true;
        return true;
    }
    if (v.at(16) == QLatin1String("OFF")) {
        c.remoteMasterMAC.clear();
        c.enableRemoteMAC = false;
        c.ptpValid = true;
        return true;
    }
    return false;
}

// The groups a NET write has to write again after the clear that goes
// first: NTP and PTP as the record holds them when valid there, otherwise as
// the card last reported them (`reported`, may be null). A group valid in
// neither stays cleared.
void keepGroups(NetConfig& c, const GnssNetConfig* reported)
{
    if (!reported)
        return;
    if (!c.ntpValid && reported->ntpValid) {
        c.stratum = reported->stratum;
        c.serverRefId = reported->serverRefId;
        c.ntpValid = true;
    }
    if (!c.ptpValid && reported->ptpValid) {
        c.txMode = reported->txMode;
        c.wayMode = reported->wayMode;
        c.syncMode = reported->syncMode;
        c.delayMechanism = reported->delayMechanism;
        c.domainNumber = reported->domainNumber;
        c.protocol = reported->protocol;
        c.ptpMode = reported->ptpMode;
        c.clockId = QString::number(reported->clockIdNumber);
        c.announceTimeout = reported->announceTimeout;
        c.syncInterval = reported->syncInterval;
        c.delayRequest = reported->delayRequest;
        c.pDelayRequest = reported->pDelayRequest;
        c.priority1 = reported->priority1;
        c.priority2 = reported->priority2;
        c.clockClass = reported->clockClass;
        c.remoteMasterAddress = reported->remoteMasterAddress;
        c.enableRemoteMAC = reported->enableRemoteMAC;
        c.remoteMasterMAC = reported->remoteMasterMAC;
        c.ptpValid = true;
    }
}

// What the card last reported of configuration `number` of `port`; null
// when its model holds no such entry.
const GnssNetConfig* reportedOf(const GNSSCard& gnss, int port, int number)
{
    if (port < 0 || port >= gnss.ports.size())
        return nullptr;
    const QList<GnssNetConfig>& configs = gnss.ports.at(port).netConfigs;
    return number >= 0 && number < configs.size() ? &configs.at(number) : nullptr;
}

} // namespace

bool isGnssCode(int command)
{
    return command == cmdSetSelSys || command == cmdSetGNnetConfig || command == cmdClearNetConfig
        || command == cmdSetAdvSet;
}

Outcome setNetConfig(CommonCardData& record, bool& stored, GNSSCard& gnss, int slot, int chan,
                     const QStringList& lArgs, bool queue, bool trace)
{
    Outcome out;
    stored = false;
    if (lArgs.size() != 3)
        return answer(out, { Error });
    bool numberOk = false;
    bool kindOk = false;
    const int number = lArgs.at(0).toInt(&numberOk);
    const int kind = lArgs.at(1).toInt(&kindOk);
    const int port = chan;
    if (!portAndNumber(out, port, numberOk ? number : -1))
        return answer(out, { Error });
    // A kind that is no number or names no group: nothing to store, nothing
    // the card could be sent.
    if (!kindOk || kind < KindNet || kind > KindPtp)
        return answer(out, { Error });

    // A group is stored, and sent, only when every one of its values was
    // taken: anything less would reach the card as a group with holes (and
    // a NET write clears the whole configuration first).
    NetConfig c = record.gnss.ports[size_t(port)].netConfigs[size_t(number)];
    const QStringList values = lArgs.at(2).split(QLatin1Char(','));
    bool taken = false;
    switch (kind) {
    case KindNet:
        taken = takeNet(c, values);
        break;
    case KindNtp:
        taken = takeNtp(c, values);
        break;
    default:
        taken = takePtp(c, values);
        break;
    }
    if (!taken)
        return answer(out, { Error });

    if (queue && kind == KindNet)
        keepGroups(c, reportedOf(gnss, port, number));
    record.gnss.ports[size_t(port)].netConfigs[size_t(number)] = c;
    stored = true;
    if (queue)
        queueTransfer(out, gnss, slot, port, number, kind, false, trace, &c);
    return answer(out, { CommandComplete, CommandComplete });
}

Outcome clearNetConfig(GNSSCard& gnss, int slot, int chan, const QStringList& lArgs, bool queue, bool trace)
{
    Outcome out;
    if (lArgs.size() != 2)
        return answer(out, { Error });
    const int number = lArgs.at(0).toInt();
    const int kind = lArgs.at(1).toInt();
    if (!portAndNumber(out, chan, number))
        return answer(out, { Error });
    if (kind < KindNet || kind > KindPtp)
        return answer(out, { Error });
    if (queue)
        queueTransfer(out, gnss, slot, chan, number, kind, true, trace);
    return answer(out, { CommandComplete });
}

Outcome gnssWrite(QVector<Card>& cards, SlotsModel& store, int command, int slot, int chan,
                  const QStringList& lArgs, bool queue, bool trace)
{
    if (slot < 0 || slot >= cards.size())
        return Outcome();
    GNSSCard& gnss = cards[slot].gnssPart;
    switch (command) {
    case cmdSetSelSys:
        return selSys(gnss, slot, lArgs);
    case cmdSetAdvSet:
        return advSet(gnss, slot, chan, lArgs);
    case cmdClearNetConfig:
        return clearNetConfig(gnss, slot, chan, lArgs, queue, trace);
    case cmdSetGNnetConfig: {
        CommonCardData record = store.getCardData(slot);
        bool stored = false;
        const Outcome out = setNetConfig(record, stored, gnss, slot, chan, lArgs, queue, trace);
        if (stored)
            store.setCardData(slot, record);
        return out;
    }
    default:
        return Outcome();
    }
}

} // namespace writecodes
