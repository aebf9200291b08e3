// Downloads to a TCP session: "get ssuDB" sends a consistent copy of the
// live database that the store makes beside it (card polling paused only
// while it is made), "get ssuConfig" sends "currConfig.json" once the card
// bus link has written it. Both go out through the session's output, part by
// part as the client takes them, followed by "\r\n" and the prompt; the
// session's other output and its further lines wait behind them, while every
// other session is served all along.

#include "tcpprocess.h"

#include "log.h"
#include "platform.h"
#include "sessionoutput.h"

#include <QDir>
#include <QFile>

namespace {

// Snapshots live beside the database, one per request:
// "ssu.db.snapshot.<n>".
const QString SnapshotPrefix = QStringLiteral("ssu.db.snapshot.");

} // namespace

void TCPprocess::removeStaleSnapshots()
{
    // Left by a run that ended while a snapshot was being made or sent.
    QDir dir(platform::appDir());
    for (const QString& name : dir.entryList({ SnapshotPrefix + QLatin1Char('*') }, QDir::Files)) {
        zlog() << "Stale database snapshot removed:" << name;
        dir.remove(name);
    }
}

void TCPprocess::onGetFileCmd(qintptr sockId, QString strData, QString filePath)
{
    if (sockId < 0 || filePath != platform::appFile(QStringLiteral("ssu.db")))
        return;
    const auto it = mapClients.constFind(sockId);
    if (it == mapClients.constEnd() || !it->output)
        return;
    // The snapshot is made when the download's turn comes (makeDbSnapshot).
    it->output->queueDownload(replyBytes(QString(), true, true, it->user), QStringLiteral("before DB file send!"),
                              QStringLiteral("DB file sended!"));
    // Further lines are read once the download has ended.
    endUploadPending(sockId, strData);
    answerGiven(sockId);
}

void TCPprocess::makeDbSnapshot(qintptr sockId, int ticket)
{
    const QString snapshot = platform::appFile(SnapshotPrefix + QString::number(++snapshotSerial));
    if (pendingSnapshots.isEmpty())
        emit sPause(true);
    pendingSnapshots.insert(snapshot, ticket);
    emit sMakeDbSnapshot(sockId, snapshot);
}

void TCPprocess::onDbSnapshotReady(qintptr sockId, QString path, bool isReady)
{
    const auto pending = pendingSnapshots.find(path);
    if (pending == pendingSnapshots.end()) {
        zlog() << "Database snapshot nobody asked for:" << path;
        return;
    }
    const int ticket = pending.value();
    pendingSnapshots.erase(pending);
    // Polling runs again before the first byte goes out.
    if (pendingSnapshots.isEmpty())
        emit sPause(false);
    if (!isReady) {
        zlog() << "Error making the database snapshot" << path;
        QFile::remove(path);
    }
    const auto it = mapClients.constFind(sockId);
    const bool taken
        = it != mapClients.constEnd() && it->output && it->output->setFile(ticket, isReady ? path : QString(), true);
    // The session has ended meanwhile.
    if (!taken && isReady)
        QFile::remove(path);
}

void TCPprocess::onConfJsonReady(qintptr sockId, QString cmd, bool isReady)
{
    if (sockId < 0)
        return;
    const auto it = mapClients.constFind(sockId);
    if (it == mapClients.constEnd() || !it->output)
        return;
    // A file that could not be written still ends the answer with the prompt.
    if (!isReady)
        sendToClient(sockId, QString(), true, true, it->user);
    else
        it->output->queueFile(platform::appFile(QStringLiteral("currConfig.json")),
                              replyBytes(QString(), true, true, it->user),
                              QStringLiteral("before currConfig file send!"), QStringLiteral("currConfig file sended!"));
    endUploadPending(sockId, cmd);
    answerGiven(sockId);
}
