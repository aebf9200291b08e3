#pragma once
// The record of one TCP operator session.

#include "lineframer.h"
#include "logindialogue.h"

#include <QList>
#include <QString>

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
};
