/*
 * Checks IPv4 values and swaps them into the text of a stanza-based network configuration, with
 * separate helpers to load and replace the file. A change runs in three steps: readFile gives the
 * text, rewrite builds the new text in memory, and writeFile puts it in place. rewrite only
 * refuses values that would break a line; whether an address, mask or port makes sense has to be
 * checked beforehand with isIPv4, isNetmask and parsePort. No state is kept between calls.
 */
#include "networkconfig.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <unistd.h>

namespace netconf {

namespace {

// The four numbers of a dotted quad; false for anything else.
bool quad(const QString& text, quint32& value)
{
    // Empty parts are kept, so "10..0.1" has four parts and fails on the empty one, while "10.1"
    // fails on the count.
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    value = 0;
    for (const QString& part : parts) {
        // At most three digits keep the number below 1000, so it cannot overflow; a lone "0"
        // passes, "00" and "010" do not.
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.at(0) == QLatin1Char('0')))
            return false;
        uint number = 0;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            number = number * 10 + uint(c.unicode() - '0');
        }
        if (number > 255)
            return false;
        value = (value << 8) | number;
    }
    return true;
}

// The words of a line, split at blanks and tabs (a CR at the end is a blank).
QStringList words(const QString& line)
{
    return line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// A line that begins a new stanza or a new block of the file.
bool beginsStanza(const QStringList& w)
{
    if (w.isEmpty())
        return false;
    const QString& first = w.first();
    return first == QLatin1String("iface") || first == QLatin1String("auto") || first == QLatin1String("mapping")
        || first.startsWith(QLatin1String("allow-")) || first.startsWith(QLatin1String("source"));
}

bool fail(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return false;
}

// A value that would break its line or add words to it.
bool unsafe(const QString& value)
{
    for (const QChar c : value) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

} // namespace

bool isIPv4(const QString& text)
{
    quint32 value = 0;
    return quad(text, value);
}

bool isNetmask(const QString& text)
{
    quint32 value = 0;
    if (!quad(text, value) || value == 0)
        return false;
    // Ones, then zeros: the inverted mask plus one is a power of two.
    const quint32 hostBits = ~value;
    return (hostBits & (hostBits + 1)) == 0;
}

bool parsePort(const QString& text, int& port)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < 1 || value > 65535)
        return false;
    port = value;
    return true;
}

// Works on a split copy in one pass and assigns `out` last, so a failure at any point leaves the
// caller's text as it was. Lines that are not rewritten keep their bytes, comments and indentation
// included.
bool rewrite(const QString& text, const QString& iface, const QString& addr, const QString& netmask,
             const QString& gateway, QString& out, QString* why)
{
    const struct {
        QLatin1String key;
        const QString& value;
    } keys[] = { { QLatin1String("address"), addr },
                 { QLatin1String("netmask"), netmask },
                 { QLatin1String("gateway"), gateway } };
    for (const auto& k : keys) {
        if (unsafe(k.value))
            return fail(why, QStringLiteral("value not fit for the file: ") + k.key);
    }

    QStringList lines = text.split(QLatin1Char('\n'));
    bool found = false;
    bool inStanza = false;
    bool written[3] = { false, false, false };
    for (QString& line : lines) {
        const QStringList w = words(line);
        if (beginsStanza(w)) {
            // Only the first matching stanza changes.
            inStanza = !found && w.size() >= 3 && w.at(0) == QLatin1String("iface") && w.at(1) == iface
                && w.at(2) == QLatin1String("inet");
            found = found || inStanza;
            continue;
        }
        if (!inStanza || w.isEmpty())
            continue;
        for (int i = 0; i < 3; ++i) {
            // The first word must match whole, so a commented "#address" line stays. A keyword
            // that occurs twice in the stanza is rewritten both times.
            if (keys[i].value.isEmpty() || w.first() != keys[i].key)
                continue;
            // Read before the line is replaced, so that a file with CR LF line ends keeps them.
            const bool cr = line.endsWith(QLatin1Char('\r'));
            line = QLatin1Char('\t') + keys[i].key + QLatin1Char(' ') + keys[i].value;
            if (cr)
                line += QLatin1Char('\r');
            written[i] = true;
        }
    }
    if (!found)
        return fail(why, QStringLiteral("no stanza \"iface ") + iface + QStringLiteral(" inet\""));
    for (int i = 0; i < 3; ++i) {
        if (!keys[i].value.isEmpty() && !written[i])
            return fail(why, QStringLiteral("no ") + keys[i].key + QStringLiteral(" line in the stanza of ") + iface);
    }
    out = lines.join(QLatin1Char('\n'));
    return true;
}

bool readFile(const QString& path, QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    text = QString::fromUtf8(bytes);
    return true;
}

bool isWritable(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    // The folder counts too, since writeFile creates a new file there and renames it.
    return ::access(file.constData(), W_OK) == 0 && ::access(folder.constData(), W_OK) == 0;
}

bool writeFile(const QString& path, const QString& text)
{
    // QSaveFile gives the new file the old one's permissions.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        // After a short write the new file must be discarded, or commit() could put a cut text in
        // place.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace netconf
