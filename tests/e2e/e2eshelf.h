#pragma once
// The common start of the end-to-end runs: a sandbox with the board's
// folders, a fresh copy of the shipped database whose command port is a free
// one, a card inventory, and an operator logged in once the command server
// listens.

#include "dbtest.h"
#include "loopback.h"
#include "operatorclient.h"
#include "ptybus.h"
#include "sandbox.h"
#include "zorprocess.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace e2e {

// The TRAP lines of `text` that name `address`.
inline QStringList trapsOf(const QByteArray& text, const QString& address)
{
    QStringList out;
    for (const QByteArray& line : text.split('\n')) {
        const QString l = QString::fromLatin1(line).trimmed();
        if (l.startsWith("TRAP, " + address + ","))
            out << l;
    }
    return out;
}

// Prepares `sandbox` with `inventory` as "cardsConfig.json" and the test
// program's own loopback `address` (see loopback.h) in "Params"; the port
// the sessions listen on comes back in `port`.
inline bool prepareShelf(const Sandbox& sandbox, const QByteArray& inventory, quint16& port, const char* address)
{
    if (!sandbox.isValid())
        return false;
    QProcess prepare;
    prepare.start("bash", { ZOR_SOURCE_DIR "/scripts/prepare-sandbox.sh", ZOR_BINARY_DIR, sandbox.root() });
    if (!prepare.waitForFinished(30000) || prepare.exitCode() != 0)
        return false;
    if (!sandbox.writeFile("app/cardsConfig.json", inventory))
        return false;
    port = freeLocalPort();
    bool ok = false;
    const QString sql = QString("UPDATE Params SET val = %1 WHERE id = 3;").arg(port);
    dbtest::sqlite(sandbox.appDir() + "/ssu.db", sql + loopback::paramsAddressSql(address), &ok);
    return ok && port != 0;
}

// The controller's last log lines, for the message of a failed step.
inline void traceLogTail(ZorProcess& zor, const char* step)
{
    const QStringList lines = zor.lines();
    qWarning("%s; the controller's last log lines:\n%s", step,
             qPrintable(lines.mid(qMax(0, lines.size() - 15)).join('\n')));
}

inline bool logInAs(ZorProcess& zor, OperatorClient& op, quint16 port, const QByteArray& user,
                    const QByteArray& password)
{
    const char* failed = nullptr;
    if (!zor.waitForLine("Server started!", 15000))
        failed = "no \"Server started!\" within 15 s";
    else if (!op.connectTo(port))
        failed = "no connection to the command port";
    else if (op.readUntil("Login: ").isEmpty())
        failed = "no \"Login: \"";
    else if (!op.sendLine(user) || op.readUntil("Password: ").isEmpty())
        failed = "no \"Password: \"";
    else if (!op.sendLine(password) || op.readUntil(user + "@SSU-> ").isEmpty())
        failed = "no prompt after the password";
    if (failed)
        traceLogTail(zor, failed);
    return !failed;
}

// Whether `part`, read up to `prompt`, holds alarm or event lines alone:
// each comes at any time with its header and a prompt of its own.
inline bool isTrapAlone(const QByteArray& part, const QByteArray& prompt)
{
    bool trap = false;
    for (const QByteArray& line : part.split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.isEmpty() || l.contains(", ZOR-003, SSU") || l == prompt.trimmed())
            continue;
        if (!l.startsWith("TRAP, "))
            return false;
        trap = true;
    }
    return trap;
}

// Reads up to the next `prompt` that ends something else than alarm or
// event lines alone (the reply to a line sent, say), and gives that part
// without the alarm and event parts before it; empty when none came within
// `timeoutMs`.
inline QByteArray readPastTraps(OperatorClient& op, const QByteArray& prompt, int timeoutMs = 15000)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const QByteArray part = op.readUntil(prompt, int(qMax<qint64>(1, deadline.remainingTime())));
        if (part.isEmpty() || !isTrapAlone(part, prompt))
            return part;
    }
}

// Reads `op` part by part, each up to `prompt`, until the alarm or event
// lines of every card in `cards` (by slot: "A02" ...) have come, calling
// `again` (a card announcing itself once more, say) first and after each
// second that brought no part. True when they came within `timeoutMs`; the input
// is then left at the end of a part, so that the next read starts with
// what follows.
inline bool waitForTraps(OperatorClient& op, const QByteArray& prompt, const QList<QByteArray>& cards,
                         const std::function<void()>& again = {}, int timeoutMs = 60000)
{
    QByteArray seen;
    const auto allSeen = [&seen, &cards] {
        for (const QByteArray& card : cards) {
            if (!seen.contains("TRAP, " + card + ", "))
                return false;
        }
        return true;
    };
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray part;
    while (!allSeen()) {
        if (deadline.hasExpired()) {
            qWarning("not every card's alarm or event line came; what came:\n%s", seen.constData());
            return false;
        }
        if (again && part.isEmpty())
            again();
        part = op.readUntil(prompt, 1000);
        seen += part;
    }
    return true;
}

// Eleven wrong passwords for `user` on a new connection, from the loopback
// address `source` when given (so that the failures hold back no other
// client): true when the 11th closed the connection, which locks the account.
inline bool lockOutWithWrongPasswords(quint16 port, const QByteArray& user, const char* source = nullptr)
{
    OperatorClient guess;
    if (source)
        guess.setSourceAddress(QHostAddress(QLatin1String(source)));
    if (!guess.connectTo(port) || guess.readUntil("Login: ").isEmpty())
        return false;
    guess.sendLine(user);
    if (guess.readUntil("Password: ").isEmpty())
        return false;
    for (int i = 0; i < 10; ++i) {
        guess.sendLine("wrong");
        if (guess.readUntil("Password: ").isEmpty())
            return false;
    }
    guess.sendLine("wrong");
    return guess.waitForClosed(10000);
}

// Waits for the command server and logs in as "operator".
inline bool logIn(ZorProcess& zor, OperatorClient& op, quint16 port)
{
    return logInAs(zor, op, port, "operator", "operator1");
}

// The shelf in normal mode: the controller started, `op` logged in as
// `user` once the command server listens, then the card bus pseudo-terminal
// started and opened by the controller. False, with the step that failed and
// the controller's last log lines, when a step did not happen.
inline bool startShelf(ZorProcess& zor, OperatorClient& op, quint16 port, PtyBus& bus,
                       const QByteArray& user = "operator", const QByteArray& password = "operator1")
{
    if (!zor.start({})) {
        qWarning("the controller did not start");
        return false;
    }
    if (!logInAs(zor, op, port, user, password))
        return false;
    const char* failed = nullptr;
    if (!bus.start())
        failed = "no card bus pseudo-terminal";
    else if (!zor.waitForLine("Port ttymxc1 opened!", 15000))
        failed = "no \"Port ttymxc1 opened!\" within 15 s";
    if (failed)
        traceLogTail(zor, failed);
    return !failed;
}

// Asks "<slot> get inv" until the card in `slot` answers with its inventory
// (the emulator's cards come a while after the start); false when it never
// did within `timeoutMs` or a line got no answer at all. Alarm and event
// lines met on the way are passed over.
inline bool waitForCard(OperatorClient& op, const QByteArray& user, const QByteArray& slot, int timeoutMs = 120000)
{
    const QByteArray prompt = user + "@SSU-> ";
    const QByteArray line = slot + " get inv";
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        op.sendLine(line);
        QByteArray reply;
        do
            reply = op.readUntil(prompt, 30000);
        while (!reply.isEmpty() && !reply.startsWith(line + "\r\n"));
        if (reply.isEmpty())
            return false;
        if (!reply.contains("Address error!"))
            return true;
        QTest::qWait(200);
    }
    return false;
}

// A logged-in operator and the prompt of that user.
struct Operator {
    OperatorClient client;
    QByteArray user;
    QByteArray prompt() const { return user + "@SSU-> "; }
};

inline bool logInAs(ZorProcess& zor, Operator& op, quint16 port, const QByteArray& password)
{
    return logInAs(zor, op.client, port, op.user, password);
}

// The reply with its header line shown as "H", and without the alarm lines
// that may come at any time, even between the two parts of a reply.
inline QByteArray cleaned(const QByteArray& text, const QByteArray& prompt)
{
    QString s = QString::fromUtf8(text);
    s.replace(QRegularExpression("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d, ZOR-003, SSU\r\n"), "H");
    s.remove(QRegularExpression("\r\nHTRAP, [^\r\n]*\r\n" + QRegularExpression::escape(QString::fromUtf8(prompt))));
    return s.toUtf8();
}

// Reads one whole reply, up to the prompt that ends it, or up to the
// `count`th prompt (alarm lines and their prompts left out).
inline QByteArray readReply(Operator& op, int count = 1)
{
    QByteArray text;
    for (;;) {
        const QByteArray part = op.client.readUntil(op.prompt(), 15000);
        if (part.isEmpty())
            return cleaned(text + op.client.takeAll(), op.prompt());
        text += part;
        const QByteArray reply = cleaned(text, op.prompt());
        if (reply.endsWith(op.prompt()) && reply.count(op.prompt()) >= count)
            return reply;
    }
}

// Sends the line and reads its whole reply.
inline QByteArray ask(Operator& op, const QByteArray& line)
{
    op.client.sendLine(line);
    return readReply(op);
}

// The card inventory of the emulator's shelf.
constexpr const char* EmulatorSlots = R"([{"slot":"A02","cardType":"CardInput"},{"slot":"A04","cardType":"CardGNSS"},)"
                                      R"({"slot":"A06","cardType":"CardClock"},{"slot":"A10","cardType":"CardOutput"},)"
                                      R"({"slot":"A14","cardType":"CardDistrib"},{"slot":"A18","cardType":"CardBM"}])";

// The device MIB's root R, and "R.<tail>" in full (R itself for an empty
// tail).
inline const QString DeviceRoot = ".1.3.6.1.4.1.4731.1";

inline QString r(const QString& tail)
{
    return tail.isEmpty() ? DeviceRoot : DeviceRoot + "." + tail;
}

// The names of net-snmp's output lines ("<name> = <value>").
inline QStringList namesOf(const QStringList& lines)
{
    QStringList names;
    for (const QString& line : lines)
        names << line.section(" = ", 0, 0);
    return names;
}

// A card that keeps answering: `frame` written to the bus every `everyMs`
// from a thread of its own, so that no wait of the test (a sqlite3 shell
// that blocks it, a loaded machine) leaves the card silent for the passes
// after which the controller takes it for lost.
class CardBeat {
public:
    CardBeat(PtyBus& bus, const QByteArray& frame, int everyMs = 500)
        : mBus(bus)
        , mFrame(frame)
        , mEvery(everyMs)
        , mThread([this] { run(); })
    {
    }
    ~CardBeat() { stop(); }
    CardBeat(const CardBeat&) = delete;
    CardBeat& operator=(const CardBeat&) = delete;

    // Writes no further frame once it returns.
    void stop()
    {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            bStopping = true;
        }
        mWake.notify_all();
        if (mThread.joinable())
            mThread.join();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        while (!bStopping) {
            mBus.write(mFrame);
            mWake.wait_for(lock, std::chrono::milliseconds(mEvery), [this] { return bStopping; });
        }
    }

    PtyBus& mBus;
    const QByteArray mFrame;
    const int mEvery;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool bStopping = false;
    std::thread mThread; // last: started once the members above exist
};

} // namespace e2e
