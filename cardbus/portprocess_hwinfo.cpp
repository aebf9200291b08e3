// What a card is: the hardware information reply (7Dh) with versions and
// serial numbers, and the boot status reply (63h) of the card's boot loader.

#include "portprocess.h"

#include "hwinfo.h"
#include "log.h"
#include "slotsmodel.h"

// 7Dh: a part of the card's versions and serial numbers; the part that
// completes them stops the hardware requests of the once-a-second pass.
int PortProcess::parseHwInfo(const QByteArray& frame, int slot, int cardType)
{
    Card& card = vectCards[slot];
    hwinfo::HwInfoResult result;
    if (hwinfo::decodeHwInfo(frame, slot, card, result) == 0)
        return 0;
    zlogLines(result.log);
    if (result.storeInventory)
        mSlotsModel->setInventory(slot, card.getInventory());
    if (result.appendCard)
        appendCard(cardType, slot);
    return 1;
}

// 63h: the boot loader's state; counts as a reply, but neither marks the
// card answered nor changes its listings.
int PortProcess::parseBootStatus(const QByteArray& frame, int slot)
{
    return hwinfo::decodeBootStatus(frame, vectCards[slot]);
}
