/*
 * Turns slot, channel and value arguments into complete byte frames; nothing is sent or kept here,
 * so the builders can be called in any order. Fixed shapes go through frame(), variable payloads
 * through cmd(), and both place the command, then the slot, right after the length. An empty array
 * means refusal: getNetConfig() checks its ranges and cmd() its payload size, a check that
 * setRegister() inherits.
 */
#include "frame_builders.h"

#include "uartframe.h"

namespace frames {

namespace {

// 77, N, then the given bytes, then the placeholder; N counts everything
// after the length byte.
QByteArray frame(std::initializer_list<int> body)
{
    QByteArray f;
    f.reserve(int(body.size()) + 3);
    f.append(uart::kStartByte);
    // The extra 1 is the placeholder: getHW() passes two bytes and gets length 3.
    f.append(char(body.size() + 1));
    for (const int b : body)
        f.append(char(b & 0xFF));
    f.append('\0');
    return f;
}

} // namespace

QByteArray getHW(int slot) { return frame({ uart::CmdGetHardware, slot }); }
QByteArray getBMStatus() { return frame({ uart::CmdGetBMStatus, uart::kManagementSlot }); }
QByteArray startCmd() { return frame({ uart::CmdStart, uart::kAllCards }); }
QByteArray getThrs(int slot) { return frame({ uart::CmdGetThresholds, slot }); }

QByteArray getNetConfig(int slot, int port, int configNum, int kind)
{
    // The unsigned casts make a negative argument huge, so one comparison rejects both ends of the
    // range.
    if (uint(slot) > 18 || uint(port) > 1 || uint(configNum) > 15 || uint(kind) > 2)
        return {};
    return frame({ uart::CmdSetRegister, slot, uart::SubNetConfig, configNum * 16 + port, 0x20 + kind });
}

quint8 ledByte(const QVector<int>& alarmsByLevel)
{
    quint8 led = 0;
    // Counts past the eighth have no bit in the byte and are ignored; counts 2, 0, 1 give 05h.
    for (int i = 0; i < alarmsByLevel.size() && i < 8; ++i) {
        if (alarmsByLevel.at(i) != 0)
            led |= quint8(1u << i);
    }
    return led;
}

QByteArray ledFrame(quint8 led) { return frame({ uart::CmdLedByte, uart::kManagementSlot, led }); }

QByteArray slotAlarm(int index, int value)
{
    return frame({ uart::CmdSetRegister, uart::kManagementSlot, uart::SubAlarmOutput, index, value });
}

QByteArray alarmSound(bool on) { return slotAlarm(3, on ? 1 : 0); }

QByteArray threshold(int slot, int channel, int mType, int mST, int value)
{
    const quint32 v = quint32(value);
    // channel has to stay below 32 or it runs into mType: type 2, channel 5 gives 69 (45h). The
    // value is split from its unsigned copy, so -2 goes out as FE FF FF FF.
    return frame({ uart::CmdSetRegister, slot, uart::SubThreshold, mType * 32 + channel, mST, int(v & 0xFF),
                   int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int((v >> 24) & 0xFF) });
}

QByteArray banThrs(int slot, bool isOn)
{
    return frame({ uart::CmdSetRegister, slot, uart::SubThresholdBan, isOn ? 0 : 1 });
}

QByteArray allThrsChan(int slot, int channel)
{
    return frame({ uart::CmdSetRegister, slot, uart::SubAllChannelThr, channel });
}

QByteArray measReset(int slot, int channel)
{
    return frame({ uart::CmdSetRegister, slot, uart::SubMeasReset, channel });
}

QByteArray switchAct(int activeSlot)
{
    return frame({ uart::CmdSetRegister, activeSlot, uart::SubAlarmOutput, 0x00, 0x04 });
}

QByteArray setRegister(int slot, int sub, std::initializer_list<int> values)
{
    QByteArray data;
    data.reserve(int(values.size()) + 1);
    data.append(char(sub & 0xFF));
    for (const int v : values)
        data.append(char(v & 0xFF));
    // The sub-command takes one of the kMaxCmdData bytes, so more than 123 values give an empty
    // array.
    return cmd(slot, uart::CmdSetRegister, data);
}

QByteArray priorityTable(int slot, const std::array<qint32, 10>& priorities)
{
    QByteArray data;
    // Priorities 1 and 2 in the first pair pack to 21h; the masks keep a value above 15 from
    // spilling into its neighbour.
    for (std::size_t k = 0; k < priorities.size() / 2; ++k)
        data.append(char((priorities[2 * k] & 0x0F) | ((priorities[2 * k + 1] & 0x0F) << 4)));
    // Qualified because the parameter hides the function of the same name.
    return frames::priorities(slot, data);
}

QByteArray priorities(int slot, const QByteArray& packed)
{
    const auto at = [&packed](int i) { return i < packed.size() ? int(quint8(packed.at(i))) : 0; };
    return frame({ uart::CmdPriorities, slot, at(0), at(1), at(2), at(3), at(4) });
}

QByteArray ssmMode(int slot, int code) { return frame({ uart::CmdSetRegister, slot, uart::SubSsmMode, code }); }

QByteArray e1Sensitivity(int slot, int chan, quint16 word)
{
    return frame({ uart::CmdSetRegister, slot, uart::SubSsmMode, chan, word & 0xFF, word >> 8 });
}

QByteArray thresholdReset(int slot)
{
    return frame({ uart::CmdSetRegister, slot, uart::SubThresholdReset, 0x00, 0x00 });
}

QByteArray alarmReset() { return frame({ uart::CmdSetRegister, uart::kManagementSlot, uart::SubAlarmReset }); }

QByteArray cmd(int slot, int command, const QByteArray& data)
{
    if (data.size() > kMaxCmdData)
        return {};
    QByteArray f;
    f.reserve(data.size() + 5);
    f.append(uart::kStartByte);
    // Counts command, slot and placeholder besides the data; 124 data bytes give 127, the largest
    // positive signed byte.
    f.append(char(data.size() + 3));
    f.append(char(command & 0xFF));
    f.append(char(slot & 0xFF));
    f.append(data);
    f.append('\0');
    return f;
}

} // namespace frames
