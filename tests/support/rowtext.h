#pragma once
// Table rows as text, to compare with expected rows or the sqlite3 shell's
// output: values joined by "|", one text per row.

#include <QList>
#include <QStringList>
#include <QVariantList>

inline QString rowText(const QVariantList& row)
{
    QStringList values;
    for (const QVariant& v : row)
        values << v.toString();
    return values.join('|');
}

inline QStringList rowTexts(const QList<QVariantList>& rows)
{
    QStringList out;
    for (const QVariantList& row : rows)
        out << rowText(row);
    return out;
}

// Rows as one text, rows joined by "; ".
inline QString rowsText(const QList<QVariantList>& rows)
{
    return rowTexts(rows).join(QStringLiteral("; "));
}
