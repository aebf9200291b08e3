#pragma once
// The generator card part of a slot's Card record. Every record holds one; it
// carries meaning only in a slot of its kind (slots 6-9). Its two status
// replies (44h, and 45h in parts 0-8) fill the part, the card event frames
// change single values through the setters. Plain value code: the decoders
// take the whole frame as received and only write debug lines.

#include "listingcache.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <tuple>

// Reference selection mode of a generator.
enum GeneratorMode : int {
    GenModeAuto = 0,
    GenModeManual = 1, // follows manualChannel
    GenModeForceHoldover = 2,
};

// State of a generator or of its combiner; no other code is valid.
enum GeneratorState : int {
    GenStateWarmup = 0,
    GenStateFreerun = 1,
    GenStateTracking = 2,
    GenStateHoldover = 3,
    GenStateAdjustment = 6,
    GenStateError = 255,
};

// One reference channel of a generator.
struct GenChannel {
    int priT = 0; // configured priority, 0-15
    int priCurrT = 0; // current priority, signed
    bool banT = false; // banned from selection

    bool operator==(const GenChannel& o) const { return priT == o.priT && priCurrT == o.priCurrT && banT == o.banT; }
    bool operator!=(const GenChannel& o) const { return !(*this == o); }
};

class GeneratorCard {
public:
    static constexpr int Channels = 18;
    static constexpr int PriorityTable = 10;

    // The card has left its slot. The state timer, the oscillator and unit
    // types, isMaster and the combiner values stay.
    void reset();

    // 44h: 1 taken (also with a state or SSM byte outside its set, which is
    // then skipped), 0 refused (a frame of 11 bytes or fewer).
    int parseStat1(const QByteArray& frame);
    // 45h, one part: 0 refused, 1 taken, 3 taken and the status cycle
    // complete (part 6).
    int parseStat2(const QByteArray& frame);

    int getActC() const { return actC; }
    int getState() const { return state; }
    int getGmode() const { return gmode; }
    int getManualChannel() const { return manualChannel; }
    // Index 0-17; the caller keeps it in range.
    GenChannel getChannel(int index) const { return channels.at(index); }
    QVector<GenChannel> getChannels() const { return channels; }
    bool getEnableSSM() const { return enableSSM; }
    bool getEnableCombiner() const { return enableCombiner; }
    // The ten priorities the configuration file carries: channels 0-3, 8-11,
    // 16 and 17.
    QVector<int> getPriT() const { return priT; }

    // Values reported by the card event frames.
    void setActC(int value) { actC = value; }
    void setState(int value) { state = value; }
    void setCombState(quint8 value) { combState = value; }
    void setActChanComb(int value) { actChanComb = value; }
    void setGnssSlotComb(int value) { gnssSlotComb = value; }

    // The parameter listing: key and value, with the description and the
    // access mark when verbose. Short: 17 lines, verbose: 12.
    QStringList getParams(bool verbose) const;
    // The combiner listing, in the same form: 7 lines.
    QStringList getCombinerParams(bool verbose) const;
    // Four texts for the current configuration file ("gmode", "priT",
    // "enableSSM", "typeUSS").
    QStringList getJSONparams_Current() const;

    // "AUTO"; "MANUAL-" and the manual channel; "FORCE_HOLDOVER"; empty for
    // any other mode.
    static QString modeText(int mode, int manual);
    // The GeneratorState name; empty for any other code.
    static QString stateName(int code);

    // The state last reported by a state event frame, -1 before the first;
    // the same for the combiner's state.
    int lastEventState = -1;
    int lastEventCombState = -1;

    QVector<int> leds { 1, 0, 0, 0 }; // LedColor of the four front LEDs
    int actC = 0; // active reference channel
    int gmode = GenModeAuto;
    int manualChannel = -1; // -1 none
    int state = GenStateWarmup;
    int error = 0;
    QVector<GenChannel> channels = QVector<GenChannel>(Channels);
    QVector<int> priT = QVector<int>(PriorityTable, 0);
    bool enableSSM = false;
    int ssm = 0; // SsmQuality
    quint16 stateTimerCounter = 0;
    int genType = 0; // 0 quartz, any other value rubidium
    int typeUSS = 4; // 4 SSU_A, any other value SSU_B
    bool isMaster = true;
    // The combiner, until the card reports it in parts 6-8.
    bool genPllComb = false;
    bool enableCombiner = false;
    int gnssSlotComb = 0;
    int actChanComb = 0;
    qint32 currTuneComb = 0;
    quint8 combState = GenStateWarmup;
    quint16 stateTimerComb = 0;

private:
    QStringList buildParams(bool verbose) const;

    // What the listing shows: it is built again when any of these changed.
    using State = std::tuple<QVector<int>, int, int, int, int, int, QVector<GenChannel>, bool, int, quint16, int, int, bool>;
    State listingState() const
    {
        return State(leds, actC, gmode, manualChannel, state, error, channels, enableSSM, ssm, stateTimerCounter, genType,
                     typeUSS, isMaster);
    }
    ListingCache<State> listings;
};
