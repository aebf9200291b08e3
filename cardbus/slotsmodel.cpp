/*
 * Keeps slot facts in parallel containers that share the slot number as index, and measurement
 * records in a list indexed by channel. The constructor gives the containers their full length and
 * later calls replace entries in place, so a range check is enough before indexing. A measurement
 * enters through setMeasRecord, is kept alive by measUpdated and expires through checkMeasTimeout;
 * getMeasLogRows and getMeasStat skip records whose bValid is false.
 */
#include "slotsmodel.h"

#include "card.h"
#include "cardtypes.h"
#include "log.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Starting lengths only: setPriS and setPriT replace the whole inner vector, so a table can later
// have another length.
constexpr int PriSEntries = 20;
constexpr int PriTEntries = 18;
constexpr qint32 MtieMissing = -1;
constexpr qint32 DfFMissing = std::numeric_limits<qint32>::max();

QVariant missingValue() { return QVariant(std::numeric_limits<double>::quiet_NaN()); }

QString tdevText(double value) { return std::isnan(value) ? QStringLiteral("-") : QString::number(value, 'g', 6); }

// Words other than the marker are shown as unsigned: -2 prints as 4294967294, while -1 prints as a
// dash.
QString mtieText(qint32 value)
{
    return value == MtieMissing ? QStringLiteral("-") : QString::number(quint32(value));
}

QString dfFText(qint32 value) { return value == DfFMissing ? QStringLiteral("-") : QString::number(value); }

// "<chan>, <name>, v1, v2, v3, v4, v5"
template <typename T, typename F>
QString statLine(int chan, const char* name, const std::array<T, MeasTauCount>& values, F text)
{
    QStringList items { QString::number(chan), QLatin1String(name) };
    for (const T& v : values)
        items << text(v);
    return items.join(QStringLiteral(", "));
}

} // namespace

SlotsModel::SlotsModel()
    : vectPresent(SlotCount, false)
    , vectInventory(SlotCount)
    , vectAlarmLines(SlotCount)
    , vectPrm(SlotCount)
    , vectPar(SlotCount)
    , vectPriS(SlotCount, QVector<int>(PriSEntries, 0))
    , vectPriT(SlotCount, QVector<int>(PriTEntries, 0))
    , vectMeas(QVector<MeasRecord>(MeasChannelCount).toList())
    , vectConfigured(SlotCount, false)
    , vectConfTypes(SlotCount, CardNone)
    , vectCardData(QVector<CommonCardData>(SlotCount).toList())
{
}

// Converting to unsigned lets one comparison reject both ends: -1 becomes 4294967295, far above
// SlotCount.
bool SlotsModel::isSlot(int slot) { return unsigned(slot) < unsigned(SlotCount); }

bool SlotsModel::isChannel(int chan) { return unsigned(chan) < unsigned(MeasChannelCount); }

bool SlotsModel::isPresent(int slot) const { return isSlot(slot) && vectPresent.at(slot); }

void SlotsModel::setPresent(int slot, bool present)
{
    if (isSlot(slot))
        vectPresent[slot] = present;
}

QString SlotsModel::getInventory(int slot) const { return isSlot(slot) ? vectInventory.at(slot) : QString(); }

void SlotsModel::setInventory(int slot, const QString& line)
{
    if (isSlot(slot))
        vectInventory[slot] = line;
}

void SlotsModel::setAlarmLines(int slot, const QStringList& lines)
{
    if (isSlot(slot))
        vectAlarmLines[slot] = lines;
}

void SlotsModel::setPrm(int slot, const QStringList& lines)
{
    if (isSlot(slot))
        vectPrm[slot] = lines;
}

void SlotsModel::setPar(int slot, const QStringList& lines)
{
    if (isSlot(slot))
        vectPar[slot] = lines;
}

void SlotsModel::setPriS(int slot, const QVector<int>& priorities)
{
    if (isSlot(slot))
        vectPriS[slot] = priorities;
}

void SlotsModel::setPriT(int slot, const QVector<int>& priorities)
{
    if (isSlot(slot))
        vectPriT[slot] = priorities;
}

bool SlotsModel::isConfigured(int slot) const { return isSlot(slot) && vectConfigured.at(slot); }

QVector<bool> SlotsModel::getConfFlags() const { return vectConfigured; }

QVector<int> SlotsModel::getConfTypes() const { return vectConfTypes; }

// The kind is stored even when configured is false, so readers of getConfTypes need getConfFlags
// to tell which kinds count.
void SlotsModel::setConfCard(int slot, bool configured, int cardType)
{
    if (!isSlot(slot))
        return;
    vectConfigured[slot] = configured;
    vectConfTypes[slot] = cardType;
}

void SlotsModel::clearConfCards()
{
    vectConfigured.fill(false);
    vectConfTypes.fill(CardNone);
}

QStringList SlotsModel::getConfigList() const
{
    QStringList lines;
    for (int slot = 0; slot < SlotCount; ++slot) {
        // The flag alone decides: a slot configured with the unknown kind -1 still gets a line.
        if (vectConfigured.at(slot))
            lines << Card::slotToAddress(slot) + QStringLiteral(", ") + cardTypeName(vectConfTypes.at(slot));
    }
    return lines;
}

QString SlotsModel::cardTypeName(int cardType) { return Card::cardTypeName(cardType); }

CommonCardData SlotsModel::getCardData(int slot) const
{
    return isSlot(slot) ? vectCardData.at(slot) : CommonCardData();
}

void SlotsModel::setCardData(int slot, const CommonCardData& data)
{
    if (isSlot(slot))
        vectCardData[slot] = data;
}

// Entries are reset one by one because clearing the list would shorten it, and getCardData would
// then index past its end.
void SlotsModel::clearCardData()
{
    for (CommonCardData& data : vectCardData)
        data = CommonCardData();
}

void SlotsModel::setMeasRecord(int chan, const MeasRecord& record)
{
    if (!isChannel(chan))
        return;
    MeasRecord stored = record;
    // The words are binary64 bit patterns: copy the bits, never convert.
    static_assert(sizeof(double) == sizeof(quint64), "binary64 doubles");
    for (int tau = 0; tau < MeasTauCount; ++tau)
        std::memcpy(&stored.tdev[tau], &stored.tdevIn[tau], sizeof(double));
    vectMeas[chan] = stored;
}

// Restarts the timeout but leaves bValid alone, so an expired record stays invalid until
// setMeasValid or setMeasRecord sets the flag.
void SlotsModel::measUpdated(int chan)
{
    if (!isChannel(chan))
        return;
    MeasRecord& r = vectMeas[chan];
    r.updateCounter += 10;
    // The wrap comes before the copy below, so both counters stay level: 990 goes to 1000, and the
    // next refresh makes 1010, which becomes 0 in both.
    if (r.updateCounter > 1000)
        r.updateCounter = 0;
    r.checkCounter = r.updateCounter;
}

void SlotsModel::setMeasValid(int chan, bool valid)
{
    if (isChannel(chan))
        vectMeas[chan].bValid = valid;
}

void SlotsModel::checkMeasTimeout()
{
    for (MeasRecord& r : vectMeas) {
        ++r.checkCounter;
        // Right after a refresh the difference is 0, so 20 checks pass and the 21st clears the
        // flag. The counter keeps running afterwards, so setting bValid without a refresh lasts
        // only until the next check.
        if (r.checkCounter - r.updateCounter > 20)
            r.bValid = false;
    }
}

QList<MeasLogRow> SlotsModel::getMeasLogRows(qint64 time) const
{
    QList<MeasLogRow> rows;
    for (int chan = 0; chan < vectMeas.size(); ++chan) {
        const MeasRecord& r = vectMeas.at(chan);
        zlog() << chan << (r.bValid ? "true" : "false");
        if (!r.bValid)
            continue;
        // Row layout: channel, row kind (0 TDEV, 1 MTIE, 2 df_F), time, one value per tau, then
        // outSlot and genSlot.
        MeasLogRow tdev { chan, 0, time };
        MeasLogRow mtie { chan, 1, time };
        MeasLogRow dfF { chan, 2, time };
        for (int tau = 0; tau < MeasTauCount; ++tau) {
            tdev << r.tdev[tau];
            mtie << (r.mtie[tau] == MtieMissing ? missingValue() : QVariant(quint32(r.mtie[tau])));
            dfF << (r.dfF[tau] == DfFMissing ? missingValue() : QVariant(r.dfF[tau]));
        }
        // Pointers are needed because a braced list holds const copies; the slot numbers must be
        // appended to the three rows themselves.
        for (MeasLogRow* row : { &tdev, &mtie, &dfF }) {
            *row << r.outSlot << r.genSlot;
            rows << *row;
        }
    }
    return rows;
}

// Lines are grouped by quantity, and each carries its channel number because invalid channels
// leave gaps.
QList<QStringList> SlotsModel::getMeasStat() const
{
    QStringList tdev;
    QStringList mtie;
    QStringList dfF;
    for (int chan = 0; chan < vectMeas.size(); ++chan) {
        const MeasRecord& r = vectMeas.at(chan);
        if (!r.bValid)
            continue;
        tdev << statLine(chan, "TDEV", r.tdev, tdevText);
        mtie << statLine(chan, "MTIE", r.mtie, mtieText);
        dfF << statLine(chan, "df_F", r.dfF, dfFText);
    }
    return { tdev, mtie, dfF };
}
