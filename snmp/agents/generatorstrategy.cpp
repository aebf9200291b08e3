/*
 * Serves a generator card through the shared column table, except for four columns whose sets it
 * handles itself. Those sets change only the edit flag and the two pending values kept here; the
 * card is read, never written. Sets of other columns go on to the base class.
 */
#include "generatorstrategy.h"

using dovav::Oid;
using dovav::RawData;

// columns() is static, so it can be called here before this object's own members exist.
GeneratorAgentStrategy::GeneratorAgentStrategy(int slot, QVector<Card>* cards)
    : CardColumnStrategy(Rows, Row, true, columns(), slot, cards)
{
}

// Row has no entry because the base get answers it first; the edit columns have neither function,
// so a get gives noSuchInstance.
QVector<CardColumnStrategy::Column> GeneratorAgentStrategy::columns()
{
    // The edit columns and the pending values are this strategy's own: set()
    // answers them before the table.
    return {
        { Kind, false, [](const Card& card, int) { return integer(card.type); }, nullptr },
        { State, false, [](const Card& card, int) { return integer(card.generatorPart.getState()); }, nullptr },
        { BeginEdit, false, nullptr, nullptr },
        { EndEdit, false, nullptr, nullptr },
        { Mode, false, [](const Card& card, int) { return integer(card.generatorPart.getGmode()); }, nullptr },
        { ManualChannel, false,
          [](const Card& card, int) {
              // The card counts channels from 0 and the MIB from 1: channel 2 reads as 3 in MANUAL
              // mode and as NULL in any other.
              const GeneratorCard& generator = card.generatorPart;
              return generator.getGmode() == GenModeManual ? integer(generator.getManualChannel() + 1) : null();
          },
          nullptr },
        { ActiveChannel, false, [](const Card& card, int) { return integer(card.generatorPart.getActC() + 1); },
          nullptr },
        { Usable, true, [](const Card& card, int at) { return integer(card.generatorPart.getChannel(at).banT ? 0 : 1); },
          nullptr },
        { Priority, true, [](const Card& card, int at) { return integer(card.generatorPart.getChannel(at).priT); },
          [](int, quint32 value) { return value <= 9; } },
        { CurrentPriority, true,
          [](const Card& card, int at) { return integer(card.generatorPart.getChannel(at).priCurrT); }, nullptr },
    };
}

RawData GeneratorAgentStrategy::set(quint16 column, const Oid& index, const RawData& value, int* status)
{
    // Gives the branches below a place to write, so they need not test for a null status.
    int ignored = 0;
    if (!status)
        status = &ignored;
    const Card* card = presentCard();
    if (!card)
        return noSuchInstance();
    const GeneratorCard& generator = card->generatorPart;
    const bool manual = generator.getGmode() == GenModeManual;
    const quint32 wanted = written(value);

    switch (column) {
    case BeginEdit:
        if (wanted == 1) {
            // An edit starts from the card's present values, replacing whatever was pending; -1
            // stands for no manual channel.
            mPendingChannel = manual ? generator.getManualChannel() + 1 : -1;
            mPendingMode = generator.getGmode();
            mEditing = true;
        } else if (wanted != 0) {
            *status = BadValue;
        }
        // The answer is the flag, not the value sent: a 0 sent during an edit changes nothing and
        // answers 1.
        return integer(mEditing ? 1 : 0);
    case EndEdit:
        if (wanted == 1)
            mEditing = false;
        else if (wanted != 0)
            *status = BadValue;
        // Answers 1 even for a refused value; the pending values outlive the end of the edit.
        return integer(1);
    case Mode:
        // Stored whether or not an edit was begun. The answer stays the card's own mode, so it can
        // differ from the value just accepted.
        if (wanted <= GenModeForceHoldover)
            mPendingMode = int(wanted);
        else
            *status = BadValue;
        return integer(generator.getGmode());
    case ManualChannel:
        // The manual channel means something only in MANUAL mode.
        if (!manual) {
            *status = NotWritable;
            return null();
        }
        // 0 is accepted as well as the channel numbers 1 to Rows.
        if (wanted <= quint32(Rows))
            mPendingChannel = int(wanted);
        else
            *status = BadValue;
        return integer(generator.getManualChannel() + 1);
    default:
        return CardColumnStrategy::set(column, index, value, status);
    }
}
