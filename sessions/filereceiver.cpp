/*
 * Takes one uploaded file out of a session's byte stream: a size line, exactly that many bytes,
 * then an optional hash trailer. start() claims the path, feed() moves through these steps,
 * several of them in one chunk if the bytes allow, and expire() ends the step that waits. The data
 * goes to a temporary file, renamed over the target only once hash and content are accepted; bytes
 * behind the upload go back in the Outcome. An upload whose path is already claimed runs through
 * the same steps with nothing written, so that its bytes are not read as commands.
 */
#include "filereceiver.h"

#include "uploadcheck.h"

#include "platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <mutex>

#include <unistd.h>

namespace upload {

namespace {

// Without a closing space, this tag matches both "File size 10" and "File size: 10"; the number is
// the third field either way.
const QByteArray kSizeTag("File size");
const QByteArray kHashTag("File hash ");
constexpr int kHashDigits = 32;

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// "File hash " and 32 hexadecimal digits, nothing more.
bool isHashLine(const QByteArray& line)
{
    if (line.size() != kHashTag.size() + kHashDigits || !line.startsWith(kHashTag))
        return false;
    for (int i = kHashTag.size(); i < line.size(); ++i) {
        if (!isHexDigit(line.at(i)))
            return false;
    }
    return true;
}

// The files whose upload is in progress, in every session and console of
// the program. The sessions live in different threads: the set is the one
// thing they share, and only under its mutex.
std::mutex gUploadsMutex;
QSet<QString> gUploads;

// Different spellings of one path must give one key: "/data/x/../a.json" and "/data/a.json" both
// become "/data/a.json". Symbolic links are not resolved.
QString uploadKey(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Test and insert happen under one lock, so of two threads asking for the same file just one gets
// true. Each true needs one releaseUpload().
bool claimUpload(const QString& path)
{
    const std::lock_guard<std::mutex> lock(gUploadsMutex);
    const QString key = uploadKey(path);
    if (gUploads.contains(key))
        return false;
    gUploads.insert(key);
    return true;
}

void releaseUpload(const QString& path)
{
    const std::lock_guard<std::mutex> lock(gUploadsMutex);
    gUploads.remove(uploadKey(path));
}

// Temporary file names made by this process.
std::atomic<quint64> gTempSerial { 0 };

} // namespace

// The environment can change the limit only under a sandbox root; an unset, non-numeric, zero or
// negative value leaves the standard one.
int timeLimitMs(int standard)
{
    if (platform::sandboxRoot().isEmpty())
        return standard;
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("SSU_UPLOAD_TIMEOUT_MS", &ok);
    return ok && ms > 0 ? ms : standard;
}

// Judges all the trailer bytes gathered so far, from their start on each call. With waitOver set
// the answer is never Waiting, so the caller can always finish. For CR LF, "File hash ", 32 digits
// and CR LF, at is 2, end is 42 and used becomes 46.
TrailerRead readTrailer(const QByteArray& bytes, bool waitOver)
{
    TrailerRead read;
    int at = 0;
    while (at < bytes.size() && isLineEnd(bytes.at(at)))
        ++at;
    const QByteArray text = bytes.mid(at);
    if (text.isEmpty()) {
        read.kind = waitOver ? TrailerRead::None : TrailerRead::Waiting;
        // While waiting nothing is used up; once the wait is over the bare line ends belong to the
        // file's end and are not handed on as empty commands.
        read.used = waitOver ? at : 0;
        return read;
    }
    // Bytes that cannot begin the trailer are no trailer.
    const int common = qMin(text.size(), kHashTag.size());
    // Only the shorter of the two lengths is compared, so "File h" still counts as a possible
    // trailer, while "set" is ruled out at its first byte and goes back whole as command input.
    if (text.left(common) != kHashTag.left(common)) {
        read.kind = TrailerRead::None;
        read.used = at;
        return read;
    }
    int end = -1;
    for (int i = kHashTag.size(); i < text.size(); ++i) {
        if (isLineEnd(text.at(i))) {
            end = i;
            break;
        }
    }
    if (end < 0) {
        // A line this long is no hash line, however it ends. What is here is used up, and
        // lineGoesOn tells the caller that the line's remainder is still to come.
        if (text.size() > MaxSizeLineBytes) {
            read.kind = TrailerRead::Malformed;
            read.used = bytes.size();
            read.lineGoesOn = true;
            return read;
        }
        if (!waitOver) {
            read.kind = TrailerRead::Waiting;
            return read;
        }
        // No more bytes are expected: the text so far is the whole line, so a tag cut short
        // becomes Malformed and a complete hash without a line end still counts.
        end = text.size();
    }
    const QByteArray line = text.left(end);
    read.used = at + end;
    if (end < text.size()) {
        ++read.used;
        if (text.at(end) == '\r') {
            if (end + 1 < text.size() && text.at(end + 1) == '\n')
                ++read.used;
            else if (end + 1 == text.size())
                read.endedByCR = true;
        }
    }
    if (isHashLine(line)) {
        read.kind = TrailerRead::Hash;
        // Lower case, because finish() compares it with the output of toHex().
        read.hash = line.mid(kHashTag.size()).toLower();
    } else {
        read.kind = TrailerRead::Malformed;
    }
    return read;
}

QString refusalText(Completion completion)
{
    switch (completion) {
    case Completion::NotSaved:
        return QStringLiteral("Error, file not saved!");
    case Completion::TooBig:
        return QStringLiteral("Error, firmware file too big!");
    case Completion::WrongHash:
        return QStringLiteral("Error, wrong file hash!");
    case Completion::WrongFormat:
        return QStringLiteral("Error, wrong file format!");
    case Completion::Refused:
        return QStringLiteral("Error, wrong file size!");
    case Completion::TimedOut:
        return QStringLiteral("Error, upload timeout!");
    case Completion::Busy:
        return QStringLiteral("Error, another upload of this file is in progress!");
    case Completion::None:
    case Completion::Saved:
    case Completion::Dropped:
        break;
    }
    return QString();
}

// Reads the third space-separated field: "File size 1234 x" gives 1234. Zero is valid, and the
// largest size is 2147483647. With fewer than three fields sizeText stays null, which the caller
// uses to leave out its trace.
SizeLine parseSizeLine(const QByteArray& line)
{
    SizeLine result;
    QByteArray bytes = line;
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const QStringList fields = QString::fromLatin1(bytes).split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (fields.size() < 3)
        return result;
    QString text = fields.at(2);
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    result.sizeText = text;
    bool ok = false;
    const qint64 size = text.toLongLong(&ok, 10);
    if (!ok || size < 0 || size > std::numeric_limits<qint32>::max())
        return result;
    result.valid = true;
    result.size = size;
    return result;
}

FileReceiver::FileReceiver() = default;

// A receiver destroyed in mid-upload would otherwise leave its temporary file behind and its path
// claimed for the life of the process.
FileReceiver::~FileReceiver()
{
    abandon();
}

QString FileReceiver::tempPrefix(const QString& path)
{
    return path + QStringLiteral(".part");
}

QString FileReceiver::tempFilePath() const
{
    return mFile ? mFile->fileName() : QString();
}

Completion FileReceiver::start(const QString& path, qint64 maxSize, bool removeAtStart)
{
    // Must come before mPath changes, since abandon() releases the claim by the old path.
    abandon();
    mPath = path;
    mMaxSize = maxSize;
    mFileBuffer.clear();
    mFirstByte = true;
    mState = SizeLineWait;
    mClaimed = claimUpload(path);
    // The state is already SizeLineWait, so a busy upload is still followed to its end; removal of
    // the old file below is left to the holder of the claim.
    mBusy = !mClaimed;
    if (mBusy)
        return Completion::Busy;
    if (removeAtStart && QFile::exists(path))
        QFile::remove(path);
    return Completion::None;
}

// Returns to Idle from any state and can be called repeatedly. It clears mBusy, so callers that
// need it copy it first; mPath stays.
void FileReceiver::abandon()
{
    if (mFile) {
        mFile->close();
        QFile::remove(mFile->fileName());
        mFile.reset();
    }
    // Only a receiver that holds the claim gives it up; a busy one would free the path under the
    // upload that owns it.
    if (mClaimed)
        releaseUpload(mPath);
    mClaimed = false;
    mBusy = false;
    mFileBuffer.clear();
    mTrailer.clear();
    mFirstByte = false;
    mState = Idle;
}

// In Idle the chunk is ignored and the completion stays None.
Outcome FileReceiver::feed(const QByteArray& chunk)
{
    Outcome out;
    if (mState == SizeLineWait) {
        mFileBuffer += chunk;
        takeSizeLine(out);
    } else if (mState == Data) {
        receivePart(chunk, out);
    } else if (mState == Trailer) {
        takeTrailer(chunk, false, out);
    }
    return out;
}

Outcome FileReceiver::expire()
{
    Outcome out;
    // All the file's bytes are here by now, so running out of time means only that no more trailer
    // comes, and the file is finished normally.
    if (mState == Trailer) {
        takeTrailer(QByteArray(), true, out);
    } else if (mState != Idle) {
        out.traces << QStringLiteral("Upload timeout, abandoned: ") + mPath;
        const bool busy = mBusy;
        // Typed behind an upload refused at its start, and no size line.
        if (busy && mState == SizeLineWait && !mFileBuffer.contains(kSizeTag))
            out.rest = mFileBuffer;
        abandon();
        out.completion = busy ? Completion::Dropped : Completion::TimedOut;
    }
    return out;
}

// Called again with the whole buffer as bytes arrive, until a line end or the length limit
// decides. Text before the tag is skipped: in "abFile size 10" and LF, from is 2.
void FileReceiver::takeSizeLine(Outcome& out)
{
    if (mFirstByte && !mFileBuffer.isEmpty()) {
        mFirstByte = false;
        // Just one LF, and only as the very first byte, is dropped; on its own it would count as
        // an empty line and refuse the upload.
        if (mFileBuffer.startsWith('\n'))
            mFileBuffer.remove(0, 1);
    }
    const int pos = mFileBuffer.indexOf(kSizeTag);
    const int from = pos < 0 ? 0 : pos;
    // The line ends at its LF; a CR followed by anything else ends it too,
    // and refuses it. A CR last waits for the byte behind it.
    int end = -1;
    bool crAlone = false;
    const char* data = mFileBuffer.constData();
    for (int i = from; i < mFileBuffer.size(); ++i) {
        if (data[i] == '\n') {
            end = i;
            break;
        }
        if (data[i] == '\r' && i + 1 < mFileBuffer.size() && data[i + 1] != '\n') {
            end = i;
            crAlone = true;
            break;
        }
    }
    if (mBusy && pos < 0
        && (end >= 0 || mFileBuffer.endsWith('\r') || mFileBuffer.size() > MaxSizeLineBytes)) {
        // An upload refused at its start whose first line is no size line:
        // the operator has given it up, and the line is a command.
        out.traces << QStringLiteral("No size line behind a refused upload");
        // The whole buffer goes back, line end included, so that the command runs as typed.
        const QByteArray rest = mFileBuffer;
        refuse(out, rest);
        return;
    }
    if (end < 0) {
        if (mFileBuffer.size() - from > MaxSizeLineBytes) {
            out.traces << QStringLiteral("Size line too long, dropped");
            refuse(out, QByteArray(), true);
            return;
        }
        if (pos < 0 && mFileBuffer.endsWith('\r')) {
            out.traces << QStringLiteral("No size line");
            // Nothing is left to hand back, but an LF may still follow this CR; endedByCR lets the
            // input treat both as one line end.
            refuse(out, QByteArray(), false, true);
            return;
        }
        mFileBuffer.remove(0, from);
        return;
    }
    const QByteArray rest = mFileBuffer.mid(end + 1);
    if (end - from > MaxSizeLineBytes) {
        out.traces << QStringLiteral("Size line too long, dropped");
        refuse(out, rest);
        return;
    }
    if (pos < 0) {
        out.traces << QStringLiteral("No size line");
        refuse(out, rest);
        return;
    }
    const QByteArray line = mFileBuffer.mid(from, end - from);
    mFileBuffer.clear();
    const SizeLine size = parseSizeLine(line);
    if (!size.sizeText.isNull())
        out.traces << QStringLiteral("New file size ") + size.sizeText;
    if (!size.valid || crAlone) {
        refuse(out, rest);
        return;
    }
    if (!rest.isEmpty())
        out.traces << QStringLiteral("File data ater info str!!!!");

    mState = Data;
    mFirstByte = false;
    mFileSize = size.size;
    mReceived = 0;
    // Discarded bytes are still counted up to the announced size, so that the end of the file is
    // found and the commands behind it are not lost.
    mDiscard = mBusy || (mMaxSize >= 0 && mFileSize > mMaxSize);
    mWriteFailed = false;
    mHash.reset();
    if (!mDiscard && !openTempFile()) {
        out.traces << QStringLiteral("Error open file ") + tempPrefix(mPath) + QLatin1Char('!');
        // The upload is not broken off here: its bytes are drained first, and finish() then
        // reports NotSaved.
        mWriteFailed = true;
    }
    // Called even with nothing behind the line, since a file of size 0 is complete at once and
    // must move on to its trailer.
    receivePart(rest, out);
}

bool FileReceiver::openTempFile()
{
    // A name of its own, made only by this open (O_EXCL): no other upload,
    // here or in another process, writes into it.
    const QString prefix = tempPrefix(mPath) + QLatin1Char('.') + QString::number(::getpid()) + QLatin1Char('.');
    // The temporary file lies beside the target, as a rename cannot cross file systems. A name
    // left by an earlier process is passed over for the next serial; a failure without such a file
    // has another cause, and trying again would not help.
    for (int tries = 0; tries < 16; ++tries) {
        std::unique_ptr<QFile> file(new QFile(prefix + QString::number(++gTempSerial)));
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            mFile = std::move(file);
            return true;
        }
        if (!file->exists())
            return false;
    }
    return false;
}

void FileReceiver::refuse(Outcome& out, const QByteArray& rest, bool lineGoesOn, bool endedByCR)
{
    out.traces << QStringLiteral("Error, wrong file size!");
    const bool busy = mBusy;
    abandon();
    out.completion = busy ? Completion::Dropped : Completion::Refused;
    out.rest = rest;
    out.lineGoesOn = lineGoesOn;
    out.endedByCR = endedByCR;
}

// Splits a chunk at the file's end. With size 10, 8 received and 5 new bytes, over is 3: 2 are
// written and 3 go to the trailer.
void FileReceiver::receivePart(const QByteArray& data, Outcome& out)
{
    const qint64 over = mReceived + data.size() - mFileSize;
    int taken = data.size();
    if (over >= 1) {
        taken = data.size() - int(over);
        out.traces << QStringLiteral("Last file part, size ") + QString::number(taken);
    }
    if (taken > 0 && mFile && !mWriteFailed) {
        mHash.addData(data.constData(), taken);
        if (mFile->write(data.constData(), taken) != taken) {
            out.traces << QStringLiteral("Error write file ") + mFile->fileName() + QLatin1Char('!');
            mWriteFailed = true;
        }
    }
    // Counts bytes taken from the stream, not bytes written, so a failed write does not shift the
    // file's end.
    mReceived += taken;
    if (mReceived < mFileSize)
        return;
    mState = Trailer;
    mTrailer.clear();
    takeTrailer(data.mid(taken), false, out);
}

void FileReceiver::takeTrailer(const QByteArray& data, bool waitOver, Outcome& out)
{
    mTrailer += data;
    const TrailerRead read = readTrailer(mTrailer, waitOver);
    if (read.kind == TrailerRead::Waiting) {
        // Line ends alone say nothing yet: they need not be kept.
        if (std::all_of(mTrailer.cbegin(), mTrailer.cend(), isLineEnd))
            mTrailer.clear();
        return;
    }
    out.trailer = mTrailer.left(read.used);
    out.rest = mTrailer.mid(read.used);
    out.lineGoesOn = read.lineGoesOn;
    out.endedByCR = read.endedByCR;
    finish(read, out);
}

void FileReceiver::finish(const TrailerRead& trailer, Outcome& out)
{
    if (!out.trailer.isEmpty())
        out.traces << QStringLiteral("Hash: ") + QString::fromLatin1(out.trailer);
    out.traces << QStringLiteral("Full file received") << mPath;
    // Checked before the size limit, since a busy upload sets mDiscard too and its refusal was
    // given at the start.
    if (mBusy) {
        abandon();
        out.completion = Completion::Dropped;
        return;
    }
    if (mDiscard) {
        abandon();
        out.completion = Completion::TooBig;
        return;
    }
    // NotSaved stands unless a later step replaces it. The claim is held until after the rename,
    // so no other receiver here can start on this path meanwhile.
    Completion completion = Completion::NotSaved;
    if (mFile && !mWriteFailed) {
        const QString temp = mFile->fileName();
        // On the disk before it takes the target's name: after a power cut
        // the target is the old file or the whole new one.
        const bool written = mFile->flush() && ::fsync(mFile->handle()) == 0;
        mFile->close();
        // Checked after close(), which may itself report an error. The content check then reads a
        // closed, complete file, while the target is still untouched.
        if (!written || mFile->error() != QFileDevice::NoError) {
            out.traces << QStringLiteral("Error, file not saved ") + mPath;
        } else if (trailer.kind == TrailerRead::Malformed
                   || (trailer.kind == TrailerRead::Hash && trailer.hash != mHash.result().toHex())) {
            out.traces << QStringLiteral("Error, wrong file hash ") + mPath;
            completion = Completion::WrongHash;
        } else if (!contentAccepted(mPath, temp)) {
            out.traces << QStringLiteral("Error, wrong file format ") + mPath;
            completion = Completion::WrongFormat;
        } else if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(mPath).constData()) != 0) {
            out.traces << QStringLiteral("Error, file not saved ") + mPath;
        } else {
            completion = Completion::Saved;
        }
    }
    // Gone once renamed; removed when it was refused or could not be saved.
    abandon();
    out.completion = completion;
}

} // namespace upload
