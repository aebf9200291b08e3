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
    mDropping = false;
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
    mDropping = false;
    mState = Idle;
}

Outcome FileReceiver::feed(const QByteArray& chunk)
{
    Outcome out;
    if (mState == SizeLineWait) {
        mFileBuffer += chunk;
        takeSizeLines(out);
    } else if (mState == Data) {
        receivePart(chunk, out);
    }
    return out;
}

void FileReceiver::takeSizeLines(Outcome& out)
{
    for (;;) {
        if (mDropping) {
            const int lf = mFileBuffer.indexOf('\n');
            if (lf < 0) {
                mFileBuffer.clear();
                return;
            }
            mFileBuffer.remove(0, lf + 1);
            mDropping = false;
        }
        const int pos = mFileBuffer.indexOf(kSizeTag);
        if (pos < 0) {
            // Only the bytes behind the last LF may still become a size line.
            const int last = mFileBuffer.lastIndexOf('\n');
            if (last >= 0)
                mFileBuffer.remove(0, last + 1);
        } else {
            mFileBuffer.remove(0, pos);
        }
        const int lf = pos < 0 ? -1 : mFileBuffer.indexOf('\n');
        if (lf < 0) {
            if (mFileBuffer.size() > MaxSizeLineBytes) {
                out.traces << QStringLiteral("Size line too long, dropped");
                mFileBuffer.clear();
                mDropping = true;
            }
            return;
        }
        const QByteArray line = mFileBuffer.left(lf);
        const QByteArray rest = mFileBuffer.mid(lf + 1);
        mFileBuffer.clear();
        const SizeLine size = parseSizeLine(line);
        if (!size.sizeText.isNull())
            out.traces << QStringLiteral("New file size ") + size.sizeText;
        if (!size.valid) {
            out.traces << QStringLiteral("Error, wrong file size!");
            mFileBuffer = rest;
            continue;
        }
        if (!rest.isEmpty())
            out.traces << QStringLiteral("File data ater info str!!!!");

        mState = Data;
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
        return;
    }
}

void FileReceiver::receivePart(const QByteArray& data, Outcome& out)
{
    const qint64 over = mReceived + data.size() - mFileSize;
    int taken = data.size();
    if (over >= 1) {
        taken = data.size() - int(over);
        out.trailer = data.mid(taken);
        out.traces << QStringLiteral("Last file part, size ") + QString::number(taken);
        out.traces << QStringLiteral("Hash: ") + QString::fromLatin1(out.trailer);
    }
    if (taken > 0 && mFile && !mWriteFailed) {
        mHash.addData(data.constData(), taken);
        if (mFile->write(data.constData(), taken) != taken) {
            out.traces << QStringLiteral("Error write file ") + mFile->fileName() + QLatin1Char('!');
            mWriteFailed = true;
        }
    }
    mReceived += taken;
    if (mReceived >= mFileSize)
        finish(out);
}

void FileReceiver::finish(Outcome& out)
{
    out.traces << QStringLiteral("Full file received") << mPath;
    mState = Idle;
    if (mDiscard) {
        out.completion = Completion::TooBig;
        return;
    }
    Completion completion = Completion::NotSaved;
    if (mFile && !mWriteFailed) {
        const QString temp = mFile->fileName();
        const bool written = mFile->flush();
        mFile->close();
        const QByteArray hash = trailerHash(out.trailer);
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
