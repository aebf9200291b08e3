#pragma once
// How many requests the agent answers: at most PerSecond a second in all (a
// token bucket that holds a tenth of a second's worth), shared among the
// addresses that ask. Every request waits in the queue of its address; the
// queues are served round robin, one request an address a turn, so an
// address alone may use the whole bound and several get equal shares of it.
// A request waits at most MaxWaitMs, and at most QueuePerSource of one
// address wait at once; the rest are dropped. Plain logic on a clock the
// caller passes in (milliseconds of a steady clock), no socket.

#include "rawdata.h"

#include <QHash>
#include <QHostAddress>

#include <list>

namespace dovav {

class RequestBound {
public:
    static constexpr int PerSecond = 2000;
    // Requests of one address waiting at once.
    static constexpr int QueuePerSource = 32;
    // A request not answered within this is dropped: its manager has
    // given up on it by then.
    static constexpr qint64 MaxWaitMs = 1000;
    // Requests waiting at once in all: a second's worth, as no more can be
    // answered before they are too old. Past it the oldest request of the
    // address with the most waiting makes room.
    static constexpr int MaxWaiting = PerSecond;

    struct Request {
        QHostAddress source;
        ushort port = 0;
        RawData element;
        qint64 arrived = 0;
    };

    // Queues `request` behind the earlier ones of its address. The answer is
    // the number of requests dropped for it: 1 when its address already has
    // QueuePerSource waiting (it is the one dropped), 1 when another one
    // made room for it in all, else 0.
    int add(Request request, qint64 now);
    // When no request waits and a token is left, takes the token: true, and
    // the request that would have been queued is answered at once, as
    // add() and next() at `now` would have answered it. False otherwise,
    // and nothing changes that add() and next() at `now` would not change.
    bool takeAtOnce(qint64 now);
    // The next request to answer at `now`, taking its token: true with it in
    // `out`, false when none waits or no token is left. Requests that have
    // waited too long are dropped on the way and added to `dropped`.
    bool next(qint64 now, Request& out, int& dropped);
    // Milliseconds until a waiting request can have a token; 0 when one
    // can now; -1 when none waits.
    qint64 wait(qint64 now);
    int waiting() const { return mWaiting; }

private:
    struct Source {
        QHostAddress address;
        std::list<Request> requests;
    };
    using Ring = std::list<Source>;

    void refill(qint64 now);
    void dropOldestOfLongest();

    qint64 mUnits = -1; // a request costs one unit in 1000; -1: full
    qint64 mAt = -1;    // when mUnits was last brought up to date
    // Addresses with requests waiting, in the order they are served; a new
    // address joins behind the others.
    Ring mRing;
    QHash<QHostAddress, Ring::iterator> mSources;
    int mWaiting = 0;
};

} // namespace dovav
