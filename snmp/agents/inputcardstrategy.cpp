/*
 * Describes an input card as a column table; the base class does the lookups, row checks and
 * answers. Each row's columns read one channel record of the card.
 */
#include "inputcardstrategy.h"

using dovav::RawData;

namespace {

InputChannel channel(const Card& card, int position)
{
    // The position is not checked here: it must come from the base class's position(), which keeps
    // it within the row count.
    return card.inputPart.getChannels().at(position);
}

} // namespace

InputCardAgentStrategy::InputCardAgentStrategy(int slot, QVector<Card>* cards)
    : CardColumnStrategy(Rows, Row, true, columns(), slot, cards)
{
}

QVector<CardColumnStrategy::Column> InputCardAgentStrategy::columns()
{
    // Values arrive unsigned, so WaitToRestore takes 1275 but refuses 1276 and -1. An entry
    // without functions answers noSuchInstance, just as an unlisted number would.
    return {
        { Kind, false, [](const Card& card, int) { return integer(card.type); }, nullptr },
        { Type, true, [](const Card& card, int at) { return integer(channel(card, at).typ); },
          [](int, quint32 value) { return value == 0 || value == 2 || value == 4 || value == 5; } },
        { Unused3, true, nullptr, nullptr },
        { Threshold, true, [](const Card& card, int at) { return integer(channel(card, at).STS); },
          [](int, quint32 value) { return value <= 2; } },
        { Ssm, true, [](const Card& card, int at) { return integer(channel(card, at).ssm); }, nullptr },
        { Unused6, true, nullptr, nullptr },
        { WaitToRestore, true, [](const Card& card, int at) { return integer(channel(card, at).wtRT); },
          [](int, quint32 value) { return value <= 1275; } },
        { State, true, [](const Card& card, int at) { return integer(channel(card, at).sti); }, nullptr },
    };
}
