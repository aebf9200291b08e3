#pragma once
// What the tests of the TCP worker share: the worker runs in a thread of its
// own, and the test reaches into it by blocking queued calls.

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace tcpworkertest {

// The prompt of a logged-in user.
inline QByteArray prompt(const QByteArray& user)
{
    return user + "@SSU-> ";
}

// A reply header line with its time masked (see masked()).
const QByteArray H = "<T>, ZOR-003, SSU\r\n";

// The bytes with the time of every header line replaced by "<T>".
inline QByteArray masked(const QByteArray& bytes)
{
    static const QRegularExpression time("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d, ZOR-003");
    return QString::fromUtf8(bytes).replace(time, "<T>, ZOR-003").toUtf8();
}

// Runs `f` in the worker's thread and waits for it.
template <typename F>
void inWorker(QObject* worker, F&& f)
{
    QMetaObject::invokeMethod(worker, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

// "Params" rows of a controller on loopback, without a port row: the
// system picks a free port.
inline QList<QVariantList> loopbackParams()
{
    return { { 0, "SSU" }, { 1, "127.0.0.1" }, { 2, "255.0.0.0" }, { 4, "127.0.0.1" } };
}

// A steady clock that moves only when the test says, with the timers that
// run on it: the worker's clock and timer functions are set to now() and
// runAfter(); advance() moves the time on in the worker's thread and runs
// there every timer due by then, in the order they are due.
class ManualClock {
public:
    explicit ManualClock(qint64 start = 1000000)
        : mNow(start)
    {
    }
    qint64 now() const { return mNow.load(); }
    // Called in the worker's thread.
    void runAfter(int ms, std::function<void()> call) { mDue.emplace(now() + ms, std::move(call)); }
    void advance(QObject* worker, qint64 ms)
    {
        inWorker(worker, [this, ms] {
            mNow += ms;
            while (!mDue.empty() && mDue.begin()->first <= mNow.load()) {
                const std::function<void()> call = std::move(mDue.begin()->second);
                mDue.erase(mDue.begin());
                call();
            }
        });
    }

private:
    std::atomic<qint64> mNow;
    std::multimap<qint64, std::function<void()>> mDue;
};

// The worker's steady clock and timer functions on `clock`, which they
// share, so that it lasts as long as the worker.
inline std::function<qint64()> steadyClockOf(const std::shared_ptr<ManualClock>& clock)
{
    return [clock] { return clock->now(); };
}

inline std::function<void(int, std::function<void()>)> runAfterOf(const std::shared_ptr<ManualClock>& clock)
{
    return [clock](int ms, std::function<void()> call) { clock->runAfter(ms, std::move(call)); };
}

} // namespace tcpworkertest
