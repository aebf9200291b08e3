/*
 * Describes the columns of an output card's channel table for the shared column base class: the
 * type column has a reader and a value check, the unused ones have neither.
 */
#include "outchanneltablestrategy.h"

OutputCardOutChannelTableStrategy::OutputCardOutChannelTableStrategy(int slot, QVector<Card>* cards)
    : CardColumnStrategy(Rows, Row, false, columns(), slot, cards)
{
}

QVector<CardColumnStrategy::Column> OutputCardOutChannelTableStrategy::columns()
{
    return {
        { Type, true, [](const Card& card, int at) { return integer(card.outputPart.getOutChannel(at).typ); },
          [](int, quint32 value) { return value == 0 || value == 2 || value == 5; } },
        { Unused11, true, nullptr, nullptr },
        { Unused12, true, nullptr, nullptr },
    };
}
