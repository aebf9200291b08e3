// The session of a console: received bytes cut into lines, the login
// dialogue, command lines with their echo and header line, and the replies of
// the other workers for this console's id.

#include "consoleprocess.h"

#include "consoledialogue.h"
#include "filereceiver.h"
#include "grammar.h"
#include "log.h"
#include "logindialogue.h"
#include "platform.h"
#include "replyformat.h"
#include "sessionoutput.h"

#include <QDateTime>
#include <QTimer>

using namespace login;

QString ConsoleProcess::headerLine() const
{
    return reply::headerLine(serverParams.name);
}

bool ConsoleProcess::isLoggedIn() const
{
    return state == stCOMMAND || state == stFILEINFO || state == stFILEDATA;
}

void ConsoleProcess::onReadClient()
{
    takePortBytes();
    serveInput();
}

void ConsoleProcess::onStartupTablesSent()
{
    if (!bStartupTablesPending)
        return;
    bStartupTablesPending = false;
    serveInput();
}

QString ConsoleProcess::overrunText(qint64 lines)
{
    return QStringLiteral("Input overrun: %1 typed lines dropped").arg(lines);
}

bool ConsoleProcess::takePortBytes()
{
    // Everything the port has read is taken, whatever is held, so that a
    // terminal blocked in its write can go on to read the answers; what is
    // held is bounded in whole lines, the rest dropped and counted.
    if (!mPort || !mPort->isOpen() || mPort->bytesAvailable() <= 0)
        return false;
    // At the bound the bytes wait in the port (which stops reading once
    // its buffer is full) until the next pace.
    if (mInput.pendingBytes() >= MaxHeldInputBytes && !bOverrunTick) {
        if (!bOverrunPaceDue) {
            bOverrunPaceDue = true;
            runAfter(OverrunReadPaceMs, [this] {
                bOverrunPaceDue = false;
                onOverrunPace();
            });
        }
        return false;
    }
    const QByteArray bytes = mPort->readAll();
    if (bytes.isEmpty())
        return false;
    // The count only: the bytes may be a password.
    zlog() << "!!!Port data " << bytes.size();
    const qint64 droppedBefore = mInputBound.dropped();
    const QByteArray kept = mInputBound.admit(bytes, mInput.pendingBytes());
    mInput.append(kept);
    mInputTaken += kept.size();
    if (mOverrunAt < 0 && mInputBound.dropped() > droppedBefore)
        mOverrunAt = mInputTaken;
    return true;
}

void ConsoleProcess::onOverrunPace()
{
    bOverrunTick = true;
    takePortBytes();
    bOverrunTick = false;
    serveInput();
    // Still at the bound: the next pace.
    takePortBytes();
}

void ConsoleProcess::reportOverrun()
{
    if (mOverrunAt < 0 || mInputTaken - mInput.pendingBytes() < mOverrunAt)
        return;
    mOverrunAt = -1;
    const qint64 lines = mInputBound.takeDropped();
    if (lines <= 0)
        return;
    zlog() << "Console" << mPortName << "input overrun:" << lines << "typed lines dropped";
    tellLine(overrunText(lines));
}

void ConsoleProcess::tellLine(const QString& text)
{
    if (state == stLOGIN)
        sendToClient(text + QStringLiteral("\r\nLogin: "), false, false, QString());
    else if (state == stPASSWORD)
        sendToClient(text + QStringLiteral("\r\nPassword: "), false, false, QString());
    else if (state == stCOMMAND)
        sendToClient(text, true, true, user);
    else
        sendToClient(text, true, false, QString());
}

void ConsoleProcess::serveInput()
{
    // Every line already received is served here, one after the other,
    // without waiting for a new readyRead(); a call made while one serves
    // (from an answer given on the way) leaves the lines to it.
    if (bServing)
        return;
    bServing = true;
    for (;;) {
        // What the port has read since is taken here too.
        const bool took = takePortBytes();
        if (bStartupTablesPending)
            break;
        if (state == stFILEINFO || state == stFILEDATA) {
            const QByteArray raw = mInput.takeRaw();
            if (raw.isEmpty())
                break;
            feedUpload(raw);
            continue;
        }
        if (loginPending || uploadPending || bReplyOpen)
            break; // the rest waits for the answer
        // The next line's echo follows the answers of the line before it:
        // the interpreter has given them all once it has parsed it (an
        // answer that waits for the store holds its place in the output).
        if (mLinesAtInterpreter > 0)
            break;
        // Too many of its lines wait for the interpreter or their answers
        // for the store.
        bStoreHold = mOutput
            && mLinesAtInterpreter + mOutput->waitingAnswers() >= SessionOutput::MaxWaitingAnswers;
        if (bStoreHold)
            break;
        // The answers given so far wait for the line.
        bOutputHold = outputBacklogged();
        if (bOutputHold)
            break;
        // Lines dropped behind the lines served so far are told here, in
        // their place.
        reportOverrun();
        FramedLine line;
        if (!mInput.takeLine(line)) {
            // The port may hold more than there was room for.
            if (took)
                continue;
            // The rest of a refused line, cut now, may reach the drop.
            reportOverrun();
            break;
        }
        handleLine(line);
    }
    bServing = false;
}

void ConsoleProcess::handleLine(const FramedLine& line)
{
    if (state == stIDLE) {
        // The first line only wakes the console up.
        state = stLOGIN;
        sendToClient(QStringLiteral("Login: "), false, false, QString());
        return;
    }
    if (line.tooLong) {
        zlog() << "Line too long on" << mPortName << "dropped";
        tellLine(QStringLiteral("Line too long!"));
        return;
    }
    const QString text = QString::fromLatin1(line.bytes);
    if (bDebug) {
        zlog() << "client status " << state;
        // A password is never shown.
        if (state != stPASSWORD)
            zlog() << "Get Command " << grammar::maskedForDebug(text);
        zlog() << "Before ParseData ";
    }
    ParseData(text);
}

void ConsoleProcess::ParseData(const QString& line)
{
    if (state == stLOGIN || state == stPASSWORD) {
        loginPending = true;
        pendingLogin = line;
        emit sLogin(sockId, line, user, state);
        return;
    }
    if (state != stCOMMAND)
        return;
    // The echo and the header line, with nothing between them.
    if (bDebug) {
        zlog() << "sendToClient write " << grammar::maskedForDebug(line);
        zlog() << "sendToClient write " << headerLine();
    }
    writeOut({ { replyBytes(line, true, false, user), QString() },
               { replyBytes(headerLine(), false, false, user), QString() } });
    if (console::isExitCommand(line)) {
        endSession();
        return;
    }
    markUploadPending(line);
    ++mLinesAtInterpreter;
    bReplyOpen = true;
    emit sParseData(line, sockId, user, QString());
}

void ConsoleProcess::endSession()
{
    // The rest of a log answer, and any asked behind it, is not wanted.
    emit sLogReadsEnd(sockId);
    bLogPageDue = false;
    state = stIDLE;
    user.clear();
    level = -1;
    lineAnswered();
}

void ConsoleProcess::dropSession()
{
    endSession();
    loginPending = false;
    pendingLogin.clear();
    uploadPending = false;
    mInput.clear();
    mInputBound.reset();
    mInputTaken = 0;
    mOverrunAt = -1;
    if (mReceiver)
        mReceiver->abandon();
    if (mUploadTimer)
        mUploadTimer->stop();
    mOutQueue.clear();
    mPlaceUsers.clear();
    if (mOutput) {
        mOutput->deleteLater();
        mOutput = newOutput();
    }
}

void ConsoleProcess::onLoginResult(qintptr id, QString sData, bool bRes, qlonglong blockTo, int lvl)
{
    if (id != sockId)
        return;
    // Only the answer to the step that waits (a session dropped meanwhile
    // waits for none).
    if (!loginPending || sData != pendingLogin || (state != stLOGIN && state != stPASSWORD)) {
        zlog() << "error socket status" << state;
        return;
    }
    loginPending = false;
    pendingLogin.clear();
    const console::LoginAnswer answer
        = console::answerLogin(state, user, sData, bRes, blockTo, QDateTime::currentSecsSinceEpoch());
    state = answer.state;
    user = answer.user;
    if (answer.loggedIn) {
        level = lvl;
        sendToClient(QString(), true, true, user);
    } else {
        sendToClient(answer.reply, false, false, QString());
    }
    serveInput();
}

void ConsoleProcess::replyEnded(int ticket)
{
    const bool lineWaited = lineAnswered();
    if (!uploadPending || ticket == 0 || ticket != mUploadHold) {
        if (lineWaited)
            serveInput();
        return;
    }
    uploadPending = false;
    if (state == stCOMMAND && mUploadTimer)
        mUploadTimer->stop();
    serveInput();
}

bool ConsoleProcess::lineAnswered()
{
    if (mReplyTimer)
        mReplyTimer->stop();
    const bool waited = bReplyOpen;
    bReplyOpen = false;
    return waited;
}

void ConsoleProcess::onReplyWaitOver()
{
    if (!bReplyOpen)
        return;
    zlog() << "No reply with the prompt on" << mPortName << "within" << mReplyWaitMs << "ms of its line: next line";
    bReplyOpen = false;
    serveInput();
}

void ConsoleProcess::onSendResult(qintptr id, QString /*cmd*/, QString msg, bool bAddNewLine, bool bWelcomeStr)
{
    // The header line went out when the line was taken.
    if (id != sockId || !isLoggedIn())
        return;
    const int ticket = holdTicket();
    sendToClient(msg, bAddNewLine, bWelcomeStr, user);
    if (bWelcomeStr)
        replyEnded(ticket);
}

void ConsoleProcess::onSendStoredResult(qintptr id, qulonglong ticket, QString /*cmd*/, QString msg,
                                        bool bAddNewLine, bool bWelcomeStr, bool effectWaits)
{
    if (id != sockId || !isLoggedIn())
        return;
    const int hold = holdTicket();
    OutItem item;
    item.bytes = replyBytes(msg, bAddNewLine, bWelcomeStr, user);
    // The error line in place of the line's whole answer (its echo and
    // header line went when the line was taken): a later part of the same
    // answer (the closing reply behind a reply R) adds only its line end
    // and prompt.
    const QString error = effectWaits ? reply::notStoredNotInEffectYet() : reply::notStoredYet();
    item.fallback = replyBytes(ticket != mHeldTicket ? error : QString(), bAddNewLine, bWelcomeStr, user);
    mHeldTicket = ticket;
    item.storeTicket = ticket;
    writeOut({ item });
    if (bWelcomeStr)
        replyEnded(hold);
}

void ConsoleProcess::onSendAwaitedResult(qintptr id, qulonglong ticket, QString /*cmd*/)
{
    if (id != sockId || !isLoggedIn())
        return;
    // The error line has the form of every other held answer's.
    OutItem item;
    item.awaited = true;
    item.storeTicket = ticket;
    item.fallback = replyBytes(reply::notStoredNotInEffectYet(), true, true, user);
    const int hold = holdTicket();
    writeOut({ item });
    mPlaceUsers << qMakePair(ticket, user);
    while (mPlaceUsers.size() > 2 * SessionOutput::MaxWaitingAnswers)
        mPlaceUsers.removeFirst();
    // The place is the line's whole answer and ends its reply: the next
    // line is taken once this one is parsed, its echo behind the place,
    // while the store and the card bus link work on the change.
    replyEnded(hold);
}

void ConsoleProcess::onStored(qulonglong ticket, bool isStored)
{
    if (mOutput)
        mOutput->stored(ticket, isStored);
    if (bStoreHold)
        serveInput();
}

void ConsoleProcess::onLineParsed(qintptr id)
{
    if (id != sockId)
        return;
    if (mLinesAtInterpreter > 0)
        --mLinesAtInterpreter;
    // Its reply is the card bus link's, or none: bounded from here.
    if (bReplyOpen && mReplyTimer && !mReplyTimer->isActive())
        mReplyTimer->start(mReplyWaitMs);
    serveInput();
}

void ConsoleProcess::onCommandResult(qintptr id, QString /*strData*/, int /*slot*/, int command, QStringList lData,
                                     qulonglong changeTicket)
{
    if (id != sockId)
        return;
    const int ticket = holdTicket();
    if (command == reply::LevelSetCommand) {
        // An event level's answer takes the place its change keeps, with the
        // prompt of the user whose line it answers ("exit" may have come
        // behind the line meanwhile).
        QString placeUser = user;
        bool placed = false;
        for (int i = 0; i < mPlaceUsers.size(); ++i) {
            if (changeTicket == 0 || mPlaceUsers.at(i).first != changeTicket)
                continue;
            placeUser = mPlaceUsers.takeAt(i).second;
            placed = true;
            break;
        }
        if (!placed && !isLoggedIn())
            return;
        OutItem item;
        item.answersPlace = true;
        item.storeTicket = changeTicket;
        item.bytes = replyBytes(console::commandResultText(command, lData), true, false, placeUser)
            + replyBytes(QString(), true, true, placeUser);
        writeOut({ item });
        // The place ended its line's reply when it was kept; an answer
        // without one is its line's reply.
        if (!placed)
            replyEnded(ticket);
        return;
    }
    if (command == 105) {
        // The card configuration was applied: the service starts again.
        zlog() << "Restart application";
        platform::runInitScript(QStringLiteral("S60zor"), QStringLiteral("restart"));
    } else if (isLoggedIn()) {
        sendToClient(console::commandResultText(command, lData), true, false, user);
    }
    if (!isLoggedIn())
        return;
    sendToClient(QString(), true, true, user);
    replyEnded(ticket);
}

void ConsoleProcess::onLogsReaded(qintptr id, QString /*strData*/, QList<QVariantList> lRecs, QString tableName,
                                  int /*channel*/, bool isFinal)
{
    if (id != sockId || !isLoggedIn())
        return;
    const int ticket = holdTicket();
    sendToClient(console::logBatchText(lRecs, tableName), true, false, user);
    if (!isFinal) {
        askLogPage();
        return;
    }
    bLogPageDue = false;
    sendToClient(QString(), true, true, user);
    replyEnded(ticket);
}

void ConsoleProcess::onUserInfo(qintptr id, QString /*strData*/)
{
    if (id != sockId || !isLoggedIn())
        return;
    const int ticket = holdTicket();
    sendToClient(console::userInfoLine(sockId, user, level), true, false, user);
    sendToClient(QString(), true, true, user);
    replyEnded(ticket);
}

void ConsoleProcess::onUsersList(qintptr id, QStringList lUsers)
{
    if (id != sockId || !isLoggedIn())
        return;
    const int ticket = holdTicket();
    sendToClient(lUsers.join(QStringLiteral("\r\n")), true, false, user);
    sendToClient(QString(), true, true, user);
    replyEnded(ticket);
}
