#pragma once
// The record of one TCP operator session.

#include "filereceiver.h"
#include "lineframer.h"
#include "logindialogue.h"

#include <QList>
#include <QString>

#include <memory>

class QTcpSocket;
class SessionOutput;

struct ClientInfo {
    int state = login::stIDLE; // login::SessionState
    int loginFailures = 0;     // unknown login names on this connection
    QTcpSocket* socket = nullptr;
    QString user;              // account name, set when the login name is taken
    QString peerIP;            // the client's address
    LineFramer framer;         // received bytes that have no line end yet
    // Lines framed but not yet handled: those after a login step wait for
    // its answer. Never more than one received chunk holds.
    QList<FramedLine> pendingLines;
    bool loginPending = false; // a login step waits for the interpreter
    // Everything written to the session, in order, downloads included; a
    // child of the socket. While it is busy with a download, the session's
    // further lines wait unread.
    SessionOutput* output = nullptr;
    // The upload of states stFILEINFO and stFILEDATA (shared by the copies
    // of the record; the last one going removes an unfinished upload's file).
    std::shared_ptr<upload::FileReceiver> upload;
    int firmwareSlot = -1;     // slot of a firmware upload
    // A set line that starts an upload went to the interpreter: input waits
    // for the upload's start, for an answer that ends with the prompt, or
    // for the end of the wait's time bound (serial `uploadHold`).
    bool uploadPending = false;
    int uploadHold = 0;
};
