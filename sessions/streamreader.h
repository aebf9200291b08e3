#pragma once
// The bytes a TCP session's peer sends, with the end of its stream.
//
// A Qt socket that reads the peer's end of stream closes the whole
// connection at once, so a peer that sends its lines and then shuts its
// sending side (a script piped into a client) would never read their
// answers. So the socket object is kept from reading it: its read buffer is
// bounded to one byte, which it keeps for good (the reader looks at it
// without taking it), so it reads no further. This reader takes that byte
// and then everything after it, and says when the stream has ended or was
// reset, also while the session reads nothing. The socket object still
// writes, and still ends the session when a write fails. A peer that closes
// before sending any byte is seen by the socket object, which closes as
// before.
//
// The reader reads and watches a descriptor of its own, a duplicate of the
// socket's: no two notifiers ever watch one descriptor number, whatever the
// event loop (Qt's own one refuses that). Its descriptor is closed, and its
// notifier switched off, as soon as the socket closes, so neither outlives
// the connection nor keeps it open, and a number the system hands out again
// is never watched by a reader of an earlier connection. The notifier is off
// from the moment it fires until the session reads again: bytes that wait
// unread wake nobody.

#include <QByteArray>
#include <QObject>

class QSocketNotifier;
class QTcpSocket;
class QTimer;

class StreamReader : public QObject {
    Q_OBJECT
public:
    // How long the reader waits before it asks again for a descriptor of
    // its own when the process had none left.
    static constexpr int DescriptorRetryMs = 1000;

    // A child of `socket`, which from now on buffers one byte at most.
    explicit StreamReader(QTcpSocket* socket);
    ~StreamReader() override;

    // Up to `max` bytes received and not taken yet, in order. Empty when
    // none is there now (readyRead() follows when some come, or the end of
    // the stream) or when the stream has ended (atEnd()).
    QByteArray read(qint64 max);
    // The peer has ended its stream (or reset it) and every byte before
    // the end has been taken.
    bool atEnd() const { return bEnded; }
    // The stream ended by a reset: the peer reads nothing more.
    bool wasReset() const { return bResetSent; }

    // The descriptor the reader watches, -1 when none (tests).
    int descriptor() const { return mFd; }
    // How often its notifier has fired (tests: bytes that wait unread must
    // not wake the reader again and again).
    int activations() const { return mActivations; }

signals:
    // Bytes, or the end of the stream, can be read.
    void readyRead();
    // The peer reset the connection: nothing it is sent will reach it.
    // Always from the event loop, never from inside read().
    void reset();

private:
    void onActivated();
    // Takes the descriptor of its own; false (and asked again later) when
    // the process has none left.
    bool takeDescriptor();
    // Watches that descriptor once the socket holds its byte.
    void watch();
    // The socket closes: the descriptor and the watch go at once.
    void release();
    // The stream was reset: atEnd(), and reset() from the event loop.
    void endByReset();

    QTcpSocket* mSocket;
    int mFd = -1;
    QSocketNotifier* mNotifier = nullptr;
    QTimer* mRetry = nullptr;
    // Bytes of the socket's own buffer already taken (they stay there).
    qint64 mTaken = 0;
    bool bEnded = false;
    bool bReleased = false;
    bool bResetSent = false;
    int mActivations = 0;
};
