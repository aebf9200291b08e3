#include "sessionoutput.h"

#include "filesender.h"
#include "log.h"

#include <QElapsedTimer>
#include <QFile>
#include <QIODevice>
#include <QTimer>

namespace {

// One clock for every session output, whatever thread it runs in: started
// once, by the first call (a function-local static is initialised once,
// whichever threads call at the same time).
qint64 steadyMs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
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
    for (const Item& item : mQueue.items()) {
        const auto* download = std::get_if<Download>(&item);
        if (download && download->temporary && !download->path.isEmpty())
            QFile::remove(download->path);
    }
}

bool SessionOutput::isBusy() const
{
    return mQueue.count<Download>() > 0;
}

qint64 SessionOutput::heldBytes() const
{
    // A running download keeps one part of its file in the device's buffer
    // at most, and ends when the peer takes none of it for the stall time:
    // that part is the download's, not what the session holds.
    if (mSender)
        return mQueue.bytes();
    return mQueue.bytes() + (mDevice ? mDevice->bytesToWrite() : 0);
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
        mQueue.append(Write { bytes });
        return;
    }
    writeDevice(bytes);
}

void SessionOutput::queueFile(const QString& path, const QByteArray& after, const QString& traceBefore,
                              const QString& traceAfter, bool temporary)
{
    if (bBroken) {
        if (temporary && !path.isEmpty())
            QFile::remove(path);
        return;
    }
    Download download;
    download.ticket = mNextTicket++;
    download.after = after;
    download.fileKnown = true;
    download.path = path;
    download.temporary = temporary;
    download.traceBefore = traceBefore;
    download.traceAfter = traceAfter;
    mQueue.append(std::move(download));
    pump();
}

int SessionOutput::queueDownload(const QByteArray& after, const QString& traceBefore, const QString& traceAfter)
{
    Download download;
    download.ticket = mNextTicket++;
    download.after = after;
    download.traceBefore = traceBefore;
    download.traceAfter = traceAfter;
    if (bBroken)
        return download.ticket;
    const int ticket = download.ticket;
    mQueue.append(std::move(download));
    pump();
    return ticket;
}

bool SessionOutput::setFile(int ticket, const QString& path, bool temporary)
{
    for (Item& item : mQueue.items()) {
        auto* download = std::get_if<Download>(&item);
        if (!download || download->ticket != ticket || download->fileKnown)
            continue;
        download->fileKnown = true;
        download->path = path;
        download->temporary = temporary;
        pump();
        return true;
    }
    return false;
}

SessionOutput::HeldAnswer SessionOutput::heldAnswer(qulonglong ticket, const Reply& bytes,
                                                    const Reply& fallback) const
{
    return HeldAnswer { ticket, bytes, fallback, steadyMs() + mStoreWaitMs };
}

void SessionOutput::hold(Item item)
{
    if (bBroken)
        return;
    mQueue.append(std::move(item));
    // Only the head is ever looked at: an answer behind others costs nothing
    // until its turn.
    if (mQueue.items().size() == 1)
        pump();
}

QByteArray SessionOutput::replyBytes(const Reply& reply) const
{
    if (!reply.stamped)
        return reply.head + reply.tail;
    return reply.head + (mHeaderLine ? mHeaderLine() : QByteArray()) + reply.tail;
}

void SessionOutput::writeWhenStored(qulonglong ticket, const Reply& bytes, const Reply& fallback)
{
    hold(heldAnswer(ticket, bytes, fallback));
}

void SessionOutput::awaitAnswer(qulonglong ticket, const Reply& fallback)
{
    hold(AwaitedPlace { heldAnswer(ticket, Reply(), fallback), false });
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
    if (!mQueue.isEmpty() && std::holds_alternative<HeldAnswer>(mQueue.first()))
        pump();
}

SessionOutput::Fill SessionOutput::fill(qulonglong ticket, const Reply& bytes)
{
    if (ticket == 0)
        return Fill::NoPlace;
    // The place of that change, wherever it stands: the answers of several
    // changes need not come in their order, and one that is missed or
    // doubled moves no other.
    for (Item& item : mQueue.items()) {
        auto* place = std::get_if<AwaitedPlace>(&item);
        if (!place || place->filled || place->answer.ticket != ticket)
            continue;
        place->filled = true;
        place->answer.bytes = bytes;
        if (&item == &mQueue.first())
            pump();
        return Fill::Placed;
    }
    return Fill::Dropped;
}

void SessionOutput::storeWaitEnded()
{
    pump();
}

bool SessionOutput::settleHead(const HeldAnswer& held, bool settled, bool refused)
{
    if (!settled && !refused) {
        const qint64 left = held.deadline - steadyMs();
        if (left > 0) {
            // Woken by the store or the answer, or at the end of the wait.
            if (!mStoreTimer) {
                mStoreTimer = new QTimer(this);
                mStoreTimer->setSingleShot(true);
                connect(mStoreTimer, &QTimer::timeout, this, &SessionOutput::storeWaitEnded);
            }
            mStoreTimer->start(int(left));
            return false;
        }
    }
    // Its header line, if any, is read now, as the answer goes.
    writeDevice(replyBytes(settled ? held.bytes : held.fallback));
    mQueue.takeFirst();
    return true;
}

void SessionOutput::pump()
{
    const bool wasBusy = isBusy() || mDownloadEnded;
    const int waitedBefore = waitingAnswers();
    mDownloadEnded = false;
    while (!mSender && !mQueue.isEmpty() && !bBroken) {
        Item& head = mQueue.first();
        // Settled when it comes to the head: by the store's word so far (for
        // a place, by its answer), else by the end of its wait.
        if (const auto* held = std::get_if<HeldAnswer>(&head)) {
            const bool refused = mRefused.contains(held->ticket);
            if (!settleHead(*held, !refused && held->ticket <= mStoredUpTo, refused))
                break;
            continue;
        }
        if (const auto* place = std::get_if<AwaitedPlace>(&head)) {
            if (!settleHead(place->answer, place->filled, false))
                break;
            continue;
        }
        if (const auto* write = std::get_if<Write>(&head)) {
            writeDevice(write->bytes);
            mQueue.takeFirst();
            continue;
        }
        auto& download = std::get<Download>(head);
        if (!download.fileKnown) {
            // Its file is made now, and waited for.
            if (!download.fileAsked) {
                download.fileAsked = true;
                emit fileWanted(download.ticket);
            }
            return;
        }
        if (!download.traceBefore.isEmpty())
            zlog() << download.traceBefore;
        if (!download.path.isEmpty()) {
            auto* sender = new FileSender(mDevice, this);
            sender->setStallTimeout(mStallMs);
            sender->setPartTrace(bPartTrace);
            if (sender->start(download.path)) {
                mSender = sender;
                connect(sender, &FileSender::finished, this, &SessionOutput::onSenderFinished);
                return;
            }
            delete sender;
        }
        endDownload();
    }
    mDownloadEnded = false;
    if (waitingAnswers() < waitedBefore && !bBroken)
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
    if (mQueue.isEmpty() || !std::holds_alternative<Download>(mQueue.first()))
        return;
    const Download head = std::get<Download>(mQueue.takeFirst());
    mDownloadEnded = true;
    if (!head.traceAfter.isEmpty())
        zlog() << head.traceAfter;
    if (head.temporary && !head.path.isEmpty())
        QFile::remove(head.path);
    writeDevice(head.after);
}

void SessionOutput::dropAll()
{
    bBroken = true;
    for (const Item& item : mQueue.items()) {
        const auto* download = std::get_if<Download>(&item);
        if (download && download->temporary && !download->path.isEmpty())
            QFile::remove(download->path);
    }
    mQueue.clear();
}

void SessionOutput::writeDevice(const QByteArray& bytes)
{
    if (bytes.isEmpty() || !mDevice || !mDevice->isWritable())
        return;
    mDevice->write(bytes);
}
