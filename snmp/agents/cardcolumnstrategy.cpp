/*
 * Answers gets and sets for one card slot by walking a column table supplied by the subclass. Both
 * find the slot's card, then the column entry, then the row, and end in the entry's read function;
 * a set also asks its accepts function. The card vector is borrowed and looked up anew on each
 * call, so a card that comes or goes shows at once.
 */
#include "cardcolumnstrategy.h"

#include "values.h"

using dovav::Oid;
using dovav::RawData;

CardColumnStrategy::CardColumnStrategy(int rowCount, quint16 rowColumn, bool servesKind,
                                       const QVector<Column>& columns, int slot, QVector<Card>* cards)
    : dovav::AbstractAgentColumnStrategy(rowCount)
    , mSlot(slot)
    , mCards(cards)
    , mRowColumn(rowColumn)
    , mServesKind(servesKind)
    , mColumns(columns)
{
}

const Card* CardColumnStrategy::presentCard() const
{
    if (!mCards || mSlot < 0 || mSlot >= mCards->size())
        return nullptr;
    const Card& card = mCards->at(mSlot);
    return card.present ? &card : nullptr;
}

int CardColumnStrategy::position(const Oid& index) const
{
    if (index.isEmpty())
        return -1;
    const quint32 row = index.at(0);
    if (row < 1 || row > quint32(mRowCount))
        return -1;
    // With 8 rows, arc 1 gives 0 and arc 8 gives 7; arcs 0 and 9 have already given -1.
    return int(row) - 1;
}

const CardColumnStrategy::Column* CardColumnStrategy::column(quint16 number) const
{
    for (const Column& entry : mColumns) {
        if (entry.column == number)
            return &entry;
    }
    return nullptr;
}

RawData CardColumnStrategy::get(quint16 number, const Oid& index, int*)
{
    // Answered before the card is looked at, so the row number is served for an empty slot too,
    // and without a range check.
    if (number == mRowColumn)
        return index.isEmpty() ? noSuchInstance() : integer(int(index.at(0)));
    // presentCard() gives null both for a slot outside the vector and for an empty one; this test
    // keeps their answers apart.
    if (!mCards || mSlot < 0 || mSlot >= mCards->size())
        return noSuchInstance();
    const Card* card = presentCard();
    if (!card)
        return mServesKind && number == KindColumn ? integer(0) : null();

    const Column* entry = column(number);
    if (!entry || !entry->read)
        return noSuchInstance();
    // Card scalars keep position 0 and ignore the index.
    int at = 0;
    if (entry->perRow) {
        at = position(index);
        if (at < 0)
            return noSuchInstance();
    }
    return entry->read(*card, at);
}

RawData CardColumnStrategy::set(quint16 number, const Oid& index, const RawData& value, int* status)
{
    const Card* card = presentCard();
    if (!card)
        return noSuchInstance();
    const Column* entry = column(number);
    if (!entry || !entry->accepts)
        return noSuchInstance();
    int at = 0;
    if (entry->perRow) {
        at = position(index);
        if (at < 0)
            return noSuchInstance();
    }
    // A refused value does not end the set: the status is marked and the present value is still
    // the answer.
    if (!entry->accepts(at, written(value)) && status)
        *status = BadValue;
    return entry->read ? entry->read(*card, at) : null();
}

RawData CardColumnStrategy::integer(int value)
{
    RawData element;
    dovav::encodeInteger(value, element);
    return element;
}

RawData CardColumnStrategy::null()
{
    RawData element;
    dovav::encodeNull(element);
    return element;
}

RawData CardColumnStrategy::noSuchInstance()
{
    RawData element;
    dovav::encodeNoSuchInstance(element);
    return element;
}

quint32 CardColumnStrategy::written(const RawData& value)
{
    int number = 0;
    dovav::decodeInteger(value, number);
    // The cast lets a single upper bound refuse negatives: -1 becomes 4294967295.
    return quint32(number);
}
