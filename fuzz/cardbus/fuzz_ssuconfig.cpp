// The full card configuration reader from arbitrary file bytes, and the push
// of what it read: it never crashes; every stored record sits in its own slot
// with a kind that has keys; every frame of the push is a whole register or
// priority frame for its slot, and no card gets more than its sequence.

#include "cardtypes.h"
#include "configpush.h"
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
        case 1: case 3: case 4: case 8:
            break;
        default:
            std::abort();
        }
        types[slot] = r.cardType;
    }

    QVector<int> perSlot(SlotCount, 0);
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
        [](const QString&) {});
    for (int slot = 0; slot < SlotCount; ++slot) {
        const int limit = types[slot] == 1 ? 24 : types[slot] == 4 ? 4 : types[slot] == 3 ? 46 : types[slot] == 8 ? 40 : 0;
        if (perSlot[slot] > limit)
            std::abort();
    }
    return 0;
}
