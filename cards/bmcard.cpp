#include "bmcard.h"

QString BMCard::getRackSN() const { return rackSN; }
QString BMCard::getPb1SN() const { return pb1SN; }
QString BMCard::getPb2SN() const { return pb2SN; }
void BMCard::setRackSN(const QString& serial) { rackSN = serial; }
void BMCard::setPb1SN(const QString& serial) { pb1SN = serial; }
void BMCard::setPb2SN(const QString& serial) { pb2SN = serial; }

QStringList BMCard::getNetParams(bool verbose) const
{
    Q_UNUSED(verbose)
    return {};
}

QStringList BMCard::getPowerParams(bool verbose, bool withLeds) const
{
    Q_UNUSED(verbose)
    Q_UNUSED(withLeds)
    return {};
}

int BMCard::setLed(int code, int index)
{
    if (index <= 0 || index >= leds.size())
        return 0;
    leds[index] = code;
    return 1;
}
