#pragma once
// An input card slot as MIB objects: the card kind and one table row per
// input channel (row r is channel r - 1). Sets check the value and answer
// the card's present value; nothing reaches the card.

#include "cardcolumnstrategy.h"

class InputCardAgentStrategy : public CardColumnStrategy {
    Q_OBJECT
public:
    static constexpr int Rows = InputCard::Channels;

    enum Column : quint16 {
        Kind = 0,
        Row = 1, // the row number
        Type = 2, // typ; a set accepts 0, 2, 4 and 5
        Unused3 = 3, // no instance
        Threshold = 4, // STS; a set accepts 0 to 2
        Ssm = 5,
        Unused6 = 6, // no instance
        WaitToRestore = 7, // wtRT; a set accepts 0 to 1275
        State = 8, // sti
    };

    InputCardAgentStrategy(int slot, QVector<Card>* cards);

private:
    static QVector<CardColumnStrategy::Column> columns();
};
