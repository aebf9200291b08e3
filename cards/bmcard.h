#pragma once
// The management block part of a slot's Card record: meaningful in slot 18,
// the controller's own management and power block. A Card reset leaves it
// alone.

#include <QString>
#include <QStringList>
#include <QVector>

class BMCard {
public:
    QString getRackSN() const;
    QString getPb1SN() const;
    QString getPb2SN() const;
    void setRackSN(const QString& serial);
    void setPb1SN(const QString& serial);
    void setPb2SN(const QString& serial);

    // The network parameters as listing lines, with descriptions when
    // verbose. Empty until the part holds the network parameters.
    QStringList getNetParams(bool verbose) const;
    // The threshold-alarm switch, power inputs, fuses, power blocks and alarm
    // sound as listing lines, with descriptions when verbose; the LED lines
    // follow in the short form when withLeds is set. Empty until the status
    // reply of the management block is decoded.
    QStringList getPowerParams(bool verbose, bool withLeds) const;

    // Stores a LedColor code at a LED index 1..6: 1 stored, 0 index refused
    // (LED 0 is the block's own green LED and never changes).
    int setLed(int code, int index);
    QVector<int> getLeds() const { return leds; }

    // The audible alarm is enabled: the alarm indication sounds it while
    // alarms wait for confirmation.
    bool getAlarmSound() const { return alarmSound; }
    void setAlarmSound(bool on) { alarmSound = on; }

    // Threshold alarms are banned: the output cards report them switched off.
    bool getBanThrs() const { return banThrs; }
    void setBanThrs(bool ban) { banThrs = ban; }

private:
    // LedColor of the front LEDs: 0 the block's own (green), 1-4 the alarm
    // summary (MINOR, MAJOR, CRITICAL, NOT_ALARM), 5 and 6 the power inputs.
    QVector<int> leds { 1, 0, 0, 0, 0, 1, 1 };
    // On until the block's status reply says otherwise: an alarm is heard
    // from the start.
    bool alarmSound = true;
    bool banThrs = false;
    QString rackSN; // serial number of the rack
    QString pb1SN; // serial number of power block 1
    QString pb2SN; // serial number of power block 2
};
