#pragma once
// Value strategies: the MIB tree holds no values; the strategy of an object
// (or of its nearest ancestor) reads and writes them by column and instance
// index. A table strategy also knows which rows exist.
//
// Status contract of get and set: the caller sets the status to 0 first; a
// strategy that refuses leaves a non-zero SNMP error-status in it and the
// returned element is not used. A strategy without a value for the column or
// instance returns a noSuchInstance element and leaves the status at 0.

#include "oid.h"
#include "rawdata.h"

#include <QObject>

namespace dovav {

class AbstractAgentStrategy : public QObject {
    Q_OBJECT
public:
    explicit AbstractAgentStrategy(QObject* parent = nullptr);

    virtual RawData get(quint16 column, const Oid& index, int* status) = 0;
    virtual RawData set(quint16 column, const Oid& index, const RawData& value, int* status) = 0;
};

class AbstractAgentTableStrategy : public AbstractAgentStrategy {
    Q_OBJECT
public:
    explicit AbstractAgentTableStrategy(QObject* parent = nullptr);

    // Exact: the index itself when that row exists. Not exact: the first row
    // after the index (the first row for an empty index). The empty OID when
    // there is no such row.
    virtual Oid nextIndex(quint16 column, OidArcs index, bool exact) = 0;
    // The last row, the empty OID when there is none.
    virtual Oid lastIndex(quint16 column) = 0;

    Oid firstIndex(quint16 column) { return nextIndex(column, Oid(), false); }
};

// A table whose rows are the one-arc indexes 1 to rowCount, the same for
// every column. Arcs are read as 32-bit signed numbers, so 4294967295 is -1:
// no row, and no successor.
class AbstractAgentColumnStrategy : public AbstractAgentTableStrategy {
    Q_OBJECT
public:
    explicit AbstractAgentColumnStrategy(int rowCount, QObject* parent = nullptr);

    Oid nextIndex(quint16 column, OidArcs index, bool exact) override;
    Oid lastIndex(quint16 column) override;

    int rowCount() const { return mRowCount; }

protected:
    int mRowCount = 0;

private:
    // The index of a row (1..rowCount). Those of the first rows are built
    // once, then shared by every answer that names them.
    Oid rowIndex(qint32 row) const;

    QVector<Oid> mRowIndexes;
};

} // namespace dovav
