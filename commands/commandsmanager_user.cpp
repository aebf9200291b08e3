// The user account commands, position 7 of the chain: the plain logic of
// usercommand.cpp decides and changes the account map; here the store, the
// session worker and the operator hear of it, in order.

#include "commandsmanager.h"

#include "log.h"
#include "usercommand.h"

int CommandsManager::parseUserCmd(QString cmdData, qintptr sockId, int& slot, int level)
{
    // Decided on a copy of the accounts, which replaces them only when the
    // change is not refused for the changes not stored yet.
    QMap<QString, UserEntry> users = mapUsers;
    const usercmd::Outcome outcome = usercmd::evaluate(cmdData, level, users);
    if (!outcome.matched) {
        if (bDebug)
            zlogLines(outcome.trace);
        return NotMine;
    }
    if (usercmd::storesChange(outcome) && refusesUnstoredChange(sockId, cmdData))
        return Refused;
    const QMap<QString, UserEntry> before = mapUsers;
    mapUsers = users;
    slot = outcome.slot;
    zlogLines(outcome.log);
    if (bDebug)
        zlogLines(outcome.trace);

    writeLineRow(slot, outcome.result == Handled);
    if (usercmd::storesChange(outcome)) {
        beginStoredChange();
        // The accounts the change left otherwise, as it left them.
        QStringList names = before.keys();
        for (const QString& name : mapUsers.keys()) {
            if (!before.contains(name))
                names << name;
        }
        for (const QString& name : qAsConst(names)) {
            const auto was = before.constFind(name);
            const auto now = mapUsers.constFind(name);
            const bool present = now != mapUsers.constEnd();
            if (present == (was != before.constEnd())
                && (!present
                    || (was->passwd == now->passwd && was->level == now->level && was->blockTo == now->blockTo
                        && was->lockout == now->lockout)))
                continue;
            Redo redo;
            redo.ticket = mLineTicket;
            redo.present = present;
            redo.account = present ? *now : UserEntry();
            redo.account.name = name;
            mRedo << redo;
        }
    }
    for (const usercmd::Action& a : outcome.actions) {
        switch (a.kind) {
        case usercmd::Action::Reply:
            answer(sockId, cmdData, a.text, true, true);
            break;
        case usercmd::Action::SaveUser:
            emit sSaveTable({ QVariantList { a.name, a.password, a.level, int(a.time) } }, QStringLiteral("Users"));
            break;
        case usercmd::Action::DeleteUser:
            emit sDeleteFromTable(QStringLiteral("Users"), a.name);
            break;
        case usercmd::Action::LoginsChanged:
            emit sLoginsChanged(a.add, a.name, a.password, a.level, a.time);
            break;
        case usercmd::Action::SetUserParams:
            emit sSetUserParams(sockId, a.name, a.password, a.level, a.time);
            break;
        }
    }
    return outcome.result;
}
