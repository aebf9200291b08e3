#include "log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <climits>

#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// The writer writes at most once per BatchDelayMs while lines keep coming,
// so that it wakes once for a batch of lines rather than once a line; a line
// that comes after a quiet spell is written at once. Lines held past
// FillMark, a flush waited for and a full buffer are written without the
// delay.
constexpr int BatchDelayMs = 50;
constexpr qint64 FillMark = platform::LogChannelBytes / 8;

// The buffer between the logging threads and the channel's writer: one ring
// of LogChannelBytes, taken when the channel is installed, that the lines
// are copied into. Offsets count the bytes since the start: [mWritten,
// mEnd) is held, the part the writer has in hand included, so that the
// buffer never holds more than the bound. A logging thread only takes the
// lock to copy its line in (or count it dropped), and wakes the writer only
// when it sleeps with nothing held, or waits out its delay while the lines
// pass the fill mark; the writer writes without the lock.
class Channel {
public:
    void install(int fd)
    {
        // A file takes all that is held in one write; a pipe, a terminal or
        // a socket whole lines of PIPE_BUF at most (see endOfWrite).
        struct stat status {};
        const bool file = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
        std::lock_guard<std::mutex> lock(mMutex);
        mFd = fd;
        mFile = file;
        if (mStarted)
            return;
        mStarted = true;
        mRing.reset(new char[size_t(platform::LogChannelBytes)]);
        // Never joined: the channel lives as long as the process, and a
        // writer stuck on a stopped reader must not hold up the exit.
        std::thread writer([this] { run(); });
        ::pthread_setname_np(writer.native_handle(), "logchannel");
        writer.detach();
        std::atexit([] { platform::flushLogChannel(platform::LogFlushAtExitMs); });
    }

    void take(const QByteArray& line)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mDropping)
            sayDropped();
        if (!mRing || mDropping || held() + line.size() > platform::LogChannelBytes) {
            mDropping = true;
            ++mDropped;
            sayDropped(); // a line longer than the whole buffer, none held
            return;
        }
        add(line.constData(), line.size());
    }

    bool flush(int waitMs)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        const quint64 target = mEnd;
        // Lines dropped meanwhile are done once the line that counts them is
        // written.
        const auto done = [&] { return mWritten >= target && !mDropping && mWritten >= mCountLineEnd; };
        if (done())
            return true;
        ++mFlushing;
        if (mWriter == Writer::Delaying)
            wakeWriter();
        const bool flushed = mDrained.wait_for(lock, std::chrono::milliseconds(waitMs), done);
        --mFlushing;
        return flushed;
    }

private:
    enum class Writer { Idle, Delaying, Woken, Writing };

    // Under the lock.
    qint64 held() const { return qint64(mEnd - mWritten); }
    bool urgent() const { return held() >= FillMark || mFlushing > 0 || mDropping; }
    void wakeWriter()
    {
        mWriter = Writer::Woken;
        mWake.notify_one();
    }

    // Under the lock: copies `size` bytes in at the end of the ring.
    void add(const char* data, qint64 size)
    {
        const qint64 at = qint64(mEnd % quint64(platform::LogChannelBytes));
        const qint64 first = std::min(size, platform::LogChannelBytes - at);
        std::memcpy(mRing.get() + at, data, size_t(first));
        std::memcpy(mRing.get(), data + first, size_t(size - first));
        mEnd += quint64(size);
        if (mWriter == Writer::Idle || (mWriter == Writer::Delaying && held() >= FillMark))
            wakeWriter();
    }

    // Under the lock: once the writer has made room for half the buffer
    // again after lines were dropped, the count goes in as a line of its own,
    // after every line taken before the first one dropped.
    void sayDropped()
    {
        if (!mDropping || held() > platform::LogChannelBytes / 2)
            return;
        const QByteArray line = "Log channel: " + QByteArray::number(mDropped)
            + (mDropped == 1 ? " line dropped" : " lines dropped") + ", its reader fell behind\n";
        mDropping = false;
        mDropped = 0;
        add(line.constData(), line.size());
        mCountLineEnd = mEnd;
    }

    void run()
    {
        using Clock = std::chrono::steady_clock;
        const auto delay = std::chrono::milliseconds(BatchDelayMs);
        Clock::time_point lastPass = Clock::now() - delay;
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;) {
            if (held() == 0) {
                mWriter = Writer::Idle;
                mWake.wait(lock, [this] { return held() > 0; });
            }
            // Lines that come while the last pass is recent wait for the
            // rest of its delay, unless they are urgent.
            if (!urgent() && Clock::now() < lastPass + delay) {
                mWriter = Writer::Delaying;
                mWake.wait_until(lock, lastPass + delay, [this] { return urgent(); });
            }
            mWriter = Writer::Writing;
            lastPass = Clock::now();
            const quint64 from = mWritten;
            const quint64 to = mEnd;
            const int fd = mFd;
            const bool file = mFile;
            lock.unlock();
            writeOut(fd, file, from, to);
            lock.lock();
        }
    }

    // The byte at offset `at`; the ring's bytes before the writer's offsets
    // are read only by the writer.
    char byteAt(quint64 at) const { return mRing[size_t(at % quint64(platform::LogChannelBytes))]; }

    // The end of the first write of [from, to): as many whole lines as fit
    // in PIPE_BUF together, which a pipe takes at once or not at all, so that
    // a process that ends while its reader is stopped leaves only whole
    // lines in the pipe; a longer line alone. A file, which never holds up
    // its writer, takes every line at once.
    quint64 endOfWrite(bool file, quint64 from, quint64 to) const
    {
        if (file)
            return to;
        const quint64 limit = std::min(to, from + PIPE_BUF);
        for (quint64 at = limit; at > from; --at) {
            if (byteAt(at - 1) == '\n')
                return at;
        }
        for (quint64 at = limit; at < to; ++at) {
            if (byteAt(at) == '\n')
                return at + 1;
        }
        return to;
    }

    // Writes the bytes [from, to) of the ring, each line whole: this thread
    // is the only one that writes to the channel, so a line the descriptor
    // takes in pieces is still never mixed with another. A descriptor that
    // is full (also one the reader made non-blocking) is waited for here,
    // where no logging thread waits with it.
    void writeOut(int fd, bool file, quint64 from, quint64 to)
    {
        while (from < to) {
            const quint64 end = endOfWrite(file, from, to);
            quint64 at = from;
            while (at < end) {
                const size_t offset = size_t(at % quint64(platform::LogChannelBytes));
                const size_t first = std::min(size_t(end - at), size_t(platform::LogChannelBytes) - offset);
                iovec parts[2] = { { mRing.get() + offset, first }, { mRing.get(), size_t(end - at) - first } };
                const ssize_t written = ::writev(fd, parts, parts[1].iov_len > 0 ? 2 : 1);
                if (written < 0) {
                    if (errno == EINTR)
                        continue;
                    if (errno == EAGAIN || errno == EWOULDBLOCK) {
                        pollfd wait { fd, POLLOUT, 0 };
                        if (::poll(&wait, 1, -1) >= 0 || errno == EINTR)
                            continue;
                    }
                    // The channel is gone: the lines are lost, never half
                    // written.
                    break;
                }
                at += quint64(written);
            }
            done(end);
            from = end;
        }
    }

    // The bytes before `end` are out of the writer's hands.
    void done(quint64 end)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mWritten = end;
        sayDropped();
        if (mFlushing > 0)
            mDrained.notify_all();
    }

    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mDrained;
    std::unique_ptr<char[]> mRing;
    quint64 mEnd = 0;
    quint64 mWritten = 0;
    qint64 mDropped = 0;
    bool mDropping = false;
    // The end of the last count line among the bytes taken.
    quint64 mCountLineEnd = 0;
    int mFlushing = 0;
    Writer mWriter = Writer::Writing;
    int mFd = STDERR_FILENO;
    bool mFile = false;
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
    channel().take(line);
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
