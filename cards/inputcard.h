#pragma once
// The input card part of a slot's Card record. Every record holds one; it
// carries meaning only in a slot of its kind (slots 0-3). The card has four
// inputs; its two status replies (44h, and 45h in parts 0-3) fill the part.
// Plain value code: the decoders take the whole frame as received and only
// write debug lines.

#include "listingcache.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <tuple>

// Signal type of an input.
enum InputType : int {
    InputOff = 0,
    Input1Mhz = 1,
    Input2048Khz = 2,
    Input5Mhz = 3,
    Input10Mhz = 4,
    InputE1 = 5,
    InputAuto = 6,
};

// Signal threshold of an input. The 44h reply carries HIGH as 1 and LOW as 2.
enum InputThreshold : int {
    ThresholdNone = 0,
    ThresholdLow = 1,
    ThresholdHigh = 2,
};

// A sensibility level of 255: the sensibility is switched off.
constexpr int SensibilityOff = 255;

// One input of an input card.
struct InputChannel {
    quint16 sti = 0; // state word as reported; bit 1 (value 2) is watched
    int typ = InputOff; // InputType
    int STS = ThresholdNone; // InputThreshold
    int ssm = 0; // SsmQuality received on the input
    int wtRT = 1; // wait-to-restore time in seconds
    bool meaM = false; // measurement mode
    // E1 error sensibilities: level 0-3, or SensibilityOff when not on.
    int sbATE = 0;
    bool sbATEon = false;
    int sbECRC = 0;
    bool sbECRCon = false;
    int sbEMC = 0;
    bool sbEMCon = false;
    int sbECS = 0;
    bool sbECSon = false;
    int sbEHDB = 0; // no on/off bit
    quint16 Elsb = 0; // the two sensibility bytes as reported, the first one low
    int ssmB = 0; // Sa bit of the SSM: 0 sa4 ... 4 sa8
    bool yellowAlarm = false; // the input's LED is steady yellow

    bool operator==(const InputChannel& o) const
    {
        return std::tie(sti, typ, STS, ssm, wtRT, meaM, sbATE, sbATEon, sbECRC, sbECRCon, sbEMC, sbEMCon, sbECS, sbECSon,
                        sbEHDB, Elsb, ssmB, yellowAlarm)
            == std::tie(o.sti, o.typ, o.STS, o.ssm, o.wtRT, o.meaM, o.sbATE, o.sbATEon, o.sbECRC, o.sbECRCon, o.sbEMC,
                        o.sbEMCon, o.sbECS, o.sbECSon, o.sbEHDB, o.Elsb, o.ssmB, o.yellowAlarm);
    }
    bool operator!=(const InputChannel& o) const { return !(*this == o); }
};

class InputCard {
public:
    static constexpr int Channels = 4;

    // The card has left its slot: LEDs off, default channels. isMaster stays.
    void reset();

    // 44h: 1 taken, 0 refused (a frame of 12 bytes or fewer).
    int parseStat1(const QByteArray& frame);
    // 45h, one part: 0 refused, 1 taken, 3 taken and the status cycle
    // complete (part 3).
    int parseStat2(const QByteArray& frame);

    // A copy: later decoding does not change it.
    QVector<InputChannel> getChannels() const { return channels; }
    // Stores a LedColor code for input `index` (0-3): 1, or 0 for an index
    // outside.
    int setLed(int code, int index);

    // The parameter listing: key and value, with the description and the
    // access mark when verbose. Short: 39 lines, verbose: 49.
    QStringList getParams(bool verbose) const;
    // Six texts for the current configuration file ("typ", "STS", "ssm",
    // "wtRT", "Elsb", "ssmB"), the four inputs' values separated by blanks.
    QStringList getJSONparams_Current() const;

    // Names of the codes; empty for a code without one.
    static QString typeName(int typ);
    static QString thresholdName(int sts);
    static QString ssmBitName(int ssmB);

    QVector<int> leds = QVector<int>(Channels, 0); // LedColor of inputs 1-4
    int led0 = 1; // LedColor of the card's first LED
    int led5 = 0; // LedColor of the card's last LED
    QVector<InputChannel> channels = QVector<InputChannel>(Channels);
    bool isMaster = true;

private:
    QStringList buildParams(bool verbose) const;

    // Every member above: the listings are built again when any of them changed.
    using State = std::tuple<QVector<int>, int, int, QVector<InputChannel>, bool>;
    State listingState() const { return State(leds, led0, led5, channels, isMaster); }
    ListingCache<State> listings;
};
