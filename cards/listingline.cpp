/*
 * Puts one parameter into text, short as "typ1, E1" or verbose as "typ1, Type_Inp1, E1, RW", and
 * words a switch value as ON or OFF.
 */
#include "listingline.h"

QString listingLine(const QString& key, const QString& description, const QString& value, bool readOnly,
                    bool verbose)
{
    QString line = key + QStringLiteral(", ");
    if (verbose)
        line += description + QStringLiteral(", ");
    line += value;
    if (verbose)
        line += readOnly ? QStringLiteral(", RO") : QStringLiteral(", RW");
    return line;
}

QString onOff(bool on)
{
    return on ? QStringLiteral("ON") : QStringLiteral("OFF");
}
