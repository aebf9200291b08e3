#pragma once
// The event catalogue the alarm operations read: the text of every alarm
// code, the level and mask of every (code, card kind) pair, and the alarm
// thresholds of the 18 output measurement channels.

#include <QMap>
#include <QPair>
#include <QString>
#include <QVector>

#include <array>

// Level and mask of one (code, card kind) pair.
struct LevelEntry {
    int level = 0; // AlarmLevel
    int mask = 0; // non-zero: masked, neither counted nor confirmed
};

// Thresholds of one measurement channel: 16 signed 32-bit ints, one leading
// int that stays 0, then five each for tau 1, 10, 100, 1000 and 10000 s.
struct ThresholdRecord {
    qint32 lead = 0;
    std::array<qint32, 5> TDEV_thr {};
    std::array<qint32, 5> MTIE_thr {};
    std::array<qint32, 5> df_F_thr {};

    bool operator==(const ThresholdRecord& other) const
    {
        return lead == other.lead && TDEV_thr == other.TDEV_thr && MTIE_thr == other.MTIE_thr
            && df_F_thr == other.df_F_thr;
    }
    bool operator!=(const ThresholdRecord& other) const { return !(*this == other); }
};
static_assert(sizeof(ThresholdRecord) == 16 * sizeof(qint32), "ThresholdRecord is 16 ints");

// (code, card kind): ordered by code, then by card kind.
using EventLevelKey = QPair<int, int>;

struct EventTables {
    static constexpr int ThresholdChannels = 18;

    EventTables();

    // The text of a code; empty when it has none.
    QString text(int code) const;
    // The entry of (code, card kind); level 0 (CRITICAL) and mask 0 when there
    // is none.
    LevelEntry levelEntry(int code, int cardType) const;

    QMap<int, QString> eventTexts;
    QMap<EventLevelKey, LevelEntry> eventLevels;
    QVector<ThresholdRecord> thresholds; // index = output measurement channel
    // Moves on at every change of a text, a level or a mask: what was built
    // from the tables is built again.
    quint64 revision = 0;
};
