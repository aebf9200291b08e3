// The queue attack simulated on Admission's own clock, no sockets: attackers
// from 96, 200 or 1,000 addresses, one connection each, against newcomers
// from fresh addresses that try every 5 s and a returning operator from a
// known address. It prints, for each way of handing out places and each
// attack, how many newcomers were greeted and how long they took, so that
// the choice of the lottery and its numbers rests on figures.
//
// Ways of handing out places (Admission::Tuning), each a lottery that draws
// addresses without a place within SeatMemoryMs first for a place, and
// those with one first to be put out by a newcomer that finds the queue
// full (unless its own address was refused or put out within the pause):
//   before    24 places and 48 waiting places for unknown addresses; a
//             place held costs by the time held only
//   cost      a place held in the last quarter of its login time costs as
//             an expiry
//   busyN     and the login time of an unknown connection is N s while
//             others wait
//   wideP/W   and P places, W waiting places for unknown addresses
//   triedP/W  and a freed place drawn among the addresses waiting and those
//             refused for a full queue or put out within TriedWindowMs
//             (kept for one drawn while not waiting); "noputout": a full
//             queue refuses
//   default   the numbers of admission.h
// Attacks (each connection, once closed, put out or refused, comes again):
//   name     types a known name when greeted, closes at 4.8 s
//   silent   types nothing: displaced at 20 s
//   keep     types a known name and closes 0.5 s before its login time
//            would run out (59.5 s, or the shorter time while others wait)
//   expiry   types a known name and keeps it to the login time
//   insiders k low accounts (the count given instead of addresses) that
//            each logged in from 16 addresses; four connections from each
//            address type a name and close at 4.8 s; a second returning
//            operator (Security, another account) beside the first
//   gone     as name, but an address refused or put out never comes back:
//            its connection comes again from a fresh address
// Way "oldknown": the default numbers with known addresses served in their
// order of arrival (refused when their queue is full) and a kept place that
// lapses without a cost.
// and after a refusal or being put out it comes again at once (50 ms in the
// simulation) or, "paced", exactly when the pause is over.
// Every newcomer counts: one not greeted counts as the run's length.
//
// Usage: bench_lottery [addresses...]  (default 200 1000; for insiders the
// accounts); LOTTERY_EVERY set: every newcomer's and operator's wait; LOTTERY_RUNS the
// runs of each, with draws of their own (1); LOTTERY_WAYS a
// comma-separated list of the ways (default "before,default"; "all"); LOTTERY_ATTACKS the
// attacks; LOTTERY_WARMUP_S the seconds the attack runs before the first
// newcomer (60).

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

enum class Attack { Name, Silent, Keep, Expiry, Insiders, Gone };

struct Way {
    QString name;
    Admission::Tuning tuning;
};

QList<Way> ways()
{
    QList<Way> all;
    Admission::Tuning t;
    // As before: 24 places and 48 waiting places for unknown addresses.
    t.unknownPlaces = 24;
    t.unknownWaiting = 48;
    t.busyGraceMs = -1;
    t.triedWindowMs = 0;
    t.nearGraceCostsExpiry = false;
    all << Way { "before", t };
    t.nearGraceCostsExpiry = true;
    all << Way { "cost", t };
    for (const qint64 busy : { 30000, 40000 }) {
        t.busyGraceMs = busy;
        all << Way { QString("busy%1").arg(busy / 1000), t };
    }
    t.busyGraceMs = -1;
    for (const auto& pw : { std::make_pair(120, 240), std::make_pair(224, 1024), std::make_pair(24, 1024),
                            std::make_pair(56, 1024), std::make_pair(120, 1024) }) {
        t.unknownPlaces = pw.first;
        t.unknownWaiting = pw.second;
        all << Way { QString("wide%1/%2").arg(pw.first).arg(pw.second), t };
        for (const qint64 busy : { 30000, 40000 }) {
            t.busyGraceMs = busy;
            all << Way { QString("wide%1/%2+busy%3").arg(pw.first).arg(pw.second).arg(busy / 1000), t };
        }
        t.busyGraceMs = -1;
    }
    for (const auto& pw : { std::make_pair(120, 192), std::make_pair(120, 1024), std::make_pair(56, 48),
                            std::make_pair(56, 1024) }) {
        t.unknownPlaces = pw.first;
        t.unknownWaiting = pw.second;
        t.busyGraceMs = 30000;
        t.triedWindowMs = 10000;
        all << Way { QString("tried%1/%2+busy30").arg(pw.first).arg(pw.second), t };
        t.putOutPauseMs = -1;
        all << Way { QString("tried%1/%2+busy30+noputout").arg(pw.first).arg(pw.second), t };
        t.putOutPauseMs = PutOutPauseMs;
        t.triedWindowMs = 0;
        all << Way { QString("wide%1/%2+busy30").arg(pw.first).arg(pw.second), t };
    }
    t = Admission::Tuning();
    t.knownShares = false;
    t.keptPlaceCosts = false;
    all << Way { "oldknown", t };
    t = Admission::Tuning();
    all << Way { "default", t };
    return all;
}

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
    qint64 firstTry = -1; // newcomers and the returning operators
    qint64 lastTry = -1;
    qint64 episode = -1;  // a returning operator: the first try of this login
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
    std::vector<qint64> knownWaits; // every returning operator's login, the last one unfinished too
};

class Simulation {
public:
    Simulation(int addresses, Attack attack, const Way& way, bool paced, quint32 seed)
        : mAttack(attack), mPaced(paced), mPause(way.tuning.putOutPauseMs), mRandom(seed)
    {
        mAdmission.setDraw([this](int bound) { return int(std::uniform_int_distribution<int>(0, bound - 1)(mRandom)); });
        mAdmission.setTuning(way.tuning);
        mKeepMs = (way.tuning.busyGraceMs > 0 ? qMin(way.tuning.busyGraceMs, LoginGraceMs) : LoginGraceMs) - 500;
        const int accounts = attack == Attack::Insiders ? addresses : 0;
        if (accounts > 0)
            addresses = accounts * KnownPerAccount * MaxLoggingInPerAddress;
        for (int i = 0; i < addresses; ++i) {
            Actor a;
            if (accounts > 0) {
                const int at = i / MaxLoggingInPerAddress;
                a.address = QString("10.9.%1.%2").arg(at / KnownPerAccount).arg(at % KnownPerAccount);
                mAdmission.loggedInFrom(QString("low%1").arg(at / KnownPerAccount), a.address, 0);
                mActors.push_back(a);
                schedule(int(mActors.size()) - 1, std::uniform_int_distribution<int>(0, 999)(mRandom));
                continue;
            }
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
        for (const char* account : { "operator", "security" }) {
            if (attack != Attack::Insiders && QLatin1String(account) == QLatin1String("security"))
                continue;
            Actor known;
            known.kind = Actor::Returning;
            known.address = QLatin1String(account) == QLatin1String("operator") ? "192.168.1.1" : "192.168.1.2";
            mAdmission.loggedInFrom(account, known.address, 0);
            mActors.push_back(known);
            schedule(int(mActors.size()) - 1, kWarmUpMs + (known.address.endsWith('2') ? 5000 : 0));
        }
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
                mResult.waits.push_back(end - (a.firstTry < 0 ? end : a.firstTry));
            if (a.kind == Actor::Returning && a.episode >= 0)
                mResult.knownWaits.push_back(end - a.episode);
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
            if (a.episode < 0)
                a.episode = t;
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
        for (const qintptr id : mAdmission.takeDisplacedForShare())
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
                mResult.knownWorst = std::max(mResult.knownWorst, t - a.episode);
                mResult.knownWaits.push_back(t - a.episode);
                a.episode = -1;
                ++mResult.knownTries;
                schedule(i, t + kKnownEveryMs);
            }
            return;
        }
        if (mAttack != Attack::Silent)
            mAdmission.setNamed(id, true);
        if (mAttack == Attack::Name || mAttack == Attack::Insiders || mAttack == Attack::Gone)
            schedule(i, t + 4800, id);
        if (mAttack == Attack::Keep)
            schedule(i, t + mKeepMs, id);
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
            // Never back: the next try comes from an address not seen yet.
            if (refused && mAttack == Attack::Gone)
                a.address = QString("10.200.%1.%2").arg(mFresh / 256).arg(mFresh % 256), ++mFresh;
            schedule(i, t + (refused ? (mPaced ? std::max<qint64>(mPause, 0) + 1 : 50) : 1));
        } else if (!a.done) {
            schedule(i, std::max(t, a.lastTry + kRetryMs));
        }
    }

    Admission mAdmission;
    Attack mAttack;
    bool mPaced;
    qint64 mPause;
    qint64 mKeepMs = 0;
    std::mt19937 mRandom;
    std::vector<Actor> mActors;
    std::unordered_map<qintptr, int> mOwner;
    std::priority_queue<Event, std::vector<Event>, std::greater<Event>> mEvents;
    quint64 mSeq = 0;
    qintptr mNextId = 1;
    int mFresh = 0;
    Result mResult;
};

const char* attackName(Attack a)
{
    switch (a) {
    case Attack::Name:
        return "name 4.8 s";
    case Attack::Silent:
        return "silent";
    case Attack::Keep:
        return "keep";
    case Attack::Expiry:
        return "expiry";
    case Attack::Insiders:
        return "insiders";
    case Attack::Gone:
        return "gone";
    }
    return "";
}

void report(int addresses, Attack attack, const Way& way, bool paced, const Result& r)
{
    std::vector<qint64> w = r.waits;
    std::sort(w.begin(), w.end());
    std::vector<qint64> k = r.knownWaits;
    std::sort(k.begin(), k.end());
    std::printf("%5d %-10s %-7s %-20s newcomers greeted %3d of %3d, median %6.1f s, max %6.1f s; known ops %d logins, "
                "median %.1f s, worst %.1f s",
                addresses, attackName(attack), paced ? "paced" : "at once", qPrintable(way.name), r.greeted, int(w.size()),
                w.at(w.size() / 2) / 1000.0, w.back() / 1000.0, r.knownTries, k.empty() ? 0.0 : k.at(k.size() / 2) / 1000.0,
                k.empty() ? 0.0 : k.back() / 1000.0);
    if (qEnvironmentVariableIsSet("LOTTERY_EVERY")) {
        std::printf("\n      newcomers:");
        for (const qint64 x : r.waits)
            std::printf(" %.1f", x / 1000.0);
        std::printf("\n      known ops:");
        for (const qint64 x : r.knownWaits)
            std::printf(" %.1f", x / 1000.0);
    }
    std::printf("\n");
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
        counts = { 200, 1000 };
    QStringList only = qEnvironmentVariable("LOTTERY_WAYS", "before,default").split(',', Qt::SkipEmptyParts);
    if (only == QStringList { "all" })
        only.clear();
    const QStringList attacks = qEnvironmentVariable("LOTTERY_ATTACKS").split(',', Qt::SkipEmptyParts);
    const int runs = qMax(1, qEnvironmentVariableIntValue("LOTTERY_RUNS"));
    for (const int addresses : counts) {
        for (const Attack attack :
             { Attack::Name, Attack::Silent, Attack::Keep, Attack::Expiry, Attack::Insiders, Attack::Gone }) {
            if (!attacks.isEmpty() && !attacks.contains(QString(attackName(attack)).section(' ', 0, 0)))
                continue;
            for (const Way& way : ways()) {
                if (!only.isEmpty() && !only.contains(way.name))
                    continue;
                for (const bool paced : { false, true }) {
                    // Several runs of their own draws, their newcomers together.
                    Result all;
                    for (int run = 0; run < runs; ++run) {
                        Simulation sim(addresses, attack, way, paced, quint32(72 + run));
                        const Result r = sim.run();
                        all.greeted += r.greeted;
                        all.waits.insert(all.waits.end(), r.waits.begin(), r.waits.end());
                        all.knownTries += r.knownTries;
                        all.knownWaits.insert(all.knownWaits.end(), r.knownWaits.begin(), r.knownWaits.end());
                        all.knownWorst = std::max(all.knownWorst, r.knownWorst);
                    }
                    report(addresses, attack, way, paced, all);
                }
            }
        }
    }
    return 0;
}
