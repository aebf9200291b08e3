/*
 * Decides whether a received upload may replace its target, and clears stale temporary files. The
 * target path picks the check: a file header for the database, a parse for the two configuration
 * files, none for the rest. The cleanup finds its files through FileReceiver's own prefix, so it
 * follows the names used there.
 */
#include "uploadcheck.h"

#include "cardsconfig.h"
#include "filereceiver.h"
#include "platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace upload {

namespace {

const char kCardsConfig[] = "cardsConfig.json";
const char kSsuConfig[] = "ssuConfig.json";
const char kDatabase[] = "ssu_rec.db";

// Every file an operator can upload.
const char* const kTargets[] = { kDatabase, kSsuConfig, kCardsConfig, "firmware.hex", "firmware.BM" };

// The first 16 bytes of every SQLite database file.
const QByteArray kSqliteHeader("SQLite format 3\0", 16);

bool hasSqliteHeader(const QString& path)
{
    QFile file(path);
    // A file that does not open, or holds fewer than 16 bytes, fails here, since a short read
    // cannot equal the header.
    return file.open(QIODevice::ReadOnly) && file.read(kSqliteHeader.size()) == kSqliteHeader;
}

} // namespace

// The target is matched as a whole path, so callers must pass it as platform::appFile builds it.
bool contentAccepted(const QString& target, const QString& received)
{
    if (target == platform::appFile(QLatin1String(kDatabase)))
        return hasSqliteHeader(received);
    const bool plan = target == platform::appFile(QLatin1String(kCardsConfig));
    const bool config = target == platform::appFile(QLatin1String(kSsuConfig));
    if (!plan && !config)
        return true;
    QString text;
    if (!cardsconfig::readFile(received, text))
        return false;
    const cardsconfig::Inventory inventory = cardsconfig::parse(text, {});
    // An element of unknown kind refuses a plan, while the card configuration need only be an
    // array.
    return plan ? inventory.listed && inventory.unknown == 0 : inventory.array;
}

void removeLeftovers()
{
    const QDir dir(platform::appDir());
    for (const char* name : kTargets) {
        // entryList matches bare names, so the directory part is taken off the prefix.
        const QString prefix = QFileInfo(FileReceiver::tempPrefix(dir.filePath(QLatin1String(name)))).fileName();
        const QStringList temps = dir.entryList({ prefix + QLatin1Char('*') }, QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& temp : temps)
            QFile::remove(dir.filePath(temp));
    }
}

} // namespace upload
