// The lines of a logged-in session: the forms handled here ("exit", the slot
// check and boot state of "get"), the relay of every other line to the
// interpreter, and every reply that reaches a session from the other workers.

#include "tcpprocess.h"

#include "converters.h"
#include "grammar.h"
#include "log.h"
#include "platform.h"
#include "replyformat.h"
#include "sessionoutput.h"

#include <QTcpSocket>

using namespace login;

QString TCPprocess::headerLine() const
{
    return reply::headerLine(serverParams.name);
}

QList<qintptr> TCPprocess::loggedInSessions() const
{
    QList<qintptr> ids;
    for (auto it = mapClients.constBegin(); it != mapClients.constEnd(); ++it) {
        if (it->state == stCOMMAND)
            ids << it.key();
    }
    return ids;
}

bool TCPprocess::checkSlotNumber(QString& digits, const QStringList& slotNums)
{
    if (digits.isEmpty())
        digits = QStringLiteral("18");
    return slotNums.contains(digits);
}

void TCPprocess::relayLine(qintptr sockId, const QString& line)
{
    // A line that contains "exit" never reaches the get check.
    if (line.contains(QLatin1String("exit"))) {
        if (parseSingleCmd(line, sockId) != 0)
            return;
    } else if (line.contains(QLatin1String("get "))) {
        if (parseGetCmd(line, sockId) != 0)
            return;
    } else if (line.contains(QLatin1String("set "))) {
        int slot = -1;
        const int result = parseSetCmd(line, sockId, slot);
        if (result == 1)
            writeUserLog(QStringLiteral("UserLog"), sockId, line, slot, mapClients.value(sockId).peerIP);
        if (result != 0)
            return;
    }
    markUploadPending(sockId, line);
    auto it = mapClients.find(sockId);
    if (it == mapClients.end())
        return;
    it->linesAtInterpreter << line;
    ++it->answersOwed;
    lineToInterpreter(sockId);
    emit sParseData(line, sockId, it->user, it->peerIP);
}

void TCPprocess::sendAddressError(qintptr sockId, const QString& line)
{
    sendToClient(sockId, reply::answerText(line, headerLine(), QStringLiteral("Address error!")), true, true,
                 sessionUser(sockId));
}

int TCPprocess::parseSingleCmd(const QString& line, qintptr sockId)
{
    QRegExp rx = grammar::expression(grammar::addressPrefix() + QStringLiteral("(help|exit)$"));
    if (rx.indexIn(line) != 0)
        return 0;
    QString digits = rx.cap(6);
    if (!checkSlotNumber(digits, lStrSlotNums)) {
        sendAddressError(sockId, line);
        return 1;
    }
    // "exit" of the controller itself ends the session without a word; of
    // another listed slot it does nothing.
    if (rx.cap(7) == QLatin1String("exit") && digits == QLatin1String("18"))
        endWhenAnswered(sockId);
    return 1;
}

int TCPprocess::parseGetCmd(const QString& line, qintptr sockId)
{
    QRegExp rx = grammar::expression(grammar::addressPrefix()
                                     + QStringLiteral("(get)( +)([a-zA-Z]+)(|\\d{1,2})(( +)([^ ]+))?$"));
    if (rx.indexIn(line) != 0)
        return 0;
    QString digits = rx.cap(6);
    if (digits.isEmpty())
        digits = QStringLiteral("18");
    bool isNumber = false;
    const int slot = digits.toInt(&isNumber);
    if (!isNumber || slot < 0 || slot > 18 || !cardsPresent.value(slot)) {
        sendAddressError(sockId, line);
        return 1;
    }
    if (!rx.cap(9).contains(QLatin1String("bootState")))
        return 0;
    if (slot == 18) {
        sendToClient(sockId, QString(), true, true, sessionUser(sockId));
    } else {
        answerOwed(sockId);
        emit sCommand(sockId, line, 14, slot, 0, {});
    }
    return 1;
}

void TCPprocess::onSendResult(qintptr sockId, QString cmd, QString msg, bool bAddNewLine, bool bWelcomeStr)
{
    if (sockId < 0)
        return;
    const QString text = cmd.isEmpty() ? msg : reply::answerText(cmd, headerLine(), msg);
    sendToClient(sockId, text, bAddNewLine, bWelcomeStr, sessionUser(sockId));
    if (bWelcomeStr) {
        endUploadPending(sockId, cmd);
        answerGiven(sockId);
    }
}

void TCPprocess::onSendStoredResult(qintptr sockId, qulonglong ticket, QString cmd, QString msg, bool bAddNewLine,
                                    bool bWelcomeStr, bool effectWaits)
{
    if (sockId < 0)
        return;
    const auto it = mapClients.find(sockId);
    if (it == mapClients.end() || !it->output || !it->socket
        || it->socket->state() != QAbstractSocket::ConnectedState)
        return;
    const QString user = it->user;
    // The error line in place of the line's whole answer, framed as any
    // answer: the first part of the answer carries it with the echo of the
    // line (the one at the interpreter's head: a closing reply alone names
    // none), a later part (the closing reply behind a reply R) only its line
    // end and prompt. Either has its header line read as it goes.
    QString fallbackLine;
    QString fallback;
    if (ticket != it->heldTicket) {
        fallbackLine = cmd.isEmpty() ? it->linesAtInterpreter.value(0) : cmd;
        fallback = effectWaits ? reply::notStoredNotInEffectYet() : reply::notStoredYet();
        it->heldTicket = ticket;
    }
    // A network change closes every session once stored, the asking one
    // without a word: only its error line, when not stored in time, is said.
    const bool silent = effectWaits && cmd.isEmpty() && msg.isEmpty();
    const SessionOutput::Reply fallbackReply = fallback.isEmpty()
        ? SessionOutput::Reply(replyBytes(QString(), bAddNewLine, bWelcomeStr, user))
        : SessionOutput::Reply((fallbackLine + QStringLiteral("\r\n")).toLocal8Bit(),
                               replyBytes(fallback, bAddNewLine, bWelcomeStr, user));
    it->output->writeWhenStored(
        ticket, silent ? SessionOutput::Reply() : heldReply(cmd, msg, bAddNewLine, bWelcomeStr, user), fallbackReply);
    if (bWelcomeStr) {
        endUploadPending(sockId, cmd);
        answerGiven(sockId);
    }
}

void TCPprocess::onSendAwaitedResult(qintptr sockId, qulonglong ticket, QString cmd)
{
    const auto it = mapClients.constFind(sockId);
    if (it == mapClients.constEnd() || !it->output || !it->socket
        || it->socket->state() != QAbstractSocket::ConnectedState)
        return;
    // The error line has the form of every other held answer's.
    it->output->awaitAnswer(ticket, heldReply(cmd, reply::notStoredNotInEffectYet(), true, true, sessionUser(sockId)));
    answerGiven(sockId);
}

void TCPprocess::onStored(qulonglong ticket, bool isStored)
{
    QList<qintptr> held;
    for (auto it = mapClients.constBegin(); it != mapClients.constEnd(); ++it) {
        if (it->output)
            it->output->stored(ticket, isStored);
        if (it->storeHold)
            held << it.key();
    }
    // The sessions that stopped reading for the store read on, as far as
    // their bound allows.
    for (const qintptr id : qAsConst(held))
        serveSession(id);
}

void TCPprocess::onLineParsed(qintptr sockId)
{
    lineFromInterpreter(sockId);
    auto it = mapClients.find(sockId);
    if (it != mapClients.end()) {
        if (!it->linesAtInterpreter.isEmpty())
            it->linesAtInterpreter.removeFirst();
        if (it->storeHold || it->exitPending)
            serveSession(sockId);
    }
    // The room it left goes to the sessions waiting for their turn.
    passTurns();
}

void TCPprocess::onCommandResult(qintptr sockId, QString strData, int /*slot*/, int command, QStringList lData,
                                 qulonglong ticket)
{
    if (sockId < 0)
        return;
    const QString crlf = QStringLiteral("\r\n");
    if (command == 15) {
        // A login: the event line goes to the other logged-in sessions whose
        // level is at least the new session's (at least Administrator for a
        // User login). An empty line (the management block is not in the
        // card plan) is no notice and reaches nobody.
        const int level = stringToUserLevel(lData.value(0));
        const QString line = lData.value(lData.size() - 1);
        if (level < 0 || line.isEmpty())
            return;
        const int needed = level > 0 ? level : 1;
        const QString header = headerLine();
        for (const qintptr id : loggedInSessions()) {
            if (id == sockId || mapUsers.value(sessionUser(id)).level < needed)
                continue;
            sendNotice(id, crlf + header + line);
        }
        return;
    }
    if (command == 105) {
        zlog() << "Restart application";
        platform::runInitScript(QStringLiteral("S60zor"), QStringLiteral("restart"));
        return;
    }
    const auto it = mapClients.constFind(sockId);
    QString body;
    if (command == 1 && lData.isEmpty())
        body = QStringLiteral("No active alarms");
    else
        body = lData.join(crlf);
    if (command == reply::LevelSetCommand && it != mapClients.constEnd() && it->output) {
        // An event level's answer takes the place its change keeps.
        const SessionOutput::Fill fill = it->output->fill(ticket, heldReply(strData, body + crlf, true, true, it->user));
        if (fill == SessionOutput::Fill::Dropped)
            zlog() << "Answer of change" << ticket << "matches no waiting place, dropped:"
                   << grammar::maskedForDebug(strData);
        if (fill != SessionOutput::Fill::NoPlace)
            return;
    }
    sendToClient(sockId, reply::answerText(strData, headerLine(), body) + crlf, true, true, sessionUser(sockId));
    endUploadPending(sockId, strData);
    answerGiven(sockId);
}

void TCPprocess::onTcpAlarmMsgs(QStringList lAlrmMsgs)
{
    // An empty line (the event of a card not configured yet) tells nothing:
    // sent, it would be a header and a prompt that answer no line.
    lAlrmMsgs.removeAll(QString());
    if (lAlrmMsgs.isEmpty())
        return;
    const QString header = headerLine();
    for (const qintptr id : loggedInSessions()) {
        for (const QString& line : qAsConst(lAlrmMsgs))
            sendNotice(id, QStringLiteral("\r\n") + header + line);
    }
}

void TCPprocess::onLogsReaded(qintptr sockId, QString strData, QList<QVariantList> lRecs, QString tableName,
                              int /*channel*/, bool isFinal)
{
    if (sockId < 0)
        return;
    QStringList lines;
    lines.reserve(lRecs.size());
    for (const QVariantList& row : qAsConst(lRecs))
        lines << reply::logRowText(row);
    QString rows = lines.join(tableName.contains(QLatin1String("reclist")) ? QStringLiteral(", ")
                                                                           : QStringLiteral("\r\n"));
    if (isFinal)
        rows += QStringLiteral("\r\n");
    sendToClient(sockId, reply::answerText(strData, headerLine(), rows), true, isFinal, sessionUser(sockId));
    // A part is megabytes as rows and text: what it leaves free goes back to
    // the system once a burst of them has been written.
    if (!lRecs.isEmpty())
        releaseMemorySoon();
    if (!isFinal) {
        // The next part once the peer has taken enough of this one.
        askLogPage(sockId);
        return;
    }
    const auto it = mapClients.find(sockId);
    if (it != mapClients.end())
        it->logPageDue = false;
    endUploadPending(sockId, strData);
    answerGiven(sockId);
}

void TCPprocess::onUserInfo(qintptr sockId, QString strData)
{
    if (sockId < 0)
        return;
    const ClientInfo client = mapClients.value(sockId);
    const int level = mapUsers.value(client.user).level;
    sendToClient(sockId,
                 reply::answerText(strData, headerLine(),
                                   client.peerIP + QStringLiteral(", ") + client.user + QStringLiteral(", ")
                                       + userLevelToString(level) + QStringLiteral("\r\n")),
                 true, true, client.user);
    endUploadPending(sockId, strData);
    answerGiven(sockId);
}

void TCPprocess::onGetUsers(qintptr sockId, QString strData, int /*userLev*/)
{
    QStringList connected;
    for (const qintptr id : loggedInSessions())
        connected << sessionUser(id);
    QStringList lines;
    for (const UserEntry& entry : qAsConst(mapUsers))
        lines << reply::accountLine(entry, connected.contains(entry.name));
    if (sockId < 0) {
        emit sUsersList(sockId, lines);
        return;
    }
    sendToClient(sockId,
                 reply::answerText(strData, headerLine(), lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")),
                 true, true, sessionUser(sockId));
    endUploadPending(sockId, strData);
    answerGiven(sockId);
}
