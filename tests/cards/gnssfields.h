/*
 * Flattens a GNSSCard, with its channels, module, ports and satellites, into one sorted map from
 * field name to text. The map is a snapshot with no tie to the card: taken once before and once
 * after a decoder ran, two of them can be compared key by key. Numbers go in through one of two
 * small formatters, one for values that fit 12 significant digits and one for full 64-bit values,
 * and strings go in as they are. Repeated parts get their index in the key, so a part that is
 * added or dropped shows up as keys that appear or vanish.
 */
#pragma once
// The GNSS card part as "name=value" texts, one per field the status and
// detail decoders write, so that a test can say which fields a frame changed and
// check that no other field moved.

#include "gnsscard.h"

#include <QMap>
#include <QString>

// Reads the card and changes nothing in it. Keys have to stay unique over the whole function: a
// second write to the same key replaces the first without a word, and a change in the first field
// would then go unnoticed. A new field therefore needs a name that no indexed key can form, such
// as "state" beside "state0".
inline QMap<QString, QString> gnssFields(const GNSSCard& g)
{
    QMap<QString, QString> f;
    // Flags, integers and floating values all pass through double and come out with up to 12
    // significant digits, so true is "1" and 4294967295 keeps all its digits. Differences beyond
    // the twelfth digit are lost. A NaN becomes the text "nan", which equals itself, so an
    // unchanged NaN does not look like a change.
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
    // The two LED lists are read with the channel index, so each must hold at least as many
    // entries as channels; at() does not allow an index past the end.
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
    // The trailing t writes the time zone's abbreviation, so the same clock reading held in UTC
    // and in local time gives two different texts. An invalid date gives an empty text.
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
    // The port index goes at the end of the name, as in "mtu0" and "mtu1". The channels above use
    // the same scheme, so a port field must not share its name with a channel field.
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

        const GnssPortStatistics& st = port.statistics;
        // Writes every digit of a 64-bit value. Through n, 1234567890123456 would become
        // "1.23456789012e+15" and a change in its last digits would be invisible. Counters and
        // identifiers of this width must use w.
        const auto w = [](quint64 v) { return QString::number(v); };
        // Each counter by its own name, not through the decoder's table.
        f["rxL2MIIcounter" + s] = n(st.rxL2MIIcounter);
        f["rxL2Good" + s] = n(st.rxL2Good);
        f["rxL2Fail" + s] = n(st.rxL2Fail);
        f["txL2MIIcounter" + s] = n(st.txL2MIIcounter);
        f["txL2Good" + s] = n(st.txL2Good);
        f["txL2Fail" + s] = n(st.txL2Fail);
        f["rxL2Bandwidth" + s] = n(st.rxL2Bandwidth);
        f["txL2Bandwidth" + s] = n(st.txL2Bandwidth);
        f["numberOfArpRxL2" + s] = n(st.numberOfArpRxL2);
        f["numberOfArpTxL2" + s] = n(st.numberOfArpTxL2);
        f["numberOfIcmpRxL2" + s] = n(st.numberOfIcmpRxL2);
        f["numberOfIcmpTxL2" + s] = n(st.numberOfIcmpTxL2);
        f["numberOfNtpRxL2" + s] = n(st.numberOfNtpRxL2);
        f["numberOfNtpTxL2" + s] = n(st.numberOfNtpTxL2);
        f["numberOfPtpRxL2" + s] = n(st.numberOfPtpRxL2);
        f["numberOfPtpTxL2" + s] = n(st.numberOfPtpTxL2);
        f["numberOfEsmcRxL2" + s] = n(st.numberOfEsmcRxL2);
        f["numberOfEsmcTxL2" + s] = n(st.numberOfEsmcTxL2);
        f["rxFromEthAnnounce" + s] = n(st.rxFromEthAnnounce);
        f["rxFromEthSync" + s] = n(st.rxFromEthSync);
        f["rxFromEthFollowUp" + s] = n(st.rxFromEthFollowUp);
        f["rxFromEthDelayReq" + s] = n(st.rxFromEthDelayReq);
        f["rxFromEthPDelayReq" + s] = n(st.rxFromEthPDelayReq);
        f["rxFromEthTLVsReq" + s] = n(st.rxFromEthTLVsReq);
        f["rxFromEthDelayResp" + s] = n(st.rxFromEthDelayResp);
        f["rxFromEthPDelayResp" + s] = n(st.rxFromEthPDelayResp);
        f["rxFromEthPDelayRespFollowUp" + s] = n(st.rxFromEthPDelayRespFollowUp);
        f["rxFromEthTLVsResp" + s] = n(st.rxFromEthTLVsResp);
        f["txFromEthAnnounce" + s] = n(st.txFromEthAnnounce);
        f["txFromEthSync" + s] = n(st.txFromEthSync);
        f["txFromEthFollowUp" + s] = n(st.txFromEthFollowUp);
        f["txFromEthDelayReq" + s] = n(st.txFromEthDelayReq);
        f["txFromEthPDelayReq" + s] = n(st.txFromEthPDelayReq);
        f["txFromEthTLVsReq" + s] = n(st.txFromEthTLVsReq);
        f["txFromEthDelayResp" + s] = n(st.txFromEthDelayResp);
        f["txFromEthPDelayResp" + s] = n(st.txFromEthPDelayResp);
        f["txFromEthPDelayRespFollowUp" + s] = n(st.txFromEthPDelayRespFollowUp);
        f["txFromEthTLVsResp" + s] = n(st.txFromEthTLVsResp);
        // A value and its _low partner get separate keys, here and for the clock ID and the two
        // delays below, so a decoder that updates just one of the two is noticed.
        f["ToD_TEMAC" + s] = w(st.ToD_TEMAC);
        f["ToD_TEMAC_low" + s] = w(st.ToD_TEMAC_low);
        f["remoteMasterMAC" + s] = st.remoteMasterMAC;
        f["remoteMasterMAC_tail" + s] = st.remoteMasterMAC_tail;
        f["remoteMasterConnection" + s] = n(st.remoteMasterConnection);
        f["remoteMasterAddress" + s] = st.remoteMasterAddress;
        f["UTCoffset" + s] = n(st.UTCoffset);
        f["clockVariance" + s] = n(st.clockVariance);
        f["Priority1" + s] = n(st.Priority1);
        f["clockClass" + s] = n(st.clockClass);
        f["clockAccurate" + s] = n(st.clockAccurate);
        f["Priority2" + s] = n(st.Priority2);
        f["clockID" + s] = w(st.clockID);
        f["clockID_low" + s] = w(st.clockID_low);
        f["localsteprem" + s] = n(st.localsteprem);
        f["timeSource" + s] = n(st.timeSource);
        f["delayT2T1_ns" + s] = n(st.delayT2T1_ns);
        f["delayT2T1_ToD" + s] = w(st.delayT2T1_ToD);
        f["delayT2T1_ToD_low" + s] = w(st.delayT2T1_ToD_low);
        f["delayT4T3_ns" + s] = n(st.delayT4T3_ns);
        f["delayT4T3_ToD" + s] = w(st.delayT4T3_ToD);
        f["delayT4T3_ToD_low" + s] = w(st.delayT4T3_ToD_low);
    }
    for (int i = 0; i < m.satellites.size(); ++i) {
        const GnssSatellite& sat = m.satellites.at(i);
        // Here the index stands in front, closed by a dot: "sat1.ID" and "sat11.ID" stay apart,
        // and neither can meet the module's "satTrCount".
        const QString s = "sat" + QString::number(i) + ".";
        f[s + "type"] = n(sat.type);
        f[s + "ID"] = n(sat.ID);
        f[s + "index"] = n(sat.index);
        f[s + "elevation"] = n(sat.elevation);
        f[s + "azimuth"] = n(sat.azimuth);
        f[s + "snr"] = n(sat.snr);
        f[s + "tracked"] = n(sat.tracked);
    }
    f["thrGlonass"] = n(g.thrGlonass);
    f["thrGPS"] = n(g.thrGPS);
    f["antKomEnable"] = n(g.antKomEnable);
    f["NoiseThrBan"] = n(g.NoiseThrBan);
    f["pkgVersion"] = n(g.pkgVersion);
    f["diagWord"] = n(g.diagWord);
    f["numNoiseGlonass"] = n(g.numNoiseGlonass);
    f["numNoiseGPS"] = n(g.numNoiseGPS);
    f["pwrNoiseGlonass"] = n(g.pwrNoiseGlonass);
    f["pwrNoiseGPS"] = n(g.pwrNoiseGPS);
    f["pwrNoiseCommon"] = n(g.pwrNoiseCommon);
    f["pwrCompGlonass"] = n(g.pwrCompGlonass);
    f["pwrCompGPS"] = n(g.pwrCompGPS);
    f["antKomConnect"] = n(g.antKomConnect);
    return f;
}
