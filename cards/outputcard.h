#pragma once
// The output and distribution card part of a slot's Card record. Every record holds one; it
// carries meaning only in a slot of its kind. An output card (kind 3) and a distribution card
// (kind 8) share it: 20 output channels, 20 selectable signals, and the two status replies
// 44h (nine parts, 0..8) and 45h (two parts, 0 and 1, the bypass priorities).

#include "listingcache.h"

#include <QByteArray>
#include <QStringList>
#include <QVector>

#include <tuple>

// One output channel.
struct OutChannel {
    int typ = 0; // 0 OFF, 1 2048KHz, 2 E1; 3 has no name
    bool enableOutAtHoldover = false; // the output stays on in holdover
    bool stateOut = false;

    bool operator==(const OutChannel& o) const
    {
        return typ == o.typ && enableOutAtHoldover == o.enableOutAtHoldover && stateOut == o.stateOut;
    }
    bool operator!=(const OutChannel& o) const { return !(*this == o); }
};

// One selectable signal.
struct OutSignal {
    int priBypass = 0; // bypass-mode priority, 4 bits (signals 18 and 19 hold 100 and 101)
    int priCurrS = 0; // current priority, signed 8 bits
    int homeS = 0; // 0 or 1: a home signal
    int banS = 0; // 0 or 1: banned

    bool operator==(const OutSignal& o) const
    {
        return priBypass == o.priBypass && priCurrS == o.priCurrS && homeS == o.homeS && banS == o.banS;
    }
    bool operator!=(const OutSignal& o) const { return !(*this == o); }
};

class OutputCard {
public:
    static constexpr int ChannelCount = 20;
    static constexpr int SignalCount = 20;

    OutputCard();

    // The card has left its slot: passive with every LED off, kind 3 (also for a distribution
    // card), homes unknown, channel types OFF, signals cleared. The channels' holdover and
    // state flags keep their values.
    void reset();

    // Decoders of the whole frame (start byte to CRC). 0 refused (nothing changed), 1 taken,
    // 3 the part that ends the card's status cycle: 44h part 8 of a distribution card, 45h
    // part 1. `reportedType` is written only when 44h part 0 announces the kind (3 or 8).
    int parseStat1(const QByteArray& frame, int* reportedType);
    int parseStat2(const QByteArray& frame);

    // The parameter listing that operators read: key and value, with the description and the
    // access mark when verbose. The lines follow the part's own kind: the common lines for
    // both kinds, the output lines for kind 3, and in the short form the LED lines.
    QStringList getParams(bool verbose) const;
    // The values of the current configuration file: 9 for kind 3, the first 3 otherwise.
    QStringList getJSONparams_Current() const;
    // The 10-entry bypass priority table: signals 0..3, 8..11, 16, 17.
    QVector<int> getPriBypass() const { return priBypass; }

    // Active (true) or passive card of its redundant pair; the mode LED follows every write.
    bool getMode() const { return mode; }
    void setMode(bool active);
    int getModeLed() const { return modeLed; }
    // The card reports its 500 Hz synchronization complete.
    bool getSync() const { return sync; }
    int getCardType() const { return cardType; }
    int getActH() const { return actH; }
    int getBkpH() const { return bkpH; }
    // Index 0..19; keeping to it is the caller's duty.
    OutSignal getSignal(int index) const { return outSignals.at(index); }
    OutChannel getOutChannel(int index) const { return outChannels.at(index); }
    QVector<OutChannel> getOutChannels() const { return outChannels; }
    QVector<OutSignal> getSignals() const { return outSignals; }
    bool getStatusFlag5() const { return statusFlag5; }
    bool isRedLed2() const { return redLed2 != 0; }
    bool getEnableThrs() const { return enableThrs; }
    bool getSsmAuto() const { return ssmAuto; }
    bool getEnableBypass() const { return enableBypass; }
    bool getSsmRAI() const { return ssmRAI; }
    bool getEnableSSM() const { return enableSSM; }
    int getSsm() const { return ssm; }

private:
    void decodeStat1(int part, const QByteArray& frame, int* reportedType);
    void decodeStat2(int part, const QByteArray& frame);
    // The LED colours of the listing, by the part's kind.
    QVector<int> ledList() const;
    QStringList buildParams(bool verbose) const;

    // Every member below: the listings are built again when any of them changed.
    using State = std::tuple<QVector<int>, int, int, int, int, int, int, int, int, QVector<OutChannel>,
                             QVector<OutSignal>, bool, bool, bool, QVector<int>, bool, bool, bool, bool, bool, int, bool>;
    State listingState() const
    {
        return State(zgLeds, cardLed, syncLed, modeLed, redLed1, redLed2, cardType, actH, bkpH, outChannels, outSignals,
                     mode, sync, enableOuts, priBypass, enableSSM, ssmAuto, enableBypass, enableThrs, ssmRAI, ssm,
                     statusFlag5);
    }

    QVector<int> zgLeds; // LedColor of zg1 and zg2
    int cardLed = 1;
    int syncLed = 0;
    int modeLed = 1; // GREEN while active, OFF while passive
    int redLed1 = 0; // RED or OFF
    int redLed2 = 0; // RED or OFF
    int cardType = 3; // CardOutput or CardDistrib
    int actH = -1; // home for the active state, -1 until reported
    int bkpH = -1; // home for the backup state
    QVector<OutChannel> outChannels;
    QVector<OutSignal> outSignals;
    bool mode = true;
    bool sync = false;
    bool enableOuts = false;
    QVector<int> priBypass;
    bool enableSSM = false;
    bool ssmAuto = false;
    bool enableBypass = false;
    bool enableThrs = false;
    bool ssmRAI = false;
    int ssm = 0; // SsmQuality
    bool statusFlag5 = false;

    ListingCache<State> listings;
};
