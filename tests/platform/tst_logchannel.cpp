// The log channel writes each line whole: lines of several threads into a
// pipe that the reader drains slower than they come (and that it has made
// non-blocking, as some readers do) arrive one by one, none cut, none run
// into another.

#include "log.h"

#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <vector>

class TestLogChannel : public QObject {
    Q_OBJECT
private slots:
    void linesOfThreadsStayWhole();
};

void TestLogChannel::linesOfThreadsStayWhole()
{
    constexpr int Threads = 4;
    constexpr int LinesEach = 200;
    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
    QVERIFY(::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK) == 0);
    const int savedErr = ::dup(STDERR_FILENO);
    QVERIFY(savedErr >= 0);
    QVERIFY(::dup2(fds[1], STDERR_FILENO) >= 0);
    platform::installLogChannel();

    // Each line: its thread, its number and a filler long enough that a few
    // lines fill the pipe.
    std::atomic<int> running { Threads };
    std::vector<std::unique_ptr<QThread>> writers;
    for (int t = 0; t < Threads; ++t) {
        writers.emplace_back(QThread::create([t, &running] {
            const QString filler(900, QChar('a' + t));
            for (int n = 0; n < LinesEach; ++n)
                zlog() << QString("line %1 %2").arg(t).arg(n) << filler;
            --running;
        }));
        writers.back()->start();
    }
    // Read in small pieces until every writer is done and the pipe is empty.
    QByteArray received;
    char piece[512];
    for (;;) {
        pollfd wait { fds[0], POLLIN, 0 };
        const int ready = ::poll(&wait, 1, 100);
        if (ready > 0) {
            const ssize_t got = ::read(fds[0], piece, sizeof piece);
            if (got > 0)
                received.append(piece, int(got));
            continue;
        }
        if (running == 0)
            break;
    }
    for (auto& writer : writers)
        writer->wait();
    qInstallMessageHandler(nullptr);
    ::dup2(savedErr, STDERR_FILENO);
    ::close(savedErr);
    ::close(fds[0]);
    ::close(fds[1]);

    QVERIFY(received.endsWith('\n'));
    const QList<QByteArray> lines = received.left(received.size() - 1).split('\n');
    QCOMPARE(lines.size(), Threads * LinesEach);
    QVector<int> next(Threads, 0);
    for (const QByteArray& line : lines) {
        const QList<QByteArray> parts = line.split(' ');
        QCOMPARE(parts.size(), 4);
        const int t = parts.at(1).toInt();
        QVERIFY(t >= 0 && t < Threads);
        QCOMPARE(parts.at(2).toInt(), next[t]++);
        QCOMPARE(parts.at(3), QByteArray(900, char('a' + t)));
    }
}

QTEST_GUILESS_MAIN(TestLogChannel)
#include "tst_logchannel.moc"
