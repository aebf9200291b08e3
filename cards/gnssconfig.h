#pragma once
// The settings a GNSS receiver card should run with, as the JSON card
// configuration gives them: the card's reference inputs, the receiver module,
// the position settings and the two Ethernet ports with their numbered
// network configurations. Plain values, copied whole; the block `gnss` of a
// slot's configuration record.
//
// A code of -1 in a coded field means the word in the file was not known.
// The 8- and 16-bit fields hold the low bits of the number that was read.

#include <QString>
#include <QtGlobal>

#include <array>

// The GNSS receiver module.
struct GnssModuleConfig {
    double pdopMask = -1.0;
    qint16 antennaCableDelay = 0;
    quint8 SNR = 0;
    quint8 SNRmask = 0;
    qint32 elevationMask = 0;
    std::array<bool, 4> selSys {}; // GPS, Glonass, BeiDou, Galileo
    // Values of the file that were refused (no number, or outside the range
    // the card takes): the push leaves their frames out.
    bool pdopMaskRefused = false;
    bool antennaCableDelayRefused = false;
    bool SNRRefused = false;
    bool SNRmaskRefused = false;
    bool elevationMaskRefused = false;
};

// Position settings of the GNSS card.
struct GnssAdvancedSet {
    qint32 AdvSetMode = 0; // 0 Off, 1 Accum, 2 FixPnt
    bool CoordSys = false; // true latitude/longitude/altitude, false X/Y/Z
    bool AltInval = false;
    qint32 XLatFix = 0;
    qint32 YLongFix = 0;
    qint32 ZAltFix = 0;
    qint32 precFP = 0;
    qint32 minTAcc = 0;
    qint32 limLocPrec = 0;
};

// One numbered network configuration of a GNSS port: the NET, NTP and PTP
// groups, each with its own validity flag.
struct NetConfig {
    bool netValid = false;
    QString ip4;
    QString mask;
    QString gateway;
    qint32 ToS = 0;
    bool ntpValid = false;
    qint32 stratum = 0;
    QString serverRefId; // decimal, up to 32 bits
    bool ptpValid = false;
    QString clockId; // decimal, up to 64 bits
    qint32 ptpMode = 0; // 1 Master, 0 Slave
    qint32 txMode = 0; // 0 Unicast, 1 Multicast, 2 Mixed
    qint32 wayMode = 0; // 0 OneWay, 1 TwoWay
    qint32 syncMode = 0; // 0 OneStep, 3 TwoStep
    qint32 delayMechanism = 0; // 0 E2E, 1 P2P
    qint32 domainNumber = 0;
    qint32 protocol = 0; // 0 L2MCast1, 1 L2MCast2, 2 Ipv4, 3 Ipv6
    qint8 announceTimeout = 0;
    qint8 syncInterval = 0;
    qint8 delayRequest = 0;
    qint8 pDelayRequest = 0;
    quint8 priority1 = 0;
    quint8 priority2 = 0;
    quint8 clockClass = 0;
    QString remoteMasterAddress; // dotted IPv4
    QString remoteMasterMAC; // six hexadecimal pairs joined by ":"
    bool enableRemoteMAC = false;
};

// One Ethernet port of the GNSS card.
struct GnssPortConfig {
    qint32 speedSet = -1; // 0 Auto, 1 1000M, 2 100M, 4 10M
    qint32 mtu = -1;
    bool syncE = false;
    bool qlMode = false;
    qint32 ptpClock = -1; // 1 MasterInternal, 2 MasterGnss, 3 MasterSlave, 7 Slave
    QString macAddress;
    std::array<NetConfig, 16> netConfigs {};
};

// GNSS receiver card (kind 7): three reference inputs, the module, the
// position settings and two Ethernet ports.
struct GnssConfig {
    qint32 mode = -1; // 0 AUTO, 1 MANUAL
    qint32 manualChannel = -1; // channel of MANUAL mode
    bool measMode = false;
    qint32 wtBan = -1; // measurement ban wait time
    std::array<qint32, 3> wtRT {};
    std::array<bool, 3> power {};
    std::array<qint32, 3> priT {};
    std::array<qint32, 3> clkClass {};
    qint32 SMAmode = 0; // 0 workMode, 1 ppsAnt, 2 ppsInp, 3 ppsPtp1, 4 ppsPtp2
    qint32 offsetTIE = 0;
    bool enableSSM = false;
    GnssModuleConfig module;
    GnssAdvancedSet advSet;
    std::array<GnssPortConfig, 2> ports {};
};
