/*
 * Parses a user account line, checks the caller's rights, changes the account map and lists the
 * actions that bring the store and the sessions into step. evaluate tries form A, then form B, and
 * hands the matched expression to commandA or commandB, which read their words from its capture
 * groups. The map is changed before the outcome is final, so evaluate keeps a copy and puts it
 * back when the last usable Security account would be lost. Every refusal goes through refuse,
 * which adds the reply and sets the result.
 */
#include "usercommand.h"

#include "converters.h"
#include "grammar.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace usercmd {

namespace {

const char* const NotAllowed = "Not allowed to a user with this level!";
const char* const Complete = "Command complete";
const char* const Masked = "***";
const char* const LastSecurity = "Error, no unblocked Security account would be left!";
const int SecurityLevel = 2;

// Form A: group 9 the sub-command, 11 the name, 14 the password, 17 the
// level name. Form B: 9, 11, then 15 the date and 16 the time.
const QString& formA()
{
    // The address prefix holds the first six capture groups, so "user" is group 7 and the
    // sub-command group 9. A group added to the prefix or to the pattern shifts every rx.cap
    // number behind it.
    static const QString pattern = grammar::addressPrefix()
        + QStringLiteral("(user)( +)(add|del|setpass)( +)([A-Za-z\\d-_]+)(( +)([A-Za-z\\d!@#$%()&\\._,:;]+))?"
                         "(( +)([a-zA-Z]+))?$");
    return pattern;
}

const QString& formB()
{
    // Group 14 spans date and time together and tells whether a date was typed at all; groups 15
    // and 16 are its two halves.
    static const QString pattern = grammar::addressPrefix()
        + QStringLiteral("(user)( +)(block|disable)( +)([A-Za-z\\d-_]+)(( +)(([^ ]+) ([^ ]+)))?$");
    return pattern;
}

Action answer(const QString& text)
{
    Action a;
    a.text = text;
    return a;
}

Action of(Action::Kind kind, const QString& name)
{
    Action a;
    a.kind = kind;
    a.name = name;
    return a;
}

// The add flag is false only for a deletion. A new password or block time is also sent with add
// true, carrying the account's full current values.
Action loginsChanged(bool add, const QString& name, const QString& password, int level, qint64 blockTo)
{
    Action a = of(Action::LoginsChanged, name);
    a.add = add;
    a.password = password;
    a.level = level;
    a.time = blockTo;
    return a;
}

// Leaves level at its default of -1. setpass sends time -1 and block sends an empty password, so
// each passes on only the value it changes.
Action userParams(const QString& name, const QString& password, qint64 blockTo)
{
    Action a = of(Action::SetUserParams, name);
    a.password = password;
    a.time = blockTo;
    return a;
}

void refuse(Outcome& out, const QString& text, int result)
{
    out.actions << answer(text);
    out.result = result;
}

// The address of a user command: accounts belong to the controller, so the
// address only has to name a slot. True when it does; the slot out-value is
// then set.
bool address(const QRegExp& rx, Outcome& out)
{
    QString digits = rx.cap(6);
    if (!grammar::checkSlotNumber(digits)) {
        out.log << QStringList { QStringLiteral("Wrong slot number "), digits };
        refuse(out, QStringLiteral("Address error!"), 1);
        return false;
    }
    out.slot = digits.toInt();
    return true;
}

void add(const QString& name, const QString& password, const QString& levelName,
         QMap<QString, UserEntry>& accounts, Outcome& out)
{
    out.log << QStringList { QStringLiteral("Add new user "), name, QStringLiteral(", password "),
                             QLatin1String(Masked), QStringLiteral(", level "), levelName };
    // The level is checked before the map or the actions are touched, so a wrong level name leaves
    // everything as it was.
    const int level = stringToUserLevel(levelName);
    if (level < 0) {
        out.log << QStringList { QStringLiteral("Wrong user level "), levelName };
        refuse(out, QStringLiteral("Error, wrong user level!"), 1);
        return;
    }
    Action row = of(Action::SaveUser, name);
    row.password = password;
    row.level = level;
    row.time = 0;
    out.actions << row;
    // A new account, or the replacement of the account of that name, block
    // time included.
    accounts.insert(name, UserEntry { name, password, level, 0 });
    out.actions << loginsChanged(true, name, password, level, 0) << answer(QLatin1String(Complete));
}

void del(const QString& name, QMap<QString, UserEntry>& accounts, Outcome& out)
{
    out.log << QStringList { QStringLiteral("Delete user "), name };
    // Removing a name that is not in the map does nothing, and the actions and the reply are the
    // same as for a known one.
    accounts.remove(name);
    out.actions << loginsChanged(false, name, QString(), 0, 0) << of(Action::DeleteUser, name)
                << answer(QLatin1String(Complete));
}

void setpass(const QString& name, const QString& password, QMap<QString, UserEntry>& accounts, Outcome& out)
{
    out.log << QStringList { QStringLiteral("Setpass user "), name };
    if (password.isEmpty()) {
        refuse(out, QStringLiteral("Error, password is empty!"), 1);
        return;
    }
    const auto account = accounts.find(name);
    if (account == accounts.end()) {
        refuse(out, QStringLiteral("Error, unknown user!"), 1);
        return;
    }
    // Level and block time stay as they are, so a new password does not lift a block; the -1 below
    // keeps the block time out of the store request too.
    account->passwd = password;
    out.actions << loginsChanged(true, name, password, account->level, account->blockTo)
                << userParams(name, password, -1) << answer(QLatin1String(Complete));
}

Outcome commandA(const QRegExp& rx, int level, QMap<QString, UserEntry>& accounts)
{
    Outcome out;
    // Checked before the address, so a caller without the level gets result 2 and the slot stays
    // -1 whatever address was typed.
    if (level < 2) {
        refuse(out, QLatin1String(NotAllowed), 2);
        return out;
    }
    if (!address(rx, out))
        return out;
    out.result = 1;
    const QString sub = rx.cap(9);
    const QString name = rx.cap(11);
    if (sub == QLatin1String("add"))
        add(name, rx.cap(14), rx.cap(17), accounts, out);
    else if (sub == QLatin1String("del"))
        del(name, accounts, out);
    else if (sub == QLatin1String("setpass"))
        setpass(name, rx.cap(14), accounts, out);
    return out;
}

Outcome commandB(const QRegExp& rx, int level, QMap<QString, UserEntry>& accounts)
{
    Outcome out;
    // Blocking needs the same level as every other account change: anyone
    // else could lock out the Security users or lift a password block.
    if (level < 2) {
        refuse(out, QLatin1String(NotAllowed), 2);
        return out;
    }
    if (!address(rx, out))
        return out;
    out.result = 1;
    qint64 blockTo = 0; // no date: unblocked
    if (!rx.cap(14).isEmpty()) {
        // Runs only when a date was typed. The presence of the date decides between blocking and
        // unblocking; which of the two sub-command words was used is not looked at.
        if (!blockTime(rx.cap(15), rx.cap(16), blockTo)) {
            out.log << QStringList { QStringLiteral("Error, date is invalid! "), rx.cap(14) };
            refuse(out, QStringLiteral("Error, date is invalid!"), 2);
            return out;
        }
        // A moment before the epoch blocks nothing; the store keeps no
        // negative time, so it is kept as 0 everywhere.
        if (blockTo < 0)
            blockTo = 0;
    }
    const QString name = rx.cap(11);
    const auto account = accounts.find(name);
    if (account == accounts.end()) {
        refuse(out, QStringLiteral("Error, unknown user!"), 1);
        return out;
    }
    // An operator's block, or its end, replaces a lockout.
    account->blockTo = blockTo;
    account->lockout = false;
    // blockTo is never negative here, so it cannot be mistaken for the -1 that stands for no time:
    // 31.12.1969 23:59:59 would be exactly -1 without the step to 0.
    out.actions << loginsChanged(true, name, account->passwd, account->level, blockTo)
                << userParams(name, QString(), blockTo) << answer(QLatin1String(Complete));
    return out;
}

} // namespace

bool blockTime(const QString& date, const QString& time, qint64& secs)
{
    // A day that does not exist, such as 31.02.2024, gives an invalid date, and secs is then left
    // untouched.
    const QDate day = QDate::fromString(date, QStringLiteral("dd.MM.yyyy"));
    const QTime clock = QTime::fromString(time, QStringLiteral("HH:mm:ss"));
    if (!day.isValid() || !clock.isValid())
        return false;
    // Read as UTC whatever the machine's time zone: 01.01.1970 00:01:00 gives 60.
    secs = QDateTime(day, clock, Qt::UTC).toMSecsSinceEpoch() / 1000;
    return true;
}

bool hasUnblockedSecurity(const QMap<QString, UserEntry>& accounts, qint64 now)
{
    for (const UserEntry& e : accounts) {
        // A block ending exactly at now counts as over. With now 1000, a block time of 1000 passes
        // and 1001 does not, unless it is a lockout.
        if (e.level == SecurityLevel && (e.lockout || e.blockTo == 0 || e.blockTo <= now))
            return true;
    }
    return false;
}

Outcome evaluate(const QString& line, int level, QMap<QString, UserEntry>& accounts, qint64 now)
{
    QRegExp rx = grammar::expression(formA());
    // The match has to start at the first character, and the patterns end in $, so only a whole
    // line counts as a user command.
    bool isFormA = rx.indexIn(line) == 0;
    if (!isFormA) {
        rx = grammar::expression(formB());
        if (rx.indexIn(line) != 0) {
            Outcome none;
            none.trace << QStringList { QStringLiteral("parseUserCmd return 0") };
            return none;
        }
    }
    // Groups 4, 6, 7 and 9 mean the same in both forms. The listing stops before the password
    // group, so no typed password reaches the log.
    const QStringList listing { QStringLiteral("text command, slot "), rx.cap(4), QStringLiteral("slotNum"),
                                rx.cap(6), QStringLiteral("type"), rx.cap(7), QStringLiteral(" cmd "), rx.cap(9) };
    const QMap<QString, UserEntry> before = accounts;
    Outcome out = isFormA ? commandA(rx, level, accounts) : commandB(rx, level, accounts);
    // Compares before and after, so a command is refused only when it takes away the last usable
    // Security account. Deleting the only one is refused; if none was usable beforehand, the
    // command goes through.
    if (hasUnblockedSecurity(before, now) && !hasUnblockedSecurity(accounts, now)) {
        accounts = before;
        // Dropping the actions keeps the store and the sessions in line with the restored map;
        // only the refusal added below is left to carry out.
        out.actions.clear();
        out.log << QStringList { QStringLiteral("Refused, last Security account "), rx.cap(11) };
        refuse(out, QLatin1String(LastSecurity), 2);
    }
    out.matched = true;
    // Put in front because the handlers have already added their own lines, and the listing should
    // introduce them.
    out.log.prepend(listing);
    out.trace << QStringList { QStringLiteral("parseUserCmd ") + rx.cap(9) + QStringLiteral(", return ")
                               + QString::number(out.result) };
    return out;
}

bool storesChange(const Outcome& outcome)
{
    // A refused outcome holds only its reply, so it gives false; LoginsChanged does not count, as
    // it does not write to the store.
    for (const Action& a : outcome.actions) {
        if (a.kind == Action::SaveUser || a.kind == Action::DeleteUser || a.kind == Action::SetUserParams)
            return true;
    }
    return false;
}

} // namespace usercmd
