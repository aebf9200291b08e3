#pragma once
// The GNSS receiver card part of a slot's Card record. Every record holds
// one; it carries meaning only in a GNSS slot (kind 7, slots 4 and 5).
//
// Plain value code in the card bus thread: the fields are public, as the
// network configuration exchange of the polling cycle and the operator
// commands read and write its lists and counters directly. Copies are
// independent, the queued entries included.

#include "gnssrecords.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

class GNSSCard {
public:
    GNSSCard();

    // The card has left its slot: counters, state, LEDs 0 and 7 and the
    // satellites are cleared. The request lists, the ports, the channels, the
    // module's position and settings, the hardware text and the receiver
    // software number stay.
    void reset();
    // The value lists of the current configuration file, as texts in the
    // order of the file's keys (gnsscard_json.cpp): the card (10), the module
    // (6), the advanced settings (9), one port (6; empty for a port other
    // than 0 and 1) and one group of one numbered network configuration of a
    // port (confType 0 NET 5, 1 NTP 3, 2 PTP 19; empty for a wrong argument).
    // A code without a name keeps its position as an empty text.
    QStringList getJSONparams_Current() const;
    QStringList getJSONparams_GnssModule() const;
    QStringList getJSONparams_GnssAdvSet() const;
    QStringList getJSONparams_GNSSport(int port) const;
    QStringList getJSONparams_NetConfig(int port, int confType, int configNum) const;

    // Status replies (gnsscard_decode.cpp). 44h: 0 refused, nothing changed;
    // 1 taken; 3 taken, and it was part 11, the end of the status cycle.
    // 45h: 0 refused, 1 taken.
    int parseStat1(const QByteArray& frame);
    int parseStat2(const QByteArray& frame);
    // Detail replies (gnsscard_detail.cpp). 51h, one satellite: 0 refused
    // (10 bytes or fewer), else 1, also when its index is refused. 52h, one
    // value of a port's statistics: 0 refused, 1 taken. 57h, the antenna
    // monitor: always 0.
    int parseSatellite(const QByteArray& frame);
    int parsePortStatistics(const QByteArray& frame);
    int parseAntKom(const QByteArray& frame);
    // Stores satellite slot `index`; an index above 127 changes nothing.
    void setSatellite(uint index, int ID, int type, int elevation, int azimuth, int snr, bool tracked);
    // 69h, one part of a network configuration read back, or the card's
    // acknowledgement of a set or clear (gnsscard_netconf.cpp): 0 refused,
    // 1 taken. `answer`, handed in fresh, says what the frame was: its port,
    // number and kind, the acknowledgement code, and for a part taken the
    // `isReq` of the read-back it counted down and whether it completed it.
    int parseNetworkConfiguration(const QByteArray& frame, NetConfRequest& answer);

    // The listings that operators read, with descriptions and access marks
    // when verbose (gnsscard_listing.cpp): the card with its module, advanced
    // settings and LEDs; the antenna monitor.
    QStringList getParams(bool verbose) const;
    QStringList getAntKomParams(bool verbose) const;
    // A copy of the module block for the operator commands.
    GnssModule getGnssModule() const { return module; }
    // One Ethernet port (0 or 1) and its statistics, the satellites in view
    // (gnsscard_ports.cpp); one network configuration (0-15) of a port,
    // 29 lines for a PTP slave, else 26 (gnsscard_netconf.cpp). Empty for a
    // wrong argument.
    QStringList getPort(int port, bool verbose) const;
    QStringList getPortStatistics(int port, bool verbose) const;
    QStringList getNetConfig(int port, int configNum, bool verbose) const;
    QStringList getSatellites(bool verbose) const;

    int getMode() const { return mode; }
    // "AUTO", or "MANUAL-" and the manual channel; empty for another mode.
    QString modeText() const;
    int getManualChannel() const { return manualChannel; }
    void setState(const int& value) { state = value; }
    QVector<GnssChannel> getChannels() const { return channels; }
    bool getMeasMode() const { return measMode; }
    int getSMAmode() const { return SMAmode; }
    // Writes the names of the selected systems ("GPS", "Glonass", "BeiDou",
    // "Galileo", joined by blanks) and returns their mask (1, 2, 4, 8).
    // Galileo counts only while the receiver software is not 15.
    int selectedSystems(QString& names) const;
    int getReceiverSW() const { return receiverSW; }
    QString getReceiverSWText() const { return QString::number(receiverSW); }
    void setReceiverSW(const int& number) { receiverSW = number; }
    QString getPtpNtpHW() const { return ptpNtpHW; }
    void setPtpNtpHW(const QString& text) { ptpNtpHW = text; }
    void incAntPollCount() { ++antPollCount; }
    // One more antenna monitor reply: both counters take the new count, or
    // restart from 0 above 1000.
    void incAntReplyCount();
    // Antenna monitor polls since the last reply.
    int getAntLostReplies() const { return antPollCount - antReplyCount; }
    void setAntKomConnect(bool value) { antKomConnect = value; }
    QVector<GnssPort> getPorts() const { return ports; }

    // One listing line (key, ", ", verbose: description and ", ", the value in
    // decimal, verbose: ", RO" or ", RW").
    static QString paramLine(qint32 value, const QString& key, const QString& description, bool readOnly,
                             bool verbose);
    static QString paramLine(quint64 value, const QString& key, const QString& description, bool readOnly,
                             bool verbose);
    static QString paramLine(quint32 value, const QString& key, const QString& description, bool readOnly,
                             bool verbose);

    // Network configuration exchange.
    bool readNetConf = false; // read back every configuration of the card
    int lastEventState = -1; // GNSS state of the last card event frame; -1 none
    QList<NetConfSendItem> lNetConfSend; // sets and clears to send or confirm
    int waitConfirmCounter = 0; // sent, not yet confirmed
    int confirmWaitTime = 0; // age of the unconfirmed send
    QList<NetConfRequest> lNetConfReq; // read-backs not yet completed
    int netConfReqAge = 0; // age of the read-back in flight
    int netConfReqInFlight = 0; // read-backs sent, not yet completed

    // Card state.
    int actC = 255; // active channel 0-2, 255 none
    int mode = 0; // 0 AUTO, 1 MANUAL
    int manualChannel = -1; // channel of MANUAL mode; -1 none
    bool measMode = false;
    int wtBan = 0; // measurement ban wait time, seconds
    QVector<GnssChannel> channels;
    int ssm = 0; // SsmQuality of the card's output
    int state = 0; // GeneratorState of the receiver
    bool banFPGA = false;
    int SMAmode = 0; // 0 workMode, 1 ppsAnt, 2 ppsInp, 3 ppsPtp1, 4 ppsPtp2
    int offsetTIE = 0;
    bool enableSSM = false;
    QString ptpNtpHW; // hardware text of the PTP/NTP module
    int receiverSW = 29; // software number of the GNSS receiver
    int antPollCount = 0;
    int antReplyCount = 0;
    GnssModule module;
    QVector<GnssPort> ports;

    // Antenna monitor.
    quint8 thrGlonass = 0;
    quint8 thrGPS = 0;
    bool antKomEnable = false;
    bool NoiseThrBan = false;
    quint8 pkgVersion = 0;
    quint32 diagWord = 0;
    quint8 numNoiseGlonass = 0;
    quint8 numNoiseGPS = 0;
    quint8 pwrNoiseGlonass = 0;
    quint8 pwrNoiseGPS = 0;
    quint8 pwrNoiseCommon = 0;
    quint8 pwrCompGlonass = 0;
    quint8 pwrCompGPS = 0;
    bool antKomConnect = false;

    // LedColor codes: led1-led3 one per channel, led4-led6, led7, led0.
    QVector<int> ledsChannels;
    QVector<int> ledsAux;
    int led7 = 0;
    int led0 = 1;
};
