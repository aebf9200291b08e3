/*
 * Finds what a GNSS status reply changed by copying the watched values, running the decoder and
 * comparing the two states. The copy has to be made first, because the decoder writes into the
 * same GNSS part. Each difference becomes a record in the ChangeReport, in the order of the
 * comparisons, and a refused frame returns before any of them.
 */
#include "gnsschanges.h"

#include "card.h"
#include "changereport.h"

#include <QString>
#include <QVector>

namespace {

enum GnssCode : int {
    CodeMode = 711,
    CodePowerOn = 715,
    CodeYellowLed = 716,
    CodeMeasMode = 717,
    CodeWaitToRestore = 718,
    CodeSmaMode = 719,
    CodeSystems = 720,
    CodePtpClock = 721,
    CodeSyncE = 722,
    CodeQlMode = 723,
    CodeSpeedSet = 724,
};

constexpr int Refused = 0;
constexpr int CycleEnd = 3;

// The values a 44h reply is compared on.
struct Stat1Watch {
    int mode = 0;
    int manualChannel = -1;
    bool measMode = false;
    int SMAmode = 0;
    int systemsMask = 0;
    QString systemsNames;
    QVector<GnssChannel> channels;

    explicit Stat1Watch(const GNSSCard& gnss)
        : mode(gnss.getMode())
        , manualChannel(gnss.getManualChannel())
        , measMode(gnss.getMeasMode())
        , SMAmode(gnss.getSMAmode())
        , channels(gnss.getChannels())
    {
        // The call returns the mask and fills the names, so it stands in the body, where both
        // members are already constructed.
        systemsMask = gnss.selectedSystems(systemsNames);
    }
};

QString number(int value)
{
    return QString::number(value);
}

} // namespace

int takeGnssStat1(Card& card, const QByteArray& frame, ChangeReport& report)
{
    GNSSCard& gnss = card.gnssPart;
    const Stat1Watch old(gnss);
    const int result = gnss.parseStat1(frame);
    if (result == Refused)
        return result;
    // The reply is counted whether or not a value changed; a result of 1 goes on to the
    // comparisons without counting.
    if (result == CycleEnd) {
        card.incReplyCount();
        card.answered = true;
    }

    const Stat1Watch now(gnss);
    if (now.mode != old.mode)
        report.event(CodeMode, -1, gnss.modeText());
    // Shares code 711 with the mode, so one reply can give two such records. A manual channel
    // going from 2 to 5 gives 711 with channel 5.
    if (now.manualChannel != old.manualChannel)
        report.event(CodeMode, now.manualChannel);
    if (now.measMode != old.measMode)
        report.event(CodeMeasMode, -1, number(now.measMode));
    if (now.SMAmode != old.SMAmode)
        report.event(CodeSmaMode, -1, number(now.SMAmode));
    if (now.systemsMask != old.systemsMask)
        report.event(CodeSystems, now.systemsMask, now.systemsNames);
    // Bounded by both lists: if 4 channels become 6, only 0 to 3 are compared.
    for (int i = 0; i < now.channels.size() && i < old.channels.size(); ++i) {
        const GnssChannel& before = old.channels.at(i);
        const GnssChannel& after = now.channels.at(i);
        // Only power coming on is recorded; power going off gives no record here.
        if (!before.power && after.power)
            report.event(CodePowerOn, i);
        // The new LED state is the alarm's first argument, so lighting and going out are both
        // reported.
        if (before.ledYellow != after.ledYellow)
            report.alarm(after.ledYellow, CodeYellowLed, i);
        if (before.wtRT != after.wtRT)
            report.event(CodeWaitToRestore, i, number(after.wtRT));
    }
    return result;
}

int takeGnssStat2(Card& card, const QByteArray& frame, ChangeReport& report)
{
    GNSSCard& gnss = card.gnssPart;
    // Held by value, so the ports decoded below do not change it.
    const QVector<GnssPort> old = gnss.getPorts();
    const int result = gnss.parseStat2(frame);
    if (result == Refused)
        return result;

    const QVector<GnssPort> now = gnss.getPorts();
    for (int p = 0; p < now.size() && p < old.size(); ++p) {
        const GnssPort& before = old.at(p);
        const GnssPort& after = now.at(p);
        if (before.ptpClock != after.ptpClock)
            report.event(CodePtpClock, p, number(after.ptpClock));
        if (before.syncE != after.syncE)
            report.event(CodeSyncE, p, number(after.syncE));
        if (before.qlMode != after.qlMode)
            report.event(CodeQlMode, p, number(after.qlMode));
        if (before.speedSet != after.speedSet)
            report.event(CodeSpeedSet, p, number(after.speedSet));
    }
    return result;
}
