#pragma once
// A scripted operator on the TCP command port: connects to 127.0.0.1, sends
// lines or raw bytes and reads until an expected text. Waits serve the
// calling thread's events, so workers that answer through queued calls in
// that thread keep running.

#include <QByteArray>
#include <QString>
#include <QHostAddress>
#include <QTcpSocket>

class QTcpServer;

// A TCP port, below the range the kernel gives connecting sockets, that was
// free on every IPv4 address a moment ago.
quint16 freeLocalPort();
// The same, kept by holder listening on it (on every IPv4 address) until the
// holder closes; 0 if none was found.
quint16 holdLocalPort(QTcpServer& holder);

class OperatorClient {
public:
    OperatorClient() = default;
    ~OperatorClient();

    bool connectTo(quint16 port, int timeoutMs = 5000);
    // To a server that listens on one address only.
    bool connectTo(const QHostAddress& address, quint16 port, int timeoutMs = 5000);
    // The local address the next connections come from (a loopback address
    // of the test's own, so that its failed logins hold back no other test's
    // clients); none: the system's choice.
    void setSourceAddress(const QHostAddress& address) { mSource = address; }
    bool isConnected() const { return mSocket.state() == QAbstractSocket::ConnectedState; }

    bool send(const QByteArray& bytes);
    // `line` and "\r\n".
    bool sendLine(const QByteArray& line) { return send(line + "\r\n"); }

    // Everything received up to and including the first `text`, taken off
    // the input; empty (and the input kept) when it does not come in time.
    QByteArray readUntil(const QByteArray& text, int timeoutMs = 5000);
    // Whatever arrives within `ms`, taken off the input.
    QByteArray readFor(int ms);
    // The unread input, taken off.
    QByteArray takeAll();
    // Waits until the server closed the connection; true when it did. The
    // unread input stays.
    bool waitForClosed(int timeoutMs = 5000);
    void close();
    // Resets the connection: the server meets an error, not the end of the
    // stream.
    void reset();
    // Ends the sending side only: the server meets the end of the stream
    // and may still answer.
    bool shutdownSending();

private:
    // Serves events for at most `ms` or until new bytes or the close arrive.
    void waitForInput(int ms);

    QTcpSocket mSocket;
    QByteArray mInput;
    QHostAddress mSource;
};
