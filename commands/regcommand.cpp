/*
 * Parses a register line and builds the complete binary frame for the card, or a refusal text, in
 * one pass without side effects. The level is tested before the slot, so a caller without rights
 * gets result 2 even with a wrong address.
 */
#include "regcommand.h"

#include "grammar.h"

#include <QRegExp>

namespace regcmd {

Outcome evaluate(const QString& line, int level)
{
    Outcome out;
    QRegExp rx = grammar::expression(QStringLiteral(
        "^((A|a)(\\d{2})) +(R|W|r|w)([1-5])([0-9a-fA-F]{2})( +([0-9a-fA-F]{2}))?(( +)?([0-9a-fA-F]{2}))?"
        "(( +)?([0-9a-fA-F]{2}))?(( +)?([0-9a-fA-F]{2}))?(( +)?([0-9a-fA-F]{2}))?$"));
    if (rx.indexIn(line) != 0)
        return out;
    out.matched = true;
    if (level < 1) {
        out.reply = QStringLiteral("Not allowed to a user with this level!");
        out.result = 2;
        return out;
    }
    QString digits = rx.cap(3);
    if (!grammar::checkSlotNumber(digits)) {
        out.reply = QStringLiteral("Address error!");
        return out;
    }
    const bool write = rx.cap(4) == QLatin1String("w") || rx.cap(4) == QLatin1String("W");
    out.slot = digits.toInt();

    // Data groups 1..5; the field holds the typed groups last first, with an
    // empty group 1 as 00.
    const int groups[] = { 8, 11, 14, 17, 20 };
    QByteArray typed;
    typed.append(char(rx.cap(groups[0]).toUInt(nullptr, 16)));
    for (int i = 1; i < 5; ++i) {
        if (rx.cap(groups[i]).isEmpty())
            break;
        typed.append(char(rx.cap(groups[i]).toUInt(nullptr, 16)));
    }
    // The length byte counts what follows it, including the final 00, and depends on the data
    // typed, not on the byte count digit. "A05 W210 12 34" has m = 1 and gives 77 08 02 05 01 02
    // 10 34 12 00. A read without data still carries one 00 data byte, so its length is 7.
    const int m = typed.size() - 1;
    QByteArray f;
    f.append(char(0x77)).append(char(7 + m)).append(char(0x02)).append(char(out.slot));
    f.append(char(write ? 0x01 : 0x00));
    f.append(char(rx.cap(5).toUInt()));
    f.append(char(rx.cap(6).toUInt(nullptr, 16)));
    for (int i = typed.size() - 1; i >= 0; --i)
        f.append(typed.at(i));
    f.append(char(0x00));
    out.frame = f;
    out.reply = QStringLiteral("Registry command sended");
    return out;
}

} // namespace regcmd
