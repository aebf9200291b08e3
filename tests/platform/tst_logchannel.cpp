// The log channel writes each line whole and never holds up the thread that
// logs: lines of several threads, short and far longer than a pipe takes at
// once, arrive one by one, none cut, none run into another; a line the
// channel had no room for is counted, and the count arrives as a line of its
// own. A reader that stops holds up no logging thread and no exit (the
// program ends within the channel's exit wait), and the channel's memory
// stays within its bound meanwhile. The writer wakes once for a batch of
// lines, not once a line: at most every 50 ms while lines keep coming, at
// once past an eighth of the buffer. Lines a descriptor no longer takes
// (its reader gone, the descriptor closed) are counted, a flush says they
// were not written, and the count arrives once the channel writes again. A
// line a full file took only the start of is ended once it takes bytes
// again, before the count, which stands on a line of its own.

#include "log.h"
#include "logpacing.h"

#include <QThread>
#include <QTest>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QRegularExpression>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <vector>

extern char** environ;

// g++ says it runs AddressSanitizer with a macro, clang with a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define TST_UNDER_ASAN
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TST_UNDER_ASAN
#endif
#endif

namespace {

// A pipe that stands for the channel's reader: the test reads its end when
// it likes, or not at all.
struct Pipe {
    int read = -1;
    int write = -1;
    bool open(int size)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        read = fds[0];
        write = fds[1];
        ::fcntl(write, F_SETPIPE_SZ, size);
        return ::fcntl(read, F_SETFL, ::fcntl(read, F_GETFL) | O_NONBLOCK) == 0;
    }
    void closeWrite()
    {
        if (write >= 0)
            ::close(write);
        write = -1;
    }
    ~Pipe()
    {
        closeWrite();
        if (read >= 0)
            ::close(read);
    }

    // What the pipe holds now, in pieces of `piece` bytes at most; false at
    // its end (every writer gone).
    bool take(QByteArray& into, int piece = 65536)
    {
        QByteArray buffer(piece, Qt::Uninitialized);
        for (;;) {
            const ssize_t got = ::read(read, buffer.data(), size_t(piece));
            if (got > 0) {
                into.append(buffer.constData(), int(got));
                continue;
            }
            return got < 0;
        }
    }
    // Reads until `received` holds `text` or `timeoutMs` passed.
    bool readUntil(QByteArray& received, const QByteArray& text, int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!received.contains(text) && !deadline.hasExpired()) {
            pollfd wait { read, POLLIN, 0 };
            ::poll(&wait, 1, 100);
            take(received);
        }
        return received.contains(text);
    }
};

// The lines of `received`, which must end with a line end.
QList<QByteArray> linesOf(const QByteArray& received)
{
    if (received.isEmpty())
        return {};
    return received.left(received.size() - 1).split('\n');
}

// The count a line "Log channel: N line(s) dropped, ..." gives, or -1.
qint64 droppedCount(const QByteArray& line)
{
    static const QRegularExpression counted("^Log channel: (\\d+) lines? dropped, its reader fell behind$");
    const QRegularExpressionMatch match = counted.match(QString::fromLatin1(line));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

qint64 residentKiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The bytes the heap has handed out and not taken back.
qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// The times the channel's writer thread has gone to sleep (its voluntary
// context switches), or -1 when it is not found.
qint64 writerWakeUps()
{
    const QDir tasks("/proc/self/task");
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + "/comm"));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "logchannel")
            continue;
        QFile status(tasks.filePath(tid + "/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                return line.mid(24).trimmed().toLongLong();
        }
    }
    return -1;
}

// Keeps the calling thread busy for `ns` of its own processor time: lines
// that come apart, as a worker's do, without a wait of the test's.
void work(qint64 ns)
{
    timespec start {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    for (;;) {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        if ((now.tv_sec - start.tv_sec) * 1000000000LL + (now.tv_nsec - start.tv_nsec) >= ns)
            return;
    }
}

// Puts the channel back on the standard error once a test is done with its
// pipe.
struct ChannelOn {
    explicit ChannelOn(int fd) { platform::installLogChannel(fd); }
    ~ChannelOn() { platform::installLogChannel(STDERR_FILENO); }
};

} // namespace

class TestLogChannel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void linesOfThreadsStayWhole_data();
    void linesOfThreadsStayWhole();
    void stoppedReaderHoldsUpNoWorker();
    void fullBufferHoldsItsBound();
    void writerWakesOncePerBatch_data();
    void writerWakesOncePerBatch();
    void exitWritesWhatIsHeld_data();
    void exitWritesWhatIsHeld();
    void writerPacing_data();
    void writerPacing();
    void lostLinesCountedAndSaid_data();
    void lostLinesCountedAndSaid();
    void lineCutShortEndsWhole_data();
    void lineCutShortEndsWhole();

private:
    // The heap in use before the channel was first installed.
    qint64 mHeapBefore = 0;
};

void TestLogChannel::initTestCase()
{
    mHeapBefore = heapInUse();
}

void TestLogChannel::linesOfThreadsStayWhole_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("linesEach");
    QTest::addColumn<int>("length");

    QTest::newRow("900-byte lines") << 4 << 200 << 900;
    QTest::newRow("6000-byte lines") << 4 << 100 << 6000;
    QTest::newRow("70000-byte lines") << 3 << 20 << 70000;
    // Together far more than the channel holds: some are dropped.
    QTest::newRow("300000-byte lines") << 4 << 10 << 300000;
}

void TestLogChannel::linesOfThreadsStayWhole()
{
    QFETCH(int, threads);
    QFETCH(int, linesEach);
    QFETCH(int, length);

    Pipe pipe;
    QVERIFY(pipe.open(4096));
    // Some readers make the pipe non-blocking.
    QVERIFY(::fcntl(pipe.write, F_SETFL, ::fcntl(pipe.write, F_GETFL) | O_NONBLOCK) == 0);
    ChannelOn on(pipe.write);

    // Each line: its thread, its number and a filler of the thread's letter.
    std::atomic<int> running { threads };
    std::vector<std::unique_ptr<QThread>> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back(QThread::create([t, length, linesEach, &running] {
            const QString filler(length, QChar('a' + t));
            for (int n = 0; n < linesEach; ++n)
                zlog() << QString("line %1 %2").arg(t).arg(n) << filler;
            --running;
        }));
        writers.back()->start();
    }
    // Read in small pieces until every writer is done and the channel has
    // written all it took.
    QByteArray received;
    for (;;) {
        pollfd wait { pipe.read, POLLIN, 0 };
        ::poll(&wait, 1, 100);
        pipe.take(received, 512);
        if (running == 0 && platform::flushLogChannel(0))
            break;
    }
    pipe.take(received);
    for (auto& writer : writers)
        writer->wait();

    QVERIFY(received.endsWith('\n'));
    QVector<int> next(threads, 0);
    qint64 shown = 0;
    qint64 dropped = 0;
    for (const QByteArray& line : linesOf(received)) {
        const qint64 count = droppedCount(line);
        if (count > 0) {
            dropped += count;
            continue;
        }
        const QList<QByteArray> parts = line.split(' ');
        QCOMPARE(parts.size(), 4);
        QCOMPARE(parts.at(0), QByteArray("line"));
        const int t = parts.at(1).toInt();
        QVERIFY(t >= 0 && t < threads);
        // A thread's lines in their order, some perhaps dropped between.
        const int n = parts.at(2).toInt();
        QVERIFY2(n >= next[t], line.left(40).constData());
        next[t] = n + 1;
        QCOMPARE(parts.at(3), QByteArray(length, char('a' + t)));
        ++shown;
    }
    // Every line arrived whole or was counted.
    QCOMPARE(shown + dropped, qint64(threads) * linesEach);
}

void TestLogChannel::stoppedReaderHoldsUpNoWorker()
{
    // 32 MB of lines while the reader takes none: 32 times the channel.
    constexpr int Lines = 8000;
    constexpr int Length = 4000;
    Pipe pipe;
    QVERIFY(pipe.open(4096));
    ChannelOn on(pipe.write);

    const qint64 before = residentKiB();
    QVERIFY(before > 0);
    std::atomic<bool> done { false };
    std::unique_ptr<QThread> worker(QThread::create([&done] {
        const QString filler(Length, QLatin1Char('w'));
        for (int n = 0; n < Lines; ++n)
            zlog() << "line" << n << filler;
        done = true;
    }));
    worker->start();
    // A worker held up by the reader is let go once the test has failed.
    QByteArray received;
    auto release = qScopeGuard([&] {
        while (!worker->wait(10))
            pipe.take(received);
    });

    // The worker's logging ends while the reader is still stopped.
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    const qint64 grown = residentKiB() - before;
#if defined(TST_UNDER_ASAN)
    // AddressSanitizer keeps freed blocks in its quarantine (256 MB), so the
    // resident size tells nothing of what the channel holds there.
    Q_UNUSED(grown);
#else
    QVERIFY2(grown < 8 * 1024, qPrintable(QString("resident size grew by %1 KiB").arg(grown)));
#endif
    // The lines held are not written while the reader takes nothing.
    QVERIFY(!platform::flushLogChannel(50));

    // The reader goes on: the lines held, then the count of those dropped.
    QVERIFY(pipe.readUntil(received, "dropped, its reader fell behind\n", 60000));
    zlog() << "after the pause";
    QVERIFY(pipe.readUntil(received, "after the pause\n", 60000));

    const QList<QByteArray> lines = linesOf(received);
    QVERIFY(lines.size() >= 3);
    QCOMPARE(lines.last(), QByteArray("after the pause"));
    const qint64 dropped = droppedCount(lines.at(lines.size() - 2));
    const int shown = lines.size() - 2;
    // Those written before the channel was full: the first lines, whole.
    for (int n = 0; n < shown; ++n)
        QCOMPARE(lines.at(n), "line " + QByteArray::number(n) + ' ' + QByteArray(Length, 'w'));
    QVERIFY(shown > 0);
    QCOMPARE(dropped, qint64(Lines - shown));
}

void TestLogChannel::fullBufferHoldsItsBound()
{
    // Short lines, where a buffer of one allocation a line would hold
    // several times their bytes: four times the bound logged while the
    // reader takes none.
    constexpr int Length = 40;
    constexpr int Lines = 4 * platform::LogChannelBytes / Length;
    Pipe pipe;
    QVERIFY(pipe.open(4096));
    ChannelOn on(pipe.write);

    const QString filler(Length - 12, QLatin1Char('s'));
    for (int n = 0; n < Lines; ++n)
        zlog() << "line" << n << filler;
    const qint64 held = heapInUse() - mHeapBefore;
#if defined(TST_UNDER_ASAN)
    // AddressSanitizer keeps its own heap figures.
    Q_UNUSED(held);
#else
    // The buffer, taken whole when the channel was installed, and a little.
    QVERIFY2(held <= platform::LogChannelBytes + platform::LogChannelBytes / 4,
             qPrintable(QString("the heap holds %1 KiB more than before the channel").arg(held / 1024)));
#endif

    // The reader goes on: the lines held, then the count of those dropped.
    QByteArray received;
    QVERIFY(pipe.readUntil(received, "dropped, its reader fell behind\n", 60000));
    QVERIFY(platform::flushLogChannel(60000));
}

void TestLogChannel::writerWakesOncePerBatch_data()
{
    QTest::addColumn<bool>("toPipe");

    QTest::newRow("to a file") << false;
    QTest::newRow("to a pipe read as it comes") << true;
}

void TestLogChannel::writerWakesOncePerBatch()
{
    QFETCH(bool, toPipe);
    constexpr int Lines = 10000;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath("log"));
    Pipe pipe;
    int fd = -1;
    if (toPipe) {
        QVERIFY(pipe.open(65536));
        fd = pipe.write;
    } else {
        QVERIFY(file.open(QIODevice::WriteOnly));
        fd = file.handle();
    }
    ChannelOn on(fd);
    std::atomic<bool> logging { true };
    QByteArray received;
    std::unique_ptr<QThread> reader(QThread::create([&] {
        while (logging || !platform::flushLogChannel(0)) {
            pollfd wait { pipe.read, POLLIN, 0 };
            ::poll(&wait, 1, 100);
            pipe.take(received);
        }
        pipe.take(received);
    }));
    if (toPipe)
        reader->start();

    // Lines that come one by one, each after some work of the thread that
    // logs them: a writer that wakes for every line it finds wakes for
    // most of them.
    qint64 before = -1;
    QTRY_VERIFY_WITH_TIMEOUT((before = writerWakeUps()) >= 0, 10000);
    for (int n = 0; n < Lines; ++n) {
        work(20000);
        zlog() << "line" << n;
    }
    QVERIFY(platform::flushLogChannel(60000));
    const qint64 wakeUps = writerWakeUps() - before;
    logging = false;
    reader->wait();

    QVERIFY2(wakeUps <= Lines / 20, qPrintable(QString("%1 wake-ups for %2 lines").arg(wakeUps).arg(Lines)));
    // Every line written, whole and in order.
    if (!toPipe) {
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        received = file.readAll();
    }
    const QList<QByteArray> lines = linesOf(received);
    QCOMPARE(lines.size(), Lines);
    for (int n = 0; n < Lines; ++n)
        QCOMPARE(lines.at(n), "line " + QByteArray::number(n));
}

void TestLogChannel::exitWritesWhatIsHeld_data()
{
    QTest::addColumn<bool>("readerStops");

    QTest::newRow("reader reads") << false;
    QTest::newRow("reader stopped") << true;
}

void TestLogChannel::exitWritesWhatIsHeld()
{
    QFETCH(bool, readerStops);
    // 400 KB: the channel holds all of them, the pipe a few.
    constexpr int Lines = 2000;
    constexpr int Length = 200;

    Pipe pipe;
    QVERIFY(pipe.open(4096));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe.write, STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe.read);
    const QByteArray count = QByteArray::number(Lines);
    const QByteArray length = QByteArray::number(Length);
    char* const args[] = { const_cast<char*>(LOGEXIT_PATH), const_cast<char*>(count.constData()),
                           const_cast<char*>(length.constData()), nullptr };
    pid_t child = -1;
    QElapsedTimer sinceSpawn;
    sinceSpawn.start();
    const int spawned = posix_spawn(&child, LOGEXIT_PATH, &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    QCOMPARE(spawned, 0);
    pipe.closeWrite();

    // A reader that reads reads to the end in a thread of its own; a
    // stopped one only once the program has ended.
    QByteArray received;
    const auto readToEnd = [&pipe, &received] {
        while (pipe.take(received)) {
            pollfd wait { pipe.read, POLLIN, 0 };
            ::poll(&wait, 1, 100);
        }
    };
    std::unique_ptr<QThread> reader(QThread::create(readToEnd));
    bool reading = !readerStops;
    if (reading)
        reader->start();
    // A program that does not end fails the test, and its end ends the read.
    auto reap = qScopeGuard([&] {
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        if (!reading)
            reader->start();
        reader->wait();
    });
    int status = 0;
    const auto ended = [&] {
        if (::waitpid(child, &status, WNOHANG) != child)
            return false;
        child = -1;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(ended(), 60000);
    // A stopped reader holds up the exit by the channel's exit wait (2 s)
    // at most, not for good: the bound leaves room for a loaded machine.
    QVERIFY2(sinceSpawn.elapsed() < 20000,
             qPrintable(QString("the program ended %1 ms after its start").arg(sinceSpawn.elapsed())));
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    if (!reading) {
        reading = true;
        reader->start();
    }
    QVERIFY(reader->wait(60000));

    // Whole lines, the first ones, in order; all of them when read.
    QVERIFY(received.endsWith('\n'));
    const QList<QByteArray> lines = linesOf(received);
    for (int n = 0; n < lines.size(); ++n)
        QCOMPARE(lines.at(n), "line " + QByteArray::number(n) + ' ' + QByteArray(Length, 'x'));
    if (readerStops)
        QVERIFY(lines.size() < Lines);
    else
        QCOMPARE(lines.size(), Lines);
}

void TestLogChannel::writerPacing_data()
{
    // Milliseconds of the writer's clock; its last pass began at 1000 when
    // it made one.
    QTest::addColumn<bool>("passed");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<qint64>("held");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<qint64>("wait");

    constexpr qint64 Eighth = platform::LogChannelBytes / 8;
    QTest::newRow("first line") << false << qint64(5) << qint64(100) << false << qint64(0);
    QTest::newRow("after a quiet spell") << true << qint64(9000) << qint64(100) << false << qint64(0);
    QTest::newRow("50 ms after the last pass") << true << qint64(1050) << qint64(100) << false << qint64(0);
    QTest::newRow("10 ms after the last pass") << true << qint64(1010) << qint64(100) << false << qint64(40);
    QTest::newRow("as the last pass began") << true << qint64(1000) << qint64(100) << false << qint64(50);
    QTest::newRow("just below an eighth of the buffer") << true << qint64(1010) << Eighth - 1 << false << qint64(40);
    QTest::newRow("an eighth of the buffer") << true << qint64(1010) << Eighth << false << qint64(0);
    QTest::newRow("a flush waits or lines dropped") << true << qint64(1010) << qint64(100) << true << qint64(0);
}

void TestLogChannel::writerPacing()
{
    QFETCH(bool, passed);
    QFETCH(qint64, now);
    QFETCH(qint64, held);
    QFETCH(bool, pressed);
    QFETCH(qint64, wait);

    platform::LogPacing pacing;
    if (passed)
        pacing.passBegins(1000);
    QCOMPARE(pacing.waitMs(now, held, pressed), wait);
}

void TestLogChannel::lostLinesCountedAndSaid_data()
{
    QTest::addColumn<bool>("readerGone");
    QTest::addColumn<QByteArray>("countLine");

    QTest::newRow("reader gone") << true << QByteArray("Log channel: 300 lines lost, the write failed: Broken pipe");
    QTest::newRow("descriptor closed")
        << false << QByteArray("Log channel: 300 lines lost, the write failed: Bad file descriptor");
}

void TestLogChannel::lostLinesCountedAndSaid()
{
    QFETCH(bool, readerGone);
    QFETCH(QByteArray, countLine);
    constexpr int Lines = 300;
    constexpr int ClosedFd = 1000;

    // A pipe whose reader has gone (a write raises SIGPIPE, which must not
    // end the program), or a descriptor that is not open.
    Pipe gone;
    int fd = ClosedFd;
    if (readerGone) {
        QVERIFY(gone.open(4096));
        ::close(gone.read);
        gone.read = -1;
        fd = gone.write;
    } else {
        QCOMPARE(::fcntl(ClosedFd, F_GETFD), -1);
    }
    Pipe next;
    QVERIFY(next.open(65536));
    {
        ChannelOn on(fd);
        for (int n = 0; n < Lines; ++n)
            zlog() << "line" << n;
        QVERIFY(!platform::flushLogChannel(60000));
    }
    // Once the channel writes again, the count comes before the next line.
    ChannelOn on(next.write);
    zlog() << "after the loss";
    QByteArray received;
    QVERIFY(next.readUntil(received, "after the loss\n", 60000));
    QVERIFY(platform::flushLogChannel(60000));
    QCOMPARE(linesOf(received), (QList<QByteArray> { countLine, "after the loss" }));
}

// The debug line number `n`, 100 bytes with its line end.
QByteArray numbered(int n)
{
    const QByteArray head = "line " + QByteArray::number(n).rightJustified(2, '0') + ' ';
    return head + QByteArray(99 - head.size(), 'p');
}

QList<QByteArray> numberedLines(int first, int last)
{
    QList<QByteArray> lines;
    for (int n = first; n <= last; ++n)
        lines << numbered(n);
    return lines;
}

void TestLogChannel::lineCutShortEndsWhole_data()
{
    QTest::addColumn<int>("room");        // bytes the file takes while 20 lines are logged
    QTest::addColumn<int>("laterRoom");   // then while one more is, -1: none
    QTest::addColumn<QList<QByteArray>>("expected");

    const QByteArray full = ", the write failed: File too large";
    const QByteArray after = "after the room";
    // The line the file took the start of is ended, then the count of the
    // lines after it.
    QTest::newRow("cut inside a line")
        << 1050 << -1 << numberedLines(0, 10) + QList<QByteArray> { "Log channel: 9 lines lost" + full, after };
    QTest::newRow("cut one byte into a line")
        << 1001 << -1 << numberedLines(0, 10) + QList<QByteArray> { "Log channel: 9 lines lost" + full, after };
    QTest::newRow("stopped at a line end")
        << 1000 << -1 << numberedLines(0, 9) + QList<QByteArray> { "Log channel: 10 lines lost" + full, after };
    QTest::newRow("nothing taken") << 0 << -1 << QList<QByteArray> { "Log channel: 20 lines lost" + full, after };
    // The count line is cut in its turn: it is ended too, and the line lost
    // meanwhile has a count of its own.
    QTest::newRow("the count line cut too")
        << 1050 << 1120
        << numberedLines(0, 10)
            + QList<QByteArray> { "Log channel: 9 lines lost" + full, "Log channel: 1 line lost" + full, after };
}

// A file that takes the start of a line and then no byte more (a full disk,
// here the process's file size limit): the line is never left cut nor
// counted lost, nothing runs into it, and the count of the lines lost stands
// on a line of its own once the file has room again.
void TestLogChannel::lineCutShortEndsWhole()
{
    QFETCH(int, room);
    QFETCH(int, laterRoom);
    QFETCH(QList<QByteArray>, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.filePath("zor.log"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    rlimit limit {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit unlimited = limit;
    QVERIFY(unlimited.rlim_cur == RLIM_INFINITY || unlimited.rlim_cur > 100000);
    // Past the limit a write fails with EFBIG rather than raising SIGXFSZ.
    const sighandler_t before = ::signal(SIGXFSZ, SIG_IGN);
    // Nothing else of the test writes a file while the room is short.
    bool firstFlush = true;
    bool laterFlush = true;
    bool lastFlush = false;
    {
        ChannelOn on(fd);
        const auto roomBack = qScopeGuard([&] {
            ::setrlimit(RLIMIT_FSIZE, &unlimited);
            ::signal(SIGXFSZ, before);
        });
        limit.rlim_cur = rlim_t(room);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        for (int n = 0; n < 20; ++n)
            zlog() << numbered(n);
        firstFlush = platform::flushLogChannel(60000);
        if (laterRoom >= 0) {
            limit.rlim_cur = rlim_t(laterRoom);
            ::setrlimit(RLIMIT_FSIZE, &limit);
            zlog() << "meanwhile";
            laterFlush = platform::flushLogChannel(60000);
        }
        ::setrlimit(RLIMIT_FSIZE, &unlimited);
        zlog() << "after the room";
        lastFlush = platform::flushLogChannel(60000);
    }
    // Lines were lost while the file was full; none since.
    QVERIFY(!firstFlush);
    QVERIFY(laterRoom < 0 || !laterFlush);
    QVERIFY(lastFlush);
    QFile file(QFile::decodeName(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY2(written.endsWith('\n'), written.constData());
    QCOMPARE(linesOf(written), expected);
}

QTEST_GUILESS_MAIN(TestLogChannel)
#include "tst_logchannel.moc"
