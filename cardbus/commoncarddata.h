#pragma once
// The configuration the controller holds for one slot: the card kind the JSON
// card configuration expects there and the settings that card should run
// with. One block per card kind side by side; only the block of `cardType`
// carries meaning, the others keep their defaults.
//
// A plain value: copied whole into and out of the per-slot store, owning all
// of its texts. Channel arrays are indexed from 0 (element 0 is channel 1).
// A code of -1 in a coded field means the word in the file was not known.
// The 8- and 16-bit fields hold the low bits of the number that was read.

#include "gnssconfig.h"

#include <QString>
#include <QtGlobal>

#include <array>

// Reference input card (kind 1), four channels.
struct InputConfig {
    std::array<qint32, 4> STS {}; // status threshold: 0 NONE, 1 LOW, 2 HIGH
    std::array<qint32, 4> typ {}; // signal type: 0 OFF, 1 1Mhz, 2 2048Khz, 3 5Mhz, 4 10Mhz, 5 E1, 6 AUTO
    std::array<qint32, 4> wtRT {}; // wait-to-restore time
    std::array<qint32, 4> ssm {}; // SSM quality of the channel (SsmQuality)
    std::array<qint32, 4> Elsb {}; // E1 sensibility word
    std::array<qint32, 4> ssmB {}; // Sa bit carrying the SSM: 0 sa4 .. 4 sa8
};

// Generator card (kind 4).
struct ClockConfig {
    qint32 gmode = -1; // 0 AUTO, 1 MANUAL, 2 FORCE_HOLDOVER
    qint32 manualChannel = -1; // channel of MANUAL mode, -1 in the other modes
    std::array<qint32, 10> priT {}; // priority of each reference channel
    bool enableSSM = false;
    qint32 typeUSS = 0; // 4 SSU_A, 8 SSU_B
};

// Output card (kind 3), 20 outputs.
struct OutputConfig {
    bool mode = true; // active; false is passive
    std::array<qint32, 10> priBypass {}; // bypass priority of each signal
    std::array<qint32, 20> typ {}; // 0 OFF, 1 2048Khz, 2 E1
    std::array<qint32, 20> enableOutAtHoldover {}; // non-zero: on during holdover
    qint32 ssm = 0; // SSM quality sent on the outputs (SsmQuality)
    bool ssmAuto = false;
    bool ssmRAI = false;
    bool enableSSM = false;
    bool enableBypass = false;
};

// Distribution card (kind 8), 20 outputs.
struct DistribConfig {
    bool mode = true; // active; false is passive
    std::array<qint32, 20> typ {}; // codes as OutputConfig::typ
    std::array<qint32, 20> enableOutAtHoldover {};
};

struct CommonCardData {
    qint32 slot = -1; // 0..18
    qint32 cardType = -1; // CardType the slot is configured for
    QString serialNum;
    InputConfig input;
    ClockConfig clock;
    OutputConfig output;
    DistribConfig distrib;
    GnssConfig gnss;
};
