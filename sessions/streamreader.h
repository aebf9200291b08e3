#pragma once
// The bytes a TCP session's peer sends, with the end of its stream.
//
// A Qt socket that reads the peer's end of stream closes the whole
// connection at once, so a peer that sends its lines and then shuts its
// sending side (a script piped into a client) would never read their
// answers. So the socket object is kept from reading it: its read buffer is
// bounded to one byte, which it keeps for good (the reader looks at it
// without taking it), so it reads no further. This reader takes that byte
// and then everything after it from the descriptor itself, and says when the
// stream has ended or was reset, also while the session reads nothing. The
// socket object still writes, and still ends the session when a write
// fails. A peer that closes before sending any byte is seen by the socket
// object, which closes as before.

#include <QByteArray>
#include <QObject>

class QSocketNotifier;
class QTcpSocket;

class StreamReader : public QObject {
    Q_OBJECT
public:
    // A child of `socket`, which from now on buffers one byte at most.
    explicit StreamReader(QTcpSocket* socket);

    // Up to `max` bytes received and not taken yet, in order. Empty when
    // none is there now (readyRead() follows when some come, or the end of
    // the stream) or when the stream has ended (atEnd()).
    QByteArray read(qint64 max);
    // The peer has ended its stream (or reset it) and every byte before
    // the end has been taken.
    bool atEnd() const { return bEnded; }

signals:
    // Bytes, or the end of the stream, can be read.
    void readyRead();
    // The peer reset the connection: nothing it is sent will reach it.
    void reset();

private:
    void onActivated();
    // Watches the descriptor once the socket holds its byte.
    void watch();

    QTcpSocket* mSocket;
    QSocketNotifier* mNotifier = nullptr;
    // Bytes of the socket's own buffer already taken (they stay there).
    qint64 mTaken = 0;
    bool bEnded = false;
};
