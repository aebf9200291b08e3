// The download sender and a session's ordered output on a real socket pair
// on 127.0.0.1: the wire form with its parts and digest, one part at most in
// the write buffer however slowly the peer reads, a peer that stops reading
// or closes, files that cannot be opened, and the bytes held behind a
// download.

#include "filesender.h"
#include "logcapture.h"
#include "sessionoutput.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QSignalSpy>

#include <memory>

namespace {

constexpr qint64 MiB = 1048576;

QByteArray randomBytes(qint64 size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(int(size), Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[int(i)] = char(random.generate() & 0xFF);
    return bytes;
}

// The wire form of a whole download of `bytes`.
QByteArray wireForm(const QByteArray& bytes)
{
    return "File size " + QByteArray::number(bytes.size()) + "\r\n" + bytes + "File hash "
        + QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

// A connected pair: `server` is the session's side, `client` the operator's.
struct SocketPair {
    QTcpServer listener;
    QTcpSocket client;
    std::unique_ptr<QTcpSocket> server;

    // `readBuffer` > 0 makes the client take at most that much off the
    // kernel until the test reads it.
    bool open(qint64 readBuffer = 0)
    {
        if (!listener.listen(QHostAddress::LocalHost, 0))
            return false;
        if (readBuffer > 0) {
            client.setReadBufferSize(readBuffer);
            client.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        }
        client.connectToHost(QHostAddress::LocalHost, listener.serverPort());
        if (!client.waitForConnected(10000) || !listener.waitForNewConnection(10000))
            return false;
        server.reset(listener.nextPendingConnection());
        server->setParent(nullptr);
        return server != nullptr;
    }
};

// Reads from the client until `size` bytes have come or the connection has
// ended; the waits serve events, so the sender runs meanwhile. With `slice`
// the client takes at most that much each `pauseMs`.
QByteArray readClient(QTcpSocket& client, qint64 size, qint64 slice = 0, int pauseMs = 0)
{
    QByteArray got;
    QDeadlineTimer deadline(120000);
    while (got.size() < size && !deadline.hasExpired()) {
        got += slice > 0 ? client.read(slice) : client.readAll();
        if (got.size() >= size)
            break;
        if (client.state() == QAbstractSocket::UnconnectedState && client.bytesAvailable() == 0)
            break;
        QTest::qWait(pauseMs > 0 ? pauseMs : 1);
    }
    return got;
}

// The largest write-buffer fill the session's socket shows right after the
// sender's reaction to each drain (the probe is connected after the sender).
struct PendingProbe {
    qint64 most = 0;
    void attach(QTcpSocket* socket)
    {
        QObject::connect(socket, &QIODevice::bytesWritten, socket,
                         [this, socket] { most = qMax(most, socket->bytesToWrite()); });
    }
};

} // namespace

class TestFileSender : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { delete mLog; }
    void init() { mLog->clear(); }

    void downloadWireForm_data();
    void downloadWireForm();
    void slowReaderGetsEveryByteOnePartAtATime();
    void peerThatStopsReadingStalls();
    void peerThatCloses();
    void fileThatCannotBeOpened_data();
    void fileThatCannotBeOpened();

    void outputHoldsBytesBehindADownload();
    void outputDownloadWithoutFile();
    void outputAsksForOneFileAtATime();
    void outputStallDropsTheRest();
    void outputRemovesTemporaryFilesWhenItEnds();

private:
    QString makeFile(const QString& name, const QByteArray& bytes);

    QTemporaryDir mDir;
    LogCapture* mLog = nullptr;
};

void TestFileSender::initTestCase()
{
    QVERIFY(mDir.isValid());
    mLog = new LogCapture(false);
}

QString TestFileSender::makeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = mDir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

void TestFileSender::downloadWireForm_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("empty") << qint64(0);
    QTest::newRow("one byte") << qint64(1);
    QTest::newRow("a part less one") << MiB - 1;
    QTest::newRow("one part") << MiB;
    QTest::newRow("a part and one") << MiB + 1;
    QTest::newRow("three parts and some") << 3 * MiB + 17;
}

void TestFileSender::downloadWireForm()
{
    QFETCH(qint64, size);
    const QByteArray bytes = randomBytes(size, quint32(size));
    const QString path = makeFile("file.bin", bytes);
    QVERIFY(!path.isEmpty());

    SocketPair pair;
    QVERIFY(pair.open());
    FileSender sender(pair.server.get());
    sender.setPartTrace(true);
    QSignalSpy finished(&sender, &FileSender::finished);
    QVERIFY(sender.start(path));
    PendingProbe probe;
    probe.attach(pair.server.get());
    QCOMPARE(finished.count(), 0);

    const QByteArray expected = wireForm(bytes);
    QCOMPARE(readClient(pair.client, expected.size()), expected);
    QVERIFY(finished.count() == 1 || finished.wait(30000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), int(FileSender::Sent));
    QCOMPARE(sender.fileSize(), size);
    QCOMPARE(sender.bytesSent(), size);
    // Never a second part behind the one in the buffer (the size line may
    // still wait with the first).
    QVERIFY2(probe.most <= MiB + 64, qPrintable(QString::number(probe.most)));

    // One trace per part, with its length.
    QList<qint64> traced;
    for (const QString& line : mLog->lines()) {
        if (line.startsWith("Send new file part "))
            traced << line.mid(19).trimmed().toLongLong();
    }
    QList<qint64> parts;
    for (qint64 left = size; left > 0; left -= qMin(left, MiB))
        parts << qMin(left, MiB);
    QCOMPARE(traced, parts);
    // Nothing follows the hash.
    QTest::qWait(50);
    QCOMPARE(pair.client.readAll(), QByteArray());
}

void TestFileSender::slowReaderGetsEveryByteOnePartAtATime()
{
    const QByteArray bytes = randomBytes(6 * MiB + 5, 42);
    const QString path = makeFile("slow.bin", bytes);
    SocketPair pair;
    QVERIFY(pair.open(64 * 1024));
    FileSender sender(pair.server.get());
    QSignalSpy finished(&sender, &FileSender::finished);
    QVERIFY(sender.start(path));
    PendingProbe probe;
    probe.attach(pair.server.get());

    // 64 KiB every 2 ms at most: the sender waits for the peer all along.
    const QByteArray expected = wireForm(bytes);
    const QByteArray got = readClient(pair.client, expected.size(), 64 * 1024, 2);
    QCOMPARE(got.size(), expected.size());
    QVERIFY(got == expected);
    QVERIFY(finished.count() == 1 || finished.wait(30000));
    QCOMPARE(finished.first().first().toInt(), int(FileSender::Sent));
    QVERIFY2(probe.most <= MiB + 64, qPrintable(QString::number(probe.most)));
}

void TestFileSender::peerThatStopsReadingStalls()
{
    // More than the kernel buffers of both ends hold.
    const QByteArray bytes = randomBytes(32 * MiB, 7);
    const QString path = makeFile("stall.bin", bytes);
    SocketPair pair;
    QVERIFY(pair.open(4096));
    FileSender sender(pair.server.get());
    sender.setStallTimeout(300);
    QSignalSpy finished(&sender, &FileSender::finished);
    QVERIFY(sender.start(path));

    QVERIFY(finished.wait(120000));
    QCOMPARE(finished.first().first().toInt(), int(FileSender::Stalled));
    QVERIFY(sender.bytesSent() < bytes.size());
    QCOMPARE(mLog->count("File send stalled:"), 1);
    // The server's end is the session's to close; the sender writes no more.
    const qint64 pending = pair.server->bytesToWrite();
    QTest::qWait(100);
    QVERIFY(pair.server->bytesToWrite() <= pending);
}

void TestFileSender::peerThatCloses()
{
    const QByteArray bytes = randomBytes(32 * MiB, 9);
    const QString path = makeFile("closed.bin", bytes);
    SocketPair pair;
    QVERIFY(pair.open(4096));
    FileSender sender(pair.server.get());
    QSignalSpy finished(&sender, &FileSender::finished);
    QVERIFY(sender.start(path));

    QVERIFY(!readClient(pair.client, 16, 16).isEmpty());
    pair.client.abort();
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.first().first().toInt(), int(FileSender::Broken));
    QVERIFY(sender.bytesSent() < bytes.size());
}

void TestFileSender::fileThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << "missing.json";
    QTest::newRow("a directory") << "folder";
}

void TestFileSender::fileThatCannotBeOpened()
{
    QFETCH(QString, name);
    QDir(mDir.path()).mkdir("folder");
    const QString path = mDir.filePath(name);
    SocketPair pair;
    QVERIFY(pair.open());
    FileSender sender(pair.server.get());
    QSignalSpy finished(&sender, &FileSender::finished);
    QVERIFY(!sender.start(path));
    QCOMPARE(mLog->count("Error open file " + path + "!"), 1);
    QTest::qWait(50);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(pair.client.readAll(), QByteArray());
}

void TestFileSender::outputHoldsBytesBehindADownload()
{
    const QByteArray bytes = randomBytes(2 * MiB + 3, 3);
    const QString path = makeFile("held.bin", bytes);
    SocketPair pair;
    QVERIFY(pair.open());
    SessionOutput output(pair.server.get());
    QSignalSpy drained(&output, &SessionOutput::drained);
    QSignalSpy wanted(&output, &SessionOutput::fileWanted);

    output.write("before\r\n");
    const int ticket = output.queueDownload("\r\nP> ", "before trace", "after trace");
    QVERIFY(output.isBusy());
    // At the head at once: its file is wanted now.
    QCOMPARE(wanted.count(), 1);
    QCOMPARE(wanted.first().first().toInt(), ticket);
    output.write("alarm line\r\n");
    const int second = output.queueDownload("\r\nP2> ");
    output.write("last\r\n");
    // The file is still in the making: only what came before it went out.
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += pair.client.readAll()).size() >= 8, 10000);
    QTest::qWait(50);
    QCOMPARE(out + pair.client.readAll(), QByteArray("before\r\n"));
    QVERIFY(!output.setFile(ticket + 100, path, false));

    // The second download's file comes first; it still waits its turn.
    QVERIFY(output.setFile(second, path, false));
    QVERIFY(output.setFile(ticket, path, false));
    QVERIFY(!output.setFile(ticket, path, false));
    const QByteArray expected = wireForm(bytes) + "\r\nP> " + "alarm line\r\n" + wireForm(bytes) + "\r\nP2> "
        + "last\r\n";
    const QByteArray got = readClient(pair.client, expected.size());
    QVERIFY(got == expected);
    QVERIFY(drained.count() == 1 || drained.wait(10000));
    QVERIFY(!output.isBusy());
    QCOMPARE(wanted.count(), 1); // the second's file came before its turn
    QCOMPARE(mLog->count("before trace"), 1);
    QCOMPARE(mLog->count("after trace"), 1);
    QVERIFY(QFile::exists(path)); // not a temporary file

    // Idle again: bytes go out at once.
    output.write("now\r\n");
    QCOMPARE(readClient(pair.client, 5), QByteArray("now\r\n"));
}

void TestFileSender::outputDownloadWithoutFile()
{
    SocketPair pair;
    QVERIFY(pair.open());
    SessionOutput output(pair.server.get());
    QSignalSpy drained(&output, &SessionOutput::drained);
    const int ticket = output.queueDownload("\r\nP> ");
    output.write("held\r\n");
    QVERIFY(output.setFile(ticket, QString(), true));
    QCOMPARE(readClient(pair.client, 11), QByteArray("\r\nP> held\r\n"));
    QCOMPARE(drained.count(), 1);

    // A file that cannot be opened: the closing bytes alone, with the trace.
    const QString missing = mDir.filePath("gone.json");
    output.queueFile(missing, "\r\nP> ");
    QCOMPARE(readClient(pair.client, 5), QByteArray("\r\nP> "));
    QCOMPARE(mLog->count("Error open file " + missing + "!"), 1);
    QCOMPARE(drained.count(), 2);
    QVERIFY(!output.isBusy());
}

void TestFileSender::outputAsksForOneFileAtATime()
{
    const QByteArray bytes = randomBytes(3 * MiB, 4);
    SocketPair pair;
    QVERIFY(pair.open());
    SessionOutput output(pair.server.get());
    QSignalSpy wanted(&output, &SessionOutput::fileWanted);
    const int first = output.queueDownload("\r\nP1> ");
    const int second = output.queueDownload("\r\nP2> ");
    QCOMPARE(wanted.count(), 1);
    QCOMPARE(wanted.at(0).first().toInt(), first);

    const QString one = makeFile("one.tmp", bytes);
    QVERIFY(output.setFile(first, one, true));
    const QByteArray expected = wireForm(bytes) + "\r\nP1> ";
    QCOMPARE(readClient(pair.client, expected.size()), expected);
    // The second file is asked for once the first is sent and removed.
    QVERIFY(wanted.count() == 2 || wanted.wait(10000));
    QCOMPARE(wanted.at(1).first().toInt(), second);
    QVERIFY(!QFile::exists(one));
    const QString two = makeFile("two.tmp", "second");
    QVERIFY(output.setFile(second, two, true));
    const QByteArray last = wireForm("second") + "\r\nP2> ";
    QCOMPARE(readClient(pair.client, last.size()), last);
    QTRY_VERIFY(!QFile::exists(two));
    QCOMPARE(wanted.count(), 2);
}

void TestFileSender::outputStallDropsTheRest()
{
    const QString path = makeFile("snapshot.tmp", randomBytes(32 * MiB, 5));
    SocketPair pair;
    QVERIFY(pair.open(4096));
    SessionOutput output(pair.server.get());
    output.setStallTimeout(300);
    QSignalSpy stalled(&output, &SessionOutput::stalled);
    QSignalSpy drained(&output, &SessionOutput::drained);
    output.queueFile(path, "\r\nP> ", QString(), QString(), true);
    output.write("held\r\n");

    QVERIFY(stalled.wait(120000));
    QVERIFY(!output.isBusy());
    QVERIFY(!QFile::exists(path));
    QCOMPARE(drained.count(), 0);
    // Nothing more is written or queued.
    const qint64 pending = pair.server->bytesToWrite();
    output.write("more");
    QCOMPARE(pair.server->bytesToWrite(), pending);
    QVERIFY(!output.isBusy());
}

void TestFileSender::outputRemovesTemporaryFilesWhenItEnds()
{
    const QString running = makeFile("running.tmp", randomBytes(32 * MiB, 6));
    const QString waiting = makeFile("waiting.tmp", randomBytes(100, 6));
    SocketPair pair;
    QVERIFY(pair.open(4096));
    {
        SessionOutput output(pair.server.get());
        output.queueFile(running, "\r\nP> ", QString(), QString(), true);
        // Given before its turn.
        QVERIFY(output.setFile(output.queueDownload("\r\nP> "), waiting, true));
        QVERIFY(!readClient(pair.client, 16, 16).isEmpty());
    }
    QVERIFY(!QFile::exists(running));
    QVERIFY(!QFile::exists(waiting));
}

QTEST_GUILESS_MAIN(TestFileSender)
#include "tst_filesender.moc"
