// The queue attack simulated on Admission's own clock, no sockets: attackers
// from 96, 200 or 1,000 addresses, one connection each, against newcomers
// from fresh addresses that try every 5 s and a returning operator from a
// known address. It prints, for each way of handing out places and each
// attack, how many newcomers were greeted and how long they took, so that
// the choice of the lottery and its numbers rests on figures.
//
// Ways of handing out places:
//   fifo     the oldest waiting takes a freed place; a full queue refuses
//   lottery  a random waiting one takes it; a newcomer puts a random waiting
//            one out, unless its address was refused or put out within the
//            pause
//   fresh    the lottery, addresses without a place within SeatMemoryMs
//            drawn first for a place, those with one first to be put out
// Attacks (each connection, once closed, put out or refused, comes again):
//   name     types a known name when greeted, closes at 4.8 s
//   silent   types nothing: displaced at 20 s
//   expiry   types a known name and keeps it to the login time (60 s)
// and after a refusal or being put out it comes again at once (50 ms in the
// simulation) or, "paced", once the pause is over.
//
// Usage: bench_lottery [addresses...]  (default 96 200 1000); LOTTERY_ALL=1
// also tries pauses of 1, 3 and 4.5 s; LOTTERY_WARMUP_S the seconds the
// attack runs before the first newcomer (60).

#include "admission.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <queue>
#include <random>
#include <vector>

using namespace admission;

namespace {

enum class Attack { Name, Silent, Expiry };
enum class Way { Fifo, Lottery, Fresh };

// The attack runs alone first: a minute, or LOTTERY_WARMUP_S seconds.
const qint64 kWarmUpMs = qEnvironmentVariableIsSet("LOTTERY_WARMUP_S")
    ? qEnvironmentVariableIntValue("LOTTERY_WARMUP_S") * qint64(1000) : 60 * 1000;
constexpr int kNewcomers = 20;            // one every kNewcomerGapMs
constexpr qint64 kNewcomerGapMs = 7 * 1000;
constexpr qint64 kRetryMs = 5 * 1000;     // a newcomer tries again this often
constexpr qint64 kGiveUpMs = 5 * 60 * 1000;
constexpr qint64 kKnownEveryMs = 10 * 1000; // the returning operator's tries

struct Actor {
    enum Kind { Attacker, Newcomer, Returning } kind = Attacker;
    QString address;
    qintptr conn = 0;     // 0: none open
    qint64 firstTry = -1; // newcomers and the returning operator
    qint64 lastTry = -1;
    bool done = false;
};

struct Event {
    qint64 at;
    quint64 seq;
    int actor;
    qintptr conn; // for a close: the connection it closes
    bool operator>(const Event& o) const { return at != o.at ? at > o.at : seq > o.seq; }
};

struct Result {
    int greeted = 0;
    std::vector<qint64> waits;
    qint64 knownWorst = 0;
    int knownTries = 0;
};

class Simulation {
public:
    Simulation(int addresses, Attack attack, Way way, bool paced, qint64 pause, quint32 seed)
        : mAttack(attack), mPaced(paced), mPause(pause), mRandom(seed)
    {
        if (way != Way::Fifo) {
            mAdmission.setDraw([this](int bound) { return int(std::uniform_int_distribution<int>(0, bound - 1)(mRandom)); });
            mAdmission.setTuning(pause, way == Way::Fresh ? SeatMemoryMs : 0);
        } else {
            mAdmission.setDraw([](int) { return 0; });
            mAdmission.setTuning(-1, 0);
        }
        for (int i = 0; i < addresses; ++i) {
            Actor a;
            a.address = QString("10.%1.%2.%3").arg(i / 65536).arg((i / 256) % 256).arg(i % 256);
            mActors.push_back(a);
            schedule(int(mActors.size()) - 1, std::uniform_int_distribution<int>(0, 999)(mRandom));
        }
        for (int i = 0; i < kNewcomers; ++i) {
            Actor a;
            a.kind = Actor::Newcomer;
            a.address = QString("172.16.0.%1").arg(i + 1);
            mActors.push_back(a);
            schedule(int(mActors.size()) - 1, kWarmUpMs + i * kNewcomerGapMs);
        }
        Actor known;
        known.kind = Actor::Returning;
        known.address = "192.168.1.1";
        mAdmission.loggedInFrom(known.address, 0);
        mActors.push_back(known);
        schedule(int(mActors.size()) - 1, kWarmUpMs);
    }

    Result run()
    {
        const qint64 end = kWarmUpMs + kNewcomers * kNewcomerGapMs + kGiveUpMs;
        while (!mEvents.empty() && mEvents.top().at <= end) {
            const Event e = mEvents.top();
            mEvents.pop();
            dueUntil(e.at);
            if (e.conn != 0)
                close(e.actor, e.conn, e.at);
            else
                connect(e.actor, e.at);
        }
        for (const Actor& a : mActors) {
            if (a.kind == Actor::Newcomer && !a.done)
                mResult.waits.push_back(-1);
        }
        return mResult;
    }

private:
    void schedule(int actor, qint64 at, qintptr conn = 0) { mEvents.push(Event { at, mSeq++, actor, conn }); }

    // The login timer: expiries and displacements due by `t`.
    void dueUntil(qint64 t)
    {
        for (qint64 due = mAdmission.nextDue(); due >= 0 && due <= t; due = mAdmission.nextDue()) {
            for (const qintptr id : mAdmission.expired(due))
                ended(id, due);
            settle(due);
        }
    }

    void connect(int i, qint64 t)
    {
        Actor& a = mActors[i];
        if (a.done || a.conn != 0)
            return;
        if (a.kind != Actor::Attacker) {
            if (a.firstTry < 0)
                a.firstTry = t;
            a.lastTry = t;
        }
        const qintptr id = mNextId++;
        mOwner[id] = i;
        a.conn = id;
        const Verdict v = mAdmission.admit(id, a.address, t);
        if (isRefusal(v)) {
            a.conn = 0;
            again(i, t, true);
        } else if (v != Verdict::Waiting) {
            seated(id, t);
        }
        settle(t);
    }

    void settle(qint64 t)
    {
        for (const qintptr id : mAdmission.takeDisplaced())
            ended(id, t);
        for (const qintptr id : mAdmission.takePutOut()) {
            const int i = mOwner.at(id);
            mActors[i].conn = 0;
            again(i, t, true);
        }
        for (const qintptr id : mAdmission.takeSeated())
            seated(id, t);
    }

    // A connection greeted at `t`.
    void seated(qintptr id, qint64 t)
    {
        const int i = mOwner.at(id);
        Actor& a = mActors[i];
        if (a.kind == Actor::Newcomer || a.kind == Actor::Returning) {
            mAdmission.release(id, t); // logs in
            a.conn = 0;
            if (a.kind == Actor::Newcomer) {
                a.done = true;
                ++mResult.greeted;
                mResult.waits.push_back(t - a.firstTry);
            } else {
                mResult.knownWorst = std::max(mResult.knownWorst, t - a.lastTry);
                ++mResult.knownTries;
                schedule(i, t + kKnownEveryMs);
            }
            return;
        }
        if (mAttack != Attack::Silent)
            mAdmission.setNamed(id, true);
        if (mAttack == Attack::Name)
            schedule(i, t + 4800, id);
    }

    void close(int i, qintptr conn, qint64 t)
    {
        if (mActors[i].conn != conn)
            return;
        mAdmission.left(conn, t);
        mActors[i].conn = 0;
        again(i, t, false);
        settle(t);
    }

    // A connection closed by the controller (displaced, or out of time).
    void ended(qintptr id, qint64 t)
    {
        const int i = mOwner.at(id);
        if (mActors[i].conn != id)
            return;
        mActors[i].conn = 0;
        again(i, t, false);
    }

    void again(int i, qint64 t, bool refused)
    {
        Actor& a = mActors[i];
        if (a.kind == Actor::Attacker) {
            schedule(i, t + (refused ? (mPaced ? std::max<qint64>(mPause, 0) + 1 : 50) : 1));
        } else if (!a.done) {
            schedule(i, std::max(t, a.lastTry + kRetryMs));
        }
    }

    Admission mAdmission;
    Attack mAttack;
    bool mPaced;
    qint64 mPause;
    std::mt19937 mRandom;
    std::vector<Actor> mActors;
    std::unordered_map<qintptr, int> mOwner;
    std::priority_queue<Event, std::vector<Event>, std::greater<Event>> mEvents;
    quint64 mSeq = 0;
    qintptr mNextId = 1;
    Result mResult;
};

const char* attackName(Attack a)
{
    return a == Attack::Name ? "name 4.8 s" : a == Attack::Silent ? "silent" : "name to expiry";
}

const char* wayName(Way w)
{
    return w == Way::Fifo ? "fifo" : w == Way::Lottery ? "lottery" : "fresh";
}

void report(int addresses, Attack attack, Way way, bool paced, qint64 pause, const Result& r)
{
    std::vector<qint64> w = r.waits;
    std::sort(w.begin(), w.end(), [](qint64 a, qint64 b) { return (a < 0 ? LLONG_MAX : a) < (b < 0 ? LLONG_MAX : b); });
    const auto at = [&w](size_t k) { return w.at(k) < 0 ? QString("never") : QString::number(w.at(k) / 1000.0, 'f', 1) + " s"; };
    std::printf("%5d %-15s %-7s %-7s pause %4.1f s: newcomers %2d of %d, median %s, max %s; known op %d tries, worst %.1f s\n",
                addresses, attackName(attack), wayName(way), paced ? "paced" : "at once", pause / 1000.0, r.greeted,
                kNewcomers, qPrintable(at(w.size() / 2)), qPrintable(at(w.size() - 1)), r.knownTries,
                r.knownWorst / 1000.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QList<int> counts;
    for (const QString& arg : app.arguments().mid(1))
        counts << arg.toInt();
    if (counts.isEmpty())
        counts = { 96, 200, 1000 };
    const bool all = qEnvironmentVariableIsSet("LOTTERY_ALL");
    for (const int addresses : counts) {
        for (const Attack attack : { Attack::Name, Attack::Silent, Attack::Expiry }) {
            for (const Way way : { Way::Fifo, Way::Lottery, Way::Fresh }) {
                for (const bool paced : { false, true }) {
                    if (way == Way::Fifo && paced)
                        continue;
                    const QList<qint64> pauses = way == Way::Fifo ? QList<qint64> { -1 }
                        : all ? QList<qint64> { 1000, 3000, 4500, PutOutPauseMs } : QList<qint64> { PutOutPauseMs };
                    for (const qint64 pause : pauses) {
                        Simulation sim(addresses, attack, way, paced, pause, 72);
                        report(addresses, attack, way, paced, pause, sim.run());
                    }
                }
            }
        }
    }
    return 0;
}
