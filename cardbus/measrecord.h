#pragma once
// One output measurement channel: TDEV, MTIE and df_F for the five
// observation intervals tau 1, 10, 100, 1000 and 10000 s, and the store's
// validity counters.

#include <QVariantList>
#include <QtGlobal>

#include <array>

constexpr int MeasChannelCount = 20;
constexpr int MeasTauCount = 5;

struct MeasRecord {
    qint32 chan = 0; // measurement channel 0..19
    // TDEV as the measurement parser assembles it: the IEEE binary64 bit
    // pattern of each value, as a 64-bit word.
    std::array<quint64, MeasTauCount> tdevIn {};
    // TDEV as stored and reported, the same bits read as a double; NaN is a
    // missing value.
    std::array<double, MeasTauCount> tdev {};
    // MTIE, reported unsigned; -1 (all bits set) is a missing value.
    std::array<qint32, MeasTauCount> mtie {};
    // df_F; 2147483647 is a missing value.
    std::array<qint32, MeasTauCount> dfF {};
    qint32 checkCounter = 0; // +1 at every validity check
    qint32 updateCounter = 0; // +10 at every refresh
    bool bValid = false; // holds a current measurement
    qint32 outSlot = -1; // the active output card when the block came, -1 none
    qint32 genSlot = -1; // 6 or 8: the generator that card follows, -1 none
};

// One row of the table "MeasLog": channel, type (0 TDEV, 1 MTIE, 2 df_F),
// time of the save in seconds since the epoch, the five values, outSlot,
// genSlot.
using MeasLogRow = QVariantList;
