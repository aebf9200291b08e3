/*
 * Builds reply strings from the values passed in and keeps no state; only the one-argument
 * headerLine() reads the clock, so the other texts follow from their arguments.
 */
#include "replyformat.h"

#include "cardtime.h"
#include "converters.h"

#include <QStringList>

namespace reply {

QString headerLine(const QDateTime& utc, const QString& deviceName)
{
    return utc.toString(QLatin1String(TimeFormat)) + QStringLiteral(", ") + QLatin1String(DeviceModel)
        + QStringLiteral(", ") + deviceName + QStringLiteral("\r\n");
}

QString headerLine(const QString& deviceName)
{
    return headerLine(QDateTime::currentDateTimeUtc(), deviceName);
}

QString answerText(const QString& line, const QString& header, const QString& text)
{
    // A header from headerLine() ends its own line, so nothing is added before `text`.
    return line + QStringLiteral("\r\n") + header + text;
}

QString logRowText(const QVariantList& row)
{
    QStringList values;
    values.reserve(row.size());
    for (const QVariant& value : row) {
        const int type = value.userType();
        QString text;
        // Tested before the type: a null double would convert to 0 and show "0", not "-".
        if (value.isNull())
            text.clear();
        else if (type == QMetaType::Double || type == QMetaType::Float)
            text = QString::number(value.toDouble(), 'g', 6);
        else
            text = value.toString();
        // An empty value keeps its column: "a", null, 0.5 gives "a, -, 0.5".
        values << (text.isEmpty() ? QStringLiteral("-") : text);
    }
    return values.join(QStringLiteral(", "));
}

QString accountLine(const UserEntry& entry, bool connected)
{
    // Zero is still formatted as a time; -1 shows as "-1".
    const QString blockTime = entry.blockTo >= 0
        ? dateTimeFromSecs(entry.blockTo).toString(QLatin1String(TimeFormat))
        : QString::number(entry.blockTo);
    return entry.name + QStringLiteral(", ") + userLevelToString(entry.level) + QStringLiteral(", ") + blockTime
        + QStringLiteral(", ") + (connected ? QStringLiteral("Connected") : QStringLiteral("Disconnected"));
}

} // namespace reply
