// The sessions' turns at the interpreter: it parses the lines of every
// session, and the login steps, in the order they reach it. A login step
// waits behind every line given to it before; so the lines all sessions
// together may have there are bounded (interpreterBound), and past that
// bound each session hands it one line a turn, the sessions in the order
// they came to wait. A session's own lines keep their order: it hands the
// next one only with its next turn.

#include "tcpprocess.h"

using namespace login;

int TCPprocess::interpreterBound() const
{
    int loggedIn = 0;
    for (auto it = mapClients.constBegin(); it != mapClients.constEnd(); ++it)
        loggedIn += it->state == stCOMMAND;
    return InterpreterWindow + loggedIn;
}

bool TCPprocess::takesTurn(qintptr sockId)
{
    if (mTurnOf == sockId)
        return true;
    // Nobody waits: the session goes on while the interpreter has room.
    if (mTurns.empty() && mAtInterpreterTotal < interpreterBound())
        return true;
    if (!mWaitingTurn.contains(sockId)) {
        mWaitingTurn.insert(sockId);
        mTurns.push_back(sockId);
    }
    return false;
}

void TCPprocess::lineToInterpreter(qintptr sockId)
{
    ++mAtInterpreter[sockId];
    ++mAtInterpreterTotal;
    // The turn is over with its line.
    if (mTurnOf == sockId)
        mTurnOf = 0;
}

void TCPprocess::lineFromInterpreter(qintptr sockId)
{
    // The lines of the consoles come back this way too: not counted here.
    const auto it = mAtInterpreter.find(sockId);
    if (it == mAtInterpreter.end())
        return;
    --mAtInterpreterTotal;
    if (--it.value() <= 0)
        mAtInterpreter.erase(it);
}

void TCPprocess::passTurns()
{
    if (bPassingTurns)
        return;
    bPassingTurns = true;
    while (!mTurns.empty() && mAtInterpreterTotal < interpreterBound()) {
        const qintptr next = mTurns.front();
        mTurns.pop_front();
        mWaitingTurn.remove(next);
        if (!mapClients.contains(next))
            continue;
        // A session that has no line ready for its turn (held for another
        // reason, or its line has not come whole) loses it; it waits again
        // once it has one.
        mTurnOf = next;
        serveSession(next);
        mTurnOf = 0;
    }
    bPassingTurns = false;
}
