#pragma once
// The record of one TCP operator session.

#include "consoleinput.h"
#include "filereceiver.h"
#include "logindialogue.h"

#include <QString>
#include <QStringList>

#include <memory>

class QTcpSocket;
class QTimer;
class SessionOutput;
class StreamReader;

struct ClientInfo {
    int state = login::stIDLE; // login::SessionState
    int loginFailures = 0;     // unknown login names on this connection
    QTcpSocket* socket = nullptr;
    QString user;              // account name, set when the login name is taken
    QString peerIP;            // the client's address
    // Received bytes not yet handled, cut into lines one at a time: lines
    // after a login step wait for its answer, and bytes behind a line that
    // starts an upload stay as they came. Never more than one read holds.
    ConsoleInput input;
    bool loginPending = false; // a login step waits for the interpreter
    // Lines given to the interpreter that it has not parsed yet, in order
    // (the first is the one its answers answer); with the answers waiting
    // for the store they bound what the session may read
    // (SessionOutput::MaxWaitingAnswers). `storeHold`: reading stopped there.
    QStringList linesAtInterpreter;
    bool storeHold = false;
    // Lines given to the interpreter (or a boot state request to the card
    // bus link) whose answer has not been given to the output yet: it may
    // come from the interpreter, the store's log queries or the card bus
    // link, after the line is parsed.
    int answersOwed = 0;
    // "exit", or the peer's end of stream, came while answers to earlier
    // lines were still to come: the session reads no further and ends once
    // they have gone, or once none has come for the store wait
    // (`exitWait`: the serial of that bound).
    bool exitPending = false;
    int exitWait = 0;
    // The peer has ended its stream: the end of the session is its own
    // leaving, as a close would be.
    bool peerEnded = false;
    // It ended its stream inside a line, and still reads: once the answers
    // to its lines have gone, it is told that text was not run.
    bool unendedNotRun = false;
    // The change of the last held piece of an answer: a line's answer in
    // several pieces carries one error line, with its first piece.
    qulonglong heldTicket = 0;
    // Everything written to the session, in order, downloads included; a
    // child of the socket. While it is busy with a download, the session's
    // further lines wait unread.
    SessionOutput* output = nullptr;
    // What the peer sends, and the end of its stream; a child of the socket.
    StreamReader* reader = nullptr;
    // The output is at its bound (TCPprocess::SessionOutputBound): no
    // further line is served, input is read up to its own bound only.
    // `takenAt`: when the peer last took a byte while it was (steady
    // clock), -1 while it is not; `stallCheck`: a check of that time is due.
    bool outputHold = false;
    qint64 takenAt = -1;
    bool stallCheck = false;
    // When the peer last took bytes of its output (steady clock), at its
    // bound or not: the bound of all sessions ends the one that has taken
    // nothing for the longest. `bytesTaken`: how many it had taken by the
    // kernel's count when that was last looked at (`takenLookedAt`).
    qint64 lastTakenAt = -1;
    qint64 bytesTaken = -1;
    qint64 takenLookedAt = -1;
    // A log answer flows: its next part is asked for once the output has
    // room; `logPageDue`: it is due and not asked for yet.
    bool logPageDue = false;
    // Alarm and event lines not written while the output was at its bound;
    // once it has room again one line says how many.
    int linesDropped = 0;
    // The upload of states stFILEINFO and stFILEDATA (shared by the copies
    // of the record; the last one going removes an unfinished upload's file),
    // its time limit (a child of the socket), and the wait for its trailer:
    // the upload's serial, when it ends on the steady clock, and whether a
    // call is due for it (one at a time, however many chunks come).
    std::shared_ptr<upload::FileReceiver> upload;
    QTimer* uploadTimer = nullptr;
    int trailerWait = 0;
    qint64 trailerDue = -1;
    bool trailerArmed = false;
    int firmwareSlot = -1;     // slot of a firmware upload
    // A set line that starts an upload (`uploadLine`) went to the
    // interpreter: input waits for the upload's start, for an answer to that
    // line that ends with the prompt, or for the end of the wait's time
    // bound (serial `uploadHold`).
    bool uploadPending = false;
    int uploadHold = 0;
    QString uploadLine;
};
