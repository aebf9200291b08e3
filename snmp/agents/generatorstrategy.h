#pragma once
// A generator card slot as MIB objects: the card kind, state, mode, manual
// and active reference channel, and one table row per reference channel
// (row r is channel r - 1). The one card strategy that keeps what a manager
// writes: an edit flag, a pending mode and a pending manual channel. Nothing
// reads them back or applies them to the card; every other set checks its
// value and answers the card's present value.

#include "cardcolumnstrategy.h"

class GeneratorAgentStrategy : public CardColumnStrategy {
    Q_OBJECT
public:
    static constexpr int Rows = GeneratorCard::Channels;

    enum Column : quint16 {
        Kind = 0,
        State = 1,
        BeginEdit = 2, // no instance to read; 1 begins an edit
        EndEdit = 3, // no instance to read; 1 ends it
        Mode = 4, // gmode; a set of 0 to 2 becomes the pending mode
        ManualChannel = 5, // manual channel + 1 in MANUAL mode, else NULL
        ActiveChannel = 6, // actC + 1
        Row = 7, // the row number
        Usable = 8, // 1 while the channel is not banned
        Priority = 9, // priT; a set accepts 0 to 9
        CurrentPriority = 10, // priCurrT
    };

    GeneratorAgentStrategy(int slot, QVector<Card>* cards);

    dovav::RawData set(quint16 column, const dovav::Oid& index, const dovav::RawData& value, int* status) override;

    bool isEditing() const { return mEditing; }
    // In the numbering of the MIB object (the card's channel + 1), or -1.
    int pendingChannel() const { return mPendingChannel; }
    int pendingMode() const { return mPendingMode; }

private:
    static QVector<CardColumnStrategy::Column> columns();

    bool mEditing = false;
    int mPendingChannel = -1;
    int mPendingMode = GenModeAuto;
};
