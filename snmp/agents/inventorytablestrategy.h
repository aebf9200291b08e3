#pragma once
// The inventory table of the controller's MIB: one row per card present in
// the shelf, the row index being the card's slot + 1 (slot 0 is row 1, the
// management block in slot 18 row 19). Read-only; it reads the card bus
// worker's card vector and never writes it.

#include "agentstrategy.h"
#include "card.h"

#include <QVector>

class InventoryTableAgentStrategy : public dovav::AbstractAgentTableStrategy {
    Q_OBJECT
public:
    // Columns: 0 the row index, 1 the card kind, 2 the serial number, 3 the
    // software version, 4 the hardware version.
    enum Column : quint16 { Index = 0, Kind = 1, SerialNumber = 2, Software = 3, Hardware = 4 };

    explicit InventoryTableAgentStrategy(QVector<Card>* cards);

    dovav::RawData get(quint16 column, const dovav::Oid& index, int* status) override;
    // Nothing is writable: noSuchInstance, status untouched.
    dovav::RawData set(quint16 column, const dovav::Oid& index, const dovav::RawData& value, int* status) override;
    // Exact: a one-arc index whose first card with that slot + 1 is present.
    // Not exact: the first present card for an empty index; otherwise the
    // present card with the smallest index above the first arc (further arcs
    // are ignored), whether or not a card has that index. The column is not
    // used.
    dovav::Oid nextIndex(quint16 column, dovav::OidArcs index, bool exact) override;
    // The last present card of the vector.
    dovav::Oid lastIndex(quint16 column) override;

private:
    QVector<Card>* mCards;
};
