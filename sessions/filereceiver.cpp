#include "filereceiver.h"

#include "uploadcheck.h"

#include <QFile>

#include <cstdio>
#include <limits>

namespace upload {

namespace {

const QByteArray kSizeTag("File size");
const QByteArray kHashTag("File hash ");
constexpr int kHashDigits = 32;

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The trailer says all it can: its hash is whole, or a line end follows
// other bytes, or it has grown past any trailer's size.
bool trailerComplete(const QByteArray& trailer)
{
    const int tag = trailer.indexOf(kHashTag);
    if (tag >= 0 && trailer.size() - tag - kHashTag.size() >= kHashDigits)
        return true;
    if (trailer.size() > MaxSizeLineBytes)
        return true;
    bool text = false;
    for (char c : trailer) {
        if (c == '\r' || c == '\n') {
            if (text)
                return true;
        } else {
            text = true;
        }
    }
    return false;
}

} // namespace

QByteArray trailerHash(const QByteArray& trailer)
{
    const int tag = trailer.indexOf(kHashTag);
    if (tag < 0)
        return QByteArray();
    const QByteArray digits = trailer.mid(tag + kHashTag.size(), kHashDigits);
    if (digits.size() < kHashDigits)
        return QByteArray();
    for (char c : digits) {
        if (!isHexDigit(c))
            return QByteArrayLiteral("x");
    }
    return digits.toLower();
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
    case Completion::None:
    case Completion::Saved:
        break;
    }
    return QString();
}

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

FileReceiver::~FileReceiver()
{
    abandon();
}

QString FileReceiver::tempPath(const QString& path)
{
    return path + QStringLiteral(".part");
}

void FileReceiver::start(const QString& path, qint64 maxSize, bool removeAtStart)
{
    abandon();
    mPath = path;
    mMaxSize = maxSize;
    mFileBuffer.clear();
    mFirstByte = true;
    mState = SizeLineWait;
    if (removeAtStart && QFile::exists(path))
        QFile::remove(path);
}

void FileReceiver::abandon()
{
    if (mFile) {
        mFile->close();
        QFile::remove(mFile->fileName());
        mFile.reset();
    }
    mFileBuffer.clear();
    mTrailer.clear();
    mFirstByte = false;
    mState = Idle;
}

Outcome FileReceiver::feed(const QByteArray& chunk)
{
    Outcome out;
    if (mState == SizeLineWait) {
        mFileBuffer += chunk;
        takeSizeLine(out);
    } else if (mState == Data) {
        receivePart(chunk, out);
    } else if (mState == Trailer) {
        takeTrailer(chunk, out);
    }
    return out;
}

Outcome FileReceiver::expire()
{
    Outcome out;
    if (mState == Trailer) {
        finish(out);
    } else if (mState != Idle) {
        out.traces << QStringLiteral("Upload timeout, abandoned: ") + mPath;
        abandon();
        out.completion = Completion::TimedOut;
    }
    return out;
}

void FileReceiver::takeSizeLine(Outcome& out)
{
    if (mFirstByte && !mFileBuffer.isEmpty()) {
        mFirstByte = false;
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
    if (end < 0) {
        if (mFileBuffer.size() - from > MaxSizeLineBytes) {
            out.traces << QStringLiteral("Size line too long, dropped");
            refuse(out, QByteArray(), true);
            return;
        }
        if (pos < 0 && mFileBuffer.endsWith('\r')) {
            out.traces << QStringLiteral("No size line");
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
    mDiscard = mMaxSize >= 0 && mFileSize > mMaxSize;
    mWriteFailed = false;
    mHash.reset();
    if (!mDiscard) {
        mFile.reset(new QFile(tempPath(mPath)));
        if (!mFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            out.traces << QStringLiteral("Error open file ") + mFile->fileName() + QLatin1Char('!');
            mFile.reset();
            mWriteFailed = true;
        }
    }
    receivePart(rest, out);
}

void FileReceiver::refuse(Outcome& out, const QByteArray& rest, bool lineGoesOn, bool endedByCR)
{
    out.traces << QStringLiteral("Error, wrong file size!");
    abandon();
    out.completion = Completion::Refused;
    out.rest = rest;
    out.lineGoesOn = lineGoesOn;
    out.endedByCR = endedByCR;
}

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
    mReceived += taken;
    if (mReceived < mFileSize)
        return;
    mState = Trailer;
    mTrailer.clear();
    takeTrailer(data.mid(taken), out);
}

void FileReceiver::takeTrailer(const QByteArray& data, Outcome& out)
{
    out.trailer += data;
    mTrailer += data;
    if (trailerComplete(mTrailer))
        finish(out);
}

void FileReceiver::finish(Outcome& out)
{
    if (!mTrailer.isEmpty())
        out.traces << QStringLiteral("Hash: ") + QString::fromLatin1(mTrailer);
    out.traces << QStringLiteral("Full file received") << mPath;
    mState = Idle;
    if (mDiscard) {
        abandon();
        out.completion = Completion::TooBig;
        return;
    }
    Completion completion = Completion::NotSaved;
    if (mFile && !mWriteFailed) {
        const QString temp = mFile->fileName();
        const bool written = mFile->flush();
        mFile->close();
        const QByteArray hash = trailerHash(mTrailer);
        if (!written || mFile->error() != QFileDevice::NoError) {
            out.traces << QStringLiteral("Error, file not saved ") + mPath;
        } else if (!hash.isEmpty() && hash != mHash.result().toHex()) {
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
