#include "log.h"
#include "logpacing.h"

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
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Milliseconds of the writer's clock, for its pacing.
qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A write to a pipe whose reader is gone fails with EPIPE and raises
// SIGPIPE in the writing thread, which would end the process: the writer
// keeps the signal blocked and takes it back after such a write.
sigset_t brokenPipe()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

void blockBrokenPipe()
{
    const sigset_t set = brokenPipe();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void takeBrokenPipe()
{
    const sigset_t set = brokenPipe();
    const timespec none {};
    sigtimedwait(&set, nullptr, &none);
}

// Writes what the descriptor takes of `parts`, waiting while it is full
// (also one the reader made non-blocking): the bytes taken, or -1 with errno
// when it takes none any more.
ssize_t writeSome(int fd, const iovec* parts, int count)
{
    for (;;) {
        const ssize_t written = ::writev(fd, parts, count);
        if (written >= 0)
            return written;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd wait { fd, POLLOUT, 0 };
            if (::poll(&wait, 1, -1) >= 0 || errno == EINTR)
                continue;
        }
        const int error = errno;
        if (error == EPIPE)
            takeBrokenPipe();
        errno = error;
        return -1;
    }
}

// Writes all of `data` (waiting while the descriptor is full): the bytes
// written, fewer (with errno) when the descriptor took no more.
size_t writeAll(int fd, const char* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const iovec part { const_cast<char*>(data + done), size - done };
        const ssize_t written = writeSome(fd, &part, 1);
        if (written < 0)
            return done;
        done += size_t(written);
    }
    return done;
}

// The buffer between the logging threads and the channel's writer: one ring
// of LogChannelBytes, taken when the channel is installed, that the lines
// are copied into. Offsets count the bytes since the start: [mWritten,
// mEnd) is held, the part the writer has in hand included, so that the
// buffer never holds more than the bound. A logging thread only takes the
// lock to copy its line in (or count it dropped), and wakes the writer only
// when it sleeps with nothing held, or waits out its delay while the lines
// pass the fill mark; the writer writes without the lock.
//
// Lines the descriptor no longer takes (its reader gone, the descriptor
// closed, the disk full) are lost: counted, and the count goes out as a line
// of its own before the next lines once the channel writes again; until then
// a flush says that lines were not written. A line the descriptor took only
// the start of is not lost: its rest is kept and written first once the
// descriptor takes bytes again, so that it ends whole and nothing runs into
// it; only when the channel moves to another descriptor meanwhile is it
// counted lost (whole).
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
        bool flushed = done();
        if (!flushed) {
            ++mFlushing;
            if (mWriter == Writer::Delaying)
                wakeWriter();
            flushed = mDrained.wait_for(lock, std::chrono::milliseconds(waitMs), done);
            --mFlushing;
        }
        return flushed && mLost == 0 && mCut.isEmpty();
    }

private:
    enum class Writer { Idle, Delaying, Woken, Writing };

    // Under the lock.
    qint64 held() const { return qint64(mEnd - mWritten); }
    bool pressed() const { return mFlushing > 0 || mDropping; }
    bool urgent() const { return platform::LogPacing::urgent(held(), pressed()); }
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
        if (mWriter == Writer::Idle || (mWriter == Writer::Delaying && urgent()))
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

    // Under the lock: the line that says how many lines were lost.
    QByteArray lostLine() const
    {
        return "Log channel: " + QByteArray::number(mLost) + (mLost == 1 ? " line lost" : " lines lost")
            + ", the write failed: " + qt_error_string(mLostError).toLocal8Bit() + '\n';
    }

    void run()
    {
        blockBrokenPipe();
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;) {
            if (held() == 0) {
                mWriter = Writer::Idle;
                mWake.wait(lock, [this] { return held() > 0; });
            }
            // Lines that come while the last pass is recent wait for the
            // rest of its delay, unless they are urgent.
            const qint64 wait = mPacing.waitMs(steadyMs(), held(), pressed());
            if (wait > 0) {
                mWriter = Writer::Delaying;
                mWake.wait_for(lock, std::chrono::milliseconds(wait), [this] { return urgent(); });
            }
            mWriter = Writer::Writing;
            mPacing.passBegins(steadyMs());
            const quint64 from = mWritten;
            const quint64 to = mEnd;
            const int fd = mFd;
            const bool file = mFile;
            // The rest of a cut line can go only where its start went.
            if (!mCut.isEmpty() && mCutFd != fd) {
                mLost += mCutLost;
                mCut.clear();
            }
            const QByteArray cut = mCut;
            const qint64 lost = mLost;
            const QByteArray said = lost > 0 ? lostLine() : QByteArray();
            lock.unlock();
            // A line cut short is ended first, then the count of the lines
            // lost goes out before the lines that follow them; while either
            // stays cut nothing else is written.
            bool whole = cut.isEmpty() || finishCut(fd, cut);
            if (whole && lost > 0)
                whole = sayLost(fd, said, lost);
            if (whole)
                writeOut(fd, file, from, to);
            else
                lose(from, to, errno);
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

    // Writes the rest of the line cut short: true once it is whole.
    bool finishCut(int fd, const QByteArray& cut)
    {
        const size_t written = writeAll(fd, cut.constData(), size_t(cut.size()));
        const int error = errno;
        std::lock_guard<std::mutex> lock(mMutex);
        mCut = cut.mid(int(written));
        errno = error;
        return mCut.isEmpty();
    }

    // Writes the line that counts the `lost` lines: true once it is whole.
    // Its start written, it is said, and its rest waits as a cut line's.
    bool sayLost(int fd, const QByteArray& said, qint64 lost)
    {
        const size_t written = writeAll(fd, said.constData(), size_t(said.size()));
        const int error = errno;
        if (written > 0) {
            std::lock_guard<std::mutex> lock(mMutex);
            mLost -= lost;
            if (written < size_t(said.size()))
                keepCut(said.mid(int(written)), fd, lost);
        }
        errno = error;
        return written == size_t(said.size());
    }

    // Under the lock: the rest of a line whose start the descriptor took;
    // `lines` are counted lost should it never go there.
    void keepCut(const QByteArray& rest, int fd, qint64 lines)
    {
        mCut = rest;
        mCutFd = fd;
        mCutLost = lines;
    }

    // Writes the bytes [from, to) of the ring, each line whole: this thread
    // is the only one that writes to the channel, so a line the descriptor
    // takes in pieces is still never mixed with another. A descriptor that
    // is full is waited for here, where no logging thread waits with it.
    void writeOut(int fd, bool file, quint64 from, quint64 to)
    {
        while (from < to) {
            const quint64 end = endOfWrite(file, from, to);
            for (quint64 at = from; at < end;) {
                const size_t offset = size_t(at % quint64(platform::LogChannelBytes));
                const size_t first = std::min(size_t(end - at), size_t(platform::LogChannelBytes) - offset);
                iovec parts[2] = { { mRing.get() + offset, first }, { mRing.get(), size_t(end - at) - first } };
                const ssize_t written = writeSome(fd, parts, parts[1].iov_len > 0 ? 2 : 1);
                if (written < 0) {
                    const int error = errno;
                    cutShort(fd, from, at, to);
                    lose(lineEnd(at), to, error);
                    return;
                }
                at += quint64(written);
            }
            done(end);
            from = end;
        }
    }

    // The end of the line the byte at `at` belongs to, `at` itself when it
    // starts one (the bytes held always end with a line end).
    quint64 lineEnd(quint64 at) const
    {
        if (at == 0 || byteAt(at - 1) == '\n')
            return at;
        while (byteAt(at) != '\n')
            ++at;
        return at + 1;
    }

    // The write stopped at `at`, after the line start `from`: when that is
    // inside a line, the rest of the line is kept to be written first.
    void cutShort(int fd, quint64 from, quint64 at, quint64 to)
    {
        if (at == from || at >= to || byteAt(at - 1) == '\n')
            return;
        const quint64 end = lineEnd(at);
        QByteArray rest(int(end - at), Qt::Uninitialized);
        for (quint64 byte = at; byte < end; ++byte)
            rest[int(byte - at)] = byteAt(byte);
        std::lock_guard<std::mutex> lock(mMutex);
        keepCut(rest, fd, 1);
    }

    // The bytes [at, to) are lost: every line not written whole is counted.
    void lose(quint64 at, quint64 to, int error)
    {
        qint64 lines = 0;
        for (quint64 byte = at; byte < to; ++byte)
            lines += byteAt(byte) == '\n';
        std::lock_guard<std::mutex> lock(mMutex);
        mLost += lines;
        mLostError = error;
        mWritten = to;
        sayDropped();
        if (mFlushing > 0)
            mDrained.notify_all();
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
    // Lines lost and not said yet, and why the last of them was.
    qint64 mLost = 0;
    int mLostError = 0;
    // The rest of a line whose start went to `mCutFd`, and the lines it
    // stands for (one, or those a cut count line says).
    QByteArray mCut;
    int mCutFd = -1;
    qint64 mCutLost = 0;
    platform::LogPacing mPacing;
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
