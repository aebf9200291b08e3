#pragma once
// The value records of the GNSS receiver card part: reference channels,
// satellites, the GNSS module, the Ethernet ports with their statistics and
// numbered network configurations, and the entries of the network
// configuration exchange. Plain values: copies never share anything.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVector>
#include <QtGlobal>

// One of the three reference channels.
struct GnssChannel {
    int priT = 0; // configured priority
    int wtRT = 0; // wait-to-restore time, seconds
    bool state = false; // "State_Inp"
    bool power = false; // "Power_Inp"
    bool ledYellow = false; // the channel's LED shows YELLOW
    int clkClass = 0; // clock class of the channel's signal
    int priCurr = 0; // current priority
};

// One satellite slot; ID 0 is an empty slot.
struct GnssSatellite {
    int type = 0; // satellite system code
    int ID = 0;
    int index = 0; // the slot's own index 0-127
    int elevation = 0;
    int azimuth = 0;
    int snr = 0;
    bool tracked = false;
};

constexpr int GnssChannelCount = 3;
constexpr int GnssSatelliteSlots = 128;
constexpr int GnssPortCount = 2;
constexpr int GnssNetConfigCount = 16;

// The GNSS module block: position, time, satellites, masks and the advanced
// positioning settings.
struct GnssModule {
    GnssModule();

    double pdop = 0;
    double pdopMask = 0;
    quint8 measDataValid = 0; // 1 valid, 0 not
    QDateTime dateTime; // UTC from construction on
    qint16 antennaCableDelay = 0;
    int latHemisphere = 0; // 0 north, 2 south
    double latitude = 0;
    int lonHemisphere = 1; // 1 west, 3 east
    double longtitude = 0;
    double altitude = 0;
    QVector<GnssSatellite> satellites; // index = slot 0-127
    int satTrCount = 0;
    quint8 SNR = 0;
    quint8 SNRmask = 0;
    quint8 countGPS = 0;
    quint8 countGlonass = 0;
    quint8 countBeiDou = 0;
    quint8 countGalileo = 0;
    bool useGPS = false;
    bool useGlonass = false;
    bool useBeiDou = false;
    bool useGalileo = false;
    int elevationMask = 0;
    quint16 stateTimerCounter = 0;
    int refNumber = 0; // 0, 6 or 8
    int AdvSetMode = 0; // 0 Off, 1 Accum, 2 FixPnt
    bool CoordSys = false; // set LatLonAlt, clear XYZ
    bool AltInval = false;
    qint32 XLatFix = 0;
    qint32 YLongFix = 0;
    qint32 ZAltFix = 0;
    qint32 precFP = 0;
    qint32 minTAcc = 0;
    qint32 limLocPrec = 0;
    qint32 timeAcc = 0;
    qint32 statAcc = 0; // 0 Off, 1 InProc, 256 Done, 257 Invalid
    qint32 X_Lat = 0;
    qint32 Y_Long = 0;
    qint32 Z_Alt = 0;
    qint32 averVal = 0;
};

// Statistics and PTP state of one Ethernet port. The *_low and *_tail fields
// hold the first half of a value sent in two frames until the second comes.
struct GnssPortStatistics {
    qint32 rxL2MIIcounter = 0, rxL2Good = 0, rxL2Fail = 0, txL2MIIcounter = 0, txL2Good = 0, txL2Fail = 0,
           rxL2Bandwidth = 0, txL2Bandwidth = 0;
    qint32 numberOfArpRxL2 = 0, numberOfArpTxL2 = 0, numberOfIcmpRxL2 = 0, numberOfIcmpTxL2 = 0,
           numberOfNtpRxL2 = 0, numberOfNtpTxL2 = 0, numberOfPtpRxL2 = 0, numberOfPtpTxL2 = 0,
           numberOfEsmcRxL2 = 0, numberOfEsmcTxL2 = 0;
    qint32 rxFromEthAnnounce = 0, rxFromEthSync = 0, rxFromEthFollowUp = 0, rxFromEthDelayReq = 0,
           rxFromEthPDelayReq = 0, rxFromEthTLVsReq = 0, rxFromEthDelayResp = 0, rxFromEthPDelayResp = 0,
           rxFromEthPDelayRespFollowUp = 0, rxFromEthTLVsResp = 0;
    qint32 txFromEthAnnounce = 0, txFromEthSync = 0, txFromEthFollowUp = 0, txFromEthDelayReq = 0,
           txFromEthPDelayReq = 0, txFromEthTLVsReq = 0, txFromEthDelayResp = 0, txFromEthPDelayResp = 0,
           txFromEthPDelayRespFollowUp = 0, txFromEthTLVsResp = 0;
    quint64 ToD_TEMAC = 0;
    quint32 ToD_TEMAC_low = 0;
    QString remoteMasterMAC;
    QString remoteMasterMAC_tail;
    bool remoteMasterConnection = false;
    QString remoteMasterAddress;
    quint16 UTCoffset = 0;
    quint16 clockVariance = 0;
    quint8 Priority1 = 0;
    quint8 clockClass = 0;
    int clockAccurate = 0;
    quint8 Priority2 = 0;
    quint64 clockID = 0;
    quint32 clockID_low = 0;
    quint16 localsteprem = 0;
    int timeSource = 0;
    qint32 delayT2T1_ns = 0;
    quint64 delayT2T1_ToD = 0;
    quint32 delayT2T1_ToD_low = 0;
    qint32 delayT4T3_ns = 0;
    quint64 delayT4T3_ToD = 0;
    quint32 delayT4T3_ToD_low = 0;
};

// One numbered network configuration of a port as the card reports it back,
// in three groups (NET, NTP, PTP) with a valid flag each.
struct GnssNetConfig {
    bool netValid = false;
    QString ip4;
    QString mask;
    QString gateway;
    int ToS = 0;

    bool ntpValid = false;
    int stratum = 0;
    QString serverRefId;

    bool ptpValid = false;
    QString clockId;
    QString clockId_tail;
    quint64 clockIdNumber = 0; // the identity as one number, as a write sends it
    int ptpMode = 0;
    int txMode = 0;
    int wayMode = 0;
    int syncMode = 0;
    int delayMechanism = 0;
    int domainNumber = 0;
    int protocol = 0;
    qint8 announceTimeout = 0;
    qint8 syncInterval = 0;
    qint8 delayRequest = 0;
    qint8 pDelayRequest = 0;
    quint8 priority1 = 0;
    quint8 priority2 = 0;
    quint8 clockClass = 0;
    QString remoteMasterAddress;
    QString remoteMasterMAC;
    QString remoteMasterMAC_tail;
    bool enableRemoteMAC = false;
};

// One Ethernet port.
struct GnssPort {
    GnssPort();

    int speedCurr = 0; // 0, 1, 2 or 4
    int speedSet = 0; // 0, 1, 2 or 4
    int mtu = 0; // 64-9600
    bool syncE = false;
    bool qlMode = false;
    int ptpClock = 0; // 1 MasterInternal, 2 MasterGnss, 3 MasterSlave, 7 Slave
    QString macAddress; // six lower-case hex bytes joined by ":"
    int portType = 0; // 0 RJ45, 1 SFP
    GnssPortStatistics statistics;
    QList<GnssNetConfig> netConfigs; // index = configuration number 0-15
};

// A network configuration set or clear waiting to be sent or confirmed.
// `...Set`: a set of the group waits for its confirmation; `...Clear`: a
// clear; `...Done`: the group's last request was confirmed.
struct NetConfSendItem {
    int port = 0; // 0-1
    int configNum = 0; // 0-15
    bool netSet = false;
    bool netClear = false;
    bool netDone = false;
    bool ntpSet = false;
    bool ntpClear = false;
    bool ntpDone = false;
    bool ptpSet = false;
    bool ptpClear = false;
    bool ptpDone = false;
    int timeouts = 0; // confirmations that never came; the fourth drops the item
};

// A read-back of one group of one network configuration; also the answer
// record of the network configuration decoder.
struct NetConfRequest {
    int slot = 0;
    int port = 0; // 0-1
    int configNum = 0; // 0-15
    int kind = 0; // 0 NET, 1 NTP, 2 PTP
    int partsLeft = 0; // reply frames still expected: NET 4, NTP 1, PTP 8
    int confirmCode = 0; // 0, 15 a confirmed set, 10 a confirmed clear
    bool isReq = false; // queued by the read-back of all configurations
    bool valid = false;
    bool completed = false;
    int timeouts = 0; // times the request went unanswered; the fourth drops it
};
