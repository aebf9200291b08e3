#pragma once
// The GNSS card part as "name=value" texts, one per field the status
// decoders write, so that a test can say which fields a frame changed and
// check that no other field moved.

#include "gnsscard.h"

#include <QMap>
#include <QString>

inline QMap<QString, QString> gnssFields(const GNSSCard& g)
{
    QMap<QString, QString> f;
    const auto n = [](double v) { return QString::number(v, 'g', 12); };
    f["actC"] = n(g.actC);
    f["mode"] = n(g.mode);
    f["manualChannel"] = n(g.manualChannel);
    f["measMode"] = n(g.measMode);
    f["wtBan"] = n(g.wtBan);
    f["ssm"] = n(g.ssm);
    f["state"] = n(g.state);
    f["banFPGA"] = n(g.banFPGA);
    f["SMAmode"] = n(g.SMAmode);
    f["offsetTIE"] = n(g.offsetTIE);
    f["enableSSM"] = n(g.enableSSM);
    for (int i = 0; i < g.channels.size(); ++i) {
        const GnssChannel& c = g.channels.at(i);
        const QString s = QString::number(i);
        f["priT" + s] = n(c.priT);
        f["wtRT" + s] = n(c.wtRT);
        f["state" + s] = n(c.state);
        f["power" + s] = n(c.power);
        f["ledYellow" + s] = n(c.ledYellow);
        f["clkClass" + s] = n(c.clkClass);
        f["priCurr" + s] = n(c.priCurr);
        f["ledsChannels" + s] = n(g.ledsChannels.at(i));
        f["ledsAux" + s] = n(g.ledsAux.at(i));
    }
    f["led0"] = n(g.led0);
    f["led7"] = n(g.led7);
    const GnssModule& m = g.module;
    f["pdop"] = n(m.pdop);
    f["pdopMask"] = n(m.pdopMask);
    f["measDataValid"] = n(m.measDataValid);
    f["dateTime"] = m.dateTime.toString("dd.MM.yyyy HH:mm:ss.zzz t");
    f["antennaCableDelay"] = n(m.antennaCableDelay);
    f["latHemisphere"] = n(m.latHemisphere);
    f["latitude"] = n(m.latitude);
    f["lonHemisphere"] = n(m.lonHemisphere);
    f["longtitude"] = n(m.longtitude);
    f["altitude"] = n(m.altitude);
    f["satTrCount"] = n(m.satTrCount);
    f["SNR"] = n(m.SNR);
    f["SNRmask"] = n(m.SNRmask);
    f["countGPS"] = n(m.countGPS);
    f["countGlonass"] = n(m.countGlonass);
    f["countBeiDou"] = n(m.countBeiDou);
    f["countGalileo"] = n(m.countGalileo);
    f["useGPS"] = n(m.useGPS);
    f["useGlonass"] = n(m.useGlonass);
    f["useBeiDou"] = n(m.useBeiDou);
    f["useGalileo"] = n(m.useGalileo);
    f["elevationMask"] = n(m.elevationMask);
    f["stateTimerCounter"] = n(m.stateTimerCounter);
    f["refNumber"] = n(m.refNumber);
    f["AdvSetMode"] = n(m.AdvSetMode);
    f["CoordSys"] = n(m.CoordSys);
    f["AltInval"] = n(m.AltInval);
    f["XLatFix"] = n(m.XLatFix);
    f["YLongFix"] = n(m.YLongFix);
    f["ZAltFix"] = n(m.ZAltFix);
    f["precFP"] = n(m.precFP);
    f["minTAcc"] = n(m.minTAcc);
    f["limLocPrec"] = n(m.limLocPrec);
    f["timeAcc"] = n(m.timeAcc);
    f["statAcc"] = n(m.statAcc);
    f["X_Lat"] = n(m.X_Lat);
    f["Y_Long"] = n(m.Y_Long);
    f["Z_Alt"] = n(m.Z_Alt);
    f["averVal"] = n(m.averVal);
    for (int p = 0; p < g.ports.size(); ++p) {
        const GnssPort& port = g.ports.at(p);
        const QString s = QString::number(p);
        f["speedCurr" + s] = n(port.speedCurr);
        f["speedSet" + s] = n(port.speedSet);
        f["mtu" + s] = n(port.mtu);
        f["syncE" + s] = n(port.syncE);
        f["qlMode" + s] = n(port.qlMode);
        f["ptpClock" + s] = n(port.ptpClock);
        f["macAddress" + s] = port.macAddress;
        f["portType" + s] = n(port.portType);
    }
    return f;
}
