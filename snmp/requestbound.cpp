#include "requestbound.h"

namespace dovav {

namespace {

// One request in bucket units: a bucket refills `perSecond` units a
// millisecond, so a request's worth comes back every 1000 / perSecond ms.
constexpr qint64 kUnit = 1000;
// A bucket holds a tenth of a second's worth of requests.
constexpr qint64 capacity(int perSecond)
{
    return kUnit * perSecond / 10;
}
// A sweep of the addresses at most this often.
constexpr qint64 kSweepMs = 100;

} // namespace

void RequestBound::refill(Bucket& bucket, int perSecond, qint64 now)
{
    if (bucket.at < 0 || now - bucket.at >= capacity(perSecond) / perSecond)
        bucket.units = capacity(perSecond);
    else if (now > bucket.at)
        bucket.units = qMin(capacity(perSecond), bucket.units + (now - bucket.at) * perSecond);
    bucket.at = qMax(bucket.at, now);
}

qint64 RequestBound::take(const QHostAddress& source, qint64 now)
{
    refill(mTotal, PerSecond, now);
    if (mTotal.units < kUnit)
        return -1;
    auto it = mSources.find(source);
    if (it == mSources.end()) {
        if (mSources.size() >= MaxSources)
            forgetFull(now);
        if (mSources.size() < MaxSources)
            it = mSources.insert(source, Bucket());
    }
    if (it != mSources.end()) {
        refill(*it, PerSourcePerSecond, now);
        if (it->units < kUnit)
            return (kUnit - it->units + PerSourcePerSecond - 1) / PerSourcePerSecond;
        it->units -= kUnit;
    }
    mTotal.units -= kUnit;
    return 0;
}

void RequestBound::forgetFull(qint64 now)
{
    if (mSweptAt >= 0 && now - mSweptAt < kSweepMs)
        return;
    mSweptAt = now;
    for (auto it = mSources.begin(); it != mSources.end();) {
        if (now - it->at >= capacity(PerSourcePerSecond) / PerSourcePerSecond)
            it = mSources.erase(it);
        else
            ++it;
    }
}

} // namespace dovav
