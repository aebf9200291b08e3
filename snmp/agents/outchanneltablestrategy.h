#pragma once
// The output channels of an output card slot as a table: one row per output
// (row r is output r - 1) with its signal type. A set of the type checks
// the value and answers the present type; nothing reaches the card. Unlike
// the other card strategies it serves no card kind: while the slot is empty
// every column but the row number reads NULL.

#include "cardcolumnstrategy.h"

class OutputCardOutChannelTableStrategy : public CardColumnStrategy {
    Q_OBJECT
public:
    static constexpr int Rows = OutputCard::ChannelCount;

    enum Column : quint16 {
        Row = 5, // the row number
        Type = 10, // typ: 0 OFF, 1 2048KHz, 2 E1; a set accepts 0, 2 and 5
        Unused11 = 11, // no instance
        Unused12 = 12, // no instance
    };

    OutputCardOutChannelTableStrategy(int slot, QVector<Card>* cards);

private:
    static QVector<CardColumnStrategy::Column> columns();
};
