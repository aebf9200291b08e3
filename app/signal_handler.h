#pragma once
// SIGINT and SIGTERM end the main event loop. The handler only writes one byte
// into a pipe; a notifier in the main thread reads it and quits the loop.

#include <QObject>

class QSocketNotifier;

// The handler installed for SIGINT and SIGTERM: restores the default action
// of `sig` (so a second signal ends the process at once) and writes one byte
// to the pipe. Async-signal-safe; keeps errno.
extern "C" void signalHandler(int sig);

class SignalNotifier : public QObject {
    Q_OBJECT
public:
    // Creates the pipe and its notifier; call before install().
    explicit SignalNotifier(QObject* parent = nullptr);
    ~SignalNotifier() override;

    bool isValid() const { return mReadFd >= 0; }
    // Installs signalHandler for `sig`.
    bool install(int sig);
    // The read end of the pipe (for tests).
    int readFd() const { return mReadFd; }

signals:
    void signalled();

private:
    void onReadable();

    int mReadFd = -1;
    QSocketNotifier* mNotifier = nullptr;
};
