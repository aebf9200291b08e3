/*
 * Presents the card vector as a read-only table with one row per card. A manager's walk asks
 * nextIndex for the following row and get for its value. The walk numbers rows by the card's slot,
 * while get takes the record at position row - 1, so the two agree only while each card sits in
 * the vector at its own slot number.
 */
#include "inventorytablestrategy.h"

#include "values.h"

using dovav::Oid;
using dovav::RawData;

namespace {

// A present card's row; slots below 0 give none.
bool rowOf(const Card& card, quint32& row)
{
    // The row is left untouched on failure, so callers use it only after true.
    if (!card.present || card.slot < 0)
        return false;
    // Rows count from 1: the card in slot 0 is row 1.
    row = quint32(card.slot) + 1;
    return true;
}

Oid rowIndex(quint32 row)
{
    return Oid(QVector<quint32> { row });
}

RawData integer(int value)
{
    RawData element;
    dovav::encodeInteger(value, element);
    return element;
}

RawData text(const QString& value)
{
    RawData element;
    dovav::encodeOctetString(value, element);
    return element;
}

// The columns, one reader each; the row is the index's first arc.
struct ColumnReader {
    quint16 column;
    RawData (*read)(const Card& card, quint32 row);
};

const ColumnReader Columns[] = {
    { InventoryTableAgentStrategy::Index, [](const Card&, quint32 row) { return integer(int(row)); } },
    { InventoryTableAgentStrategy::Kind, [](const Card& c, quint32) { return integer(c.type); } },
    { InventoryTableAgentStrategy::SerialNumber, [](const Card& c, quint32) { return text(c.getSN()); } },
    { InventoryTableAgentStrategy::Software, [](const Card& c, quint32) { return text(c.getSW()); } },
    { InventoryTableAgentStrategy::Hardware, [](const Card& c, quint32) { return text(c.getHW()); } },
};

RawData noSuchInstance()
{
    RawData element;
    dovav::encodeNoSuchInstance(element);
    return element;
}

} // namespace

InventoryTableAgentStrategy::InventoryTableAgentStrategy(QVector<Card>* cards)
    : mCards(cards)
{
}

RawData InventoryTableAgentStrategy::get(quint16 column, const Oid& index, int* status)
{
    Q_UNUSED(status)
    // The card is the vector's record at position row - 1.
    if (!mCards || index.isEmpty())
        return noSuchInstance();
    const quint32 row = index.at(0);
    // Row 0 must be refused before the subtraction below; with 19 records, rows 1 to 19 pass.
    if (row < 1 || row > quint32(mCards->size()))
        return noSuchInstance();
    const Card& card = mCards->at(int(row) - 1);
    // Presence is not tested here: a record without a card is still read, though the walk skips
    // it.
    for (const ColumnReader& reader : Columns) {
        if (reader.column == column)
            return reader.read(card, row);
    }
    return noSuchInstance();
}

RawData InventoryTableAgentStrategy::set(quint16, const Oid&, const RawData&, int*)
{
    return noSuchInstance();
}

Oid InventoryTableAgentStrategy::nextIndex(quint16, dovav::OidArcs index, bool exact)
{
    if (!mCards)
        return Oid();
    quint32 row = 0;
    if (exact) {
        // An exact request must be a single arc, as every row index is.
        if (index.size() != 1)
            return Oid();
        for (const Card& card : qAsConst(*mCards)) {
            // The first record with the wanted slot decides: if its card is absent, the answer is
            // the empty Oid.
            if (quint32(card.slot + 1) == index.at(0))
                return rowOf(card, row) ? index.toOid() : Oid();
        }
        return Oid();
    }
    if (index.isEmpty()) {
        // Takes the first present card in vector order, which is the lowest row while the vector
        // is sorted by slot.
        for (const Card& card : qAsConst(*mCards)) {
            if (rowOf(card, row))
                return rowIndex(row);
        }
        return Oid();
    }
    // A row without a card still has successors: a walk that started there,
    // or whose card left meanwhile, goes on with the next card.
    const quint32 after = index.at(0);
    // Searches for the smallest row above the given one, whatever the vector's order: after 3,
    // with rows 7, 2 and 5 present, it gives 5. When no row is greater, the empty Oid ends the
    // column.
    bool found = false;
    quint32 best = 0;
    for (const Card& card : qAsConst(*mCards)) {
        if (rowOf(card, row) && row > after && (!found || row < best)) {
            best = row;
            found = true;
        }
    }
    return found ? rowIndex(best) : Oid();
}

Oid InventoryTableAgentStrategy::lastIndex(quint16)
{
    if (!mCards)
        return Oid();
    quint32 row = 0;
    // Scans from the back, so the result is the highest row only while the records are in slot
    // order.
    for (int i = mCards->size() - 1; i >= 0; --i) {
        if (rowOf(mCards->at(i), row))
            return rowIndex(row);
    }
    return Oid();
}
