#pragma once
// A serial line for tests: socat makes a pseudo-terminal pair, raw and
// without echo on both ends; one end is linked into the sandbox as a board
// device ($SSU_ROOT/dev/<device>), the test holds the other.

#include "sandbox.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

class PtyBus {
public:
    PtyBus(const Sandbox& sandbox, const QString& device = QStringLiteral("ttymxc1"));
    ~PtyBus();

    // Starts socat and waits for both links; opens the test's end.
    bool start();
    // From the next start(): no socat, the test's end is the master of one
    // pseudo-terminal whose other end is linked as the device. Nothing then
    // stands between the two ends: through socat, a direction whose reader
    // takes nothing blocks socat in its write, and with it the other
    // direction, where a serial line would lose what finds no room.
    void setDirect(bool direct) { mDirect = direct; }
    // Ends socat: the controller's end disappears like an unplugged line.
    void stop();
    bool isRunning() const;

    QString devicePath() const { return mDevicePath; }
    bool write(const QByteArray& bytes);
    // Writes what the line takes at once, without waiting: the count of
    // bytes written (0 when it is full), -1 when it is gone.
    int writeSome(const QByteArray& bytes);
    // Serves events until the line takes bytes again; false when it takes
    // none within `timeoutMs` (or it is gone).
    bool waitWritable(int timeoutMs);
    // Everything that arrives within `ms`.
    QByteArray readFor(int ms);
    // Reads until `n` bytes arrived or `timeoutMs` passed.
    QByteArray readBytes(int n, int timeoutMs = 3000);
    // What has arrived so far, without waiting or serving events.
    QByteArray readAvailable();

private:
    bool startDirect();

    QString mDevicePath;
    QString mPeerPath;
    QProcess mSocat;
    int mFd = -1;
    bool mDirect = false;
};
