/*
 * Describes an output card's columns for the shared column base class, each with a reader and,
 * where a set is checked, a test of the value. The readers take the card record and a position
 * counted from 0, which the card-wide columns ignore.
 */
#include "outputcardstrategy.h"

OutputCardAgentStrategy::OutputCardAgentStrategy(int slot, QVector<Card>* cards)
    : CardColumnStrategy(Rows, Row, true, columns(), slot, cards)
{
}

// Static because the constructor calls it to build the base class's argument, before the object
// itself exists.
QVector<CardColumnStrategy::Column> OutputCardAgentStrategy::columns()
{
    return {
        { Kind, false, [](const Card& card, int) { return integer(card.type); }, nullptr },
        { ActiveHome, false, [](const Card& card, int) { return integer(card.outputPart.getActH()); }, nullptr },
        { BackupHome, false, [](const Card& card, int) { return integer(card.outputPart.getBkpH()); }, nullptr },
        { Sync, false, [](const Card& card, int) { return integer(card.outputPart.getSync() ? 1 : 0); }, nullptr },
        { Mode, false, [](const Card& card, int) { return integer(card.outputPart.getMode() ? 1 : 0); },
          [](int, quint32 value) { return value <= 1; } },
        { Usable, true, [](const Card& card, int at) { return integer(card.outputPart.getSignal(at).banS ^ 1); },
          nullptr },
        { BypassPriority, true,
          [](const Card& card, int at) {
              // Row 16 is position 15 and still has a priority; row 17 is position 16 and reads
              // NULL.
              return at < PrioritySignals ? integer(card.outputPart.getSignal(at).priBypass) : null();
          },
          [](int at, quint32 value) { return at < PrioritySignals && value <= 9; } },
        { CurrentPriority, true,
          [](const Card& card, int at) {
              return at < PrioritySignals ? integer(card.outputPart.getSignal(at).priCurrS) : null();
          },
          nullptr },
    };
}
