#pragma once
// Antenna data for the GNSS card: "ant.bin" is a run of 219-byte records,
// one of which goes to the card every second, twelve of its bytes in two
// frames of command 56h.
//
// A record:
//   bytes 0-5    signature 59 2E 29 A1 63 DB
//   bytes 6-216  payload; bytes 6, 21-24 (frame part 0) and 29-30, 37-39,
//                56-57 (frame part 1) go to the card
//   byte 217     check byte A
//   byte 218     check byte B
// A and B are two running sums modulo 256 over bytes 0-216: from A = B = 0,
// for each byte b in order A = A + b, then B = B + A.
//
// Plain functions, no I/O: the frames go to `send` (the worker's write path),
// the trace lines to `trace`.

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>

namespace antenna {

constexpr int RecordSize = 219;
constexpr int SummedBytes = 217; // bytes 0-216

QByteArray signature();

struct Sums {
    quint8 a = 0;
    quint8 b = 0;
};
// The two running sums over all of `bytes`.
Sums runningSums(const QByteArray& bytes);

enum RecordCheck {
    RecordOk,
    RecordRefused,   // not 219 bytes, or not the signature
    RecordWrongSums, // bytes 217 and 218 are not the sums
};
// `sums` takes the computed sums when the size and signature are right.
RecordCheck checkRecord(const QByteArray& record, Sums* sums = nullptr);

// The two frames of a record of 219 bytes (none for another size):
// 77 09 56 slot 00 r6 r21 r22 r23 r24 00 and
// 77 0B 56 slot 01 r29 r30 r37 r38 r39 r56 r57 00, rk being byte k.
QList<QByteArray> recordFrames(int slot, const QByteArray& record);

// The slice of at most 219 bytes of `data` from `offset` (none when `data` is
// empty), with `offset` moved on by 219, back to 0 at or past the end. An
// offset outside `data` starts again from 0.
QByteArray nextSlice(const QByteArray& data, int& offset);

using FrameSink = std::function<void(const QByteArray& frame)>;
// One log line, as its items (written separated by blanks).
using TraceSink = std::function<void(const QStringList& items)>;

// Checks a record and sends its two frames: 1 when sent, 0 when refused. A
// wrong size or signature is refused without a word; wrong sums give the line
// "AntData CRC Error " with bytes 217 and 218, ", Calc " with the sums.
int sendRecord(int slot, const QByteArray& record, const FrameSink& send, const TraceSink& trace);

} // namespace antenna
