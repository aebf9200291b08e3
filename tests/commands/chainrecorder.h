#pragma once
// An interpreter without a thread and what it emits for one line, each
// signal as a short text in emission order:
//   "reply(N,W) text"  sendResult with the whole line (N, W: the two flags)
//   "close"            the closing reply (empty command and text, both flags)
//   "cmd C S H ['a','b']"  sCommand: code, slot, chan, lArgs
//   "logs T tm1 tm2 count channel"  sGetLogs
//   "file P", "confjson", "userinfo", "users L"
//   "row S"            a user-log row for slot S
//   "save T [type:v,..]"  sSaveTable of another table T, each value with its type
//   "level K E L M R"  sSetNewLevel: card kind, event, level, mask, resetMasks
//   "logins add|remove NAME 'PW' L B", "params NAME 'PW' L T", "delete T NAME"
//                      sLoginsChanged, sSetUserParams, sDeleteFromTable
//   "frame HH HH .."   sUARTwrite
//   "fcreset", "measreset C", "clear 'T' tmTo", "setfile P"
//   "store 'N' 'A' 'M' P 'G'"     sSetServerParams (name, addr, netmask, port, gateway)
//   "announce 'N' 'A' 'M' P 'G' B" sSendServerParams (B: banThrs)
//   "ban I S"          sBanThrs (isOn, isSend)
// With setShowHolds(true) (otherwise they look like the others):
//   "held reply(N,W) text", "held close"  sendStoredResult: an answer that
//                      waits for the store
//   "mark"             sStoreMark, with the ticket of the held answers
//   "level ... (other ticket)"  sSetNewLevel with another ticket than its
//                      place's
//   "held place"       sendAwaitedResult: the place of an answer another
//                      worker gives once the change is stored
// Unless setAutoStore(false), the store's word that the line's change is
// stored follows the line, so that what waits for it (a network change's
// announcement) is recorded behind the rest.
// A signal that carries another command text than the line is recorded with
// " (foreign text)" behind it.

#include "commandsmanager.h"

#include <QStringList>

class ChainRecorder {
public:
    ChainRecorder();

    // Runs one line for `user` from `ip` through the chain.
    QStringList parse(const QString& line, const QString& user, const QString& ip = QStringLiteral("10.0.0.5"));
    CommandsManager& manager() { return mCm; }
    void setShowHolds(bool on) { mShowHolds = on; }
    void setAutoStore(bool on) { mAutoStore = on; }
    // The ticket of the last line's mark (0: none).
    qulonglong lastMark() const { return mMark; }
    // What the interpreter emits on the store's word.
    QStringList stored(qulonglong ticket, bool isStored);

    // "operator" User, "admin" Administrator, "security" Security; "ghost"
    // has no account.
    static QStringList users() { return { "operator", "admin", "security", "ghost" }; }

private:
    QString mLine;
    QStringList mEmitted;
    qulonglong mTicket = 0;
    bool mShowHolds = false;
    bool mAutoStore = true;
    qulonglong mMark = 0;
    CommandsManager mCm { CommandsManager::WithoutThread {} };
};
