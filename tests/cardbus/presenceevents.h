#pragma once
// The event texts and levels the shipped database gives the card presence
// events: 0 card inserted and 10 card announced (NOT_ALARM), 1 card removed
// (MAJOR), for every card kind. Shared by the card bus tests and the dispatch
// fuzzer.

#include "cardtypes.h"
#include "eventtables.h"

inline EventTables presenceEvents()
{
    EventTables t;
    t.eventTexts = { { 0, "Card inserted" }, { 1, "Card removed" }, { 10, "Card announced" } };
    for (int kind : { CardInput, CardOutput, CardClock, CardBM, CardGNSS, CardDistrib }) {
        t.eventLevels.insert({ 0, kind }, { 3, 0 });
        t.eventLevels.insert({ 1, kind }, { 1, 0 });
        t.eventLevels.insert({ 10, kind }, { 3, 0 });
    }
    return t;
}
