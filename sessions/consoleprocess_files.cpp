// Files on a console: the three uploads the interpreter announces ("ssu_rec.db",
// "ssuConfig.json", "cardsConfig.json"), each with a time limit since a
// console cannot leave an upload any other way, and the download of
// "currConfig.json". A console has no firmware upload and no database
// download.

#include "consoleprocess.h"

#include "filereceiver.h"
#include "log.h"
#include "logindialogue.h"
#include "platform.h"
#include "setcommand.h"

#include <QTimer>

using namespace login;

namespace {

const char kCardsConfig[] = "cardsConfig.json";
const char kSsuConfig[] = "ssuConfig.json";

constexpr int kControllerSlot = 18;

} // namespace

void ConsoleProcess::markUploadPending(const QString& line)
{
    // Only a line the interpreter takes for an upload: a word in a value or
    // a tag text starts none.
    if (!setcmd::isUploadLine(line))
        return;
    uploadPending = true;
    ++mUploadHold;
    // Bounded like an upload: the console is never held for good.
    mUploadTimer->start(mUploadTimeoutMs);
}

void ConsoleProcess::onSetFileCmd(qintptr id, QString filePath)
{
    if (id != sockId || !mReceiver)
        return;
    if (state != stCOMMAND) {
        zlog() << "Upload to" << filePath << "refused: no session on" << mPortName;
        return;
    }
    uploadPending = false;
    // The upload is the line's reply; the lines after it wait for its end.
    lineAnswered();
    const upload::Completion started = mReceiver->start(filePath);
    state = stFILEINFO;
    mUploadTimer->start(mUploadTimeoutMs);
    if (started == upload::Completion::Busy) {
        // Told at once; the bytes the terminal sends for it are dropped.
        zlog() << "Upload to" << filePath << "refused: another one of the file is in progress";
        sendToClient(upload::refusalText(started), true, true, user);
    }
    // Bytes already received are the upload's.
    serveInput();
}

void ConsoleProcess::feedUpload(const QByteArray& bytes)
{
    settleUpload(mReceiver->feed(bytes));
}

void ConsoleProcess::settleUpload(const upload::Outcome& out)
{
    for (const QString& trace : out.traces)
        zlog() << trace;
    const upload::FileReceiver::State received = mReceiver->state();
    if (out.completion == upload::Completion::None) {
        state = received == upload::FileReceiver::SizeLineWait ? stFILEINFO : stFILEDATA;
        // Every received byte starts the wait again: the time limit, or
        // behind the file the shorter wait for a trailer.
        mUploadTimer->start(mReceiver->waitMs(mUploadTimeoutMs, mTrailerWaitMs));
        return;
    }
    mUploadTimer->stop();
    state = stCOMMAND;
    // Before the reply: what followed the size line, or the file and its
    // trailer, is command input again, ahead of what arrives later.
    mInput.putBack(out.rest, out.lineGoesOn, out.endedByCR);
    if (out.completion == upload::Completion::Refused)
        refuseUpload(out);
    else if (out.completion == upload::Completion::Dropped)
        zlog() << "The bytes of a refused upload to" << mReceiver->filePath() << "have ended";
    else
        finishUpload(int(out.completion));
}

void ConsoleProcess::refuseUpload(const upload::Outcome& out)
{
    zlog() << "Upload to" << mReceiver->filePath() << "refused at its size line";
    sendToClient(upload::refusalText(out.completion), true, true, user);
}

void ConsoleProcess::finishUpload(int completion)
{
    const QString path = mReceiver->filePath();
    zlog() << "fileName " << path;
    // A refused upload sets nothing off: the old file is still in place.
    if (upload::Completion(completion) != upload::Completion::Saved) {
        sendToClient(upload::refusalText(upload::Completion(completion)), true, true, user);
        return;
    }
    sendToClient(QStringLiteral("Command complete"), true, true, user);
    if (path == platform::appFile(QLatin1String(kCardsConfig))) {
        emit sCommand(sockId, QStringLiteral("set cardsConfig"), 105, kControllerSlot, 0, {});
        zlog() << "after emit cmdSetCardsConfig";
    } else if (path == platform::appFile(QLatin1String(kSsuConfig))) {
        reloadSsuConfig();
    }
}

void ConsoleProcess::onUploadTimeout()
{
    if (state == stFILEINFO || state == stFILEDATA) {
        settleUpload(mReceiver->expire());
        serveInput();
        return;
    }
    if (uploadPending) {
        zlog() << "No upload started on" << mPortName << "after its command";
        uploadPending = false;
        serveInput();
    }
}

void ConsoleProcess::reloadSsuConfig()
{
    emit sReadJSConfig(platform::appFile(QLatin1String(kSsuConfig)));
}

void ConsoleProcess::onConfJsonReady(qintptr id, QString /*cmd*/, bool isReady)
{
    if (id != sockId || !isLoggedIn())
        return;
    const int ticket = holdTicket();
    const QByteArray prompt = replyBytes(QString(), true, true, user);
    writeOut({ { prompt, isReady ? platform::appFile(QStringLiteral("currConfig.json")) : QString() } });
    replyEnded(ticket);
}

void ConsoleProcess::onGetFileCmd(qintptr id, QString /*strData*/, QString filePath)
{
    if (id != sockId || !isLoggedIn())
        return;
    zlog() << "No download of" << filePath << "on" << mPortName;
    const int ticket = holdTicket();
    sendToClient(QString(), true, true, user);
    replyEnded(ticket);
}
