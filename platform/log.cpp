#include "log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include <climits>

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Lines one write call takes at most.
constexpr int LinesPerWrite = 64;

// The buffer between the logging threads and the channel's writer. A
// logging thread only takes the lock to add its line (or count it dropped);
// the writer takes the lines out and writes them without the lock. The
// bytes of the lines being written still count as held, so that the buffer
// and the lines in the writer's hands together stay within the bound.
class Channel {
public:
    void install(int fd)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mFd = fd;
        if (mStarted)
            return;
        mStarted = true;
        // Never joined: the channel lives as long as the process, and a
        // writer stuck on a stopped reader must not hold up the exit.
        std::thread([this] { run(); }).detach();
        std::atexit([] { platform::flushLogChannel(platform::LogFlushAtExitMs); });
    }

    void take(QByteArray line)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mDropping)
            sayDropped();
        if (mDropping || mHeld + line.size() > platform::LogChannelBytes) {
            mDropping = true;
            ++mDropped;
            sayDropped(); // a line longer than the whole buffer, none held
            return;
        }
        add(std::move(line));
    }

    bool flush(int waitMs)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        const quint64 target = mAccepted;
        // Lines dropped meanwhile are done once the line that counts them is
        // written.
        return mDrained.wait_for(lock, std::chrono::milliseconds(waitMs),
                                 [&] { return mWritten >= target && !mDropping && mWritten >= mCountLine; });
    }

private:
    // Under the lock.
    void add(QByteArray line)
    {
        mHeld += line.size();
        ++mAccepted;
        mLines.push_back(std::move(line));
        mWake.notify_one();
    }

    // Under the lock: once the writer has made room for half the buffer
    // again after lines were dropped, the count goes in as a line of its own,
    // after every line taken before the first one dropped.
    void sayDropped()
    {
        if (!mDropping || mHeld > platform::LogChannelBytes / 2)
            return;
        QByteArray line = "Log channel: " + QByteArray::number(mDropped)
            + (mDropped == 1 ? " line dropped" : " lines dropped") + ", its reader fell behind\n";
        mDropping = false;
        mDropped = 0;
        add(std::move(line));
        mCountLine = mAccepted;
    }

    void run()
    {
        for (;;) {
            std::deque<QByteArray> batch;
            int fd = -1;
            {
                std::unique_lock<std::mutex> lock(mMutex);
                mWake.wait(lock, [this] { return !mLines.empty(); });
                batch.swap(mLines);
                fd = mFd;
            }
            while (!batch.empty()) {
                const int count = linesOfOneWrite(batch);
                writeLines(fd, batch, count);
                batch.erase(batch.begin(), batch.begin() + count);
            }
        }
    }

    // The lines at the front of `batch` that one write takes: as many as
    // fit in PIPE_BUF together, which a pipe takes at once or not at all, so
    // that a process that ends while its reader is stopped leaves only whole
    // lines in the pipe; a longer line alone.
    static int linesOfOneWrite(const std::deque<QByteArray>& batch)
    {
        int count = 0;
        size_t bytes = 0;
        for (const QByteArray& line : batch) {
            if (count == LinesPerWrite || (count > 0 && bytes + size_t(line.size()) > PIPE_BUF))
                break;
            bytes += size_t(line.size());
            ++count;
        }
        return count;
    }

    // Writes the first `count` lines of `batch`, each whole: this thread is
    // the only one that writes to the channel, so a line the descriptor takes
    // in pieces is still never mixed with another. A descriptor that is full
    // (also one the reader made non-blocking) is waited for here, where no
    // logging thread waits with it.
    void writeLines(int fd, const std::deque<QByteArray>& batch, int count)
    {
        iovec parts[LinesPerWrite];
        for (int i = 0; i < count; ++i)
            parts[i] = { const_cast<char*>(batch[size_t(i)].constData()), size_t(batch[size_t(i)].size()) };
        int first = 0;
        while (first < count) {
            const ssize_t written = ::writev(fd, parts + first, count - first);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    pollfd wait { fd, POLLOUT, 0 };
                    if (::poll(&wait, 1, -1) >= 0 || errno == EINTR)
                        continue;
                }
                // The channel is gone: the lines are lost, never half written.
                done(batch, first, count);
                return;
            }
            size_t left = size_t(written);
            const int from = first;
            while (first < count && left >= parts[first].iov_len) {
                left -= parts[first].iov_len;
                ++first;
            }
            if (first < count) {
                parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
                parts[first].iov_len -= left;
            }
            done(batch, from, first);
        }
    }

    // Lines [from, to) of the batch are out of the writer's hands.
    void done(const std::deque<QByteArray>& batch, int from, int to)
    {
        if (from == to)
            return;
        std::lock_guard<std::mutex> lock(mMutex);
        for (int i = from; i < to; ++i)
            mHeld -= batch[size_t(i)].size();
        mWritten += quint64(to - from);
        sayDropped();
        mDrained.notify_all();
    }

    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mDrained;
    std::deque<QByteArray> mLines;
    qint64 mHeld = 0;
    qint64 mDropped = 0;
    bool mDropping = false;
    quint64 mAccepted = 0;
    quint64 mWritten = 0;
    // The number of the last count line among the lines taken.
    quint64 mCountLine = 0;
    int mFd = STDERR_FILENO;
    bool mStarted = false;
};

// Never destroyed: threads may still log while the process exits.
Channel& channel()
{
    static Channel* const one = new Channel;
    return *one;
}

void writeLine(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString formatted = qFormatLogMessage(type, context, message);
    if (formatted.isNull())
        return;
    QByteArray line = formatted.toLocal8Bit();
    line += '\n';
    channel().take(std::move(line));
    // The process ends right after a fatal message: it is written first.
    if (type == QtFatalMsg)
        platform::flushLogChannel(platform::LogFlushAtExitMs);
}

} // namespace

namespace platform {

void installLogChannel(int fd)
{
    // The lines held so far were meant for the previous descriptor.
    flushLogChannel(LogFlushAtExitMs);
    channel().install(fd);
    qInstallMessageHandler(&writeLine);
}

bool flushLogChannel(int waitMs)
{
    return channel().flush(waitMs);
}

} // namespace platform
