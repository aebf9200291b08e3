/*
 * Simulates a GNSS card on the card bus. A poll timer cuts received bytes into frames, records
 * them and passes them to the store, which updates its groups and returns the replies to write
 * back. A second timer sends keep-alives, and a third closes PTP writes that stop before their
 * last part. All of it runs on timers, so the calling thread must serve its event loop.
 */
#include "fakegnsscard.h"

#include "gnssframes.h"
#include "uartframe.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QSignalSpy>

namespace {

constexpr quint8 SetRegister = 0x08;
constexpr quint8 NetConfig = 0x30;
constexpr quint8 NetConfigReply = 0x69;
constexpr quint8 AntennaData = 0x56;
constexpr int Ports = 2;
constexpr int Numbers = 16;
constexpr int Kinds = 3;
constexpr int MinFrame = 8; // 77 N 08 s 30 a op CRC
constexpr int CodeWrite = 0;
constexpr int CodeClear = 1;
constexpr int CodeRead = 2;
constexpr int AckClear = 0xA0;
constexpr int AckWrite = 0xF0;
constexpr int ValidFlag = 0x10;

quint8 at(const QByteArray& frame, int i)
{
    return quint8(frame.at(i));
}

} // namespace

// Groups lie in one flat vector of 2 x 16 x 3 = 96 entries with the kind varying fastest, so i %
// Kinds gives the kind and thus the number of part slots.
FakeGnssStore::FakeGnssStore(int slot)
    : mSlot(slot)
    , mGroups(Ports * Numbers * Kinds)
{
    for (int i = 0; i < mGroups.size(); ++i)
        mGroups[i].parts.resize(partCount(i % Kinds));
}

int FakeGnssStore::partCount(int kind)
{
    return kind == Net ? 4 : kind == Ntp ? 1 : 8;
}

FakeGnssStore::Group& FakeGnssStore::group(int port, int configNum, int kind)
{
    // Port 1, number 2, NTP gives (1 * 16 + 2) * 3 + 1 = 55. Callers must keep port below 2,
    // number below 16 and kind below 3.
    return mGroups[(port * Numbers + configNum) * Kinds + kind];
}

const FakeGnssStore::Group& FakeGnssStore::group(int port, int configNum, int kind) const
{
    return mGroups.at((port * Numbers + configNum) * Kinds + kind);
}

bool FakeGnssStore::isValid(int port, int configNum, int kind) const
{
    return group(port, configNum, kind).valid;
}

QList<QByteArray> FakeGnssStore::parts(int port, int configNum, int kind) const
{
    return group(port, configNum, kind).parts.toList();
}

QByteArray FakeGnssStore::frame(int address, int code, const QByteArray& data) const
{
    QByteArray f;
    f.append(uart::kStartByte);
    // An acknowledgement has no data, so its length byte is 5 and the whole frame is 7 bytes.
    f.append(char(data.size() + 5)); // id, slot, address, code, data, CRC
    f.append(char(NetConfigReply));
    f.append(char(mSlot));
    f.append(char(address));
    f.append(char(code));
    f.append(data);
    f.append('\0');
    return uart::withCrc(f);
}

// Both nibbles of two bytes matter: address 21h is number 2 on port 1, and operation 21h is a read
// (2) of NTP (1). A number is at most 15 by construction, so just the port and kind need a range
// check before group() is called.
QList<QByteArray> FakeGnssStore::take(const QByteArray& f)
{
    if (f.size() < MinFrame || at(f, 0) != quint8(uart::kStartByte) || at(f, 2) != SetRegister
        || at(f, 3) != mSlot || at(f, 4) != NetConfig)
        return {};
    const int address = at(f, 5);
    const int port = address & 0x0F;
    const int number = address >> 4;
    const int kind = at(f, 6) & 0x0F;
    const int code = at(f, 6) >> 4;
    if (port >= Ports || kind >= Kinds)
        return {};
    Group& g = group(port, number, kind);

    switch (code) {
    case CodeRead:
        return mAnswersReads ? readAnswer(address, kind) : QList<QByteArray>();
    case CodeClear:
        // A clear of NET empties the whole configuration, as on the card.
        for (int k = kind == Net ? 0 : kind; k <= (kind == Net ? Ptp : kind); ++k) {
            Group& cleared = group(port, number, k);
            cleared.valid = false;
            cleared.writing = false;
            cleared.pending.clear();
            cleared.parts.fill(QByteArray());
        }
        // Checked after the clearing, so a card silent to writes still empties its groups.
        if (!mAnswersWrites)
            return {};
        return { frame(address, AckClear + kind, {}) };
    case CodeWrite: {
        // The data begins at byte 7 and leaves out the CRC: a 13-byte frame holds 13 - 8 = 5 data
        // bytes. For NET and PTP the first of them is the part number, which stays in the stored
        // data.
        const QByteArray data = f.mid(7, f.size() - MinFrame);
        const int part = kind == Ntp ? 0 : at(f, 7);
        if (part >= partCount(kind))
            return {};
        // The first part opens an empty pending set. The stored parts stay readable until
        // complete() replaces them.
        if (!g.writing) {
            g.pending = QVector<QByteArray>(partCount(kind));
            g.writing = true;
        }
        g.pending[part] = data;
        // The last part closes the write whether or not the earlier ones came; a skipped part is
        // stored empty and reads back as zeros.
        const bool last = (kind == Net && part == 3) || kind == Ntp || (kind == Ptp && part == 7);
        if (!last)
            return {};
        const QByteArray ack = complete(address, kind);
        if (!mAnswersWrites)
            return {};
        return { ack };
    }
    default:
        return {};
    }
}

QByteArray FakeGnssStore::complete(int address, int kind)
{
    Group& g = group(address & 0x0F, address >> 4, kind);
    // The whole set is replaced, so nothing of the previous configuration survives a shorter
    // write.
    g.parts = g.pending;
    g.pending.clear();
    g.writing = false;
    g.valid = true;
    return frame(address, AckWrite + kind, {});
}

bool FakeGnssStore::ptpPending() const
{
    // Starting at Ptp and stepping by Kinds visits the PTP groups alone.
    for (int i = Ptp; i < mGroups.size(); i += Kinds) {
        if (mGroups.at(i).writing)
            return true;
    }
    return false;
}

QList<QByteArray> FakeGnssStore::completePtpWrites()
{
    QList<QByteArray> acks;
    for (int i = Ptp; i < mGroups.size(); i += Kinds) {
        if (!mGroups.at(i).writing)
            continue;
        // Reverses the index sum: i = 56 gives 56 / 3 = 18, so port 18 / 16 = 1, number 18 % 16 =
        // 2 and address 21h.
        const int port = (i / Kinds) / Numbers;
        const int number = (i / Kinds) % Numbers;
        const QByteArray ack = complete(number * 16 + port, Ptp);
        if (mAnswersWrites)
            acks << ack;
    }
    return acks;
}

QList<QByteArray> FakeGnssStore::readAnswer(int address, int kind) const
{
    const Group& g = group(address & 0x0F, address >> 4, kind);
    // A valid NTP group answers with code 11h, one that is not valid with 01h.
    const int code = g.valid ? ValidFlag + kind : kind;
    QList<QByteArray> out;
    for (int part = 0; part < partCount(kind); ++part) {
        QByteArray data = g.parts.at(part);
        if (data.isEmpty()) {
            // Zero data: the part number, then four zero bytes (one for NET
            // part 3); the NTP frame is five zero bytes.
            if (kind == Ntp)
                data = QByteArray(5, '\0');
            else
                data = char(part) + QByteArray(kind == Net && part == 3 ? 1 : 4, '\0');
        }
        out << frame(address, code, data);
    }
    return out;
}

FakeGnssCard::FakeGnssCard(PtyBus& bus, int slot)
    : mBus(bus)
    , mStore(slot)
{
    mPoll.setInterval(5);
    connect(&mPoll, &QTimer::timeout, this, &FakeGnssCard::poll);
    mKeepAlive.setInterval(KeepAliveMs);
    connect(&mKeepAlive, &QTimer::timeout, this, &FakeGnssCard::keepAlive);
    mPtpEnd.setSingleShot(true);
    mPtpEnd.setInterval(PtpEndMs);
    connect(&mPtpEnd, &QTimer::timeout, this, &FakeGnssCard::endPtpWrites);
}

void FakeGnssCard::start()
{
    mPoll.start();
    mKeepAlive.start();
    keepAlive();
}

void FakeGnssCard::stop()
{
    mPoll.stop();
    mKeepAlive.stop();
    // Parts of an unfinished PTP write stay pending in the store; they are not completed here.
    mPtpEnd.stop();
}

bool FakeGnssCard::send(const QByteArray& frame)
{
    return mBus.write(uart::withCrc(frame));
}

bool FakeGnssCard::waitForReceived(const QString& frame, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!mReceived.contains(frame)) {
        if (deadline.hasExpired())
            return false;
        // qWait() runs the event loop, which lets poll() fire and fill mReceived. Frames recorded
        // before the call count as well.
        QTest::qWait(10);
    }
    return true;
}

void FakeGnssCard::keepAlive()
{
    if (!mSilent)
        mBus.write(gnssframes::keepAlive(mStore.slot()));
}

void FakeGnssCard::answer(const QList<QByteArray>& frames)
{
    for (const QByteArray& f : frames)
        mBus.write(f);
}

void FakeGnssCard::endPtpWrites()
{
    // While the card is silent the waiting parts are neither stored nor acknowledged.
    if (!mSilent)
        answer(mStore.completePtpWrites());
}

void FakeGnssCard::poll()
{
    mPending += mBus.readAvailable();
    // One read may bring several frames or part of one, so the loop goes on until the buffer holds
    // no complete frame.
    for (;;) {
        // Bytes in front of a start byte belong to no frame.
        const int start = mPending.indexOf(uart::kStartByte);
        if (start < 0) {
            mPending.clear();
            return;
        }
        mPending.remove(0, start);
        if (mPending.size() < 2)
            return;
        const int size = quint8(mPending.at(1)) + 2;
        if (mPending.size() < size)
            return;
        const QByteArray frame = mPending.left(size);
        mPending.remove(0, size);
        // Recorded ahead of the silence check, so a silent card still shows what reached it.
        mReceived << gnssframes::text(frame);
        if (mSilent)
            continue;
        answer(mStore.take(frame));
        // The size check comes first because the later tests read up to byte 4.
        if (mAntennaMonitor && frame.size() > 5 && at(frame, 2) == AntennaData && at(frame, 3) == mStore.slot()
            && at(frame, 4) == 0)
            answer({ uart::withCrc(QByteArray::fromHex("770857") + char(mStore.slot())
                                   + QByteArray::fromHex("000A14010000")) });
        // Byte 6 equal to Ptp means a zero upper nibble, a write; PTP reads (22h) and clears (12h)
        // do not match.
        const bool ptpPart = frame.size() >= MinFrame && at(frame, 2) == SetRegister
            && at(frame, 3) == mStore.slot() && at(frame, 4) == NetConfig && at(frame, 6) == FakeGnssStore::Ptp;
        // Each further part restarts the 100 ms. After part 7 the store has already completed that
        // group, so it no longer counts as pending.
        if (ptpPart && mStore.ptpPending())
            mPtpEnd.start();
    }
}
