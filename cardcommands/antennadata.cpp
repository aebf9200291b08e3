/*
 * Walks through antenna data one record at a time, verifies a record and turns selected bytes of
 * it into two command frames. nextSlice supplies the candidate and advances the caller's offset;
 * sendRecord then runs checkRecord and passes the frames to the sink only when signature and sums
 * match.
 */
#include "antennadata.h"

#include "frame_builders.h"
#include "uartframe.h"

namespace antenna {

namespace {

constexpr int CheckByteA = 217;
constexpr int CheckByteB = 218;
// The record bytes each frame carries, after its part number.
constexpr int Part0Bytes[] = { 6, 21, 22, 23, 24 };
constexpr int Part1Bytes[] = { 29, 30, 37, 38, 39, 56, 57 };

template <std::size_t N>
QByteArray part(quint8 number, const QByteArray& record, const int (&picked)[N])
{
    QByteArray data(1, char(number));
    for (const int k : picked)
        data.append(record.at(k));
    return data;
}

} // namespace

QByteArray signature()
{
    return QByteArray::fromHex("592E29A163DB");
}

// The second sum makes the result depend on byte order: 1, 2, 3 gives a = 1, 3, 6 and b = 1, 4,
// 10, while 3, 2, 1 ends with a = 6 and b = 14.
Sums runningSums(const QByteArray& bytes)
{
    Sums s;
    for (const char b : bytes) {
        s.a = quint8(s.a + quint8(b));
        s.b = quint8(s.b + s.a);
    }
    return s;
}

RecordCheck checkRecord(const QByteArray& record, Sums* sums)
{
    if (record.size() != RecordSize || !record.startsWith(signature()))
        return RecordRefused;
    const Sums s = runningSums(record.left(SummedBytes));
    // Handed out before the comparison so that sendRecord can log the computed sums of a mismatch.
    if (sums)
        *sums = s;
    if (quint8(record.at(CheckByteA)) != s.a || quint8(record.at(CheckByteB)) != s.b)
        return RecordWrongSums;
    return RecordOk;
}

QList<QByteArray> recordFrames(int slot, const QByteArray& record)
{
    if (record.size() != RecordSize)
        return {};
    return { frames::cmd(slot, uart::CmdAntennaData, part(0, record, Part0Bytes)),
             frames::cmd(slot, uart::CmdAntennaData, part(1, record, Part1Bytes)) };
}

// With 500 bytes the slices start at 0, 219 and 438, then at 0 again. The last one has just 62
// bytes, and checkRecord refuses it for its size.
QByteArray nextSlice(const QByteArray& data, int& offset)
{
    if (offset < 0 || offset >= data.size())
        offset = 0;
    const QByteArray slice = data.mid(offset, RecordSize);
    offset += RecordSize;
    if (offset >= data.size())
        offset = 0;
    return slice;
}

int sendRecord(int slot, const QByteArray& record, const FrameSink& send, const TraceSink& trace)
{
    Sums sums;
    switch (checkRecord(record, &sums)) {
    case RecordRefused:
        return 0;
    case RecordWrongSums:
        // Reading both check bytes is possible here because this result implies a record of full
        // size.
        trace({ QStringLiteral("AntData CRC Error "), QString::number(quint8(record.at(CheckByteA))),
                QString::number(quint8(record.at(CheckByteB))), QStringLiteral(", Calc "), QString::number(sums.a),
                QString::number(sums.b) });
        return 0;
    case RecordOk:
        break;
    }
    for (const QByteArray& frame : recordFrames(slot, record))
        send(frame);
    return 1;
}

} // namespace antenna
