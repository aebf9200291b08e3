#pragma once
// One file download on an operator session's byte stream: "File size ", the
// size in decimal and "\r\n", the file's bytes in parts of at most 1 MiB,
// then "File hash " and the MD5 of those bytes as 32 lower-case hexadecimal
// digits, with no line end.
//
// The sender never blocks its thread: a part is read from the file only when
// the one before has left the device's write buffer, so at most one part
// waits in it and memory stays at one part whatever the peer's pace. A peer
// that takes no byte for the stall time ends the download. Any device that
// reports bytesWritten() will do: a TCP socket or a serial port.

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QIODevice;

class FileSender : public QObject {
    Q_OBJECT
public:
    enum Outcome {
        Sent,    // every byte, the hash line included, has left the write buffer
        Stalled, // the peer took no byte for the stall time
        Broken,  // the device closed or refused a write
    };
    static constexpr qint64 PartSize = 1048576;
    static constexpr int StallMs = 30000;

    explicit FileSender(QIODevice* device, QObject* parent = nullptr);

    // The time without progress after which a download gives up.
    void setStallTimeout(int ms) { mStall.setInterval(ms); }
    // Writes the trace "Send new file part " with each part's length.
    void setPartTrace(bool on) { bPartTrace = on; }

    // Opens `path` and starts the download. When the file cannot be opened
    // it writes "Error open file <path>!" to the debug channel, sends nothing
    // and returns false; finished() then never comes.
    bool start(const QString& path);

    // The announced size and the file bytes written so far.
    qint64 fileSize() const { return mSize; }
    qint64 bytesSent() const { return mSent; }

signals:
    // Once per started download, from the event loop (never from inside
    // start()); not at all when the sender is deleted first.
    void finished(int outcome);

private:
    void onBytesWritten();
    void onStalled();
    void onClosing();
    // Reads and writes the next part, or the hash line after the last one.
    void writeNext();
    bool writeAll(const QByteArray& bytes);
    void finish(Outcome outcome);

    QPointer<QIODevice> mDevice;
    QFile mFile;
    QCryptographicHash mHash { QCryptographicHash::Md5 };
    QTimer mStall;
    qint64 mSize = 0;
    qint64 mSent = 0;
    bool bHashWritten = false;
    bool bWaiting = false; // written bytes wait in the device
    bool bRunning = false;
    bool bPartTrace = false;
};
