// The card inventory reader from arbitrary file bytes: it never crashes, every
// slot it names is 0..18 with a known kind or -1, and applying it configures
// exactly the slots it names.

#include "card.h"
#include "cardsconfig.h"
#include "slotsmodel.h"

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

    int lines = 0;
    const cardsconfig::Inventory inv
        = cardsconfig::parse(QString::fromUtf8(bytes), [&lines](const QString&) { ++lines; });
    if (lines < 2)
        std::abort();
    QVector<bool> named(SlotCount, false);
    for (const cardsconfig::SlotEntry& e : inv.entries) {
        if (e.slot < 0 || e.slot >= SlotCount)
            std::abort();
        switch (e.cardType) {
        case -1: case 1: case 3: case 4: case 5: case 7: case 8:
            break;
        default:
            std::abort();
        }
        named[e.slot] = true;
    }
    if (!inv.listed && (!inv.entries.isEmpty() || inv.power1 || inv.power2))
        std::abort();

    SlotsModel store;
    store.setConfCard(0, true, 1);
    QVector<Card> cards(SlotCount);
    cards[0].configured = true;
    bool power1 = false;
    bool power2 = false;
    cardsconfig::apply(inv, store, cards, true, power1, power2);
    if (power1 != inv.power1 || power2 != inv.power2)
        std::abort();
    for (int slot = 0; slot < SlotCount; ++slot) {
        const bool expected = inv.listed ? named[slot] : slot == 0;
        if (store.isConfigured(slot) != expected || cards[slot].configured != expected)
            std::abort();
    }
    return 0;
}
