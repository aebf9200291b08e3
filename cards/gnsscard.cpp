#include "gnsscard.h"

#include "listingline.h"

void GNSSCard::reset()
{
}

QStringList GNSSCard::getJSONparams_Current() const
{
    return {};
}

QStringList GNSSCard::getParams(bool verbose) const
{
    Q_UNUSED(verbose)
    return {};
}

QStringList GNSSCard::getPort(int port, bool verbose) const
{
    Q_UNUSED(port)
    Q_UNUSED(verbose)
    return {};
}

QStringList GNSSCard::getPortStatistics(int port, bool verbose) const
{
    Q_UNUSED(port)
    Q_UNUSED(verbose)
    return {};
}

QStringList GNSSCard::getNetConfig(int port, int configNum, bool verbose) const
{
    Q_UNUSED(port)
    Q_UNUSED(configNum)
    Q_UNUSED(verbose)
    return {};
}

QStringList GNSSCard::getSatellites(bool verbose) const
{
    Q_UNUSED(verbose)
    return {};
}

QStringList GNSSCard::getAntKomParams(bool verbose) const
{
    Q_UNUSED(verbose)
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
