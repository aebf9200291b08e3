// The decoders of what a card is and of the management block's status: the
// hardware information reply (7Dh), the boot status reply (63h) and the
// block's status reply (5Dh) with its power alarms, from arbitrary frames.
//
// Input: a slot byte (taken modulo 19), then the frame. The frame is handed
// over in a buffer of exactly its size, so that a read past its end is a
// heap overflow. Every decoder answers 0 or 1; a refused frame changes
// nothing; only the GNSS and other-card layouts ask for the card to be
// appended.

#include "bmstatus.h"
#include "card.h"
#include "converters.h"
#include "hwinfo.h"
#include "slotsmodel.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) { }

QString snapshot(const Card& card)
{
    return QStringList { card.getInventory(), card.getFirmwareState().join('|'), QString::number(card.hasHwInfo()),
                         QString::number(card.getReplyCount()), card.gnssPart.getReceiverSWText() }
        .join('#');
}

EventTables powerEvents()
{
    EventTables t;
    for (int code = bmstatus::FirstCode; code < bmstatus::FirstCode + 6; ++code) {
        t.eventTexts.insert(code, QStringLiteral("Power"));
        t.eventLevels.insert({ code, CardBM }, { 1, 0 });
    }
    return t;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qInstallMessageHandler(quiet);
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int slot = data[0] % SlotCount;
    const size_t n = size - 1;
    std::unique_ptr<char[]> exact(new char[n ? n : 1]);
    if (n)
        std::memcpy(exact.get(), data + 1, n);
    const QByteArray frame = QByteArray::fromRawData(exact.get(), int(n));

    Card card;
    card.present = true;
    card.slot = slot;
    card.type = cardTypeByAddr(slot);
    card.address = Card::slotToAddress(slot);
    card.configured = true;

    const QString before = snapshot(card);
    hwinfo::HwInfoResult result;
    const int hw = hwinfo::decodeHwInfo(frame, slot, card, result);
    if (hw != 0 && hw != 1)
        std::abort();
    if (hw == 0 && (snapshot(card) != before || result.appendCard || result.storeInventory || !result.log.isEmpty()))
        std::abort();
    if (hw == 1 && result.appendCard != (slot != BMSlot))
        std::abort();
    if (result.storeInventory && !card.hasHwInfo())
        std::abort();

    const QString beforeBoot = snapshot(card);
    const int boot = hwinfo::decodeBootStatus(frame, card);
    if (boot != 0 && boot != 1)
        std::abort();
    if (boot == 0 && snapshot(card) != beforeBoot)
        std::abort();
    if (card.isAnswered())
        std::abort();

    // The status reply, twice: the second one only compares.
    static const EventTables tables = powerEvents();
    SlotsModel store;
    BMStatus status;
    const int st = BMCard::decodeStatus(frame, status);
    if (st != 0 && st != 1)
        std::abort();
    if (st == 1) {
        card.configured = true;
        bool recount = false;
        const bmstatus::Gates gates { true, (data[0] & 0x40) != 0, (data[0] & 0x80) != 0 };
        bmstatus::apply(card, status, store, tables, gates, 1700000000, recount);
        recount = false;
        const bmstatus::Output again = bmstatus::apply(card, status, store, tables, gates, 1700000001, recount);
        if (!again.lines.isEmpty() || !again.rows.isEmpty() || recount)
            std::abort();
        if (card.bmPart.getPowerParams(false, true).size() != 15 || card.bmPart.getPowerParams(true, true).size() != 8)
            std::abort();
    }
    return 0;
}
