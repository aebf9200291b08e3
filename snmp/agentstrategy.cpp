#include "agentstrategy.h"

namespace dovav {

namespace {

// Rows whose indexes are built once, at the start.
constexpr int SharedRowIndexes = 256;

// An arc as the signed row number it stands for (4294967295 is -1).
qint32 asRow(quint32 arc)
{
    return qint32(arc);
}

} // namespace

AbstractAgentStrategy::AbstractAgentStrategy(QObject* parent)
    : QObject(parent)
{
}

AbstractAgentTableStrategy::AbstractAgentTableStrategy(QObject* parent)
    : AbstractAgentStrategy(parent)
{
}

AbstractAgentColumnStrategy::AbstractAgentColumnStrategy(int rowCount, QObject* parent)
    : AbstractAgentTableStrategy(parent)
    , mRowCount(rowCount)
{
    const int shared = qBound(0, rowCount, SharedRowIndexes);
    mRowIndexes.reserve(shared);
    for (qint32 row = 1; row <= shared; ++row)
        mRowIndexes.append(Oid(QVector<quint32> { quint32(row) }));
}

Oid AbstractAgentColumnStrategy::rowIndex(qint32 row) const
{
    if (row <= mRowIndexes.size())
        return mRowIndexes.at(row - 1);
    return Oid(QVector<quint32> { quint32(row) });
}

Oid AbstractAgentColumnStrategy::nextIndex(quint16, OidArcs index, bool exact)
{
    if (mRowCount <= 0)
        return Oid();
    qint32 row;
    if (exact) {
        if (index.size() != 1)
            return Oid();
        row = asRow(index.at(0));
    } else {
        if (index.isEmpty())
            return rowIndex(1);
        // The step is taken on the unsigned arc, so the largest arcs wrap to
        // rows that do not exist instead of overflowing.
        row = asRow(index.at(0) + 1u);
    }
    if (row < 1 || row > mRowCount)
        return Oid();
    return rowIndex(row);
}

Oid AbstractAgentColumnStrategy::lastIndex(quint16)
{
    if (mRowCount <= 0)
        return Oid();
    return rowIndex(mRowCount);
}

} // namespace dovav
