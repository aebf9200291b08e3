#pragma once
// The controller's side of a pseudo-terminal card bus, read frame by frame:
// bytes are cut at each frame's length byte and kept across reads. Frames
// are given as upper-case hex with blanks ("77 03 5D 12 76"). Frames the
// test does not look at (the once-a-second status request, say) can be
// left out.

#include "ptybus.h"

#include <QByteArray>
#include <QStringList>

class BusFrames {
public:
    explicit BusFrames(PtyBus& bus);

    // Frames never returned (they are still counted by countSeen).
    void setIgnored(const QStringList& frames) { mIgnored = frames; }

    // The frames that arrive within `ms`.
    QStringList readFor(int ms);
    // The frames up to and including the first `wanted`; what was read when
    // it does not come within `timeoutMs`.
    QStringList readUntil(const QString& wanted, int timeoutMs = 15000);
    // How often `frame` has arrived since this reader was made, ignored or not.
    int countSeen(const QString& frame) const { return mSeen.count(frame); }
    // Every frame so far, ignored ones included, in order.
    QStringList seen() const { return mSeen; }

private:
    // Takes the first complete frame off the pending bytes.
    bool takeOne(QString& frame);

    PtyBus& mBus;
    QByteArray mPending;
    QStringList mIgnored;
    QStringList mSeen;
};
