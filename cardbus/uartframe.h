#pragma once
// Frames of the card bus, the same layout both ways:
//   77 | N | command or message id | address | payload (N - 3 bytes) | CRC-8
// N counts the bytes after the length byte, so a frame is N + 2 bytes long.
// There is no escaping; a receiver finds frames by the start byte and the
// length byte alone and never checks the CRC.

#include <QByteArray>
#include <QList>

namespace uart {

constexpr char kStartByte = 0x77;
constexpr quint8 kAllCards = 0x7F;
constexpr quint8 kManagementSlot = 0x12;

// Command bytes the controller sends.
enum UartCmd : quint8 {
    CmdRegister = 0x02,
    CmdGetThresholds = 0x03,
    CmdSetRegister = 0x08,
    CmdPriorities = 0x09,
    CmdStart = 0x11,
    CmdBootMode = 0x20,
    CmdGetHardware = 0x3D,
    CmdAntennaData = 0x56,
    CmdGetBMStatus = 0x5D,
    CmdFirmwareAnnounce = 0x64,
    CmdFirmwareChunk = 0x65,
    CmdFirmwareCrc = 0x66,
    CmdLedByte = 0x79,
};

// Message ids of frames from the cards.
enum UartMsgId : quint8 {
    MsgState44 = 0x44,
    MsgState45 = 0x45,
    MsgMeasurement = 0x3A,
    MsgHardware = 0x7D,
    MsgBMStatus = 0x5D,
    MsgConfirmAlarms = 0x55,
    MsgRegister = 0x42,
    MsgEvent06 = 0x06,
    MsgEvent07 = 0x07,
    MsgThresholds = 0x43,
    MsgCardInOut = 0x3F,
    MsgSatellites = 0x51,
    MsgPortStatistics = 0x52,
    MsgNetConfig = 0x69,
    MsgBootStatus = 0x63,
    MsgAntenna = 0x57,
};

// Byte 4 of a command-08h frame; its meaning depends on the addressed card.
enum SetRegSub : quint8 {
    SubAlarmReset = 0x02,
    SubAlarmOutput = 0x03,   // management block: alarm outputs; output card: switch-over
    SubThresholdReset = 0x05,
    SubThreshold = 0x06,
    SubSsmMode = 0x08,       // output card: SSM mode; input card: E1 settings
    SubThresholdBan = 0x0B,
    SubAllChannelThr = 0x0C, // output card; GNSS card: satellite systems
    SubMeasReset = 0x10,
    SubAdvancedSettings = 0x12,
    SubNetConfig = 0x30,
};

// CRC-8/SMBUS: polynomial 0x07, initial value 0, most significant bit first,
// no reflection, no final XOR. Check value of "123456789" is 0xF4.
quint8 crc8(const QByteArray& bytes);

// The frame as it goes on the wire: its last byte (the builders' 00
// placeholder) is replaced by the CRC-8 of the bytes before it.
QByteArray withCrc(QByteArray frame);

enum CheckResult {
    chkOk = 0,         // exactly one complete frame
    chkNoStart = 1,    // first byte is not 0x77
    chkTooShort = 2,   // no length byte yet
    chkIncomplete = 3, // fewer than N + 2 bytes
    chkTooLong = 4,    // more than N + 2 bytes
};

// Judges one candidate frame; the length byte is read as a signed number.
int checkFrame(const QByteArray& frame);

// Cuts `data` at start bytes where the bytes collected before form exactly one
// complete frame; a collected part longer than declared is dropped at the
// next start byte, and a start byte inside a shorter part is kept as payload.
// The last element is the unjudged tail (possibly empty). With `debug` the
// cut and wrong parts are traced.
QList<QByteArray> splitFrames(const QByteArray& data, char startByte, bool debug = false);

// One tick's worth of reception.
struct Reception {
    QList<QByteArray> frames; // complete frames, in stream order
    QByteArray kept;          // an unfinished frame waiting for more bytes
    bool wrongMessage = false; // a lone frame longer than declared was dropped
    bool overflow = false;    // kept bytes passed the guard and were dropped
};

// Bytes kept between ticks never exceed this; with the resynchronisation at
// most one unfinished frame (128 bytes) is kept.
constexpr int kMaxKeptBytes = 4096;

// Cuts the receive buffer (what was kept plus what just arrived) into frames.
// Bytes in front of the first start byte are line noise and are dropped, as
// is a buffer without any start byte, so the stream is in step again at the
// next start byte.
Reception receive(const QByteArray& buffer, bool debug = false);

} // namespace uart
