#pragma once
// The output cards' measurement blocks (3Ah) and threshold replies (43h) as
// plain logic: each frame adds one value to the record of its channel, and a
// channel whose series is complete comes back (a measurement record for the
// store) or is written into the threshold records. The frame's slot byte is
// not used: the channels belong to the rack. Nothing here sends anything.

#include "eventtables.h"
#include "measrecord.h"

#include <QByteArray>
#include <QMap>
#include <QVector>

class Card;

namespace meas {

// A measurement block being received: a block begin announces n channels of
// 20 messages each (4 parts for each of the 5 taus).
struct BlockCollect {
    bool bMeasBlock = false;
    int measExpected = 0; // n x 20
    int measReceived = 0;
    QMap<int, MeasRecord> mapMeasParts; // channel -> record being assembled
    QVector<int> vectMeasCount = QVector<int>(MeasChannelCount, 0); // messages per channel in the block
};

// Threshold replies since the last request: 3 kinds for each of the 5 taus.
struct ThrsCollect {
    QMap<int, MeasRecord> mapThrsParts; // channel -> values (TDEV word, MTIE, df_F places)
    QVector<int> vectThrsCount = QVector<int>(MeasChannelCount, 0);
};

// The threshold request's flags, kept by the once-a-second work.
struct ThrsFlags {
    bool& replyExpected; // a request went out and its first reply has not come
    bool& received; // a reply came since the last request
};

// The slots a new measurement record takes: the present active output card
// in the highest slot, and the generator its active home names (18 gives 6,
// 19 gives 8); -1 for none.
struct ActiveOutput {
    int outSlot = -1;
    int genSlot = -1;
};
ActiveOutput activeOutput(const QVector<Card>& cards);

struct MeasResult {
    int result = 0; // 2 block begin, 1 message taken, 0 refused
    bool completed = false; // this message completed its channel
    MeasRecord record; // the completed channel, as the store takes it
};

// One 3Ah frame.
MeasResult parseMeas(BlockCollect& state, const QByteArray& frame, const QVector<Card>& cards);
// One 43h frame: 1 taken, 0 refused. A completed channel is written into
// `thresholds` (index = channel).
int parseOutMeas(ThrsCollect& state, const ThrsFlags& flags, const QByteArray& frame,
                 QVector<ThresholdRecord>& thresholds);

} // namespace meas
