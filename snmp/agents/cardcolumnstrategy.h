#pragma once
// What the strategies of the timing cards (input, generator, output) share:
// the slot they serve, the card bus worker's card vector they read, and the
// order in which a get and a set are answered. Each card strategy describes
// its columns as a table; get and set walk it.
//
// Get, in order: the row-number column answers the index's first arc; a
// slot outside the vector gives noSuchInstance; an empty slot gives INTEGER
// 0 for the card kind (column 0) and NULL for every other column; then the
// column's value, noSuchInstance for a column not served or a row outside
// 1..rowCount. A get never touches the status.
//
// Set, in order: a slot outside the vector or an empty slot gives
// noSuchInstance; a column not served, or a row outside 1..rowCount, gives
// noSuchInstance; a value the column does not accept (compared as an
// unsigned 32-bit number, so negative values are out of range; a value that
// does not decode reads as 0) sets the status to badValue. The answer is the
// card's present value: nothing is written, no card sees a frame.

#include "agentstrategy.h"
#include "card.h"

#include <QVector>

class CardColumnStrategy : public dovav::AbstractAgentColumnStrategy {
    Q_OBJECT
public:
    static constexpr quint16 KindColumn = 0;

    dovav::RawData get(quint16 column, const dovav::Oid& index, int* status) override;
    dovav::RawData set(quint16 column, const dovav::Oid& index, const dovav::RawData& value, int* status) override;

    int slot() const { return mSlot; }

protected:
    // One column of the strategy. `position` is the row - 1: the channel,
    // signal or output of the card part's list (0 for card scalars).
    struct Column {
        quint16 column;
        bool perRow; // a table column: the index must name a row
        // The value; null for a column that has no instance to read.
        dovav::RawData (*read)(const Card& card, int position);
        // Whether a set may write `value`; null for a column that cannot be
        // written (noSuchInstance).
        bool (*accepts)(int position, quint32 value);
    };

    // `servesKind`: column 0 is the card kind, read as INTEGER 0 while the
    // slot is empty.
    CardColumnStrategy(int rowCount, quint16 rowColumn, bool servesKind, const QVector<Column>& columns, int slot,
                       QVector<Card>* cards);

    // The slot's record while it holds a present card; null for an empty
    // slot or one outside the vector.
    const Card* presentCard() const;
    // The row - 1 that the index's first arc names, or -1 outside
    // 1..rowCount.
    int position(const dovav::Oid& index) const;
    const Column* column(quint16 number) const;

    static dovav::RawData integer(int value);
    static dovav::RawData null();
    static dovav::RawData noSuchInstance();
    // The value of a set as a number: 0 when it does not decode.
    static quint32 written(const dovav::RawData& value);

    static constexpr int BadValue = 3;
    static constexpr int NotWritable = 17;

    int mSlot;
    QVector<Card>* mCards;

private:
    quint16 mRowColumn;
    bool mServesKind;
    QVector<Column> mColumns;
};
