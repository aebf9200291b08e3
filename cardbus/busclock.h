#pragma once
// The card bus worker's source of the current time: event times, the
// measurement log's ten-minute minutes and the long-tick report all read it.
// The system clock unless a test hands it another source.

#include <QDateTime>

#include <functional>

class BusClock {
public:
    // Milliseconds since 1970-01-01 00:00 UTC.
    using Source = std::function<qint64()>;

    qint64 msecs() const { return mSource ? mSource() : QDateTime::currentMSecsSinceEpoch(); }
    // Whole seconds since the epoch, the unit of the card model and the logs.
    qint64 secs() const { return msecs() / 1000; }
    QDateTime utc() const { return QDateTime::fromMSecsSinceEpoch(msecs(), Qt::UTC); }

    // An empty source restores the system clock.
    void setSource(Source source) { mSource = std::move(source); }

private:
    Source mSource;
};
