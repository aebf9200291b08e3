// The built controller and the downloads over TCP: "get ssuConfig" and
// "get ssuDB" in emulator mode (the wire form, the bytes, the JSON array, the
// database copy checked with the sqlite3 shell, no snapshot left behind); a
// database download of 200,000 log rows while another session writes rows,
// none of them lost; and in normal mode on a pseudo-terminal bus, a database
// above 64 MiB read by a slow client while the card bus is polled, a card
// comes in and another session is served, then a client that stops reading
// and is cut off. Every file is made in the test's sandbox.

#include "busframes.h"
#include "e2eshelf.h"
#include "ptybus.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

const QByteArray Prompt = "security@SSU-> ";
const QByteArray AdminPrompt = "admin@SSU-> ";
const QByteArray Announce = QByteArray::fromHex("77043F020063");
const QString StatusRequest = "77 03 5D 12 76";
const QRegularExpression HeaderLine("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d, ZOR-003, SSU\r\n");

// One download read off the stream: what came before "File size", the size,
// the bytes, the hash text and whatever followed it.
struct Download {
    QByteArray before;
    qint64 size = -1;
    QByteArray bytes;
    QByteArray hash; // the hash line without its end
    QByteArray after;
    bool complete = false;

    // The hash line names the MD5 of the bytes.
    bool hashMatches() const
    {
        return hash == "File hash " + QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
    }
};

// An operator session read at the test's own pace: the client's socket holds
// at most `readBuffer` bytes, so the server's writes wait on the kernel
// buffers until the test takes them. The input is cut as it comes: before
// the size line, the file bytes, the hash, and what follows it.
class PacedClient {
public:
    explicit PacedClient(qint64 readBuffer = 256 * 1024)
    {
        mSocket.setReadBufferSize(readBuffer);
        QObject::connect(&mKeepTimer, &QTimer::timeout, [this] {
            if (mSinceTake.hasExpired())
                takeNow(mKeepBytes);
        });
    }

    bool logIn(quint16 port, const QByteArray& user, const QByteArray& password, const QByteArray& prompt)
    {
        mSocket.connectToHost(QHostAddress::LocalHost, port);
        if (!mSocket.waitForConnected(10000) || !waitFor("Login: "))
            return false;
        mSocket.write(user + "\r\n");
        if (!waitFor("Password: "))
            return false;
        mSocket.write(password + "\r\n");
        if (!waitFor(prompt))
            return false;
        mHead.clear();
        return true;
    }

    void sendLine(const QByteArray& line) { mSocket.write(line + "\r\n"); }

    // Takes at most `max` bytes off the socket, serving events for `ms`
    // first; true while bytes came or may still come.
    bool take(qint64 max, int ms)
    {
        QTest::qWait(ms);
        const QByteArray got = takeNow(max);
        return !got.isEmpty() || mSocket.state() == QAbstractSocket::ConnectedState;
    }

    // From now on, whenever `idleMs` passed without a take (while the test
    // waits on something else, the events served), takes `bytes`: the
    // client reads slowly but never stops, so the server's guard against a
    // client that takes no byte for its stall time never applies to it,
    // however long those waits last. `bytes` 0 ends it.
    void keepTaking(qint64 bytes, int idleMs)
    {
        mKeepBytes = bytes;
        mKeepIdleMs = idleMs;
        mSinceTake.setRemainingTime(idleMs);
        if (bytes > 0)
            mKeepTimer.start(qMax(1, idleMs / 4));
        else
            mKeepTimer.stop();
    }

    // The download as far as it has come; complete once `prompt` follows
    // its hash.
    Download download(const QByteArray& prompt) const
    {
        Download d;
        d.before = mHead;
        d.size = mSize;
        d.bytes = mBytes;
        d.hash = mHash;
        d.after = mAfter;
        d.complete = mHash.size() == 42 && mAfter.contains(prompt);
        return d;
    }

    qint64 received() const { return mReceived; }
    // What came outside a download.
    QByteArray input() const { return mHead + mAfter; }
    bool isConnected() const { return mSocket.state() == QAbstractSocket::ConnectedState; }

private:
    QByteArray takeNow(qint64 max)
    {
        const QByteArray got = mSocket.read(max);
        feed(got);
        mSinceTake.setRemainingTime(mKeepIdleMs);
        return got;
    }

    void feed(QByteArray bytes)
    {
        mReceived += bytes.size();
        if (mSize < 0) {
            mHead += bytes;
            const int at = mHead.indexOf("File size ");
            const int end = at < 0 ? -1 : mHead.indexOf("\r\n", at);
            if (end < 0)
                return;
            mSize = mHead.mid(at + 10, end - at - 10).toLongLong();
            bytes = mHead.mid(end + 2);
            mHead.truncate(at);
        }
        if (mBytes.size() < mSize) {
            const int take = int(qMin<qint64>(mSize - mBytes.size(), bytes.size()));
            mBytes += bytes.left(take);
            bytes.remove(0, take);
        }
        if (mHash.size() < 42) {
            const int take = qMin(42 - mHash.size(), bytes.size());
            mHash += bytes.left(take);
            bytes.remove(0, take);
        }
        mAfter += bytes;
    }

    bool waitFor(const QByteArray& text)
    {
        QDeadlineTimer deadline(15000);
        while (!mHead.contains(text) && !deadline.hasExpired()) {
            if (!mSocket.waitForReadyRead(50))
                QTest::qWait(1);
            feed(mSocket.readAll());
        }
        return mHead.contains(text);
    }

    QTcpSocket mSocket;
    QTimer mKeepTimer;
    QDeadlineTimer mSinceTake;
    qint64 mKeepBytes = 0;
    int mKeepIdleMs = 0;
    qint64 mReceived = 0;
    QByteArray mHead;
    qint64 mSize = -1;
    QByteArray mBytes;
    QByteArray mHash; // "File hash " and the digits
    QByteArray mAfter;
};

// A fast reader: the whole download.
Download readDownload(PacedClient& client, const QByteArray& prompt, int timeoutMs = 120000)
{
    QDeadlineTimer deadline(timeoutMs);
    Download d;
    while (!(d = client.download(prompt)).complete && !deadline.hasExpired()) {
        if (!client.take(64 * 1048576, 5))
            break;
    }
    return d;
}

bool logInOperator(ZorProcess& zor, OperatorClient& op, quint16 port, const QByteArray& user,
                   const QByteArray& password)
{
    if (!zor.waitForLine("Server started!", 15000) || !op.connectTo(port) || op.readUntil("Login: ").isEmpty())
        return false;
    op.sendLine(user);
    if (op.readUntil("Password: ").isEmpty())
        return false;
    op.sendLine(password);
    return !op.readUntil(user + "@SSU-> ").isEmpty();
}

// `bytes` without the alarm lines the sessions receive at any time (each a
// whole reply with its prompt).
QByteArray withoutAlarmLines(const QByteArray& bytes)
{
    static const QRegularExpression alarm("\r\n\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d, ZOR-003, SSU\r\n"
                                          "TRAP, [^\r\n]*\r\n[a-z]+@SSU-> ");
    return QString::fromLatin1(bytes).remove(alarm).toLatin1();
}

// The opening of a download answer: the line, the header line, "\r\n"
// (alarm lines that came before are left out).
bool isOpening(const QByteArray& received, const QByteArray& line)
{
    const QByteArray before = withoutAlarmLines(received);
    if (!before.startsWith(line + "\r\n"))
        return false;
    const QByteArray rest = before.mid(line.size() + 2);
    const QRegularExpressionMatch m = HeaderLine.match(QString::fromLatin1(rest));
    return m.hasMatch() && rest.mid(m.capturedLength()) == "\r\n";
}

QStringList snapshotsIn(const Sandbox& sandbox)
{
    return QDir(sandbox.appDir()).entryList({ "ssu.db.snapshot*" }, QDir::Files);
}

// The downloaded database as a file in the sandbox, for the sqlite3 shell.
QString saved(const Sandbox& sandbox, const QString& name, const QByteArray& bytes)
{
    return sandbox.writeFile(name, bytes) ? sandbox.path(name) : QString();
}

// A query on the live database, waiting out the controller's writes. The
// test's events are served while the shell runs, so a client that keeps
// taking its bytes (PacedClient::keepTaking) goes on doing so.
QString live(const QString& db, const QString& sql)
{
    QProcess shell;
    QEventLoop loop;
    QObject::connect(&shell, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    QObject::connect(&shell, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    shell.start("sqlite3", { "-batch", "-bail", "-cmd", ".timeout 20000", db });
    shell.write(sql.toUtf8() + "\n");
    shell.closeWriteChannel();
    if (shell.state() != QProcess::NotRunning)
        loop.exec();
    if (shell.state() != QProcess::NotRunning) {
        qWarning("sqlite3 did not end within 60 s on %s", qPrintable(sql));
        shell.kill();
        shell.waitForFinished(5000);
    }
    return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}

// Grows the database with `rows` old log rows whose texts are 2 x
// `randomBytes` hexadecimal digits.
bool grow(const QString& db, int rows, int randomBytes)
{
    bool ok = false;
    dbtest::sqlite(db,
                   QString("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
                           "INSERT INTO EventLog SELECT 1000 + x, 1000 + x, 3, 1, 999, -1, hex(randomblob(%2)) FROM n;")
                       .arg(rows)
                       .arg(randomBytes),
                   &ok);
    return ok;
}

} // namespace

class TestE2eDownloads : public QObject {
    Q_OBJECT
private slots:
    void emulatorDownloads();
    void rowsWrittenDuringADownloadAreKept();
    void slowClientOnAPolledBus();
};

void TestE2eDownloads::emulatorDownloads()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, R"([{"slot":"A18","cardType":"CardBM"}])", port,
                              loopback::E2eDownloads));
    const QString db = sandbox.appDir() + "/ssu.db";
    bool ok = false;
    dbtest::sqlite(db, "INSERT INTO UserLog VALUES (1700000000, 18, 'fixture', 1, '10.0.0.1', 'fixture row');", &ok);
    QVERIFY(ok);
    ZorProcess zor(sandbox);
    QVERIFY(zor.start({ "emul" }));
    QVERIFY(zor.waitForLine("Server started!", 15000));
    PacedClient sec;
    QVERIFY(sec.logIn(port, "security", "security1", Prompt));

    // The configuration: the file the card bus link wrote, byte for byte.
    sec.sendLine("get ssuConfig");
    Download d = readDownload(sec, Prompt);
    QVERIFY2(d.complete, sec.input().left(400).constData());
    QVERIFY2(isOpening(d.before, "get ssuConfig"), d.before.constData());
    QCOMPARE(d.size, qint64(d.bytes.size()));
    QVERIFY(d.hashMatches());
    QVERIFY(d.after.startsWith("\r\n" + Prompt));
    QCOMPARE(d.bytes, sandbox.readFile("app/currConfig.json"));
    QJsonParseError error {};
    QVERIFY(QJsonDocument::fromJson(d.bytes, &error).isArray());
    QCOMPARE(error.error, QJsonParseError::NoError);

    // The user-log rows of this session so far, committed before the request.
    sec.sendLine("A05 set freset 1");
    sec.sendLine("A05 set freset 2");
    QDeadlineTimer answered(15000);
    while (sec.input().count("Address error!") < 2 && !answered.hasExpired())
        sec.take(1 << 20, 20);
    QCOMPARE(sec.input().count("Address error!"), 2);

    // The database: a sound copy with those rows.
    PacedClient dbClient;
    QVERIFY(dbClient.logIn(port, "security", "security1", Prompt));
    dbClient.sendLine("get ssuDB");
    d = readDownload(dbClient, Prompt);
    QVERIFY2(d.complete, dbClient.input().left(400).constData());
    QVERIFY2(isOpening(d.before, "get ssuDB"), d.before.constData());
    QCOMPARE(d.size, qint64(d.bytes.size()));
    QVERIFY(d.hashMatches());
    QVERIFY(d.after.startsWith("\r\n" + Prompt));
    const QString copy = saved(sandbox, "copy.db", d.bytes);
    QCOMPARE(dbtest::sqlite(copy, "PRAGMA integrity_check;"), QString("ok"));
    const QStringList rows = dbtest::sqliteRows(copy, "SELECT user, command FROM UserLog ORDER BY rowid;");
    QVERIFY2(rows.contains("fixture|fixture row"), qPrintable(rows.join('\n')));
    QVERIFY2(rows.contains("security|A05 set freset 1"), qPrintable(rows.join('\n')));
    QVERIFY2(rows.contains("security|A05 set freset 2"), qPrintable(rows.join('\n')));
    QTRY_COMPARE_WITH_TIMEOUT(snapshotsIn(sandbox), QStringList(), 10000);
    QTRY_COMPARE(zor.countLines("before DB file send!"), 1);
    QTRY_COMPARE(zor.countLines("DB file sended!"), 1);

    // The configuration file cannot be written: the answer still ends with
    // the prompt.
    QVERIFY(QFile::remove(sandbox.appDir() + "/currConfig.json"));
    QVERIFY(QDir(sandbox.appDir()).mkdir("currConfig.json"));
    PacedClient late;
    QVERIFY(late.logIn(port, "security", "security1", Prompt));
    late.sendLine("get ssuConfig");
    QDeadlineTimer deadline(15000);
    while (!late.input().contains(Prompt) && !deadline.hasExpired())
        late.take(1 << 20, 20);
    const QByteArray reply = withoutAlarmLines(late.input());
    QVERIFY2(reply.endsWith("\r\n\r\n" + Prompt), reply.constData());
    QVERIFY2(isOpening(reply.left(reply.size() - 2 - Prompt.size()), "get ssuConfig"), reply.constData());
    QVERIFY_STOPS(zor);
}

void TestE2eDownloads::rowsWrittenDuringADownloadAreKept()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, R"([{"slot":"A18","cardType":"CardBM"}])", port,
                              loopback::E2eDownloads));
    const QString db = sandbox.appDir() + "/ssu.db";
    QVERIFY(grow(db, 200000, 8));
    ZorProcess zor(sandbox);
    QVERIFY(zor.start({ "emul" }));
    QVERIFY(zor.waitForLine("Server started!", 15000));
    PacedClient reader;
    QVERIFY(reader.logIn(port, "security", "security1", Prompt));
    OperatorClient writer;
    QVERIFY(logInOperator(zor, writer, port, "admin", "admin1"));

    // Rows before the request, answered (so sent to the store) first.
    const int before = 100;
    const int during = 400;
    QByteArray lines;
    for (int n = 0; n < before; ++n)
        lines += "A05 set freset " + QByteArray::number(n) + "\r\n";
    writer.send(lines);
    for (int n = 0; n < before; ++n)
        QVERIFY(!writer.readUntil("Address error!\r\n" + AdminPrompt, 15000).isEmpty());

    // The request, and rows written all through the snapshot and the
    // sending: half of them sent at once behind the request, the rest one
    // by one while the download is read.
    reader.sendLine("get ssuDB");
    int sent = before;
    lines.clear();
    for (; sent < before + during / 2; ++sent)
        lines += "A05 set freset " + QByteArray::number(sent) + "\r\n";
    writer.send(lines);
    Download d;
    QDeadlineTimer deadline(180000);
    while (!(d = reader.download(Prompt)).complete && !deadline.hasExpired()) {
        if (sent < before + during)
            writer.sendLine("A05 set freset " + QByteArray::number(sent++));
        reader.take(512 * 1024, 5);
    }
    QVERIFY2(d.complete, qPrintable(QString::number(reader.received())));
    const int sentDuring = sent - before;
    for (; sent < before + during; ++sent)
        writer.sendLine("A05 set freset " + QByteArray::number(sent));
    for (int n = before; n < before + during; ++n)
        QVERIFY(!writer.readUntil("Address error!\r\n" + AdminPrompt, 15000).isEmpty());
    qInfo() << sentDuring << "rows sent before the download had ended";
    QVERIFY(d.hashMatches());
    const QString copy = saved(sandbox, "copy.db", d.bytes);
    QCOMPARE(dbtest::sqlite(copy, "PRAGMA integrity_check;"), QString("ok"));
    QCOMPARE(dbtest::sqlite(copy, "SELECT count(*) FROM EventLog WHERE code = 999;"), QString("200000"));
    QCOMPARE(dbtest::sqlite(copy, "SELECT count(*) FROM UserLog WHERE command LIKE 'A05 set freset %' "
                                  "AND CAST(substr(command, 16) AS INTEGER) < 100;"),
             QString::number(before));

    // Every row written meanwhile is in the live file.
    const QString written = "SELECT count(DISTINCT command) FROM UserLog WHERE command LIKE 'A05 set freset %';";
    QTRY_COMPARE_WITH_TIMEOUT(live(db, written), QString::number(before + during), 15000);
    QCOMPARE(live(db, "SELECT count(*) FROM EventLog WHERE code = 999;"), QString("200000"));
    QTRY_COMPARE_WITH_TIMEOUT(snapshotsIn(sandbox), QStringList(), 10000);
    writer.close();
    QVERIFY_STOPS(zor);
    QCOMPARE(dbtest::sqlite(db, written), QString::number(before + during));
    QCOMPARE(dbtest::sqlite(db, "PRAGMA integrity_check;"), QString("ok"));
    QCOMPARE(zor.countLines("DB snapshot error"), 0);
}

void TestE2eDownloads::slowClientOnAPolledBus()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, R"([{"slot":"A02","cardType":"CardInput"},{"slot":"A18","cardType":"CardBM"}])",
                              port, loopback::E2eDownloads));
    const QString db = sandbox.appDir() + "/ssu.db";
    QVERIFY(grow(db, 70000, 480));
    QVERIFY(QFileInfo(db).size() > 64 * 1048576);

    ZorProcess zor(sandbox);
    QVERIFY(zor.start({}));
    PtyBus bus(sandbox);
    QVERIFY(bus.start());
    BusFrames frames(bus);
    QVERIFY(zor.waitForLine("Port ttymxc1 opened!", 15000));
    OperatorClient admin;
    QVERIFY(logInOperator(zor, admin, port, "admin", "admin1"));
    PacedClient slow(1048576);
    QVERIFY(slow.logIn(port, "security", "security1", Prompt));
    // The polling runs and its quiet start is over.
    QVERIFY(frames.readUntil(StatusRequest, 15000).contains(StatusRequest));

    slow.sendLine("get ssuDB");
    // The snapshot is made; the first bytes are out.
    QDeadlineTimer made(120000);
    while (slow.download(Prompt).size < 0 && !made.hasExpired()) {
        slow.take(1024, 20);
        frames.readFor(1);
    }
    QVERIFY2(slow.download(Prompt).size > 64 * 1048576, slow.input().left(300).constData());
    QVERIFY(zor.waitForLine("DB snapshot made in", 1000));

    // The client takes 1 MiB every 300 ms: about 20 s for the file. All the
    // while the bus is polled, a card that comes in is recorded, and the
    // other session is answered and writes its rows. While the test waits
    // on those, the client still takes 1 MiB every 2 s: the server sees it
    // read well within its stall time, however slow the machine.
    const QString cardIn = "SELECT count(*) FROM EventLog WHERE slot = 2 AND code = 0;";
    int polls = 0;
    int step = 0;
    bool announced = false;
    bool helped = false;
    bool cardInStored = false;
    bool rowStored = false;
    Download d;
    slow.keepTaking(1048576, 2000);
    QDeadlineTimer deadline(600000);
    while (!(d = slow.download(Prompt)).complete && !deadline.hasExpired()) {
        QVERIFY(slow.take(1048576, 300));
        const int seenBefore = frames.countSeen(StatusRequest);
        frames.readFor(1);
        ++step;
        if (step % 10 == 0 && !d.complete) {
            // A status request comes while the download runs.
            QVERIFY2(frames.readUntil(StatusRequest, 10000).contains(StatusRequest),
                     qPrintable(frames.seen().join('\n')));
            ++polls;
        } else if (frames.countSeen(StatusRequest) > seenBefore) {
            ++polls;
        }
        if (step == 3) {
            QVERIFY(bus.write(Announce));
            announced = true;
        }
        if (step == 6) {
            admin.sendLine("help");
            QByteArray help;
            while ((help = admin.readUntil(AdminPrompt, 15000)).startsWith("\r\n") && help.contains("TRAP, ")) {
            }
            QVERIFY2(help.startsWith("help\r\n") && help.size() > 100, help.constData());
            helped = !slow.download(Prompt).complete;
            admin.sendLine("A05 set freset 42");
            QVERIFY(!admin.readUntil("Address error!\r\n" + AdminPrompt, 15000).isEmpty());
        }
        if (announced && !cardInStored && step % 3 == 0)
            cardInStored = live(db, cardIn) == "1" && !slow.download(Prompt).complete;
        if (helped && !rowStored && step % 3 == 1)
            rowStored = live(db, "SELECT count(*) FROM UserLog WHERE command = 'A05 set freset 42';") == "1"
                && !slow.download(Prompt).complete;
    }
    slow.keepTaking(0, 0);
    QVERIFY2(d.complete, qPrintable(QString::number(slow.received())));
    QVERIFY2(helped, "the other session was answered only after the download");
    QVERIFY2(cardInStored, qPrintable("the card-in row came only after the download: " + live(db, cardIn)));
    QVERIFY2(rowStored, "the other session's row came only after the download");
    QVERIFY2(polls >= 3, qPrintable(QString::number(polls)));

    // The slow client's bytes are whole; the alarm lines of the card's
    // arrival wait behind its prompt.
    QCOMPARE(d.size, qint64(d.bytes.size()));
    QVERIFY(d.hashMatches());
    QVERIFY2(isOpening(d.before, "get ssuDB"), d.before.left(200).constData());
    QVERIFY2(d.after.startsWith("\r\n" + Prompt), d.after.left(200).constData());
    QDeadlineTimer alarms(15000);
    while (!slow.download(Prompt).after.contains("Card inserted") && !alarms.hasExpired())
        slow.take(1 << 20, 20);
    QVERIFY2(slow.download(Prompt).after.contains("TRAP, A02, CardInput, Card inserted, 0, NOT_ALARM\r\n"),
             slow.download(Prompt).after.constData());
    const QString copy = saved(sandbox, "copy.db", d.bytes);
    QCOMPARE(dbtest::sqlite(copy, "PRAGMA integrity_check;"), QString("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(snapshotsIn(sandbox), QStringList(), 10000);

    // A client that stops reading is cut off after the stall time; the
    // other session is served meanwhile.
    PacedClient stalled(64 * 1024);
    QVERIFY(stalled.logIn(port, "security", "security1", Prompt));
    stalled.sendLine("get ssuDB");
    QDeadlineTimer started(120000);
    while (stalled.download(Prompt).size < 0 && !started.hasExpired())
        stalled.take(512, 20);
    QVERIFY(stalled.download(Prompt).size > 0);
    QDeadlineTimer cut(180000);
    int answers = 0;
    while (!zor.lines().join('\n').contains("disconnected: its client took no bytes") && !cut.hasExpired()) {
        admin.sendLine("A05 set freset 7");
        QVERIFY(!admin.readUntil("Address error!\r\n" + AdminPrompt, 15000).isEmpty());
        ++answers;
        frames.readFor(500);
    }
    QVERIFY(zor.waitForLine("disconnected: its client took no bytes", 1000));
    QVERIFY(answers > 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            stalled.take(64 * 1024 * 1024, 10);
            return !stalled.isConnected();
        }(),
        60000);
    QVERIFY(!stalled.download(Prompt).complete);
    QTRY_COMPARE_WITH_TIMEOUT(snapshotsIn(sandbox), QStringList(), 10000);
    QTRY_COMPARE(zor.countLines("File send stalled:"), 1);

    admin.close();
    bus.stop();
    QVERIFY_STOPS(zor);
}

QTEST_GUILESS_MAIN(TestE2eDownloads)
#include "tst_e2e_downloads.moc"
