#pragma once
// The keys of one object of the JSON card configuration, read by the value
// forms of the format: every leaf a JSON string (any other value reads as the
// empty text), integers in decimal, flags "ON", lists of words split at
// single spaces. Errors go to the trace as "JSON config error. Wrong <key>
// value <text>"; a key's text is traced before it is converted, unless the
// reader is built quiet.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <functional>

namespace configkeys {

using TraceSink = std::function<void(const QString& line)>;

class KeyReader {
public:
    KeyReader(const QJsonObject& object, const TraceSink& trace, bool traceKeys = true);

    // The text of a key, empty when it is missing or not a string; traced as
    // "<key> <text>" before any conversion.
    QString text(const char* key) const;

    // A decimal 32-bit integer; 0 and the key's error line otherwise.
    qint32 integer(const char* key, const QString& word) const;
    // The same, refused (0 and the error line) outside min..max as well.
    // A refusal also turns `*taken` false when it is given.
    qint32 integerIn(const char* key, const QString& word, qint64 min, qint64 max, bool* taken = nullptr) const;
    // A decimal number; 0 and the key's error line when it is none (and
    // `*taken` false when it is given).
    double number(const char* key, const QString& word, bool* taken = nullptr) const;

    bool onFlag(const char* key) const { return text(key) == QLatin1String("ON"); }

    // A list of N words, each converted by `convert`; another word count
    // writes no element (and `countError` with the value, when given).
    template <std::size_t N, typename T, typename Convert>
    void list(const char* key, std::array<T, N>& out, Convert convert, const char* countError = nullptr) const
    {
        const QString value = text(key);
        const QStringList words = value.split(QLatin1Char(' '));
        if (words.size() != int(N)) {
            if (countError)
                emitLine(QLatin1String(countError) + QLatin1Char(' ') + value);
            return;
        }
        for (std::size_t i = 0; i < N; ++i)
            out[i] = convert(words.at(int(i)));
    }

    template <std::size_t N>
    void integers(const char* key, std::array<qint32, N>& out, const char* countError = nullptr) const
    {
        list(key, out, [this, key](const QString& word) { return integer(key, word); }, countError);
    }

    // The error line of a key whose text does not fit.
    void refuse(const char* key, const QString& text) const;
    void emitLine(const QString& line) const;

private:
    QJsonObject mObject;
    const TraceSink& mTrace;
    bool mTraceKeys;
};

} // namespace configkeys
