#include "sessionoutput.h"

#include "filesender.h"
#include "log.h"

#include <QElapsedTimer>
#include <QFile>
#include <QIODevice>
#include <QTimer>

namespace {

qint64 steadyMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

} // namespace

SessionOutput::SessionOutput(QIODevice* device, QObject* parent)
    : QObject(parent)
    , mDevice(device)
    , mStallMs(FileSender::StallMs)
{
}

SessionOutput::~SessionOutput()
{
    // The device may be half destroyed already (this object is its child):
    // only files are touched here.
    for (const Item& item : qAsConst(mQueue)) {
        if (item.temporary && !item.path.isEmpty())
            QFile::remove(item.path);
    }
}

bool SessionOutput::isBusy() const
{
    return mDownloads > 0;
}

bool SessionOutput::isStored(qulonglong ticket) const
{
    return ticket <= mStoredUpTo && !mRefused.contains(ticket);
}

void SessionOutput::write(const QByteArray& bytes)
{
    if (bBroken)
        return;
    if (isHolding()) {
        Item item;
        item.bytes = bytes;
        mQueue << item;
        return;
    }
    writeDevice(bytes);
}

void SessionOutput::queueFile(const QString& path, const QByteArray& after, const QString& traceBefore,
                              const QString& traceAfter, bool temporary)
{
    Item item;
    item.isDownload = true;
    item.bytes = after;
    item.ticket = mNextTicket++;
    item.fileKnown = true;
    item.path = path;
    item.temporary = temporary;
    item.traceBefore = traceBefore;
    item.traceAfter = traceAfter;
    if (bBroken) {
        if (temporary && !path.isEmpty())
            QFile::remove(path);
        return;
    }
    mQueue << item;
    ++mDownloads;
    pump();
}

int SessionOutput::queueDownload(const QByteArray& after, const QString& traceBefore, const QString& traceAfter)
{
    Item item;
    item.isDownload = true;
    item.bytes = after;
    item.ticket = mNextTicket++;
    item.traceBefore = traceBefore;
    item.traceAfter = traceAfter;
    if (bBroken)
        return item.ticket;
    mQueue << item;
    ++mDownloads;
    pump();
    return item.ticket;
}

bool SessionOutput::setFile(int ticket, const QString& path, bool temporary)
{
    for (int i = 0; i < mQueue.size(); ++i) {
        Item& item = mQueue[i];
        if (!item.isDownload || item.ticket != ticket || item.fileKnown)
            continue;
        item.fileKnown = true;
        item.path = path;
        item.temporary = temporary;
        pump();
        return true;
    }
    return false;
}

void SessionOutput::writeWhenStored(qulonglong ticket, const QByteArray& bytes, const QByteArray& fallback)
{
    if (bBroken)
        return;
    Item item;
    item.isHeld = true;
    item.storeTicket = ticket;
    item.bytes = bytes;
    item.fallback = fallback;
    item.deadline = steadyMs() + mStoreWaitMs;
    mQueue << item;
    ++mWaitingAnswers;
    // Only the head is ever looked at: an answer behind others costs nothing
    // until its turn.
    if (mQueue.size() == 1)
        pump();
}

void SessionOutput::stored(qulonglong ticket, bool isStored)
{
    if (isStored) {
        mStoredUpTo = qMax(mStoredUpTo, ticket);
    } else {
        mRefused << ticket;
        if (mRefused.size() > 64)
            mRefused.removeFirst();
    }
    if (!mQueue.isEmpty() && mQueue.first().isHeld)
        pump();
}

void SessionOutput::awaitAnswer(qulonglong ticket, const QByteArray& fallback)
{
    if (bBroken)
        return;
    Item item;
    item.isHeld = true;
    item.isAwaited = true;
    item.storeTicket = ticket;
    item.fallback = fallback;
    item.deadline = steadyMs() + mStoreWaitMs;
    mQueue << item;
    ++mWaitingAnswers;
    ++mAwaiting;
    if (mQueue.size() == 1)
        pump();
}

SessionOutput::Fill SessionOutput::fill(const QByteArray& bytes)
{
    // The answers come in the order of their changes.
    if (mLateAnswers > 0) {
        --mLateAnswers;
        return Fill::Late;
    }
    if (mAwaiting == 0)
        return Fill::NoPlace;
    for (Item& item : mQueue) {
        if (item.isAwaited && !item.filled) {
            item.filled = true;
            item.bytes = bytes;
            --mAwaiting;
            break;
        }
    }
    if (mQueue.first().isAwaited)
        pump();
    return Fill::Placed;
}

void SessionOutput::storeWaitEnded()
{
    pump();
}

void SessionOutput::pump()
{
    const bool wasBusy = isBusy() || mDownloadEnded;
    const int waitedBefore = mWaitingAnswers;
    mDownloadEnded = false;
    while (!mSender && !mQueue.isEmpty() && !bBroken) {
        Item& head = mQueue.first();
        if (head.isHeld) {
            // Settled when it comes to the head: by the store's word so far
            // (for a place, by its answer), else by the end of its wait.
            const bool refused = !head.isAwaited && mRefused.contains(head.storeTicket);
            const bool stored = head.isAwaited ? head.filled : !refused && head.storeTicket <= mStoredUpTo;
            if (!refused && !stored) {
                const qint64 left = head.deadline - steadyMs();
                if (left > 0) {
                    // Woken by the store, or at the end of the head's wait.
                    if (!mStoreTimer) {
                        mStoreTimer = new QTimer(this);
                        mStoreTimer->setSingleShot(true);
                        connect(mStoreTimer, &QTimer::timeout, this, &SessionOutput::storeWaitEnded);
                    }
                    mStoreTimer->start(int(left));
                    break;
                }
            }
            if (head.isAwaited && !head.filled) {
                --mAwaiting;
                ++mLateAnswers;
            }
            writeDevice(stored ? head.bytes : head.fallback);
            mQueue.removeFirst();
            --mWaitingAnswers;
            continue;
        }
        if (!head.isDownload) {
            writeDevice(head.bytes);
            mQueue.removeFirst();
            continue;
        }
        if (!head.fileKnown) {
            // Its file is made now, and waited for.
            if (!head.fileAsked) {
                head.fileAsked = true;
                emit fileWanted(head.ticket);
            }
            return;
        }
        if (!head.traceBefore.isEmpty())
            zlog() << head.traceBefore;
        if (!head.path.isEmpty()) {
            auto* sender = new FileSender(mDevice, this);
            sender->setStallTimeout(mStallMs);
            sender->setPartTrace(bPartTrace);
            if (sender->start(head.path)) {
                mSender = sender;
                connect(sender, &FileSender::finished, this, &SessionOutput::onSenderFinished);
                return;
            }
            delete sender;
        }
        endDownload();
    }
    mDownloadEnded = false;
    if (mWaitingAnswers < waitedBefore && !bBroken)
        emit answersWent();
    if (wasBusy && !isBusy() && !bBroken)
        emit drained();
}

void SessionOutput::onSenderFinished(int outcome)
{
    if (mSender) {
        mSender->deleteLater();
        mSender = nullptr;
    }
    switch (outcome) {
    case FileSender::Sent:
        endDownload();
        pump();
        return;
    case FileSender::Stalled:
        dropAll();
        emit stalled();
        return;
    default:
        // The device closed: the session is ending.
        dropAll();
        return;
    }
}

void SessionOutput::endDownload()
{
    if (mQueue.isEmpty())
        return;
    const Item head = mQueue.takeFirst();
    --mDownloads;
    mDownloadEnded = true;
    if (!head.traceAfter.isEmpty())
        zlog() << head.traceAfter;
    if (head.temporary && !head.path.isEmpty())
        QFile::remove(head.path);
    writeDevice(head.bytes);
}

void SessionOutput::dropAll()
{
    bBroken = true;
    for (const Item& item : qAsConst(mQueue)) {
        if (item.temporary && !item.path.isEmpty())
            QFile::remove(item.path);
    }
    mQueue.clear();
    mDownloads = 0;
    mAwaiting = 0;
    mWaitingAnswers = 0;
}

void SessionOutput::writeDevice(const QByteArray& bytes)
{
    if (bytes.isEmpty() || !mDevice || !mDevice->isWritable())
        return;
    mDevice->write(bytes);
}
