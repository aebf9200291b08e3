// The card inventory read at start: the slot plan and the power supplies.

#include "portprocess.h"

#include "cardsconfig.h"
#include "log.h"
#include "slotsmodel.h"

void PortProcess::readCardsConfig(const QString& text)
{
    const cardsconfig::Inventory inventory
        = cardsconfig::parse(text, [](const QString& line) { zlog() << line; });
    cardsconfig::apply(inventory, *mSlotsModel, vectCards, bPowerSlots, bPowerA19, bPowerA20);
}
