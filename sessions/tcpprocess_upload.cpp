// Uploads on a TCP session: the interpreter's announcement, the session's
// own "bootmode" and "firmware" words, the received bytes of states
// stFILEINFO and stFILEDATA with their time limit, and what a complete file
// sets off.

#include "tcpprocess.h"

#include "log.h"
#include "platform.h"
#include "setcommand.h"

#include <QFile>
#include <QTimer>
#include <QTcpSocket>

using namespace login;

namespace {

const char kCardsConfig[] = "cardsConfig.json";
const char kSsuConfig[] = "ssuConfig.json";
const char kFirmwareHex[] = "firmware.hex";
const char kFirmwareBM[] = "firmware.BM";

// The size byte of the firmware start frame counts thousands of bytes in 8
// bits: a larger image cannot be announced to the card.
constexpr qint64 kFirmwareMaxSize = 255999;

constexpr int kControllerSlot = 18;

// 77 03 20 SS and the CRC place.
QByteArray bootModeFrame(int slot)
{
    QByteArray frame = QByteArray::fromHex("7703200000");
    frame[3] = char(slot);
    return frame;
}

// 77 05 64 SS NN 00 and the CRC place, NN the thousands of bytes.
QByteArray firmwareStartFrame(int slot, qint64 size)
{
    QByteArray frame = QByteArray::fromHex("77056400000000");
    frame[3] = char(slot);
    frame[4] = char((size / 1000) & 0xff);
    return frame;
}

} // namespace

void TCPprocess::onSetFileCmd(qintptr sockId, QString filePath)
{
    if (sockId < 0 || !mapClients.contains(sockId))
        return;
    mapClients[sockId].uploadPending = false;
    // The line's answer is the upload's, given here.
    answerGiven(sockId);
    startUpload(sockId, filePath);
    // Bytes already read wait for the size line code.
    serveSession(sockId);
}

void TCPprocess::startUpload(qintptr sockId, const QString& filePath)
{
    auto it = mapClients.find(sockId);
    if (it == mapClients.end())
        return;
    if (!it->upload)
        it->upload = std::make_shared<upload::FileReceiver>();
    // The card bus link sends "firmware.hex" to any card that reports ready:
    // the old image goes at once and a too large one is never installed.
    const bool firmware = filePath == platform::appFile(QLatin1String(kFirmwareHex));
    const upload::Completion started = it->upload->start(filePath, firmware ? kFirmwareMaxSize : -1, firmware);
    it->state = stFILEINFO;
    if (!it->uploadTimer && it->socket) {
        it->uploadTimer = new QTimer(it->socket);
        it->uploadTimer->setSingleShot(true);
        connect(it->uploadTimer, &QTimer::timeout, this, [this, sockId] { uploadTimerExpired(sockId); });
    }
    ++it->trailerWait;
    it->trailerArmed = false;
    if (it->uploadTimer)
        it->uploadTimer->start(mUploadTimeoutMs);
    if (started == upload::Completion::Busy) {
        // Told at once; the bytes the client sends for it are dropped.
        zlog() << "Upload to" << filePath << "refused: another one of the file is in progress";
        const QString user = it->user;
        sendToClient(sockId, upload::refusalText(started), true, true, user);
    }
}

void TCPprocess::feedUpload(qintptr sockId, const QByteArray& bytes)
{
    auto it = mapClients.find(sockId);
    if (it == mapClients.end())
        return;
    if (!it->upload) {
        it->state = stCOMMAND;
        return;
    }
    settleUpload(sockId, it->upload->feed(bytes));
}

void TCPprocess::uploadTimerExpired(qintptr sockId)
{
    const auto it = mapClients.constFind(sockId);
    if (it == mapClients.constEnd() || !it->upload || (it->state != stFILEINFO && it->state != stFILEDATA))
        return;
    settleUpload(sockId, it->upload->expire());
    serveSession(sockId);
}

void TCPprocess::trailerWaitOver(qintptr sockId, int serial)
{
    const auto it = mapClients.find(sockId);
    if (it == mapClients.end() || it->trailerWait != serial)
        return;
    it->trailerArmed = false;
    if (!it->upload || it->upload->state() != upload::FileReceiver::Trailer)
        return;
    // Bytes came since the call was set: the wait goes on from the last.
    const qint64 left = it->trailerDue - steadyClock();
    if (left > 0) {
        armTrailerWait(sockId, int(left));
        return;
    }
    settleUpload(sockId, it->upload->expire());
    serveSession(sockId);
}

void TCPprocess::armTrailerWait(qintptr sockId, int ms)
{
    auto it = mapClients.find(sockId);
    if (it == mapClients.end() || it->trailerArmed)
        return;
    it->trailerArmed = true;
    const int serial = it->trailerWait;
    runAfter(ms, [this, sockId, serial] { trailerWaitOver(sockId, serial); });
}

void TCPprocess::settleUpload(qintptr sockId, const upload::Outcome& out)
{
    auto it = mapClients.find(sockId);
    if (it == mapClients.end())
        return;
    for (const QString& trace : out.traces)
        zlog() << trace;
    if (out.completion == upload::Completion::None) {
        const upload::FileReceiver::State received = it->upload->state();
        it->state = received == upload::FileReceiver::SizeLineWait ? stFILEINFO : stFILEDATA;
        // Every received byte starts the wait again: the time limit, or
        // behind the file the shorter wait for a trailer.
        if (received == upload::FileReceiver::Trailer) {
            if (it->uploadTimer)
                it->uploadTimer->stop();
            it->trailerDue = steadyClock() + mTrailerWaitMs;
            armTrailerWait(sockId, mTrailerWaitMs);
        } else if (it->uploadTimer) {
            it->uploadTimer->start(mUploadTimeoutMs);
        }
        return;
    }
    if (it->uploadTimer)
        it->uploadTimer->stop();
    ++it->trailerWait;
    it->trailerArmed = false;
    it->state = stCOMMAND;
    // What followed the size line, or the file and its trailer, is command
    // input again; the rest of a line too long to be either is dropped up
    // to its end.
    it->input.putBack(out.rest, out.lineGoesOn, out.endedByCR);
    if (out.completion == upload::Completion::Refused)
        refuseUpload(sockId, out);
    else if (out.completion == upload::Completion::Dropped)
        zlog() << "The bytes of a refused upload to" << it->upload->filePath() << "have ended";
    else
        finishUpload(sockId, int(out.completion));
}

void TCPprocess::refuseUpload(qintptr sockId, const upload::Outcome& out)
{
    auto it = mapClients.find(sockId);
    if (it == mapClients.end())
        return;
    zlog() << "Upload to" << (it->upload ? it->upload->filePath() : QString()) << "refused at its size line";
    sendToClient(sockId, upload::refusalText(out.completion), true, true, it->user);
}

void TCPprocess::finishUpload(qintptr sockId, int completion)
{
    const ClientInfo client = mapClients.value(sockId);
    const QString path = client.upload ? client.upload->filePath() : QString();
    zlog() << "fileName" << path;
    // A refused upload sets nothing off: the old file is still in place.
    if (upload::Completion(completion) != upload::Completion::Saved) {
        sendToClient(sockId, upload::refusalText(upload::Completion(completion)), true, true, client.user);
        return;
    }
    const QString done = QStringLiteral("Command complete");
    sendToClient(sockId, done, true, true, client.user);

    if (path == platform::appFile(QLatin1String(kCardsConfig))) {
        zlog() << "set cardsConfig cmd";
        emit sCommand(sockId, QStringLiteral("set cardsConfig"), 105, kControllerSlot, 0, {});
    } else if (path == platform::appFile(QLatin1String(kSsuConfig))) {
        reloadSsuConfig();
    } else if (path == platform::appFile(QLatin1String(kFirmwareHex))) {
        zlog() << "Firmware received!!!";
        if (client.firmwareSlot != kControllerSlot) {
            QFile file(path);
            if (file.exists()) {
                const QByteArray frame = firmwareStartFrame(client.firmwareSlot, file.size());
                zlog() << "START FIRMWARE CMD" << frame << frame.toHex(' ');
                emit sUARTwrite(frame);
            }
        }
        sendToClient(sockId, done, true, true, client.user);
    }
}

void TCPprocess::reloadSsuConfig()
{
    emit sReadJSConfig(platform::appFile(QLatin1String(kSsuConfig)));
}

int TCPprocess::parseSetFileWords(const QString& line, const QString& keyword, qintptr sockId, int slot, int level)
{
    const QString user = sessionUser(sockId);
    // Every answer here is framed as any other: the line's echo and the
    // header line first.
    const QString prefix = line + QStringLiteral("\r\n") + headerLine();
    const QString refusal = QStringLiteral("Not allowed to a user with this level!");
    if (keyword.contains(QLatin1String("bootmode"))) {
        if (slot == kControllerSlot) {
            sendToClient(sockId, prefix + QStringLiteral("Address error!"), true, true, user);
            if (bDebug)
                zlog() << "parseSetCmd firmware, return 1";
            return 1;
        }
        if (level == 1) {
            if (bDebug)
                zlog() << "parseSetCmd firmware Not allowed, return 2";
            sendToClient(sockId, prefix + refusal, true, true, user);
            return 2;
        }
        const QByteArray frame = bootModeFrame(slot);
        zlog() << "BOOT MODE CMD" << frame << frame.toHex(' ');
        emit sUARTwrite(frame);
        sendToClient(sockId, prefix + QStringLiteral("Command complete"), true, true, user);
        if (bDebug)
            zlog() << "parseSetCmd firmware, return 1";
        return 1;
    }
    if (!keyword.contains(QLatin1String("firmware")))
        return -1;
    if (level == 1) {
        if (bDebug)
            zlog() << "parseSetCmd ssuConfig Not allowed, return 2";
        sendToClient(sockId, prefix + refusal, true, true, user);
        return 2;
    }
    sendToClient(sockId, line + QStringLiteral("\r\n") + headerLine(), false, false, user);
    startUpload(sockId,
                platform::appFile(QLatin1String(slot == kControllerSlot ? kFirmwareBM : kFirmwareHex)));
    mapClients[sockId].firmwareSlot = slot;
    if (bDebug)
        zlog() << "parseSetCmd firmware, return 1";
    return 1;
}

void TCPprocess::markUploadPending(qintptr sockId, const QString& line)
{
    // Only a line the interpreter takes for an upload: a word in a value or
    // a tag text starts none.
    if (!setcmd::isUploadLine(line))
        return;
    auto it = mapClients.find(sockId);
    if (it == mapClients.end())
        return;
    const int serial = ++uploadHoldSerial;
    it->uploadPending = true;
    it->uploadHold = serial;
    it->uploadLine = line;
    runAfter(mUploadHoldMs, [this, sockId, serial] { uploadHoldExpired(sockId, serial); });
}

void TCPprocess::uploadHoldExpired(qintptr sockId, int serial)
{
    const auto it = mapClients.constFind(sockId);
    if (it == mapClients.constEnd() || !it->uploadPending || it->uploadHold != serial)
        return;
    zlog() << "No upload started on session" << sockId << "after its command";
    const QString line = it->uploadLine;
    endUploadPending(sockId, line);
}

void TCPprocess::endUploadPending(qintptr sockId, const QString& answered)
{
    auto it = mapClients.find(sockId);
    if (it == mapClients.end() || !it->uploadPending || answered != it->uploadLine)
        return;
    it->uploadPending = false;
    serveSession(sockId);
}
