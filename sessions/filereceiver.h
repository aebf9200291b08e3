#pragma once
// The receiving side of an upload on an operator session, as plain logic
// shared by the TCP sessions and the serial consoles: the size line, then the
// announced number of raw bytes, then a trailer that is dropped.
//
// On the wire: "File size " and the size in decimal, ended by LF (a CR before
// it allowed); text before "File size" in what has been received is ignored.
// The bytes behind the LF are file data. Bytes beyond the announced size are
// the trailer: when it holds the file's MD5 as a download sends it ("File
// hash " and 32 hexadecimal digits), the received bytes must have that MD5;
// a trailer without it is traced and dropped. The trailer may come in later
// chunks than the last file byte: the receiver takes them (state Trailer)
// until its hash is whole, until a line end follows other bytes, or until
// the session ends the wait (expire(), after TrailerWaitMs).
//
// A size line that cannot start the upload is refused and ends it
// (Completion::Refused): a line without "File size", a size that is no
// decimal count from 0 to 2,147,483,647, a line ended by a CR alone (a CR
// as the last byte received waits for the next one, unless the line has no
// "File size" and is refused either way), or one longer than
// MaxSizeLineBytes. The bytes behind the refused line are the
// session's input again. An LF as the very first byte is the end of the
// command line's CR LF and is skipped.
//
// The bytes go to a temporary file beside the target, which replaces the
// target only when the upload is complete, its hash matches and its content
// passes the target's check (uploadcheck.h), so an abandoned, failed or
// refused upload leaves the old file as it was. Destroying a receiver in the
// middle of an upload removes the temporary file.

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QStringList>

#include <memory>

class QFile;

namespace upload {

// The size line is bounded like a command line, and so is a trailer.
constexpr int MaxSizeLineBytes = 4096;

// How long a session waits for a trailer behind the last file byte.
constexpr int TrailerWaitMs = 500;

// What one size line says.
struct SizeLine {
    bool valid = false;
    qint64 size = -1;
    QString sizeText; // the third field without CR and LF ("New file size ")
};

// One line without its LF, starting at "File size": split at single blanks
// (empty fields kept), the third field without CR and LF is the size, a
// decimal count from 0 to 2,147,483,647. The line counts up to its first NUL.
SizeLine parseSizeLine(const QByteArray& line);

// The MD5 a trailer announces: the 32 hexadecimal digits behind its first
// "File hash ", in lower case. Empty when the trailer holds no "File hash "
// or fewer than 32 bytes follow it (a trailer cut short by the chunking says
// nothing); "x" when the 32 bytes that follow are not all hexadecimal digits,
// which no MD5 matches.
QByteArray trailerHash(const QByteArray& trailer);

enum class Completion {
    None,     // not complete yet
    Saved,    // the file is in place
    NotSaved, // the bytes were taken and dropped: the target could not be written
    TooBig,   // the bytes were taken and dropped: more than the receiver's limit
    WrongHash,   // the bytes were taken and dropped: their MD5 is not the trailer's
    WrongFormat, // the bytes were taken and dropped: not what the target must hold
    Refused,     // the size line was refused: no upload, the receiver is idle
    TimedOut,    // no byte came in time: the bytes so far were dropped
};

// The reply line of an upload that did not replace its file; empty for
// Completion::Saved and Completion::None.
QString refusalText(Completion completion);

// What one received chunk did.
struct Outcome {
    Completion completion = Completion::None;
    QByteArray trailer;  // trailer bytes taken from this chunk
    QStringList traces;  // debug lines
    // Refused: the bytes received behind the refused line; whether that
    // line has no end yet (too long): its further bytes up to its end are
    // not the session's commands; whether it ended with the last byte
    // received, a CR: an LF that comes next belongs to it.
    QByteArray rest;
    bool lineGoesOn = false;
    bool endedByCR = false;
};

class FileReceiver {
public:
    // Trailer: every file byte is in, the trailer's bytes are awaited.
    enum State { Idle, SizeLineWait, Data, Trailer };

    FileReceiver();
    ~FileReceiver();
    FileReceiver(const FileReceiver&) = delete;
    FileReceiver& operator=(const FileReceiver&) = delete;

    // Waits for the size line of an upload into `path`; an upload still
    // running is abandoned. `maxSize` >= 0: a larger announced size is taken
    // and dropped (Completion::TooBig). `removeAtStart`: an existing target
    // is removed now, not only when the new file is complete.
    void start(const QString& path, qint64 maxSize = -1, bool removeAtStart = false);
    // Takes one received chunk whole (state SizeLineWait, Data or Trailer);
    // a refused size line hands back what follows it.
    Outcome feed(const QByteArray& chunk);
    // The session's wait ran out (see waitMs): an upload still waiting for
    // its size line or file bytes ends (Completion::TimedOut, its temporary
    // file goes); one waiting for its trailer completes with the trailer
    // received so far. Nothing happens when idle.
    Outcome expire();
    // How long the session waits from now for the next bytes before it
    // calls expire(): TrailerWaitMs for a trailer, else `idleMs`.
    int waitMs(int idleMs) const { return mState == Trailer ? TrailerWaitMs : idleMs; }
    // Ends an upload that will not complete; the temporary file goes.
    void abandon();

    State state() const { return mState; }
    const QString& filePath() const { return mPath; }
    qint64 fileSize() const { return mFileSize; }
    qint64 receivedSize() const { return mReceived; }
    // The temporary file beside `path` (never the target's own name).
    static QString tempPath(const QString& path);

private:
    void takeSizeLine(Outcome& out);
    void refuse(Outcome& out, const QByteArray& rest, bool lineGoesOn = false, bool endedByCR = false);
    void receivePart(const QByteArray& data, Outcome& out);
    void takeTrailer(const QByteArray& data, Outcome& out);
    void finish(Outcome& out);

    State mState = Idle;
    QString mPath;
    qint64 mMaxSize = -1;
    QByteArray mFileBuffer; // bytes of a size line that has no end yet
    bool mFirstByte = false; // no byte received since start()
    qint64 mFileSize = -1;
    qint64 mReceived = 0;
    bool mDiscard = false;     // the bytes are counted and dropped
    bool mWriteFailed = false; // the temporary file could not take them
    QByteArray mTrailer; // received behind the last file byte
    std::unique_ptr<QFile> mFile;
    QCryptographicHash mHash { QCryptographicHash::Md5 }; // of the file bytes taken
};

} // namespace upload
