// The card bus worker's fixed frames, sent through its own write path.

#include "portprocess.h"

#include "frame_builders.h"
#include "log.h"

// The builder only makes the bytes; nothing leaves the worker until slUARTwrite is emitted, here
// and in the one-line senders below.
void PortProcess::sendGetHW(int slot) { emit slUARTwrite(frames::getHW(slot)); }
void PortProcess::sendGetBMStatus() { emit slUARTwrite(frames::getBMStatus()); }
void PortProcess::sendStartCmd() { emit slUARTwrite(frames::startCmd()); }
void PortProcess::sendGetThrs(int slot) { emit slUARTwrite(frames::getThrs(slot)); }

void PortProcess::sendGetNetConfig(int slot, int port, int configNum, int kind)
{
    // An empty frame means the builder made nothing for these arguments; it is dropped without a
    // log line, unlike a refusal in sendCmd.
    const QByteArray frame = frames::getNetConfig(slot, port, configNum, kind);
    if (!frame.isEmpty())
        emit slUARTwrite(frame);
}

void PortProcess::sendLedByte()
{
    // Worked out from lAlarmsAll on each call, so that list has to be up to date before this runs.
    const quint8 led = frames::ledByte(lAlarmsAll);
    if (bDebug)
        zlog() << "ledByte" << led;
    emit slUARTwrite(frames::ledFrame(led));
}

void PortProcess::sendSlotAlarm(int index, int value) { emit slUARTwrite(frames::slotAlarm(index, value)); }
void PortProcess::sendAlarmSound(bool on) { emit slUARTwrite(frames::alarmSound(on)); }

// Emits nothing: the frame is handed back and goes out only if the caller sends it.
QByteArray PortProcess::sendThreshold(int slot, int channel, int mType, int mST, int value)
{
    return frames::threshold(slot, channel, mType, mST, value);
}

void PortProcess::sendBanThrs(int slot, bool isOn) { emit slUARTwrite(frames::banThrs(slot, isOn)); }

void PortProcess::sendCmd(int slot, int cmd, const QByteArray& data)
{
    // An empty result is taken as data over the kMaxCmdData limit: the size is logged and nothing
    // is sent.
    const QByteArray frame = frames::cmd(slot, cmd, data);
    if (frame.isEmpty()) {
        zlog() << "sendCmd refused: " << data.size() << "data bytes, at most" << frames::kMaxCmdData;
        return;
    }
    emit slUARTwrite(frame);
}
