#pragma once
// What the tests of the TCP worker share: the worker runs in a thread of its
// own, and the test reaches into it by blocking queued calls.

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QVariantList>

#include <utility>

namespace tcpworkertest {

// The prompt of a logged-in user.
inline QByteArray prompt(const QByteArray& user)
{
    return user + "@SSU-> ";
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

} // namespace tcpworkertest
