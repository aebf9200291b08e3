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

class GNSSCard;

namespace configpush {

using FrameSink = std::function<void(const QByteArray& frame)>;
using TraceSink = std::function<void(const QString& line)>;
// The GNSS part of the card model in a slot, whose network configuration
// queues a GNSS push fills; asked anew before each use, since the card model
// may change while a frame is written. No function, or nullptr, queues
// nothing (emulator mode: no card would confirm).
using GnssPartOf = std::function<GNSSCard*(int slot)>;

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

// GNSS card. First, before any frame, the card's pending writes and clears
// are dropped and nothing waits for a confirmation. Then 27 register frames:
// the mode (05h: channel x 8 + 1 for MANUAL), measMode (01h), wtBan / 5
// (02h, channel FF), wtRT / 5 per input (02h), power per input (06h), the
// three priorities in one frame (07h), the second clock class (42h),
// SMAmode (38h), offsetTIE (41h), enableSSM (43h), pdopMask x 10 (09h, 16
// bits), antennaCableDelay (10h, 16 bits), SNR (0Ah), SNRmask (0Bh),
// elevationMask (08h), the satellite systems (0Ch: bit 0 GPS .. bit 3
// Galileo), the position mode with CoordSys (bit 0) and AltInval (bit 1)
// (12h), and the six 32-bit position values (13h..18h); 16- and 32-bit
// values least significant byte first. Then the clear of all 32 network
// configurations with their read-back is queued, and per port 0 then 1 its
// five frames (33h speedSet, 35h the low byte of mtu, 34h syncE, 40h
// qlMode, 32h ptpClock) and the writes of its configurations whose NET
// group is valid.
// Here a byte takes -128..255 (the card reads several of them signed; -1
// goes out as FF); so do the wtBan and wtRT quotients. The MANUAL channel
// takes 0..31, elevationMask 0..90 and pdopMask a finite number whose
// tenfold is 0..65535. A module value that the reader marked refused has no
// frame (its line was written when the file was read).
void sendGnssConfig(int slot, const GnssConfig& cfg, const FrameSink& send, const TraceSink& trace,
                    const GnssPartOf& gnssOf = {});

// The pass over the configured slots in ascending order. `configured` and
// `configuredTypes` are the slot plan of "cardsConfig.json"; `recordOf` gives
// a slot's record as the store holds it when the pass comes to the slot.
// Input and GNSS cards get their sequence; output and distribution cards
// theirs when active; only the first generator slot of the pass gets the
// generator sequence. A record for another kind than the plan names for its slot gets
// nothing, with one line; a slot the file did not describe gets nothing.
// Card presence is not looked at.
void sendConfig(const QVector<bool>& configured, const QVector<int>& configuredTypes,
                const std::function<CommonCardData(int slot)>& recordOf, const FrameSink& send,
                const TraceSink& trace, const GnssPartOf& gnssOf = {});

} // namespace configpush
