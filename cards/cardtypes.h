#pragma once
// The codes shared by the card model and everything that talks about cards:
// card kinds, alarm levels and the per-level counter order, LED colours, user
// levels and SSM qualities.

// Kind of card in a slot; also the value of "cardType" in the JSON
// configuration. Codes 2 and 6 stand for no kind and have no name.
enum CardType : int {
    CardUnknown = -1, // a name or slot not in the tables
    CardNone = 0,
    CardInput = 1,
    CardOutput = 3,
    CardClock = 4, // generator card
    CardBM = 5, // management block, slot 18
    CardGNSS = 7,
    CardDistrib = 8,
};

// Number of slots of the rack and the management block's slot.
constexpr int SlotCount = 19;
constexpr int BMSlot = 18;

// Severity of an alarm or event, as stored in "EventLevels" and shown in alarm
// lines. Do not use it to index the per-level counters: see AlarmCounter.
enum class AlarmLevel : int {
    Critical = 0,
    Major = 1,
    Minor = 2,
    NotAlarm = 3,
};

// Index of the per-level alarm counters (the lists Card::countAlarms appends
// to), of the management block's alarm outputs (output 3 is the sound, not a
// level) and of the bits of its LED byte. The order is the reverse of
// AlarmLevel for the three alarm levels.
enum class AlarmCounter : int {
    Minor = 0,
    Major = 1,
    Critical = 2,
    NotAlarm = 3,
};

// The counter index of a level 0..3.
constexpr AlarmCounter alarmCounterOf(AlarmLevel level)
{
    switch (level) {
    case AlarmLevel::Critical:
        return AlarmCounter::Critical;
    case AlarmLevel::Major:
        return AlarmCounter::Major;
    case AlarmLevel::Minor:
        return AlarmCounter::Minor;
    case AlarmLevel::NotAlarm:
        break;
    }
    return AlarmCounter::NotAlarm;
}

// The management block's summary LEDs are numbered from 1 (LED 0 is its own
// green LED): LED 1 MINOR, LED 2 MAJOR, LED 3 CRITICAL, LED 4 NOT_ALARM.
constexpr int summaryLedIndex(AlarmCounter counter) { return static_cast<int>(counter) + 1; }

// State of one front-panel LED.
enum LedColor : int {
    LedOff = 0,
    LedGreen = 1,
    LedRed = 2,
    LedYellow = 3,
    LedGreenBlink = 4,
    LedRedBlink = 5,
    LedYellowBlink = 6,
};

// Operator account level; Security is the highest, -1 no such account.
enum UserLevel : int {
    UserLevelNone = -1,
    UserLevelUser = 0,
    UserLevelAdministrator = 1,
    UserLevelSecurity = 2,
};

// Synchronization status message quality (the ITU-T SSM codes).
enum SsmQuality : int {
    SsmNone = 0,
    SsmPrc = 2,
    SsmSsuT = 4,
    SsmSsuL = 8,
    SsmSec = 11,
    SsmDnu = 15,
};
