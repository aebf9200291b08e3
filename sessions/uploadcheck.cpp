#include "uploadcheck.h"

#include "cardsconfig.h"
#include "filereceiver.h"
#include "platform.h"

#include <QFile>

namespace upload {

namespace {

const char kCardsConfig[] = "cardsConfig.json";
const char kSsuConfig[] = "ssuConfig.json";

// Every file an operator can upload.
const char* const kTargets[] = { "ssu_rec.db", kSsuConfig, kCardsConfig, "firmware.hex", "firmware.BM" };

} // namespace

bool contentAccepted(const QString& target, const QString& received)
{
    const bool plan = target == platform::appFile(QLatin1String(kCardsConfig));
    const bool config = target == platform::appFile(QLatin1String(kSsuConfig));
    if (!plan && !config)
        return true;
    QString text;
    if (!cardsconfig::readFile(received, text))
        return false;
    const cardsconfig::Inventory inventory = cardsconfig::parse(text, {});
    return plan ? inventory.listed : inventory.array;
}

void removeLeftovers()
{
    for (const char* name : kTargets) {
        const QString temp = FileReceiver::tempPath(platform::appFile(QLatin1String(name)));
        if (QFile::exists(temp))
            QFile::remove(temp);
    }
}

} // namespace upload
