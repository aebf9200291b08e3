/*
 * Assembles measurement and threshold series from frames that each carry one 32-bit value. A
 * measurement block opens with a begin frame that sets the expected count and empties the
 * collection; a full channel is then handed back as a copy. Threshold replies have no begin frame:
 * the replyExpected flag starts their collection, and a full channel is written into the threshold
 * records. Message counts decide when a series is full, so the caller must pass the same state
 * object for every frame.
 */
#include "meascollect.h"

#include "card.h"
#include "log.h"

namespace meas {

namespace {

constexpr quint8 MeasId = 0x3A;
constexpr quint8 ThrsId = 0x43;
constexpr quint8 BlockBegin = 0x88;
constexpr int MinBlockBegin = 6; // a frame of this size or less is refused
constexpr int MinMessage = 10;
constexpr int MessagesPerChannel = 20; // 4 parts x 5 taus
constexpr int RepliesPerChannel = 15; // 3 kinds x 5 taus
constexpr int ThrsPartRead = 2;
constexpr quint64 Low32 = 0xFFFFFFFFull;

quint8 byteAt(const QByteArray& frame, int index)
{
    // QByteArray holds char, which may be signed; without the cast 0x88 could read as -120 and
    // never equal BlockBegin.
    return static_cast<quint8>(frame.at(index));
}

quint32 value32(const QByteArray& frame)
{
    // Lowest byte first: 78 56 34 12 gives 0x12345678. Each byte is widened to unsigned before its
    // shift, so a high top byte cannot overflow a signed int.
    return quint32(byteAt(frame, 6)) | quint32(byteAt(frame, 7)) << 8 | quint32(byteAt(frame, 8)) << 16
        | quint32(byteAt(frame, 9)) << 24;
}

// The three lines of a refused short frame.
bool refusedShort(quint8 id, const QByteArray& frame, int minimum)
{
    // The minimum itself is refused: with 6, a frame needs at least 7 bytes, which makes bytes 4
    // and 5 readable.
    if (frame.size() > minimum)
        return false;
    zlog() << "OutputCard";
    zlog() << QString::number(id, 16) << "h Parse error, short message!";
    zlog() << frame.size() << " <= " << minimum;
    return true;
}

// The values of a record back to 0; channel and slots stay.
void clearValues(MeasRecord& record)
{
    record.tdevIn.fill(0);
    record.mtie.fill(0);
    record.dfF.fill(0);
}

} // namespace

ActiveOutput activeOutput(const QVector<Card>& cards)
{
    ActiveOutput found;
    // Searches from the top and stops at the first match, so the highest slot wins.
    for (int slot = cards.size() - 1; slot >= 0; --slot) {
        const Card& card = cards.at(slot);
        if (!card.present || card.getType() != CardOutput || !card.outputPart.getMode())
            continue;
        found.outSlot = card.getSlot();
        const int home = card.outputPart.getActH();
        // An active home of 19 gives generator slot 8. Any other home than 18 or 19 leaves genSlot
        // at -1 while outSlot is still set.
        found.genSlot = home == 18 ? 6 : home == 19 ? 8 : -1;
        break;
    }
    return found;
}

MeasResult parseMeas(BlockCollect& state, const QByteArray& frame, const QVector<Card>& cards)
{
    MeasResult r;
    if (refusedShort(MeasId, frame, MinBlockBegin))
        return r;
    // Tested before the open-block check, so a begin frame also restarts a block that is still
    // running; the incomplete one is only logged.
    if (byteAt(frame, 4) == BlockBegin) {
        if (state.measReceived != state.measExpected)
            zlog() << "Error, previous meas data not full: " << state.measReceived << " != " << state.measExpected
                   << " !!!!!";
        state.bMeasBlock = true;
        // Three announced channels give 3 x 20 = 60 expected messages.
        state.measExpected = byteAt(frame, 5) * MessagesPerChannel;
        state.measReceived = 0;
        state.mapMeasParts.clear();
        state.vectMeasCount.fill(0, MeasChannelCount);
        r.result = 2;
        return r;
    }
    if (!state.bMeasBlock) {
        zlog() << "parseMeas error: no block begin message (0x88), return";
        return r;
    }
    if (refusedShort(MeasId, frame, MinMessage))
        return r;
    const int channel = byteAt(frame, 4);
    if (channel >= MeasChannelCount) {
        zlog() << "Wrong channel " << channel;
        return r;
    }
    // The slots are fixed by the channel's first message, so a change of the active output during
    // the block does not alter them.
    if (!state.mapMeasParts.contains(channel)) {
        MeasRecord record;
        record.chan = channel;
        const ActiveOutput active = activeOutput(cards);
        record.outSlot = active.outSlot;
        record.genSlot = active.genSlot;
        state.mapMeasParts.insert(channel, record);
    }
    // Byte 5 holds the tau in its low five bits and the part in its top two: 0x43 is tau 3, part
    // 1.
    const int tau = byteAt(frame, 5) & 0x1F;
    if (tau >= MeasTauCount) {
        zlog() << "Wrong tau index " << tau;
        return r;
    }
    const int part = byteAt(frame, 5) >> 6;
    const quint32 v = value32(frame);
    MeasRecord& record = state.mapMeasParts[channel];
    // The TDEV word in two halves; a half that comes twice replaces itself.
    quint64& word = record.tdevIn[tau];
    switch (part) {
    case 0:
        word = (word & ~Low32) | v;
        break;
    case 1:
        // Widened to 64 bits before the shift, since shifting a 32-bit value by 32 is undefined.
        // Each half keeps the other, so they may come in either order.
        word = (word & Low32) | quint64(v) << 32;
        break;
    case 2:
        record.mtie[tau] = qint32(v);
        break;
    default:
        record.dfF[tau] = qint32(v);
        break;
    }

    ++state.vectMeasCount[channel];
    ++state.measReceived;
    // True only at the twentieth message, so a channel completes once per block. The result takes
    // its copy before the record in the map is cleared.
    if (state.vectMeasCount.at(channel) == MessagesPerChannel) {
        r.completed = true;
        r.record = record;
        clearValues(record);
    }
    if (state.measReceived == state.measExpected)
        state.bMeasBlock = false;
    r.result = 1;
    return r;
}

int parseOutMeas(ThrsCollect& state, const ThrsFlags& flags, const QByteArray& frame,
                 QVector<ThresholdRecord>& thresholds)
{
    if (refusedShort(ThrsId, frame, MinBlockBegin))
        return 0;
    // The low three bits are the part and the upper five the channel: 0x1A is part 2, channel 3.
    // An ignored part leaves replyExpected set.
    if ((byteAt(frame, 4) & 0x07) != ThrsPartRead) {
        zlog() << "OutputCard";
        zlog() << QString::number(ThrsId, 16) << "h Ignore message part 1!";
        return 0;
    }
    // The first reply after a request starts a fresh collection.
    if (flags.replyExpected) {
        flags.received = true;
        state.mapThrsParts.clear();
        state.vectThrsCount.fill(0, MeasChannelCount);
        flags.replyExpected = false;
    }
    if (refusedShort(ThrsId, frame, MinMessage))
        return 0;
    const int channel = byteAt(frame, 4) >> 3;
    if (channel >= thresholds.size() || channel >= state.vectThrsCount.size()) {
        zlog() << "Wrong channel " << channel;
        return 0;
    }
    if (!state.mapThrsParts.contains(channel)) {
        MeasRecord record;
        record.chan = channel;
        // The slots stay 0 because only the values are copied into a threshold record.
        record.outSlot = 0;
        record.genSlot = 0;
        state.mapThrsParts.insert(channel, record);
    }
    // Six bits of tau here, against five in a measurement frame: 0x82 is tau 2, kind 2.
    const int tau = byteAt(frame, 5) & 0x3F;
    if (tau >= MeasTauCount) {
        zlog() << "Wrong tau index " << tau;
        return 0;
    }
    const int kind = byteAt(frame, 5) >> 6;
    const quint32 v = value32(frame);
    MeasRecord& record = state.mapThrsParts[channel];
    switch (kind) {
    case 0:
        record.tdevIn[tau] = v;
        break;
    case 1:
        record.mtie[tau] = qint32(v);
        break;
    case 2:
        record.dfF[tau] = qint32(v);
        break;
    default:
        zlog() << "Wrong part " << kind;
        // Returns before the count, so an unknown kind does not bring the channel nearer to
        // completion.
        return 0;
    }

    // The fifteen values are copied together, so the old thresholds stand until the series is
    // full.
    if (++state.vectThrsCount[channel] == RepliesPerChannel) {
        ThresholdRecord& t = thresholds[channel];
        for (int i = 0; i < MeasTauCount; ++i) {
            t.TDEV_thr[i] = qint32(record.tdevIn[i] & Low32);
            t.MTIE_thr[i] = record.mtie[i];
            t.df_F_thr[i] = record.dfF[i];
        }
        clearValues(record);
    }
    return 1;
}

} // namespace meas
