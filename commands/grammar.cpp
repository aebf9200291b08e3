#include "grammar.h"

namespace grammar {

bool checkSlotNumber(QString& digits)
{
    if (digits.isEmpty())
        digits = QStringLiteral("18");
    bool ok = false;
    const uint slot = digits.toUInt(&ok, 10);
    return ok && slot <= 18;
}

namespace {

// "user add|del|setpass" with a name, a password word and a level name; group
// 14 is the password.
const QString& userFormA()
{
    static const QString pattern = addressPrefix()
        + QStringLiteral("(user)( +)(add|del|setpass)( +)([A-Za-z\\d-_]+)(( +)([A-Za-z\\d!@#$%()&\\._,:;]+))?"
                         "(( +)([a-zA-Z]+))?$");
    return pattern;
}

} // namespace

QString maskedForUserLog(const QString& line)
{
    // Only a line with the word can match: spares most lines the expression.
    if (!line.contains(QLatin1String("user")))
        return line;
    QRegExp rx = expression(userFormA());
    if (rx.indexIn(line) != 0)
        return line;
    const int at = rx.pos(14);
    if (at < 0 || rx.cap(14).isEmpty())
        return line;
    QString masked = line;
    masked.replace(at, rx.cap(14).size(), QStringLiteral("***"));
    return masked;
}

QString maskedForDebug(const QString& line)
{
    // Lenient on purpose: a line the user parser refuses (a blank inside the
    // password, a character it does not take) still carries a password.
    QRegExp rx = expression(addressPrefix() + QStringLiteral("(user +(add|del|setpass) +[^ ]+)"));
    if (rx.indexIn(line) != 0)
        return line;
    const int end = rx.pos(7) + rx.cap(7).size();
    if (end >= line.size())
        return line;
    return line.left(end) + QStringLiteral(" ***");
}

} // namespace grammar
