#pragma once
// How long newcomers waited to be greeted, every one of them counted: one
// never greeted counts as the whole run. Shared by the benchmarks that put
// newcomers beside an attack.

#include <QtGlobal>

#include <algorithm>
#include <vector>

struct WaitTally {
    int greeted = 0;
    int count = 0;
    qint64 medianMs = -1;
    qint64 maxMs = -1;
};

// `waits` in milliseconds, -1 for one not greeted, counted as `runMs`.
inline WaitTally tallyWaits(std::vector<qint64> waits, qint64 runMs)
{
    WaitTally tally;
    tally.count = int(waits.size());
    for (qint64& wait : waits) {
        tally.greeted += wait >= 0;
        if (wait < 0)
            wait = runMs;
    }
    if (waits.empty())
        return tally;
    std::sort(waits.begin(), waits.end());
    tally.medianMs = waits.at(waits.size() / 2);
    tally.maxMs = waits.back();
    return tally;
}
