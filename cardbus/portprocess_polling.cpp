// The polling tick, every mRequestInterval ms: dispatch what arrived, feed
// the GNSS configuration queues, the once-a-second work, the measurement log
// at each ten-minute minute, the alarm recount, the emulator, and a report of
// ticks that ran too long.

#include "portprocess.h"

#include "log.h"
#include "slotsmodel.h"

#include <QElapsedTimer>

namespace {

const QString TickReportBar(38, QLatin1Char('!'));
const char* const LogTimeFormat = "dd.MM.yyyy HH:mm:ss.zzz";
constexpr int MeasLogMinutes = 10;
constexpr int EmulatorMeasChannel = 19;

} // namespace

void PortProcess::onTimer()
{
    // Frames written inside a tick pause in nested event loops; the tick
    // itself never runs twice at once.
    if (bInTick)
        return;
    bInTick = true;
    if (bDebug)
        zlog() << "onTimer begin";
    QElapsedTimer tick;
    tick.start();

    readPortData();
    feedNetConfQueues();

    if (bDebug)
        zlog() << "ot before mStatusCounter";
    mStatusCounter += mRequestInterval;
    if (mStatusCounter > 999)
        secondTick();
    if (bDebug) {
        zlog() << "ot after mStatusCounter";
        zlog() << "ot before bMeasHoursSaved";
    }
    saveMeasLog();
    if (bDebug) {
        zlog() << "ot after bMeasHoursSaved";
        zlog() << "ot before bRecountAlarms";
    }
    if (bRecountAlarms)
        recountAlarms();
    if (bDebug)
        zlog() << "ot after bRecountAlarms";
    if (bEmulator)
        cardsEmul();

    const qint64 ms = tick.elapsed();
    if (ms >= mRequestInterval)
        reportLongTick(ms);
    if (bDebug) {
        zlog() << "mRequestInterval onTimer: " << mRequestInterval;
        zlog() << "onTimer end";
    }
    bInTick = false;
    postPendingJsConfigs();
}

void PortProcess::reportLongTick(qint64 ms)
{
    zlog() << TickReportBar;
    zlog() << "PortProc onTimer exec time " << ms;
    zlog() << mClock.utc().toString(QLatin1String(LogTimeFormat));
    zlog() << TickReportBar;
}

// Once in each minute 00, 10, ... 50 (UTC), at its first tick; a minute
// without a tick is not made up.
void PortProcess::saveMeasLog()
{
    const QDateTime now = mClock.utc();
    if (now.time().minute() % MeasLogMinutes != 0) {
        bMeasHoursSaved = false;
        return;
    }
    if (bMeasHoursSaved)
        return;
    zlog() << now.toString(QLatin1String(LogTimeFormat));
    const qint64 seconds = now.toMSecsSinceEpoch() / 1000;
    QList<QVariantList> rows = mSlotsModel->getMeasLogRows(seconds);
    if (bEmulator)
        rows += emulatorMeasRows(seconds);
    if (!rows.isEmpty())
        emit sSaveTable(rows, QStringLiteral("MeasLog"));
    bMeasHoursSaved = true;
}

QList<QVariantList> PortProcess::emulatorMeasRows(qint64 seconds)
{
    // Full "MeasLog" rows: no active output card and no generator behind them.
    const int none = -1;
    return {
        { EmulatorMeasChannel, 0, seconds, 1.59947006170826, 1.35926105101319, 0.18210893921855, 0.96729276735843, 0,
          none, none },
        { EmulatorMeasChannel, 1, seconds, 36, 335, 3293, 32844, 328458, none, none },
        { EmulatorMeasChannel, 2, seconds, -1000, -800, -830, -820, -821, none, none },
    };
}
