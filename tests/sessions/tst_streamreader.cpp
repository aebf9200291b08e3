// StreamReader on a real connection over loopback: the peer is a plain
// socket of the test's own, so that it can end its stream, reset the
// connection, or have its descriptor number handed to another connection at
// the moment the test chooses.

#include "streamreader.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

// A blocking client socket connected to 127.0.0.1:`port`, or -1.
int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

bool sendAll(int fd, const QByteArray& bytes)
{
    return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

// Closes `fd` with a reset rather than the end of the stream.
void resetAndClose(int fd)
{
    const linger reset { 1, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
}

// Bytes received on `fd` and not read yet.
int bytesWaiting(int fd)
{
    int count = -1;
    return ::ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

// The TCP state of the connection behind `fd` (TCP_ESTABLISHED ...).
int tcpState(int fd)
{
    tcp_info info {};
    socklen_t size = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
        return -1;
    return info.tcpi_state;
}

} // namespace

class TestStreamReader : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void endOfStreamOrReset_data();
    void endOfStreamOrReset();
    void unreadBytesWakeTheReaderOnce();
    void descriptorNumberReusedByAnotherConnection();

private:
    // The server's socket of a new connection from `client`, with a reader.
    QTcpSocket* accept(int client);

    std::unique_ptr<QTcpServer> mServer;
};

void TestStreamReader::init()
{
    mServer.reset(new QTcpServer);
    QVERIFY(mServer->listen(QHostAddress::LocalHost));
}

void TestStreamReader::cleanup()
{
    mServer.reset();
}

QTcpSocket* TestStreamReader::accept(int client)
{
    if (client < 0 || !mServer->waitForNewConnection(5000))
        return nullptr;
    return mServer->nextPendingConnection();
}

void TestStreamReader::endOfStreamOrReset_data()
{
    QTest::addColumn<bool>("reset"); // else the end of the stream
    QTest::newRow("end of stream") << false;
    QTest::newRow("reset") << true;
}

// The bytes before the end come whole; a reset is told as one (once, from
// the event loop: its handler ends the session), an end of stream is not.
// The peer's end has reached the server before the reader reads, so that
// the read that takes the last bytes is the one that meets it.
void TestStreamReader::endOfStreamOrReset()
{
    QFETCH(bool, reset);
    const int client = connectTo(mServer->serverPort());
    QTcpSocket* socket = accept(client);
    QVERIFY(socket);
    auto* reader = new StreamReader(socket);
    QByteArray got;
    bool reading = false;
    int resets = 0;
    bool resetInsideRead = false;
    connect(reader, &StreamReader::readyRead, this, [&] {
        reading = true;
        for (QByteArray bytes = reader->read(2); !bytes.isEmpty(); bytes = reader->read(2))
            got += bytes;
        reading = false;
    });
    connect(reader, &StreamReader::reset, this, [&] {
        ++resets;
        resetInsideRead = reading;
    });
    QVERIFY(sendAll(client, "abcdef"));
    if (reset)
        resetAndClose(client);
    else
        ::shutdown(client, SHUT_WR);
    const int ended = reset ? TCP_CLOSE : TCP_CLOSE_WAIT;
    QTRY_COMPARE(tcpState(int(socket->socketDescriptor())), ended);

    QTRY_VERIFY(reader->atEnd());
    QCOMPARE(got, QByteArray("abcdef"));
    if (reset) {
        QTRY_COMPARE(resets, 1);
        QVERIFY(!resetInsideRead);
    }
    // Nothing more comes, however often the loop turns.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(resets, reset ? 1 : 0);
    QCOMPARE(reader->read(10), QByteArray());
    if (!reset)
        ::close(client);
    delete socket;
}

// Bytes that wait while the session reads nothing wake the reader once, not
// at every turn of the event loop; a read switches its watch on again.
void TestStreamReader::unreadBytesWakeTheReaderOnce()
{
    const int client = connectTo(mServer->serverPort());
    QTcpSocket* socket = accept(client);
    QVERIFY(socket);
    auto* reader = new StreamReader(socket);
    int wakes = 0;
    connect(reader, &StreamReader::readyRead, this, [&] { ++wakes; });
    // The socket takes its byte, the reader is told of the rest.
    QVERIFY(sendAll(client, "abc"));
    QTRY_VERIFY(reader->activations() >= 1);
    for (int i = 0; i < 200; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(reader->activations(), 1);

    QCOMPARE(reader->read(10), QByteArray("a"));
    QCOMPARE(reader->read(10), QByteArray("bc"));
    QCOMPARE(reader->read(10), QByteArray());
    const int before = wakes;
    QVERIFY(sendAll(client, "d"));
    QTRY_COMPARE(wakes, before + 1);
    QCOMPARE(reader->activations(), 2);
    QCOMPARE(reader->read(10), QByteArray("d"));
    ::close(client);
    delete socket;
}

// Once its socket has closed, a reader watches nothing: a new connection
// that gets the number of the descriptor it watched, before the event loop
// turns, keeps every byte it is sent, and the old reader is not woken.
void TestStreamReader::descriptorNumberReusedByAnotherConnection()
{
    const int first = connectTo(mServer->serverPort());
    QTcpSocket* socket = accept(first);
    QVERIFY(socket);
    auto* reader = new StreamReader(socket);
    QByteArray gotByOld;
    connect(reader, &StreamReader::readyRead, this, [&] {
        for (QByteArray bytes = reader->read(100); !bytes.isEmpty(); bytes = reader->read(100))
            gotByOld += bytes;
    });
    QVERIFY(sendAll(first, "xy"));
    QTRY_COMPARE(gotByOld, QByteArray("xy"));
    const int watched = reader->descriptor();
    QVERIFY(watched >= 0);
    const int activations = reader->activations();
    socket->close();

    // Another connection's server end takes that number at once.
    const int second = connectTo(mServer->serverPort());
    QVERIFY(second >= 0 && mServer->waitForNewConnection(5000));
    QTcpSocket* other = mServer->nextPendingConnection();
    QVERIFY(other);
    const int otherFd = ::fcntl(int(other->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    delete other; // its descriptor closed; the duplicate keeps the connection
    QCOMPARE(::dup2(otherFd, watched), watched);
    ::close(otherFd);
    QVERIFY(sendAll(second, "secret"));
    // (The event loop turns while this waits.)
    QTRY_COMPARE(bytesWaiting(watched), 6);
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();

    QCOMPARE(gotByOld, QByteArray("xy"));
    // Not even woken by them.
    QCOMPARE(reader->activations(), activations);
    char bytes[16] = {};
    QCOMPARE(::recv(watched, bytes, sizeof bytes, MSG_DONTWAIT), ssize_t(6));
    QCOMPARE(QByteArray(bytes, 6), QByteArray("secret"));
    ::close(watched);
    ::close(second);
    ::close(first);
    delete socket;
}

QTEST_GUILESS_MAIN(TestStreamReader)
#include "tst_streamreader.moc"
