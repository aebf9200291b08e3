#pragma once
// The numbered operator commands the card bus worker carries out: read codes
// 0..17 answer from the card model, write codes 100..117 set card
// parameters. Every other value does nothing and gets no answer.

enum CommandCode : int {
    cmdGetInv = 0,
    cmdGetAlarms = 1,
    cmdGetPar = 2,
    cmdGetPrm = 3,
    cmdGetMeas = 4,
    cmdGetEventLevels = 5,
    cmdGetAllEvents = 6,
    cmdGetThresholds = 7,
    cmdGetCardsConfig = 8,
    cmdGetSatellites = 9,
    cmdGetGnssPort = 10,
    cmdGetPortStat = 11,
    cmdGetNetConfig = 12,
    cmdGetNoiseStat = 13,
    cmdGetBootState = 14,
    cmdLoginEvent = 15,
    cmdGetFullAlarms = 16,
    cmdGetCombiner = 17,
    cmdSetPriT = 100,
    cmdSetPriS = 101,
    cmdSetSsmMode = 102,
    cmdSetThreshold = 103,
    cmdSetAllThrs = 104,
    cmdSetCardsConfig = 105,
    cmdSetE1 = 106,
    cmdSetAllE1 = 107,
    cmdResThr = 108,
    cmdSetSelSys = 111,
    cmdSetGNnetConfig = 112,
    cmdClearNetConfig = 113,
    cmdResetAlarm = 114,
    cmdConfirmAlarms = 115,
    cmdSetTags = 116,
    cmdSetAdvSet = 117,
};

// The dispatch covers 0..117.
constexpr int CommandCodeCount = 118;

enum class CommandKind { None, Read, Write };

// What a number stands for: 0..17 read codes; 100..108 and 111..117 write
// codes; anything else (18..99, 109, 110, outside 0..117) nothing.
constexpr CommandKind commandKind(int command)
{
    if (command >= cmdGetInv && command <= cmdGetCombiner)
        return CommandKind::Read;
    if (command >= cmdSetPriT && command < CommandCodeCount && command != 109 && command != 110)
        return CommandKind::Write;
    return CommandKind::None;
}
