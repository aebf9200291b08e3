#pragma once
// The receiving side of an upload on an operator session, as plain logic
// shared by the TCP sessions and the serial consoles: the size line, then the
// announced number of raw bytes, then a trailer that may carry the file's
// MD5.
//
// On the wire: "File size " and the size in decimal, ended by LF (a CR before
// it allowed); text before "File size" in what has been received is ignored.
// The bytes behind the LF are file data. The bytes behind the last file byte
// are told by what they are, however they were cut into chunks (readTrailer):
// "File hash " with 32 hexadecimal digits and a line end is the trailer, and
// the file must have that MD5; bytes that cannot begin "File hash " are the
// session's input again (Outcome::rest), so a command line sent behind a
// file without a trailer is run. Anything else that begins "File hash " is
// a malformed trailer and refuses the file. The session waits TrailerWaitMs
// (waitMs()) for the first byte behind the file and for the rest of a
// trailer that has begun, then ends the wait (expire()).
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
// One upload of a file at a time in the whole program: an upload started
// while another one of the same file is in progress, in any session or
// console (their threads differ: a set guarded by a mutex holds the files in
// progress), is refused at its start (Completion::Busy); its bytes are taken
// and dropped all the same, never read as commands.
//
// The bytes go to a temporary file of the upload's own beside the target
// (tempPrefix() and a suffix made only once), which replaces the target by
// rename only when the upload is complete, its hash matches and its content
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

// How long a session waits behind the last file byte for the first byte of
// a trailer, and for the rest of a trailer that has begun: long enough for
// a lost segment to be sent again.
constexpr int TrailerWaitMs = 2000;

// The time limit of an upload that receives nothing: `standard`, or in a
// sandbox (SSU_ROOT set) the milliseconds given in SSU_UPLOAD_TIMEOUT_MS,
// so that a test of the whole program need not wait the real limit.
int timeLimitMs(int standard);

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

// What the bytes received behind the last file byte say.
struct TrailerRead {
    enum Kind {
        Waiting,   // nothing yet, or a beginning of a trailer: more may come
        None,      // no trailer: the bytes from `used` on are the session's input
        Hash,      // a trailer with the file's MD5 in `hash`
        Malformed, // begins "File hash " but is no trailer: the file is refused
    };
    Kind kind = Waiting;
    QByteArray hash; // Hash: the 32 digits in lower case
    // Bytes that belong to the trailer: the line ends before it, its line
    // and its line end (None: the line ends before the input).
    int used = 0;
    // Malformed: a line past MaxSizeLineBytes; its further bytes up to its
    // end are the trailer's too.
    bool lineGoesOn = false;
    // Its line end was a CR, the last byte received: an LF that comes next
    // belongs to it.
    bool endedByCR = false;
};

// `bytes`: everything received behind the last file byte. Line ends before
// the trailer are skipped. A trailer is "File hash ", 32 hexadecimal digits
// (either case) and a line end (CR, LF or CR LF). Bytes that cannot begin
// "File hash " are no trailer (None). A line that begins "File hash " and is
// not a trailer is Malformed once its line end has come. With `waitOver` the
// bytes are all there will be: a trailer needs no line end, and a beginning
// of "File hash " cut short is Malformed.
TrailerRead readTrailer(const QByteArray& bytes, bool waitOver);

enum class Completion {
    None,     // not complete yet
    Saved,    // the file is in place
    NotSaved, // the bytes were taken and dropped: the target could not be written
    TooBig,   // the bytes were taken and dropped: more than the receiver's limit
    WrongHash,   // the bytes were taken and dropped: their MD5 is not the trailer's, or the trailer is malformed
    WrongFormat, // the bytes were taken and dropped: not what the target must hold
    Refused,     // the size line was refused: no upload, the receiver is idle
    TimedOut,    // no byte came in time: the bytes so far were dropped
    Busy,        // start(): another upload of the file is in progress; this one is refused
    Dropped,     // the bytes of an upload refused at its start have ended (nothing more to tell)
};

// The reply line of an upload that did not replace its file; empty for
// Completion::Saved, Completion::None and Completion::Dropped.
QString refusalText(Completion completion);

// What one received chunk did.
struct Outcome {
    Completion completion = Completion::None;
    QByteArray trailer;  // the trailer's bytes, once the upload is complete
    QStringList traces;  // debug lines
    // The bytes received behind the refused size line, or behind the
    // complete upload's file and trailer: the session's input again;
    // whether that line has no end yet (too long): its further bytes up to
    // its end are not the session's commands; whether it ended with the
    // last byte received, a CR: an LF that comes next belongs to it.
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
    // Completion::Busy when another upload of `path` is in progress in the
    // program: this one is refused, and the receiver only takes its bytes
    // (its size line, file and trailer) and drops them, ending with
    // Completion::Dropped; bytes that cannot begin its size line end it at
    // once and go back to the session as they came. Else Completion::None.
    Completion start(const QString& path, qint64 maxSize = -1, bool removeAtStart = false);
    // Takes one received chunk whole (state SizeLineWait, Data or Trailer);
    // a refused size line hands back what follows it.
    Outcome feed(const QByteArray& chunk);
    // The session's wait ran out (see waitMs): an upload still waiting for
    // its size line or file bytes ends (Completion::TimedOut, its temporary
    // file goes); one waiting for its trailer completes with the bytes
    // received behind the file. Nothing happens when idle.
    Outcome expire();
    // How long the session waits from now for the next bytes before it
    // calls expire(): `trailerMs` for a trailer, else `idleMs`.
    int waitMs(int idleMs, int trailerMs = TrailerWaitMs) const { return mState == Trailer ? trailerMs : idleMs; }
    // Ends an upload that will not complete; the temporary file goes.
    void abandon();

    State state() const { return mState; }
    const QString& filePath() const { return mPath; }
    qint64 fileSize() const { return mFileSize; }
    qint64 receivedSize() const { return mReceived; }
    // The temporary file of the upload in progress; empty when there is none.
    QString tempFilePath() const;
    // Every temporary file of an upload into `path` is named this and a
    // suffix of its own (never the target's own name).
    static QString tempPrefix(const QString& path);

private:
    void takeSizeLine(Outcome& out);
    void refuse(Outcome& out, const QByteArray& rest, bool lineGoesOn = false, bool endedByCR = false);
    void receivePart(const QByteArray& data, Outcome& out);
    void takeTrailer(const QByteArray& data, bool waitOver, Outcome& out);
    void finish(const TrailerRead& trailer, Outcome& out);
    bool openTempFile();

    State mState = Idle;
    QString mPath;
    qint64 mMaxSize = -1;
    QByteArray mFileBuffer; // bytes of a size line that has no end yet
    bool mFirstByte = false; // no byte received since start()
    bool mClaimed = false;   // this upload holds its file (no other may run)
    bool mBusy = false;      // refused at its start: its bytes are dropped
    qint64 mFileSize = -1;
    qint64 mReceived = 0;
    bool mDiscard = false;     // the bytes are counted and dropped
    bool mWriteFailed = false; // the temporary file could not take them
    QByteArray mTrailer; // received behind the last file byte
    std::unique_ptr<QFile> mFile;
    QCryptographicHash mHash { QCryptographicHash::Md5 }; // of the file bytes taken
};

} // namespace upload
