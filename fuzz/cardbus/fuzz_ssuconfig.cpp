// The full card configuration reader from arbitrary file bytes, and the push
// of what it read: it never crashes; every stored record sits in its own slot
// with a kind that has keys; every frame of the push is a whole register or
// priority frame for its slot, and no card gets more than its sequence. A
// GNSS card's push queues the clear and read-back of its 32 network
// configurations and at most 32 writes, each for a port 0-1 and number 0-15.

#include "cardtypes.h"
#include "configpush.h"
#include "gnsscard.h"
#include "slotsmodel.h"
#include "ssuconfig.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>

namespace {
void quiet(QtMsgType, const QMessageLogContext&, const QString&) { }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QtMessageHandler previous = qInstallMessageHandler(quiet);
    Q_UNUSED(previous)

    // As the worker reads the file: the text ends at the first zero byte.
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const int end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);

    SlotsModel store;
    int lines = 0;
    ssuconfig::read(QString::fromUtf8(bytes), store, [&lines](const QString&) { ++lines; });
    if (lines < 2)
        std::abort();

    // Every slot configured for the kind its record names.
    QVector<bool> configured(SlotCount, true);
    QVector<int> types(SlotCount, -1);
    for (int slot = 0; slot < SlotCount; ++slot) {
        const CommonCardData r = store.getCardData(slot);
        if (r.cardType == -1) {
            if (r.slot != -1 || !r.serialNum.isEmpty())
                std::abort();
            continue;
        }
        if (r.slot != slot)
            std::abort();
        switch (r.cardType) {
        case 1: case 3: case 4: case 7: case 8:
            break;
        default:
            std::abort();
        }
        types[slot] = r.cardType;
    }

    QVector<int> perSlot(SlotCount, 0);
    static GNSSCard parts[SlotCount];
    for (GNSSCard& part : parts)
        part = GNSSCard();
    configpush::sendConfig(
        configured, types, [&store](int slot) { return store.getCardData(slot); },
        [&perSlot](const QByteArray& f) {
            if (f.size() < 6 || f.at(0) != 0x77 || f.at(1) != f.size() - 2 || f.at(f.size() - 1) != 0)
                std::abort();
            const int slot = quint8(f.at(3));
            if (slot >= SlotCount || (f.at(2) != 0x08 && f.at(2) != 0x09))
                std::abort();
            ++perSlot[slot];
        },
        [](const QString&) {},
        [](int slot) { return slot >= 0 && slot < SlotCount ? &parts[slot] : nullptr; });
    for (int slot = 0; slot < SlotCount; ++slot) {
        const int limit = types[slot] == 1 ? 24 : types[slot] == 4 ? 4 : types[slot] == 3 ? 46 : types[slot] == 8 ? 40
            : types[slot] == 7 ? 37 : 0;
        if (perSlot[slot] > limit)
            std::abort();
        const GNSSCard& part = parts[slot];
        if (types[slot] != 7) {
            if (!part.lNetConfSend.isEmpty() || !part.lNetConfReq.isEmpty())
                std::abort();
            continue;
        }
        if (part.lNetConfReq.size() != 96 || part.lNetConfSend.size() < 32 || part.lNetConfSend.size() > 64)
            std::abort();
        for (const NetConfSendItem& item : part.lNetConfSend) {
            if (item.port < 0 || item.port > 1 || item.configNum < 0 || item.configNum > 15)
                std::abort();
        }
    }
    return 0;
}
