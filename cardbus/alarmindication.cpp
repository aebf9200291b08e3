/*
 * Turns per-level alarm counts into indicator states and a sound decision, and finds a slot's pair
 * partner in a fixed table; no state is kept between calls.
 */
#include "alarmindication.h"

#include <array>

namespace alarmindication {

namespace {

constexpr int Levels = 3; // MINOR, MAJOR, CRITICAL

constexpr std::array<int, 18> Partners { 1, 0, 3, 2, 5, 4, -1, -1, -1, -1, -1, -1, 13, 12, 15, 14, 17, 16 };

} // namespace

QVector<Indicator> indicators(const QVector<int>& all, const QVector<int>& changed,
                              const QVector<int>& notConfirmed)
{
    QVector<Indicator> out;
    out.reserve(Levels);
    for (int i = 0; i < Levels; ++i) {
        // Changed alarms win whatever the other two counts say. With all 2, changed 0 and
        // notConfirmed 1 neither test holds, so the level gets Keep.
        if (changed.value(i) != 0)
            out << Indicator::On;
        else if (all.value(i) == 0 || notConfirmed.value(i) == 0)
            out << Indicator::Off;
        else
            out << Indicator::Keep;
    }
    return out;
}

bool soundOn(bool soundSetting, const QVector<int>& notConfirmed)
{
    int levels = 0;
    for (int i = 0; i < Levels; ++i) {
        if (notConfirmed.value(i) != 0)
            ++levels;
    }
    return soundSetting && levels != 0;
}

int pairPartner(int slot)
{
    if (slot < 0 || slot >= int(Partners.size()))
        return -1;
    return Partners[size_t(slot)];
}

} // namespace alarmindication
