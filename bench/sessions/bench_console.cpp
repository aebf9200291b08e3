// A script pasted into a serial console beside the same script over TCP: the
// built controller in emulator mode with a socat pseudo-terminal pair linked
// as its console "ttymxc0", an Administrator logged in on the console and
// one on the command port. Each is given N "set channelTags <n> <tag>" lines
// at once (as fast as the line takes them; the console's line takes a few
// kB at a time) and reads until the Nth prompt. Prints both times, the lines
// a second, and whether every answer was "Command complete" in the order of
// its line (the event lines a TCP session gets beside them left out).
// Then the same lines pasted through socat as an operator's terminal
// ("socat STDIO <the console's other end>", the script on its input, its
// output read as it comes): socat blocks in its write of the typed bytes
// before it reads the answers again. Prints the time and whether every line
// was answered in order.
// Then a terminal on the second console ("ttymxc2", its pseudo-terminal
// without socat) types "help" lines for F seconds and reads nothing: prints,
// every 10 s, the controller's resident size and its CPU over those 10 s,
// and what the terminal got typed.
// Then, with the write lock of the file held by another connection, each is
// given L "set eve CardBM <n> MINOR" lines and "help" at once: prints the
// time until the answer to "help" on each, and the controller's lines that
// say a console line waited for a reply in vain.
//
// bench_console [lines] [levels] [flood seconds]   (500, 20 and 30 when not given)

#include "../procstat.h"
#include "consoleterminal.h"
#include "dbtest.h"
#include "e2eshelf.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kBoundMs = 600000;

QByteArray script(int lines, char mark)
{
    QByteArray text;
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("set channelTags %1 %2%3\r").arg(i % 10).arg(QLatin1Char(mark)).arg(i).toLatin1();
    return text;
}

// The answers in `received` (one per prompt): how many are the echo of
// their own line followed by "Command complete", in the order of the lines.
int answersInOrder(const QByteArray& received, const QByteArray& prompt, char mark)
{
    int good = 0;
    int at = 0;
    int line = 0;
    for (;;) {
        const int end = received.indexOf(prompt, at);
        if (end < 0)
            break;
        const QByteArray reply = received.mid(at, end - at);
        const QByteArray echo = QStringLiteral("set channelTags %1 %2%3\r\n")
                                    .arg(line % 10)
                                    .arg(QLatin1Char(mark))
                                    .arg(line)
                                    .toLatin1();
        if (reply.contains(echo) && reply.endsWith("Command complete\r\n"))
            ++good;
        at = end + prompt.size();
        ++line;
    }
    return good;
}

struct Figures {
    double seconds = -1;
    int inOrder = 0;
};

Figures pasteIntoConsole(ConsoleTerminal& console, int lines, const QByteArray& prompt)
{
    const QByteArray text = script(lines, 'c');
    QByteArray received;
    int written = 0;
    int prompts = 0;
    int scanned = 0;
    QElapsedTimer clock;
    clock.start();
    while (prompts < lines && clock.elapsed() < kBoundMs) {
        if (written < text.size()) {
            const int n = console.sendSome(text.mid(written, 4096));
            if (n < 0)
                break;
            written += n;
        }
        received += console.readFor(1);
        // A prompt may straddle two reads: the search goes on from the end
        // of the last one found.
        for (int at; (at = received.indexOf(prompt, scanned)) >= 0; ++prompts)
            scanned = at + prompt.size();
    }
    Figures f;
    if (prompts >= lines)
        f.seconds = clock.nsecsElapsed() / 1e9;
    f.inOrder = answersInOrder(received, prompt, 'c');
    return f;
}

// The script given to an operator's socat on the console's other end at
// once; its output read as it comes until the last prompt.
Figures pasteThroughSocat(const QString& peerPath, int lines, const QByteArray& prompt)
{
    QProcess socat;
    socat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    socat.start(QStringLiteral("socat"), { QStringLiteral("STDIO"), QStringLiteral("FILE:") + peerPath
                                               + QStringLiteral(",raw,echo=0") });
    Figures f;
    if (!socat.waitForStarted(5000))
        return f;
    QByteArray received;
    int prompts = 0;
    int scanned = 0;
    QElapsedTimer clock;
    clock.start();
    socat.write(script(lines, 's'));
    // Nothing received for this long: the two ends wait for each other.
    constexpr qint64 StuckMs = 30000;
    qint64 lastByteAt = 0;
    while (prompts < lines && clock.elapsed() - lastByteAt < StuckMs && socat.state() == QProcess::Running) {
        socat.waitForReadyRead(100);
        const QByteArray part = socat.readAllStandardOutput();
        if (!part.isEmpty())
            lastByteAt = clock.elapsed();
        received += part;
        for (int at; (at = received.indexOf(prompt, scanned)) >= 0; ++prompts)
            scanned = at + prompt.size();
    }
    if (prompts >= lines)
        f.seconds = clock.nsecsElapsed() / 1e9;
    else
        std::printf("socat: %d of %d answers, then nothing for %lld s\n", prompts, lines, StuckMs / 1000);
    f.inOrder = answersInOrder(received, prompt, 's');
    socat.kill();
    socat.waitForFinished(3000);
    return f;
}

// "help" lines typed for `seconds` by a terminal that reads nothing.
void flood(ConsoleTerminal& terminal, qint64 pid, int seconds)
{
    const QByteArray lines = QByteArray("help\r").repeated(4096);
    qint64 typed = 0;
    int at = 0;
    QElapsedTimer clock;
    clock.start();
    double cpuBefore = procstat::cpuSeconds(pid);
    qint64 windowStart = 0;
    while (clock.elapsed() < seconds * 1000LL) {
        const int n = terminal.sendSome(lines.mid(at));
        if (n < 0)
            break;
        typed += n;
        at = (at + n) % lines.size();
        if (n == 0)
            terminal.waitWritable(100);
        if (clock.elapsed() - windowStart >= 10000) {
            const double cpu = procstat::cpuSeconds(pid);
            std::printf("flood %3lld s: %6.1f MB typed, controller %6lld kB resident, %5.1f %% of a core\n",
                        clock.elapsed() / 1000, typed / 1e6, procstat::statusKb(pid, "VmRSS"),
                        100.0 * (cpu - cpuBefore) / ((clock.elapsed() - windowStart) / 1000.0));
            cpuBefore = cpu;
            windowStart = clock.elapsed();
        }
    }
}

Figures sendOverTcp(OperatorClient& op, int lines, const QByteArray& prompt)
{
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    op.send(script(lines, 't'));
    // A TCP session also gets the event lines of the tags changed, each
    // with a prompt of its own, at any place, even inside an answer: they
    // are left out.
    const QRegularExpression event(QStringLiteral("\r\n\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d, ZOR-003, "
                                                  "SSU\r\nTRAP, [^\r\n]*\r\n")
                                   + QRegularExpression::escape(QString::fromLatin1(prompt)));
    int prompts = 0;
    while (prompts < lines && clock.elapsed() < kBoundMs) {
        const QByteArray part = op.readUntil(prompt, 30000);
        if (part.isEmpty())
            break;
        const QByteArray answer = QString::fromLatin1(part).remove(event).toLatin1();
        received += answer;
        prompts += answer.count(prompt);
    }
    Figures f;
    if (prompts >= lines)
        f.seconds = clock.nsecsElapsed() / 1e9;
    f.inOrder = answersInOrder(received, prompt, 't');
    return f;
}

QByteArray levelScript(int levels, const char* end)
{
    QByteArray text;
    for (int i = 0; i < levels; ++i)
        text += "set eve CardBM " + QByteArray::number(501 + i % 40) + " MINOR" + end;
    return text + "help" + end;
}

// Seconds from the write to the prompt that ends the answer to "help"
// (-1 when it does not come within the bound).
template <typename Send, typename ReadUntil>
double untilHelpAnswered(Send send, ReadUntil readUntil, const QByteArray& prompt)
{
    QElapsedTimer clock;
    clock.start();
    if (!send())
        return -1;
    while (clock.elapsed() < kBoundMs) {
        const QByteArray part = readUntil(prompt);
        if (part.isEmpty())
            continue;
        if (part.contains("help\r\n"))
            return clock.nsecsElapsed() / 1e9;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? QByteArray(argv[1]).toInt() : 500;
    const int levels = argc > 2 ? QByteArray(argv[2]).toInt() : 20;
    const int floodSeconds = argc > 3 ? QByteArray(argv[3]).toInt() : 30;
    if (lines <= 0 || levels <= 0 || floodSeconds < 0) {
        std::fprintf(stderr, "usage: bench_console [lines] [levels] [flood seconds]\n");
        return 2;
    }
    Sandbox sandbox;
    quint16 port = 0;
    if (!e2e::prepareShelf(sandbox, e2e::EmulatorSlots, port, loopback::BenchConsole)) {
        std::fprintf(stderr, "sandbox not prepared\n");
        return 1;
    }
    ConsoleTerminal console(sandbox, QStringLiteral("ttymxc0"));
    if (!console.plugIn()) {
        std::fprintf(stderr, "no pseudo-terminal pair (socat)\n");
        return 1;
    }
    ConsoleTerminal flooder(sandbox, QStringLiteral("ttymxc2"));
    flooder.setDirect(true);
    if (!flooder.plugIn()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    ZorProcess zor(sandbox);
    if (!zor.start({ "emul" }) || !zor.waitForLine("Port ttymxc0 opened!", 15000)
        || !zor.waitForLine("Port ttymxc2 opened!", 15000)
        || !zor.waitForLine("Server started!", 15000)) {
        std::fprintf(stderr, "controller not started\n");
        return 1;
    }
    const QByteArray prompt = "admin@SSU-> ";
    if (!console.logIn("admin", "admin1")) {
        std::fprintf(stderr, "console login refused\n");
        return 1;
    }
    OperatorClient op;
    if (!op.connectTo(port) || op.readUntil("Login: ").isEmpty() || !op.sendLine("admin")
        || op.readUntil("Password: ").isEmpty() || !op.sendLine("admin1") || op.readUntil(prompt).isEmpty()) {
        std::fprintf(stderr, "TCP login refused\n");
        return 1;
    }

    const Figures tcp = sendOverTcp(op, lines, prompt);
    const Figures pasted = pasteIntoConsole(console, lines, prompt);
    const Figures socat = pasteThroughSocat(sandbox.path(QStringLiteral("peer-ttymxc0")), lines, prompt);
    std::printf("%d set lines at once\n", lines);
    std::printf("TCP session:     %8.3f s, %7.0f lines/s, %d answered \"Command complete\" in order\n", tcp.seconds,
                tcp.seconds > 0 ? lines / tcp.seconds : 0.0, tcp.inOrder);
    std::printf("console (pty):   %8.3f s, %7.0f lines/s, %d answered \"Command complete\" in order\n",
                pasted.seconds, pasted.seconds > 0 ? lines / pasted.seconds : 0.0, pasted.inOrder);
    std::printf("console (socat): %8.3f s, %7.0f lines/s, %d answered \"Command complete\" in order\n",
                socat.seconds, socat.seconds > 0 ? lines / socat.seconds : 0.0, socat.inOrder);
    if (tcp.seconds > 0 && pasted.seconds > 0)
        std::printf("console / TCP:   %8.2f\n", pasted.seconds / tcp.seconds);
    if (tcp.seconds < 0 || pasted.seconds < 0 || socat.seconds < 0)
        std::printf("not every line answered within %d s\n", kBoundMs / 1000);

    if (floodSeconds > 0) {
        if (!flooder.logIn("admin", "admin1")) {
            std::fprintf(stderr, "console login refused\n");
            return 1;
        }
        std::printf("controller before the flood: %lld kB resident\n", procstat::statusKb(zor.pid(), "VmRSS"));
        flood(flooder, zor.pid(), floodSeconds);
        flooder.unplug();
    }

    // The storage outage: the file's write lock held outside.
    dbtest::WriteLock lock(sandbox.appDir() + QStringLiteral("/ssu.db"));
    if (!lock.held()) {
        std::fprintf(stderr, "write lock not taken\n");
        return 1;
    }
    const double tcpHelp = untilHelpAnswered([&] { return op.send(levelScript(levels, "\r\n")); },
                                             [&](const QByteArray& p) { return op.readUntil(p, 30000); }, prompt);
    const double consoleHelp = untilHelpAnswered([&] { return console.send(levelScript(levels, "\r")); },
                                                 [&](const QByteArray& p) { return console.readUntil(p, 30000); },
                                                 prompt);
    lock.release();
    std::printf("%d event levels and help at once, the file locked outside\n", levels);
    std::printf("TCP session:     %8.3f s until help was answered\n", tcpHelp);
    std::printf("console (pty):   %8.3f s until help was answered, %d lines waited in vain for a reply\n",
                consoleHelp, zor.countLines(QStringLiteral("No reply with the prompt")));
    zor.stop();
    return tcp.inOrder == lines && pasted.inOrder == lines && socat.inOrder == lines && tcpHelp > 0
            && consoleHelp > 0
        ? 0
        : 1;
}
