#pragma once
// A compact text form of a BER element tree for table comparisons:
// class letter (U, A, C, P), tag, "c" when constructed, then ":" and the
// content octets in hex, "{...}" with the children, or "-" without content.
// 24 80 04 01 61 00 00 reads "U4c{U4:61}".

#include "rawdata.h"

#include <QString>
#include <QStringList>

inline QString describe(const dovav::RawData& e)
{
    const dovav::BerIdentifier& id = e.identifier();
    QString text = QString(QLatin1String("UACP").at(id.berClass & 3)) + QString::number(id.tag);
    if (id.constructed)
        text += QLatin1Char('c');
    if (e.isNull())
        return text + QLatin1Char('-');
    if (const QByteArray* octets = e.primitiveOctets())
        return text + QLatin1Char(':') + QString::fromLatin1(octets->toHex());
    QStringList children;
    if (const QVector<dovav::RawData>* list = e.children()) {
        for (const dovav::RawData& child : *list)
            children << describe(child);
    }
    return text + QLatin1Char('{') + children.join(QLatin1Char(',')) + QLatin1Char('}');
}
