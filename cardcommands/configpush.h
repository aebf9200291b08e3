#pragma once
// The configuration push: the configuration records of the per-slot store
// written into the cards' registers, one frame per register and channel.
// Plain functions: the frames go to `send` (the worker's write path) one by
// one, the trace and error lines to `trace`.
//
// Before each frame the value is checked against its field, so that a card
// never gets another value than the file names: a byte takes 0..255 or -1
// (sent as FF, the code of a word that was not recognised), an E1 sensibility
// word 0..65535, a priority 0..15, an output signal type 0..7, the channel of
// the MANUAL mode 0..31. A value that does not fit gives "JSON config error.
// Wrong <key> value <value>" and no frame for that element; the rest of the
// card's frames still go.

#include "commoncarddata.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>

namespace configpush {

using FrameSink = std::function<void(const QByteArray& frame)>;
using TraceSink = std::function<void(const QString& line)>;

// Input card: 24 frames, channel by channel, of wtRT / 5 (02h), STS (03h),
// typ (04h), ssm (07h), ssmB (05h) and Elsb (08h, low byte first).
void sendInputConfig(int slot, const InputConfig& cfg, const FrameSink& send, const TraceSink& trace);
// Generator card: 4 frames: the mode (02h), the priority table (command
// 09h), enableSSM (06h) and typeUSS (07h).
void sendClockConfig(int slot, const ClockConfig& cfg, const FrameSink& send, const TraceSink& trace);
// Output card: 46 frames: the bypass priority table (command 09h), per output
// 0..19 its signal type (02h) and its holdover switch (04h), then ssm (08h),
// ssmAuto (14h), ssmRAI (07h), enableSSM (12h) and enableBypass (11h).
void sendOutputConfig(int slot, const OutputConfig& cfg, const FrameSink& send, const TraceSink& trace);
// Distribution card: the signal type and holdover frames of the output
// sequence (40 frames), from its own block. Any other output register would
// carry an output card's default there (a type of 0 turns an output off).
void sendDistribConfig(int slot, const DistribConfig& cfg, const FrameSink& send, const TraceSink& trace);

// The pass over the configured slots in ascending order. `configured` and
// `configuredTypes` are the slot plan of "cardsConfig.json"; `recordOf` gives
// a slot's record as the store holds it when the pass comes to the slot.
// Input cards get their sequence; output and distribution cards theirs when
// active; only the first generator slot of the pass gets the generator
// sequence. A record for another kind than the plan names for its slot gets
// nothing, with one line; a slot the file did not describe gets nothing.
// Card presence is not looked at.
void sendConfig(const QVector<bool>& configured, const QVector<int>& configuredTypes,
                const std::function<CommonCardData(int slot)>& recordOf, const FrameSink& send,
                const TraceSink& trace);

} // namespace configpush
