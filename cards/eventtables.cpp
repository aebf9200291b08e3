/*
 * Creates one default threshold record per channel and reads the maps with QMap::value, which does
 * not insert missing keys.
 */
#include "eventtables.h"

EventTables::EventTables()
    : thresholds(ThresholdChannels)
{
}

QString EventTables::text(int code) const
{
    return eventTexts.value(code);
}

LevelEntry EventTables::levelEntry(int code, int cardType) const
{
    return eventLevels.value(EventLevelKey(code, cardType));
}
