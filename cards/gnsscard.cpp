#include "gnsscard.h"

#include "listingline.h"

void GNSSCard::reset()
{
}

QStringList GNSSCard::getJSONparams_Current() const
{
    return {};
}

QString GNSSCard::paramLine(qint32 value, const QString& key, const QString& description, bool readOnly,
                            bool verbose)
{
    return listingLine(key, description, QString::number(value), readOnly, verbose);
}

QString GNSSCard::paramLine(quint64 value, const QString& key, const QString& description, bool readOnly,
                            bool verbose)
{
    return listingLine(key, description, QString::number(value), readOnly, verbose);
}

QString GNSSCard::paramLine(quint32 value, const QString& key, const QString& description, bool readOnly,
                            bool verbose)
{
    return listingLine(key, description, QString::number(value), readOnly, verbose);
}
