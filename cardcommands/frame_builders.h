#pragma once
// The fixed card bus frames the controller sends by itself. Each builder
// returns the whole frame with a 00 placeholder where the write path puts the
// CRC-8. An argument written into one byte keeps its low 8 bits.

#include <QByteArray>
#include <QVector>

#include <array>
#include <initializer_list>

namespace frames {

QByteArray getHW(int slot);          // 77 03 3D slot 00
QByteArray getBMStatus();            // 77 03 5D 12 00
QByteArray startCmd();               // 77 03 11 7F 00
QByteArray getThrs(int slot);        // 77 03 03 slot 00
// 77 06 08 slot 30 (configNum*16 + port) (20 + kind) 00; an empty array when
// slot > 18, port > 1, configNum > 15 or kind > 2 (compared unsigned).
QByteArray getNetConfig(int slot, int port, int configNum, int kind);
// Bit i set for every non-zero count i (0 MINOR, 1 MAJOR, 2 CRITICAL, 3 NOT_ALARM).
quint8 ledByte(const QVector<int>& alarmsByLevel);
QByteArray ledFrame(quint8 ledByte); // 77 04 79 12 led 00
QByteArray slotAlarm(int index, int value);           // 77 06 08 12 03 index value 00
QByteArray alarmSound(bool on);                       // 77 06 08 12 03 03 on 00
// 77 0A 08 slot 06 (mType*32 + channel) mST value(4 bytes, LSB first) 00
QByteArray threshold(int slot, int channel, int mType, int mST, int value);
QByteArray banThrs(int slot, bool isOn);              // 77 05 08 slot 0B (00 banned, 01 enabled) 00
QByteArray allThrsChan(int slot, int channel);        // 77 05 08 slot 0C channel 00
QByteArray measReset(int slot, int channel);          // 77 05 08 slot 10 channel 00
// The active card of a redundant pair hands over to its partner.
QByteArray switchAct(int activeSlot);                 // 77 06 08 slot 03 00 04 00

// A register of a card (command 08h): 77 (n+4) 08 slot sub values 00, with
// the n values one byte each.
QByteArray setRegister(int slot, int sub, std::initializer_list<int> values);
// A table of ten 4-bit priorities (command 09h), two to a byte, the
// even-numbered one in the low nibble: 77 08 09 slot b0 b1 b2 b3 b4 00.
QByteArray priorityTable(int slot, const std::array<qint32, 10>& priorities);
// Operator write commands.
// 77 08 09 slot p0 p1 p2 p3 p4 00: the first five bytes of a packed
// priority list (missing ones 00).
QByteArray priorities(int slot, const QByteArray& packed);
QByteArray ssmMode(int slot, int code);               // 77 05 08 slot 08 code 00
// 77 07 08 slot 08 chan low high 00: the E1 sensitivity word of an input.
QByteArray e1Sensitivity(int slot, int chan, quint16 word);
QByteArray thresholdReset(int slot);                  // 77 06 08 slot 05 00 00 00
QByteArray alarmReset();                              // 77 04 08 12 02 00

// Longest payload of a generic frame: the receivers read the length byte as a
// signed number, so data + 3 must stay below 128.
constexpr int kMaxCmdData = 124;
// 77 (data + 3) cmd slot data 00; an empty array when data is too long.
QByteArray cmd(int slot, int cmd, const QByteArray& data);

} // namespace frames
