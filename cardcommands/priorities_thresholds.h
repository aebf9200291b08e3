#pragma once
// Priority reordering and the output thresholds as plain code: the new
// priority list of a card packed for the priority frame, the 18 threshold
// records of the output measurement channels, and the threshold frames for
// the output cards of the shelf. Nothing here sends: the card bus worker
// sends what these give.

#include "card.h"
#include "eventtables.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

namespace prithr {

// Priority values fit in a nibble.
constexpr int MaxPriority = 15;

// Byte j = entry 2j + 16 * entry 2j + 1 (low 8 bits), the last entry of an
// odd list alone.
QByteArray packPriorities(const QVector<int>& list);

// Gives entry `index` the priority `newPrior`; the entry that held it takes
// the old value of `index`. True with the whole new list packed into
// `payload`; false, `payload` untouched, when `index` is outside the list,
// no entry holds `newPrior`, or `index` already does. A bad index adds its
// debug line to `log`.
bool setNewPrior(int index, int newPrior, const QVector<int>& list, QByteArray& payload, QStringList* log = nullptr);

// Stores `newThr` for type `mType` (0 TDEV, 1 MTIE, 2 df_F) and interval
// `mST` (0..4) into record `channel`, or into every record for a negative
// channel. Nothing changes unless `bChanged`, the type and the interval are
// valid and the channel is below the record count.
void storeThreshold(QVector<ThresholdRecord>& records, bool bChanged, int channel, int mType, int mST, int newThr);

// Copies the fifteen values of record `channel` to every other record; false
// and nothing changed for a channel outside the records.
bool copyThresholds(QVector<ThresholdRecord>& records, int channel);

// Output cards of the shelf in slot order, by their own slot: the present
// ones, and those of them that are the active card of their pair.
QVector<int> presentOutputSlots(const QVector<Card>& cards);
QVector<int> activeOutputSlots(const QVector<Card>& cards);

// One threshold frame per active output card, or 18 per card (channels
// 0..17) for a negative channel; card by card in slot order.
QList<QByteArray> thresholdFrames(const QVector<Card>& cards, int channel, int mType, int mST, int newThr);
// The all-channel threshold frame to every active output card.
QList<QByteArray> allThrsChanFrames(const QVector<Card>& cards, int channel);
// The threshold-alarm ban to every present output card, active or not.
QList<QByteArray> banThrsFrames(const QVector<Card>& cards, bool isOn);

} // namespace prithr
