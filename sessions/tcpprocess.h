#pragma once
// The TCP command server and its operator sessions, in a thread of its own.
// Files: tcpprocess.cpp (thread, tables, server), tcpprocess_sessions.cpp
// (connections, framing, login dialogue, output, user log),
// tcpprocess_replies.cpp (relay of command lines, local forms, replies),
// tcpprocess_set.cpp (the checks of a set line), tcpprocess_network.cpp
// (network changes, server restarts, the factory reset),
// tcpprocess_downloads.cpp (the database and configuration downloads).
// tcpprocess_upload.cpp (uploads and the "bootmode" and "firmware" words).
// tcpprocess_bounds.cpp (what a session, and all of them, may hold for peers
// that take too little of their output).
// tcpprocess_turns.cpp (the sessions' turns at the interpreter).
// tcpprocess_admission.cpp (who may connect: the places to log in and the
// queue for them, login time, each address's share, held-back addresses,
// the bound on rows of connections not logged in, the caps on logged-in
// sessions, the pause of accepting).

#include "admission.h"
#include "clientinfo.h"
#include "logindialogue.h"
#include "serverparams.h"
#include "sessionoutput.h"
#include "userentry.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QNetworkAddressEntry>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <deque>
#include <functional>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;
class QThread;
class QTimer;

class TCPprocess : public QObject {
    Q_OBJECT
public:
    // The longest wait between a set line that starts an upload and the
    // upload's start (or the line's answer with the prompt); then the
    // session's further input is read again.
    static constexpr int UploadHoldMs = 60000;
    // An upload that receives no byte for this long is abandoned.
    static constexpr int UploadTimeoutMs = 60000;

    // What one session may hold for a peer that takes nothing, whatever it
    // sends: its output not taken (the socket's write buffer and what waits
    // in its output) and its input read and not served. Past the output's
    // bound the session serves no further line, but reads on up to the
    // input's, so that a peer that writes everything before it reads
    // (socat with a script piped in) is never deadlocked; past the input's
    // the kernel holds the client back. A megabyte each is hundreds of
    // answers ahead of any reader and keeps a session to a few megabytes.
    static constexpr qint64 SessionOutputBound = 1 << 20;
    static constexpr qint64 SessionInputBound = 1 << 20;
    // All sessions together: past this the session whose peer has taken
    // nothing for the longest ends first (and the socket of an ended one
    // before it), as many as bring the total under it, so that peers that
    // take nothing cost the controller a bounded amount whatever the
    // board's memory. A log answer is asked for a part at a time, only
    // while the session holds less than its output's bound: a session holds
    // at most that bound and one part.
    static constexpr qint64 SessionsHeldBound = 32 << 20;
    // Only a peer that has taken nothing for this long is ended by the
    // bound of all sessions: a reader that takes a little every few seconds
    // (a slow link, a paced script) is never the one. While every peer
    // holding output has taken bytes within it, the total may stay over the
    // bound that long (each session within its own bounds).
    static constexpr int SilentToEndMs = 10000;
    // A session whose output is at its bound and whose peer has taken no
    // byte for this long ends, with a line that says why: twice as long as
    // an operator's terminal may stay paused.
    static constexpr int OutputStallMs = 120000;
    // The line that ends a session so, and what the peer has not taken
    // before it, get this long to leave; then the connection is reset.
    static constexpr int FinalWaitMs = 10000;
    // The command lines of all sessions together that the interpreter may
    // hold (given, not yet parsed): one session's window of lines and one
    // line of each logged-in session, so that another session always gets
    // its line in beside one that holds its whole window. Beyond it the
    // sessions hand it their lines in turn, one line a turn, so that a login
    // step (which needs no turn) waits behind at most that window and one
    // round of other sessions' lines, whatever they send.
    static constexpr int InterpreterWindow = SessionOutput::MaxWaitingAnswers;

    explicit TCPprocess(bool emulatorMode, QObject* parent = nullptr);
    ~TCPprocess() override;

    // How long the answer to a change waits for the store in the sessions
    // opened afterwards (SessionOutput::StoreWaitMs; tests shorten it).
    void setStoreWait(int ms) { mStoreWaitMs = ms; }
    // Called before the store starts: the server listens only once the
    // store has sent every start-up table (onStartupTablesSent), so that no
    // operator's line reaches the interpreter before the tables it answers
    // from.
    void holdServerTillStartupTables() { bStartupTablesPending = true; }

signals:
    void exit();
    void slTCPwrite(QTcpSocket* tcpSock, QByteArray msg);
    void sUARTwrite(QByteArray request);
    void sBanThrs(bool isOn, bool isSend);
    void sSwitchAct(int slot);
    void sMeasReset(int chan);
    void sCheckConfig();
    void sReadJSConfig(QString path);
    void sPause(bool isPause);
    void sCommand(qintptr sockId, QString strData, int command, int slot, int chan, QStringList lArgs);
    void sSendServerParams(QString name, QString addr, QString netmask, int port, int banThrs, QString gateway);
    void sUsersList(qintptr sockId, QStringList lUsers);
    void sReadTable(QString tableName);
    void sDeleteFromTable(QString tableName, QString evalColumns);
    void sSetUserParams(qintptr sockId, QString user, QString newPass, int level, qlonglong tm1);
    void sClearTable(QString tableName, qlonglong tmTo);
    void sSaveTable(QList<QVariantList> lRecs, QString tableName);
    void sBlockSignals(bool isBlock);
    void sParseData(QString cmdData, qintptr sockId, QString user, QString IP);
    void sLogin(qintptr sockId, QString sData, QString user, int status);
    // Asks the database store for a consistent copy of the live database at
    // `path`, for a download to session `sockId`.
    void sMakeDbSnapshot(qintptr sockId, QString path);
    // Session `sockId` has room for the next part of its log answer
    // (CDatabase::onLogPageWanted).
    void sLogPageWanted(qintptr sockId);
    // Session `sockId` has ended: its log answers still to come are not
    // wanted (CDatabase::onLogReadsEnd).
    void sLogReadsEnd(qintptr sockId);

public slots:
    void onNewConnection();
    void onClientDisconnect();
    void onStarted();
    void onReadClient();
    void onTCPwrite(QTcpSocket* tcpSock, QByteArray msg);
    void onTcpAlarmMsgs(QStringList lAlrmMsgs);
    void onConfigSended();
    void onCardsActualChanged(int slot, bool isActive);
    void onTableReaded(QList<QVariantList> lRecs, QString tableName);
    // The database file was replaced on disk: the tables taken from the old
    // one are dropped, the new file's follow (CDatabase::sFileReplaced).
    void onFileReplaced();
    // The store has sent its start-up tables (CDatabase::sStartupTablesSent).
    void onStartupTablesSent();
    // The user log's recent login rows (CDatabase::sRecentLogins), in as
    // many parts as they come while the server serves: their addresses are
    // known. `isLast`: the last part.
    void onRecentLogins(QList<QVariantList> lRecs, bool isLast);
    void onLogsReaded(qintptr sockId, QString strData, QList<QVariantList> lRecs, QString tableName, int channel,
                      bool isFinal);
    // `ticket`: an event level's change, whose place its answer takes.
    void onCommandResult(qintptr sockId, QString strData, int slot, int command, QStringList lData,
                         qulonglong ticket = 0);
    void onLoginResult(qintptr sockId, QString sData, bool bRes, qlonglong blockTo, int level);
    void onSendResult(qintptr sockId, QString cmd, QString msg, bool bAddNewLine, bool bWelcomeStr);
    // The answer to a change the store keeps: it leaves once the store has
    // stored the change (onStored), or says in time that it is not stored.
    void onSendStoredResult(qintptr sockId, qulonglong ticket, QString cmd, QString msg, bool bAddNewLine,
                            bool bWelcomeStr, bool effectWaits = false);
    // The place of an answer that the card bus link gives once change
    // `ticket` is stored (an event level); the error line when it has not
    // come within the store wait.
    void onSendAwaitedResult(qintptr sockId, qulonglong ticket, QString cmd);
    void onStored(qulonglong ticket, bool isStored);
    // The interpreter has parsed a line of session `sockId`.
    void onLineParsed(qintptr sockId);
    void onLoginsChanged(bool bAdd, QString user, QString password, int level, qlonglong blocksTo);
    // An operator's network change: each given field is applied, the network
    // file rewritten and the server restarted (tcpprocess_network.cpp).
    void onSendServerParams(QString name, QString addr, QString netmask, int port, int banThrs, QString gateway);
    void onUserInfo(qintptr sockId, QString strData);
    void onGetUsers(qintptr sockId, QString strData, int userLev);
    // The operator's factory reset: every session ends and the service
    // restarts (tcpprocess_network.cpp).
    void onFcReset();
    // Downloads (tcpprocess_downloads.cpp): the database for "get ssuDB",
    // "currConfig.json" once the card bus link has written it, and the
    // store's answer with the database snapshot.
    void onGetFileCmd(qintptr sockId, QString strData, QString filePath);
    void onConfJsonReady(qintptr sockId, QString cmd, bool isReady);
    void onDbSnapshotReady(qintptr sockId, QString path, bool isReady);
    // An upload announced by the interpreter (tcpprocess_upload.cpp).
    void onSetFileCmd(qintptr sockId, QString filePath);

public:
    // The slot check of a local "exit": empty digits become "18"; true when
    // the digits are one of `slotNums`.
    static bool checkSlotNumber(QString& digits, const QStringList& slotNums);

private:
    friend class TestTcpProcess;
    friend class TestTcpAdmission;
    friend class TestConsoleProcess;

    // Server (tcpprocess.cpp).
    bool startServer(const QString& address, int port);
    void stopServer();
    // Runs in the worker thread as its last act.
    void onThreadFinished();
    QNetworkAddressEntry getInterfaceAddress(const QString& name);
    // A pause that serves queued calls; false once the thread is asked to stop.
    bool delay(int ms);

    // Admission (tcpprocess_admission.cpp).
    // A new connection: true when it holds a place to log in now; else it
    // waits for one (and is greeted when it has it), or it was refused with
    // the line that says why and closed.
    bool admitConnection(QTcpSocket* socket, qintptr sockId);
    // The same for an accepted descriptor from `address`, refused before it
    // has a socket object.
    void admitDescriptor(int fd, const QString& address);
    // What follows the verdict for a connection with its socket: true when
    // it holds a place now.
    bool placeConnection(QTcpSocket* socket, qintptr sockId, admission::Verdict verdict, const QString& address);
    // A refused connection: the line that says why, at most one a second
    // per address, else closed at once; the trace counts it.
    void refuseDescriptor(int fd, const QString& address, admission::Verdict verdict);
    // Refusals are traced at most once a second, with their count.
    void traceRefusal(const QString& address, admission::Verdict verdict);
    // Resets the refused connections whose hold is over.
    void endHeldRefusals();
    // Has endHeldRefusals called when the next hold ends.
    void scheduleRefusalWake();
    // A waiting connection's peer closed it.
    void waitingLeft(qintptr sockId);
    // Waiting sockets are not read beyond their read-ahead, so their end is
    // looked for by this check (every WaiterCheckMs while any wait): the
    // peer's end of stream or a reset.
    void checkWaitingClosed();
    // Has checkWaitingClosed called on runAfter while any wait.
    void scheduleWaiterCheck();
    // An operator logged in on session `sockId`: its address is known.
    void noteLoggedIn(qintptr sockId);
    // Ends the sessions that gave their place, greets the waiting ones that
    // took a place, and sets the timer for what is due next.
    void settleAdmission();
    // The same, once, from the event loop: for changes made while the
    // sessions are being walked or ended.
    void settleAdmissionSoon();
    // The server stops: nobody holds a place or waits any more.
    void releaseAdmission();
    // The session logged in or ended: its place goes to the next.
    void loginSettled(qintptr sockId);
    // A session or a refused connection has ended: the memory its socket
    // and buffers held goes back to the system a moment later, once for a
    // whole burst of ends.
    void releaseMemorySoon();
    // A failed login step of the session: counted against its address; a
    // failure that holds the address back writes the one row saying so
    // (writeHeldRow).
    void noteLoginFailure(qintptr sockId);
    // After a login step: whether the session has typed a known account
    // name (and keeps its place for the login time).
    void noteLoginState(qintptr sockId);
    // The peer closed a session: one not logged in costs its address by the
    // time it held its place; the place goes to the next.
    void sessionLeft(qintptr sockId);
    // The session is being ended for taking nothing (endForOutput): a
    // logged-in one costs its account a failed step, another its address.
    void noteTookNothing(qintptr sockId);
    void writeHeldRow(const QString& address, qint64 heldUntil);
    // A "UserLog" row of a connection not logged in, within the bound for
    // the whole controller; the rows over it are summed up by one row later.
    void writeBoundedRow(const QString& user, const QString& address, const QString& text);
    void writeRowSummary();
    void scheduleRowSummary();
    // A login beyond the account's share of the logged-in sessions, or
    // beyond the places its level may take: the refusal line, and the
    // session ends; false when within them.
    bool refuseOverLoggedInCap(qintptr sockId);
    // Closes the sessions whose login time ran out, without a word.
    void closeLateLogins();
    void scheduleLoginTimer();
    // Starts the single-shot `timer` (made at first use) to call `onTimeout`
    // at `due` on the admission clock, at most `longest` from now; stops it
    // when `due` is -1.
    void armTimer(QTimer*& timer, qint64 due, qint64 longest, void (TCPprocess::*onTimeout)());
    // The listening socket is watched by a notifier of our own, and its
    // connections are accepted here (acceptPending), so that a failed accept
    // (no descriptor left) leaves the socket unwatched for a pause instead
    // of being tried again at once; the first pause of a run of them is
    // logged, and so is the first connection accepted after them.
    void watchListeningSocket();
    void acceptPending(QSocketNotifier* notifier);
    void acceptPaused(QSocketNotifier* notifier, const QString& reason);
    // An accepted connection: admitted (and greeted), waiting, or refused.
    void takeConnection(QTcpSocket* socket);
    // A connection takes its place: the session record, and "Login: ".
    void openSession(QTcpSocket* socket, qintptr sockId);
    qint64 admissionNow() const { return steadyClock(); }

    // Network changes (tcpprocess_network.cpp).
    // Stops the server, restarts the network when asked, and listens again on
    // the stored address and port; false when the start kept failing.
    bool restartServer(bool restartNetwork);
    // The stanza of `iface` in the file at `path` takes the non-empty values,
    // which then become this worker's; false when the file was not changed.
    bool writeNetworkInterfaces(const QString& addr, const QString& netmask, const QString& gateway,
                                const QString& path, const QString& iface);

    // Sessions (tcpprocess_sessions.cpp).
    // Handles the framed lines of a session in order and reads on, until a
    // login step waits for its answer or the session ends.
    void serveSession(qintptr sockId);
    void handleLine(qintptr sockId, const FramedLine& line);
    void ParseData(qintptr sockId, const QString& line);
    void applyLoginOutcome(qintptr sockId, const login::Outcome& outcome);
    void dropSession(qintptr sockId);
    // "exit", or the peer's end of stream: the session ends once the
    // answers to its earlier lines (at the interpreter, owed by it or by
    // another worker, or held for the store) have gone; an owed answer that
    // has not come within the store wait of the last one is not waited for.
    void endWhenAnswered(qintptr sockId);
    void exitWaitOver(qintptr sockId, int serial);
    // The wait of a session that ends once its answers have gone starts
    // again: an answer (or a part of one) came.
    void restartExitWait(qintptr sockId);
    // A line of the session was handed on for an answer (answersOwed).
    void answerOwed(qintptr sockId);
    // An answer to one of its lines was given to the session's output.
    void answerGiven(qintptr sockId);
    // The store wait of the sessions' outputs.
    int storeWaitMs() const;
    // Ends a session at once, dropping what waits in its write buffer:
    // its client took no bytes of a download (`peerLeft` false), or the
    // peer reset the connection (`peerLeft`: as a close seen by its socket).
    void resetSession(qintptr sockId, bool peerLeft);
    // The peer's stream ended inside a line: `text`, which has no line end,
    // is not run. Logged with its first characters; a peer that still reads
    // (`peerReads`: it shut only its sending side) is told so.
    void unendedNotRun(qintptr sockId, const QByteArray& text, bool peerReads);
    static void resetSocket(QTcpSocket* socket);

    // Turns at the interpreter (tcpprocess_turns.cpp).
    // The lines all sessions together may have at the interpreter now.
    int interpreterBound() const;
    // Whether the session may hand the interpreter its next line now; if
    // not, it waits for its turn (passTurns serves it then).
    bool takesTurn(qintptr sockId);
    // A line of the session went to the interpreter; one came back parsed.
    void lineToInterpreter(qintptr sockId);
    void lineFromInterpreter(qintptr sockId);
    // The interpreter has room: the waiting sessions, in turn, one line each.
    void passTurns();

    // Bounds (tcpprocess_bounds.cpp).
    // What the session holds: output not taken, input not served.
    qint64 heldBytes(const ClientInfo& client) const;
    bool outputFull(const ClientInfo& client) const;
    // Reads input up to its bound, serving none of it (the output is full).
    void readAhead(ClientInfo& client);
    // The session's output may have grown: its hold and stall watch, and
    // the bound of all sessions together.
    void noteOutput(qintptr sockId);
    // The peer took bytes: the stall time starts again; once the output
    // has room the session serves lines again and says what it dropped.
    void outputTaken(qintptr sockId);
    void checkStall(qintptr sockId);
    // What the peer has taken by the kernel's count: when it has taken more
    // since the last look, it took bytes after that look, so no later than
    // then is known for the stall time (what the kernel sent on after the
    // session's last write is taken just after it, not at the look that
    // finds it). True when it took bytes since the last look.
    bool lookAtTaken(ClientInfo& client);
    // The next part of the session's log answer: asked for now when its
    // output has room, else once it has (outputTaken).
    void askLogPage(qintptr sockId);
    // The sessions' total against SessionsHeldBound, from the event loop.
    void boundSessionsSoon();
    void boundSessions();
    // Has boundSessions called again at `due` (steady clock), when the
    // first peer holding output will have taken nothing for SilentToEndMs.
    void scheduleBoundCheck(qint64 due);
    // An alarm or event line to a session: dropped and counted while its
    // output is full.
    void sendNotice(qintptr sockId, const QString& text);
    // Ends a session whose peer does not take its output: `line` to the
    // peer behind what it has not taken, `why` to the log.
    void endForOutput(qintptr sockId, const QString& line, const QString& why);
    // A closed session's socket still writes what it holds: once its peer
    // has taken none of it for the stall time, the connection is reset.
    // What it holds counts towards the sessions' bound until then.
    // `lastTakenAt`: when the session's peer last took bytes.
    void watchClosing(QTcpSocket* socket, qint64 lastTakenAt);
    // The socket of an ended session that still writes what it holds.
    void noteClosing(QTcpSocket* socket, qint64 lastTakenAt);
    // Writes to the session's peer; an answer for a session that has ended
    // (or never was) is dropped and counted (answerForEndedSession).
    void sendToClient(qintptr sockId, const QString& msg, bool bAddNewLine, bool bWelcomeStr, const QString& user);
    void answerForEndedSession(qintptr sockId);
    // The line that counts the answers dropped since the last one (on
    // runAfter).
    void traceEndedDrops();
    // An answer that may wait in the output: `line`'s echo and the header
    // line read as it is written (no echo nor header when `line` is
    // empty), then replyBytes(text, ...).
    SessionOutput::Reply heldReply(const QString& line, const QString& text, bool bAddNewLine, bool bWelcomeStr,
                                   const QString& user) const;
    // The bytes sendToClient writes: `msg`, "\r\n" when asked, the prompt
    // when asked.
    QByteArray replyBytes(const QString& msg, bool bAddNewLine, bool bWelcomeStr, const QString& user) const;
    void writeUserLog(const QString& tableName, qintptr sockId, const QString& text, int slot, const QString& IP);
    // The user of a session, empty when the id has no session.
    QString sessionUser(qintptr sockId) const;

    // Command lines and replies (tcpprocess_replies.cpp).
    void relayLine(qintptr sockId, const QString& line);
    int parseSingleCmd(const QString& line, qintptr sockId);
    int parseGetCmd(const QString& line, qintptr sockId);
    // The level and address checks of a set line (tcpprocess_set.cpp): 0
    // the interpreter's, 1 answered here with `slot` for the user log, 2
    // refused.
    int parseSetCmd(const QString& line, qintptr sockId, int& slot);
    void sendAddressError(qintptr sockId, const QString& line);
    // Sessions in state stCOMMAND, ascending ids.
    QList<qintptr> loggedInSessions() const;
    QString headerLine() const;
    // Removes database snapshots an earlier run left (tcpprocess_downloads.cpp).
    void removeStaleSnapshots();
    // Asks the store for the snapshot of download `ticket` of a session,
    // card polling paused while any is in the making.
    void makeDbSnapshot(qintptr sockId, int ticket);

    // Uploads (tcpprocess_upload.cpp).
    // The session waits for the size line of an upload into `filePath`.
    void startUpload(qintptr sockId, const QString& filePath);
    // Received bytes of a session in stFILEINFO or stFILEDATA.
    void feedUpload(qintptr sockId, const QByteArray& bytes);
    // What the receiver made of the bytes or of the end of a wait.
    void settleUpload(qintptr sockId, const upload::Outcome& out);
    // No byte came within the upload's time limit.
    void uploadTimerExpired(qintptr sockId);
    // The wait for the bytes behind the file of upload `serial` may be over
    // (on runAfter, one call at a time: armTrailerWait).
    void trailerWaitOver(qintptr sockId, int serial);
    void armTrailerWait(qintptr sockId, int ms);
    void finishUpload(qintptr sockId, int completion);
    // A refused size line: the error line and the prompt.
    void refuseUpload(qintptr sockId, const upload::Outcome& out);
    void reloadSsuConfig();
    // The interpreter answers a set line that starts an upload with the open
    // answer and then announces the upload: the session's input waits for
    // the announcement, so that bytes sent on the open answer are never
    // taken as commands. An answer to that line that ends with the prompt
    // ends the wait too (endUploadPending with the answered command text;
    // answers to earlier lines do not), and so does the time bound.
    void markUploadPending(qintptr sockId, const QString& line);
    void endUploadPending(qintptr sockId, const QString& answered);
    void uploadHoldExpired(qintptr sockId, int serial);
    // The "bootmode" and "firmware" words of a set line on a checked slot:
    // the parser result, or -1 for any other word.
    int parseSetFileWords(const QString& line, const QString& keyword, qintptr sockId, int slot, int level);

    QTcpServer* pServer = nullptr;
    int bStarted = 0;
    bool bDebug = false;
    QMap<qintptr, ClientInfo> mapClients;
    QMap<QString, UserEntry> mapUsers;
    QStringList cmdTypes;
    QStringList lStrSlotNums;
    // The start-up tables that replace, rather than add to, what is held:
    // those of a database file put in place of the first (onFileReplaced).
    QSet<QString> mReplacedTables;
    ServerParams serverParams;
    // Set before the store starts (holdServerTillStartupTables); read in the
    // worker thread once the store's tables come.
    bool bStartupTablesPending = false;
    // "Params" came while the start-up tables were still pending.
    bool bServerStartDue = false;
    QThread* pThread = nullptr;
    QVector<bool> cardsPresent;

    // Session ids: 1, 2, 3 ... never reused during a run, so an answer for a
    // closed session never reaches a later one.
    qintptr nextSockId = 1;
    // Wrong passwords per account, across connections.
    login::PasswordFailures passwordFailures;

    // Who may connect; on `steadyClock` (milliseconds, never set back).
    // The upload hold's bound runs on `runAfter`, which calls its function
    // in this thread after the given milliseconds. Tests replace both.
    admission::Admission mAdmission;
    std::function<qint64()> steadyClock;
    std::function<void(int ms, std::function<void()> call)> runAfter;
    admission::RowBound mRowBound;
    QTimer* pLoginTimer = nullptr;
    QTimer* pReleaseTimer = nullptr;
    QTimer* pRowTimer = nullptr;
    // A check of the waiting sockets is due (on runAfter).
    bool waiterCheckPending = false;
    // Refused connections closed without the line, held before their reset
    // on the admission clock (steadyClock, runAfter); a hold of 0 resets
    // them at once (tests).
    admission::RefusalHold mRefusalHold;
    // When the wake that ends holds is due; -1: none pending.
    qint64 refusalWakeAt = -1;
    // The listening socket's watch.
    QSocketNotifier* pAcceptNotifier = nullptr;
    // Connections waiting for a place, not greeted: id -> socket.
    QHash<qintptr, QTcpSocket*> waitingSockets;
    bool settleQueued = false;
    // Accepting paused in a row since the last accepted connection.
    int acceptPauses = 0;
    // Refusals not yet traced, and when the last trace line was written.
    int refusedUntraced = 0;
    qint64 refusalTracedAt = -1;
    // Answers dropped for ended sessions since the last count in the log,
    // the sessions they were for (bounded), the last of them, and whether
    // the next count is due on runAfter.
    int mEndedDrops = 0;
    QSet<qintptr> mEndedDropSessions;
    qintptr mEndedDropLast = 0;
    bool bEndedDropTraceDue = false;

    // Database snapshots asked of the store: path -> download ticket of the
    // asking session. Card polling is paused while any is in the making.
    QMap<QString, int> pendingSnapshots;
    int snapshotSerial = 0;

    // The bounds above (tests shorten them).
    qint64 mOutputBound = SessionOutputBound;
    qint64 mInputBound = SessionInputBound;
    qint64 mSessionsBound = SessionsHeldBound;
    int mOutputStallMs = OutputStallMs;
    int mFinalWaitMs = FinalWaitMs;
    int mSilentToEndMs = SilentToEndMs;
    bool bBoundQueued = false;
    // When the check of the bound is due again; -1: none pending.
    qint64 boundCheckAt = -1;
    // Sockets of ended sessions that still hold bytes for their peers, with
    // when their peers last took bytes and how many they had taken then.
    struct Closing {
        QPointer<QTcpSocket> socket;
        qint64 lastTakenAt = -1;
        qint64 bytesTaken = -1;
        qint64 takenLookedAt = -1;
    };
    QList<Closing> mClosing;

    // Lines at the interpreter, of every session that gave it some (also
    // of sessions that have ended since: the interpreter still parses them),
    // and their sum; the sessions waiting for a turn, in order, and the
    // one whose turn it is (0: none).
    QHash<qintptr, int> mAtInterpreter;
    int mAtInterpreterTotal = 0;
    std::deque<qintptr> mTurns;
    QSet<qintptr> mWaitingTurn;
    qintptr mTurnOf = 0;
    bool bPassingTurns = false;

    int mUploadHoldMs = UploadHoldMs;
    int mStoreWaitMs = 0; // 0: the output's own
    int mUploadTimeoutMs = upload::timeLimitMs(UploadTimeoutMs);
    int mTrailerWaitMs = upload::TrailerWaitMs; // on runAfter, as the hold's bound
    int uploadHoldSerial = 0;
};
