#include "requestbound.h"

namespace dovav {

namespace {

// One request in bucket units: the bucket refills PerSecond units a
// millisecond, so a request's worth comes back every 1000 / PerSecond ms.
constexpr qint64 kUnit = 1000;
// The bucket holds a tenth of a second's worth of requests.
constexpr qint64 kCapacity = kUnit * RequestBound::PerSecond / 10;

} // namespace

void RequestBound::refill(qint64 now)
{
    if (mAt < 0 || mUnits < 0 || now - mAt >= kCapacity / PerSecond)
        mUnits = kCapacity;
    else if (now > mAt)
        mUnits = qMin(kCapacity, mUnits + (now - mAt) * PerSecond);
    mAt = qMax(mAt, now);
}

int RequestBound::add(Request request, qint64 now)
{
    request.arrived = now;
    auto it = mSources.find(request.source);
    if (it != mSources.end() && int((*it)->requests.size()) >= QueuePerSource)
        return 1;
    int dropped = 0;
    if (mWaiting >= MaxWaiting) {
        dropOldestOfLongest();
        dropped = 1;
        it = mSources.find(request.source);
    }
    if (it == mSources.end()) {
        mRing.push_back(Source { request.source, {} });
        it = mSources.insert(request.source, std::prev(mRing.end()));
    }
    (*it)->requests.push_back(std::move(request));
    ++mWaiting;
    return dropped;
}

bool RequestBound::takeAtOnce(qint64 now)
{
    if (mWaiting > 0)
        return false;
    refill(now);
    if (mUnits < kUnit)
        return false;
    mUnits -= kUnit;
    return true;
}

bool RequestBound::next(qint64 now, Request& out, int& dropped)
{
    refill(now);
    while (!mRing.empty()) {
        Source& source = mRing.front();
        Request& head = source.requests.front();
        const bool expired = now - head.arrived > MaxWaitMs;
        if (!expired && mUnits < kUnit)
            return false;
        if (expired) {
            ++dropped;
        } else {
            out = std::move(head);
            mUnits -= kUnit;
        }
        source.requests.pop_front();
        --mWaiting;
        // The address's next request waits for its next turn, behind the
        // other addresses; one with none left leaves the ring.
        if (source.requests.empty()) {
            mSources.remove(source.address);
            mRing.pop_front();
        } else {
            mRing.splice(mRing.end(), mRing, mRing.begin());
        }
        if (!expired)
            return true;
    }
    return false;
}

qint64 RequestBound::wait(qint64 now)
{
    if (mRing.empty())
        return -1;
    refill(now);
    if (mUnits >= kUnit)
        return 0;
    return (kUnit - mUnits + PerSecond - 1) / PerSecond;
}

void RequestBound::dropOldestOfLongest()
{
    auto longest = mRing.begin();
    for (auto it = mRing.begin(); it != mRing.end(); ++it) {
        if (it->requests.size() > longest->requests.size())
            longest = it;
    }
    if (longest == mRing.end())
        return;
    longest->requests.pop_front();
    --mWaiting;
    if (longest->requests.empty()) {
        mSources.remove(longest->address);
        mRing.erase(longest);
    }
}

} // namespace dovav
