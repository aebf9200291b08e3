#pragma once
// The management block part of a slot's Card record: meaningful in slot 18,
// the controller's own management and power block. A Card reset leaves it
// alone.

#include "serverparams.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// The values of one status reply (5Dh) of the management block.
struct BMStatus {
    bool pwr1 = true;
    bool pwr2 = true;
    bool fuse1 = true;
    bool fuse2 = true;
    bool pwrBlock1 = true;
    bool pwrBlock2 = true;
    // The reply carried the sound bit: a byte 7 in front of its CRC.
    bool hasSound = false;
    bool alarmSound = true;
};

class BMCard {
public:
    BMCard();

    // The status reply 5Dh: byte 4 bits 0 and 1 the power inputs, byte 5 the
    // fuses, byte 6 the power blocks (1 good or fitted), byte 7 bit 0 the
    // alarm sound. 1 taken, 0 refused (7 bytes or fewer). The sound bit is
    // read only when byte 7 is not the frame's last byte (the CRC).
    static int decodeStatus(const QByteArray& frame, BMStatus& status);

    bool getPwr1() const { return pwr1; }
    bool getPwr2() const { return pwr2; }
    bool getFuse1() const { return fuse1; }
    bool getFuse2() const { return fuse2; }
    bool getPwrBlock1() const { return pwrBlock1; }
    bool getPwrBlock2() const { return pwrBlock2; }
    // Each of these four sets its power LED again (5 for input 1, 6 for
    // input 2): OFF without the power block, else GREEN for a good input and
    // RED for a bad one.
    void setPwr1(bool good);
    void setPwr2(bool good);
    void setPwrBlock1(bool fitted);
    void setPwrBlock2(bool fitted);
    void setFuse1(bool good) { fuse1 = good; }
    void setFuse2(bool good) { fuse2 = good; }

    QString getRackSN() const;
    QString getPb1SN() const;
    QString getPb2SN() const;
    void setRackSN(const QString& serial);
    void setPb1SN(const QString& serial);
    void setPb2SN(const QString& serial);

    ServerParams getServerParams() const { return serverParams; }
    // Keeps each text that is not empty and a port above 0; the other values
    // stay. banThrs is not taken here (setBanThrs is its one way in).
    void setServerParams(const QString& name, const QString& addr, const QString& netmask, int port, int banThrs,
                         const QString& gateway);

    // The network parameters as five listing lines (name, addr, mask,
    // gateway, port), with descriptions when verbose.
    QStringList getNetParams(bool verbose) const;
    // The threshold-alarm switch ("enableThrs", ON while not banned), power
    // inputs, fuses, power blocks and alarm sound as eight listing lines, with
    // descriptions when verbose; in the short form with withLeds the seven
    // LED lines follow.
    QStringList getPowerParams(bool verbose, bool withLeds) const;

    // Stores a LedColor code at a LED index 1..6: 1 stored, 0 index refused
    // (LED 0 is the block's own green LED and never changes).
    int setLed(int code, int index);
    QVector<int> getLeds() const { return leds; }

    // The audible alarm is enabled: the alarm indication sounds it while
    // alarms wait for confirmation.
    bool getAlarmSound() const { return alarmSound; }
    void setAlarmSound(bool on) { alarmSound = on; }

    // Threshold alarms of the output cards are banned.
    bool getBanThrs() const { return banThrs; }
    void setBanThrs(bool ban) { banThrs = ban; }

private:
    void setPowerLed(int index, bool good, bool fitted);

    // LedColor of the front LEDs: 0 the block's own (green), 1-4 the alarm
    // summary (MINOR, MAJOR, CRITICAL, NOT_ALARM), 5 and 6 the power inputs.
    QVector<int> leds { 1, 0, 0, 0, 0, 1, 1 };
    bool pwr1 = true; // power input 1 is good
    bool pwr2 = true;
    bool fuse1 = true; // fuse 1 is good
    bool fuse2 = true;
    bool pwrBlock1 = true; // power block 1 is fitted
    bool pwrBlock2 = true;
    // On until the block's status reply says otherwise: an alarm is heard
    // from the start.
    bool alarmSound = true;
    bool banThrs = false;
    ServerParams serverParams;
    QString rackSN; // serial number of the rack
    QString pb1SN; // serial number of power block 1
    QString pb2SN; // serial number of power block 2
};
