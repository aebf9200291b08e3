#pragma once
// One operator session on a serial console, in a thread of its own: the same
// dialogue as a TCP session (login, command lines, replies, uploads and the
// configuration download) on a board serial device at 921600 baud.
// Files: consoleprocess.cpp (thread, port, writing), consoleprocess_session.cpp
// (received lines, login, command lines, replies), consoleprocess_files.cpp
// (uploads and the configuration download).

#include "consoleinput.h"
#include "serverparams.h"
#include "typedinputbound.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>

class QThread;
class QTimer;
class SessionOutput;

namespace upload {
class FileReceiver;
struct Outcome;
}

class ConsoleProcess : public QObject {
    Q_OBJECT
public:
    // An upload that receives no byte for this long is abandoned.
    static constexpr int UploadTimeoutMs = 60000;
    // The console takes no further line while more than this many bytes of
    // its output wait for the line (about 0.18 s at 921600 baud): a pasted
    // script goes at the pace of the line, never beyond it.
    static constexpr qint64 MaxUnsentBytes = 16 * 1024;
    // Typed bytes held while no line is served (the output waits for the
    // line, or the answers before them wait). The console reads on whatever
    // waits, so a terminal or a link that blocks in its write until it has
    // written everything (socat) is never held up for good: a script of
    // 10,000 lines pasted at once (about 250 kB) is held whole and
    // answered. Lines typed past it are dropped, as a serial line that
    // overruns loses them, and counted in one line to the terminal
    // (OverrunText) and one in the log. At 921600 baud it is 11 s of typing.
    static constexpr qint64 MaxHeldInputBytes = 1024 * 1024;
    // What the port reads ahead of the console at most.
    static constexpr qint64 PortReadBufferBytes = 16 * 1024;
    // While what is held is at its bound, what is typed is dropped: the
    // port is read once in this time, not as bytes come (at most 320 kB a
    // second, 3.5 times a serial line's pace), so a terminal that sends
    // without end costs next to no CPU and is still never held up for good.
    static constexpr int OverrunReadPaceMs = 50;
    // The line that tells how many typed lines were dropped.
    static QString overrunText(qint64 lines);
    // A line's reply normally ends with the prompt, or with the place kept
    // for an answer that waits for the store or the card bus link; once the
    // line is parsed, the next line waits this long at most for either (a
    // line that the card bus link leaves unanswered).
    static constexpr int ReplyWaitMs = 1000;

    // The console reads what the operator types from the start, but serves
    // none of it before onStartupTablesSent(): the interpreter answers from
    // the store's start-up tables, which must reach it first.
    ConsoleProcess(const QString& portName, qintptr sockId, bool emulatorMode, QObject* parent = nullptr);
    ~ConsoleProcess() override;

signals:
    void error(QString port, QString s);
    void exit();
    void sParseData(QString cmdData, qintptr sockId, QString user, QString IP);
    void sLogin(qintptr sockId, QString sData, QString user, int status);
    void sUARTwrite(QByteArray request);
    void sCommand(qintptr sockId, QString strData, int command, int slot, int chan, QStringList lArgs);
    void sReadJSConfig(QString path);
    // The console has room for the next part of its log answer
    // (CDatabase::onLogPageWanted); its session has ended and the rest of
    // its log answers is not wanted (CDatabase::onLogReadsEnd).
    void sLogPageWanted(qintptr sockId);
    void sLogReadsEnd(qintptr sockId);

public slots:
    // `ticket`: an event level's change, whose place its answer takes.
    void onCommandResult(qintptr sockId, QString strData, int slot, int command, QStringList lData,
                         qulonglong ticket = 0);
    void onSendResult(qintptr sockId, QString cmd, QString msg, bool bAddNewLine, bool bWelcomeStr);
    // The answer to a change the store keeps: it leaves once the store has
    // stored the change (onStored), or says in time that it is not stored.
    void onSendStoredResult(qintptr sockId, qulonglong ticket, QString cmd, QString msg, bool bAddNewLine,
                            bool bWelcomeStr, bool effectWaits = false);
    // The place of an answer that the card bus link gives once change
    // `ticket` is stored (an event level).
    void onSendAwaitedResult(qintptr sockId, qulonglong ticket, QString cmd);
    void onStored(qulonglong ticket, bool isStored);
    // The interpreter has parsed a line of session `sockId`.
    void onLineParsed(qintptr sockId);
    void onLoginResult(qintptr sockId, QString sData, bool bRes, qlonglong blockTo, int level);
    void onConfJsonReady(qintptr sockId, QString cmd, bool isReady);
    void onLogsReaded(qintptr sockId, QString strData, QList<QVariantList> lRecs, QString tableName, int channel,
                      bool isFinal);
    void onSetFileCmd(qintptr sockId, QString filePath);
    // A database download asked for this console: a console cannot send the
    // database, so the answer ends with the prompt and no file.
    void onGetFileCmd(qintptr sockId, QString strData, QString filePath);
    // A console receives no alarm lines: nothing is connected here.
    void onTcpAlarmMsgs(QStringList lAlrmMsgs);
    // The device name read at start; a later change does not reach a console.
    void onSendServerParams(QString name, QString addr, QString netmask, int port, int banThrs, QString gateway);
    void onUserInfo(qintptr sockId, QString strData);
    void onUsersList(qintptr sockId, QStringList lUsers);
    void onStarted();
    void onReadClient();
    // The store has sent its start-up tables (CDatabase::sStartupTablesSent).
    void onStartupTablesSent();

private:
    friend class TestConsoleProcess;

    // One piece of the session's output, in order: bytes, or a file download
    // followed by `bytes`, or an answer that waits for the store.
    struct OutItem {
        OutItem(const QByteArray& b = QByteArray(), const QString& path = QString())
            : bytes(b)
            , filePath(path)
        {
        }
        QByteArray bytes;
        QString filePath; // empty: plain bytes
        qulonglong storeTicket = 0; // not 0: waits for the store
        QByteArray fallback; // in place of `bytes` when not stored in time
        bool awaited = false; // a place for an answer given later (storeTicket)
        bool answersPlace = false; // `bytes` answer the place of change storeTicket
    };

    // Port and writing (consoleprocess.cpp).
    // Runs in the console thread as its last act: closes the port.
    void onThreadFinished();
    // Opens the port; on failure reports it (error() and the debug channel).
    bool openPort();
    QString openFailureText() const;
    void onPortError(QSerialPort::SerialPortError error);
    // After the far end went: tries to open the port once a second until it
    // opens (here or by a write) or the thread is asked to stop.
    void reopenLoop();
    // The one way bytes reach the port: opens it when closed and hands them
    // to the port, which sends them as the line takes them; no wait. False
    // when the port could not be opened or written.
    bool writeToPort(const QByteArray& bytes);
    // More than MaxUnsentBytes wait for the line.
    bool outputBacklogged() const;
    // The next part of the log answer: asked for now when no more than
    // MaxUnsentBytes wait to be written, else once they have gone.
    void askLogPage();
    // The line took bytes: the input held for them goes on.
    void onPortBytesWritten();
    // Everything the session sends, in the order given: bytes given while
    // a download runs, or an answer waits for the store, follow it; the
    // items of one call follow each other.
    void writeOut(const QList<OutItem>& items);
    // `msg`, "\r\n" when asked, the prompt of `user` when asked.
    void sendToClient(const QString& msg, bool bAddNewLine, bool bWelcomeStr, const QString& user);
    QByteArray replyBytes(const QString& msg, bool bAddNewLine, bool bWelcomeStr, const QString& user) const;
    SessionOutput* newOutput();
    // The download's peer took no byte for the stall time.
    void onOutputStalled();

    // The session (consoleprocess_session.cpp).
    // Handles the received bytes in order until a login step or an upload
    // announcement waits for its answer.
    void serveInput();
    void handleLine(const FramedLine& line);
    // What the port has read goes to the input, the lines past
    // MaxHeldInputBytes dropped. True when bytes were taken.
    bool takePortBytes();
    // The port's bytes read at the pace of an overrun (OverrunReadPaceMs).
    void onOverrunPace();
    // The lines dropped before what is served next are told, once.
    void reportOverrun();
    // A line refused or lost, told with what the terminal is asked next.
    void tellLine(const QString& text);
    void ParseData(const QString& line);
    // "exit": back to stIDLE; what was received after it stays.
    void endSession();
    // The line is lost (the far end went, or takes no byte): the session
    // ends, and with it what was received, an upload and the output that
    // waits.
    void dropSession();
    // The wait for an upload in force as a reply slot begins (0: none).
    // Only a reply that began while that wait was on ends it: a reply whose
    // writes were pausing when the upload line came in is no answer to it.
    int holdTicket() const { return uploadPending ? mUploadHold : 0; }
    // A reply that ends with the prompt ends the wait of `ticket`, and the
    // wait of the next line for it.
    void replyEnded(int ticket);
    // The reply of the line at the interpreter has ended, or is an upload:
    // the next line may be taken. True when one was waiting.
    bool lineAnswered();
    void onReplyWaitOver();
    bool isLoggedIn() const;
    QString headerLine() const;

    // Files (consoleprocess_files.cpp).
    void feedUpload(const QByteArray& bytes);
    // What the receiver made of the bytes or of the end of a wait.
    void settleUpload(const upload::Outcome& out);
    void finishUpload(int completion);
    // A refused size line: the error line and the prompt.
    void refuseUpload(const upload::Outcome& out);
    void onUploadTimeout();
    void reloadSsuConfig();
    // Input waits after a set line that starts an upload, until the upload
    // starts, an answer ends with the prompt or the time limit passes.
    void markUploadPending(const QString& line);

    QSerialPort* mPort = nullptr;
    QString mPortName;
    QThread* mThread = nullptr;
    ConsoleInput mInput; // received bytes not yet handled
    TypedInputBound mInputBound { MaxHeldInputBytes };
    // Bytes put into mInput since the session's input began, and the count
    // at which lines were first dropped since the last report (-1: none):
    // the report goes once the bytes held before the drop are served.
    qint64 mInputTaken = 0;
    qint64 mOverrunAt = -1;
    // The pace's timer: calls `call` in the console's thread once `ms` have
    // passed (QTimer unless a test runs its own clock).
    std::function<void(int ms, std::function<void()> call)> runAfter;
    bool bOverrunPaceDue = false; // a pace waits on runAfter
    bool bOverrunTick = false;
    bool bDebug = false;
    bool emulatorMode = false;
    int state = -1; // login::SessionState
    QString user;
    int level = -1;
    qintptr sockId = 0;
    ServerParams serverParams;

    // The login step sent to the interpreter, while its answer is awaited.
    bool loginPending = false;
    QString pendingLogin;
    // Lines given to the interpreter and not parsed yet; with the answers
    // waiting for the store they bound what the session reads
    // (SessionOutput::MaxWaitingAnswers). `bStoreHold`: reading stopped there.
    int mLinesAtInterpreter = 0;
    bool bStoreHold = false;
    // Reading stopped while the output waits for the line (outputBacklogged).
    bool bOutputHold = false;
    // A line went to the interpreter and its reply has not ended with the
    // prompt: the next line waits for it, so that each echo follows the
    // reply before it, and is taken as soon as it has ended, while the
    // store still works on the change before it. `mReplyTimer` bounds the
    // wait once the line is parsed (mReplyWaitMs).
    bool bReplyOpen = false;
    QTimer* mReplyTimer = nullptr;
    int mReplyWaitMs = ReplyWaitMs;
    // The user of each place kept for an answer that the card bus link
    // gives later (oldest first): the answer ends with that user's prompt,
    // also once the session has ended. An entry goes when its answer comes;
    // the list keeps no more entries than places can wait at once.
    QList<QPair<qulonglong, QString>> mPlaceUsers;
    // The change of the last held piece of an answer: a line's answer in
    // several pieces carries one error line, with its first piece.
    qulonglong mHeldTicket = 0;
    // Nothing typed is served before the store's start-up tables are sent.
    bool bStartupTablesPending = true;
    bool uploadPending = false;
    int mUploadHold = 0; // serial of the latest wait
    // The upload of states stFILEINFO and stFILEDATA, and its time limit
    // (also the bound of the wait for an upload to start).
    std::unique_ptr<upload::FileReceiver> mReceiver;
    QTimer* mUploadTimer = nullptr;
    int mUploadTimeoutMs = UploadTimeoutMs;
    int mTrailerWaitMs = 0; // set in the constructor

    // Output: items wait here while earlier ones are written; a download and
    // what follows it go through the session output.
    QList<OutItem> mOutQueue;
    SessionOutput* mOutput = nullptr;
    // A log answer flows: its next part is due once the output has room.
    bool bLogPageDue = false;
    bool bWriting = false;
    bool bServing = false;
    bool bReopening = false;
};
