/*
 * Works on the values passed in and gives back packed bytes, edited threshold records or ready
 * frames. The priority part swaps two entries of a list and packs the result by nibbles. The
 * threshold part edits the record vector in place, while the frame functions pick output slots
 * from the cards and build frames slot by slot. No state is kept between calls, so storing a
 * threshold and framing it are separate steps for the caller.
 */
#include "priorities_thresholds.h"

#include "frame_builders.h"

namespace prithr {

namespace {

constexpr int MeasTypes = 3;
constexpr int Intervals = 5;

// Any mType other than 0 or 1 lands on df_F_thr, so storeThreshold checks the range before it
// calls this.
std::array<qint32, 5>& valuesOf(ThresholdRecord& record, int mType)
{
    switch (mType) {
    case 0:
        return record.TDEV_thr;
    case 1:
        return record.MTIE_thr;
    default:
        return record.df_F_thr;
    }
}

bool isOutput(const Card& card)
{
    return card.present && card.getType() == CardOutput;
}

} // namespace

QByteArray packPriorities(const QVector<int>& list)
{
    QByteArray payload;
    for (int j = 0; 2 * j < list.size(); ++j) {
        // The even entry takes the low nibble: {1, 2, 3} packs to 0x21, 0x03.
        int byte = list.at(2 * j);
        if (2 * j + 1 < list.size())
            byte += 16 * list.at(2 * j + 1);
        payload.append(char(byte & 0xFF));
    }
    return payload;
}

bool setNewPrior(int index, int newPrior, const QVector<int>& list, QByteArray& payload, QStringList* log)
{
    if (index < 0 || index >= list.size()) {
        if (log)
            *log << QStringLiteral("setNewPrior index error ") << QString::number(index);
        return false;
    }
    // For {1, 2, 3}, index 0 and newPrior 3 the holder is entry 2; the swap gives {3, 2, 1},
    // packed as 0x23, 0x01. Swapping keeps the same set of values in the list.
    const int holder = list.indexOf(newPrior);
    if (holder < 0 || holder == index)
        return false;
    QVector<int> reordered = list;
    reordered[holder] = list.at(index);
    reordered[index] = newPrior;
    payload = packPriorities(reordered);
    return true;
}

void storeThreshold(QVector<ThresholdRecord>& records, bool bChanged, int channel, int mType, int mST, int newThr)
{
    // A negative channel passes this check and selects every record in the loop below.
    if (!bChanged || mType < 0 || mType >= MeasTypes || mST < 0 || mST >= Intervals || channel >= records.size())
        return;
    if (channel >= 0) {
        valuesOf(records[channel], mType)[size_t(mST)] = newThr;
        return;
    }
    for (ThresholdRecord& record : records)
        valuesOf(record, mType)[size_t(mST)] = newThr;
}

bool copyThresholds(QVector<ThresholdRecord>& records, int channel)
{
    if (channel < 0 || channel >= records.size())
        return false;
    // A copy, not a reference: the writes below may detach the vector's shared data.
    const ThresholdRecord source = records.at(channel);
    for (int r = 0; r < records.size(); ++r) {
        if (r == channel)
            continue;
        records[r].TDEV_thr = source.TDEV_thr;
        records[r].MTIE_thr = source.MTIE_thr;
        records[r].df_F_thr = source.df_F_thr;
    }
    return true;
}

QVector<int> presentOutputSlots(const QVector<Card>& cards)
{
    QVector<int> found;
    for (const Card& card : cards) {
        if (isOutput(card))
            found << card.getSlot();
    }
    return found;
}

QVector<int> activeOutputSlots(const QVector<Card>& cards)
{
    QVector<int> found;
    for (const Card& card : cards) {
        if (isOutput(card) && card.outputPart.getMode())
            found << card.getSlot();
    }
    return found;
}

QList<QByteArray> thresholdFrames(const QVector<Card>& cards, int channel, int mType, int mST, int newThr)
{
    QList<QByteArray> out;
    for (const int slot : activeOutputSlots(cards)) {
        if (channel >= 0) {
            out << frames::threshold(slot, channel, mType, mST, newThr);
            continue;
        }
        // With channel -1 and two active cards this gives 36 frames, all channels of one slot
        // before the next slot.
        for (int ch = 0; ch < EventTables::ThresholdChannels; ++ch)
            out << frames::threshold(slot, ch, mType, mST, newThr);
    }
    return out;
}

QList<QByteArray> allThrsChanFrames(const QVector<Card>& cards, int channel)
{
    QList<QByteArray> out;
    for (const int slot : activeOutputSlots(cards))
        out << frames::allThrsChan(slot, channel);
    return out;
}

QList<QByteArray> banThrsFrames(const QVector<Card>& cards, bool isOn)
{
    QList<QByteArray> out;
    for (const int slot : presentOutputSlots(cards))
        out << frames::banThrs(slot, isOn);
    return out;
}

} // namespace prithr
