#pragma once
// What every command line shares: an optional address "Ann " in front of the
// command words, the slot check of that address, and the masking of typed
// passwords before a line is logged anywhere.

#include <QRegExp>
#include <QString>

namespace grammar {

// Optional leading blanks, then optionally "A" or "a", two digits and one or
// more blanks. Group 4 is the address, group 6 its digits.
inline const QString& addressPrefix()
{
    static const QString prefix = QStringLiteral("^(| +)(|(((A|a)(\\d{2})) +))");
    return prefix;
}

// A case-sensitive expression of the command grammar (QRegExp syntax), matched
// against the whole line by its own ^ and $.
inline QRegExp expression(const QString& pattern)
{
    return QRegExp(pattern, Qt::CaseSensitive, QRegExp::RegExp);
}

// The slot of an address: empty digits become "18" (the controller itself);
// true for 00..18.
bool checkSlotNumber(QString& digits);

// The user commands that carry a password ("user add|del|setpass NAME PASS
// [LEVEL]"): the line as it may be stored in the user log, with the password
// word replaced by "***". Other lines come back unchanged.
QString maskedForUserLog(const QString& line);

// The line as it may appear on the debug channel: a line that begins, after
// the optional address, with "user add", "user del" or "user setpass" and a
// name shows "***" in place of everything after the name.
QString maskedForDebug(const QString& line);

} // namespace grammar
