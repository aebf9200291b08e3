#pragma once
// An output card slot as MIB objects: the card kind, the home numbers,
// synchronization and mode, and one table row per signal of the bypass
// priority list (row r is signal r - 1; rows 17 to 20 carry no priorities).
// Sets check the value and answer the card's present value; nothing reaches
// the card. The output channels are a table of their own
// (OutputCardOutChannelTableStrategy).

#include "cardcolumnstrategy.h"

class OutputCardAgentStrategy : public CardColumnStrategy {
    Q_OBJECT
public:
    static constexpr int Rows = OutputCard::SignalCount;
    // Signals at this position and above have no bypass priorities.
    static constexpr int PrioritySignals = 16;

    enum Column : quint16 {
        Kind = 0,
        ActiveHome = 1, // actH
        BackupHome = 2, // bkpH
        Sync = 3, // 0 or 1
        Mode = 4, // 1 Active, 0 Passive; a set accepts 0 and 1
        Row = 5, // the row number
        Usable = 6, // 1 while the signal is not banned
        BypassPriority = 7, // priBypass, NULL in rows 17 to 20; a set accepts 0 to 9 in rows 1 to 16
        CurrentPriority = 8, // priCurrS, NULL in rows 17 to 20
    };

    OutputCardAgentStrategy(int slot, QVector<Card>* cards);

private:
    static QVector<CardColumnStrategy::Column> columns();
};
