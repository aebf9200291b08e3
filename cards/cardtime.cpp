#include "cardtime.h"

qint64 currentTime(bool inMilliseconds)
{
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    return inMilliseconds ? ms : ms / 1000;
}

QDateTime dateTimeFromSecs(qint64 seconds)
{
    // The product is taken in 64 bits; a value too large for it wraps rather
    // than overflow.
    const qint64 ms = static_cast<qint64>(static_cast<quint64>(seconds) * 1000u);
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}
