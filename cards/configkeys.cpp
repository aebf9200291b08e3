/*
 * Reads string values out of a JSON object, converts them to numbers and reports what does not
 * convert through a trace callback. text fetches the raw word, the caller passes it to a
 * converter, and a failed conversion goes through refuse to emitLine and yields 0.
 */
#include "configkeys.h"

#include <QJsonValue>

namespace configkeys {

// The object is kept by value but the sink by reference, so the sink must outlive the reader.
KeyReader::KeyReader(const QJsonObject& object, const TraceSink& trace, bool traceKeys)
    : mObject(object)
    , mTrace(trace)
    , mTraceKeys(traceKeys)
{
}

QString KeyReader::text(const char* key) const
{
    const QString value = mObject.value(QLatin1String(key)).toString();
    if (mTraceKeys)
        emitLine(QLatin1String(key) + QLatin1Char(' ') + value);
    return value;
}

qint32 KeyReader::integer(const char* key, const QString& word) const
{
    bool ok = false;
    const int value = word.toInt(&ok, 10);
    if (ok)
        return value;
    refuse(key, word);
    return 0;
}

qint32 KeyReader::integerIn(const char* key, const QString& word, qint64 min, qint64 max, bool* taken) const
{
    bool ok = false;
    const int value = word.toInt(&ok, 10);
    if (ok && value >= min && value <= max)
        return value;
    refuse(key, word);
    // The flag is written on refusal alone: the caller sets it true first, and one flag can then
    // collect the outcome of several keys.
    if (taken)
        *taken = false;
    return 0;
}

double KeyReader::number(const char* key, const QString& word, bool* taken) const
{
    bool ok = false;
    const double value = word.toDouble(&ok);
    if (ok)
        return value;
    refuse(key, word);
    if (taken)
        *taken = false;
    return 0;
}

void KeyReader::refuse(const char* key, const QString& text) const
{
    emitLine(QStringLiteral("JSON config error. Wrong ") + QLatin1String(key) + QStringLiteral(" value ") + text);
}

void KeyReader::emitLine(const QString& line) const
{
    // Calling an empty std::function would throw, so without a sink the lines are dropped.
    if (mTrace)
        mTrace(line);
}

} // namespace configkeys
