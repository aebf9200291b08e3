#pragma once
// How many requests the agent answers: at most PerSecond a second in all and
// PerSourcePerSecond from one address, each a token bucket that holds a
// tenth of a second's worth, on a clock the caller passes in (milliseconds
// of a steady clock). Plain logic, no socket.

#include <QHash>
#include <QHostAddress>

namespace dovav {

class RequestBound {
public:
    static constexpr int PerSecond = 500;
    static constexpr int PerSourcePerSecond = 100;
    // Addresses tracked at once; a request of a further one is bounded by
    // the total alone.
    static constexpr int MaxSources = 1024;

    // A request from `source` at `now`: 0 when it is to be answered now (its
    // tokens are taken); when only the source has no token left, the
    // milliseconds until it has one again; -1 when the total has none.
    qint64 take(const QHostAddress& source, qint64 now);

private:
    struct Bucket {
        qint64 units = 0; // a request costs kUnit
        qint64 at = -1;   // when `units` was last brought up to date
    };
    static void refill(Bucket& bucket, int perSecond, qint64 now);
    void forgetFull(qint64 now);

    Bucket mTotal;
    QHash<QHostAddress, Bucket> mSources;
    qint64 mSweptAt = -1;
};

} // namespace dovav
