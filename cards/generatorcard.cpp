#include "generatorcard.h"

void GeneratorCard::reset()
{
}

QStringList GeneratorCard::getJSONparams_Current() const
{
    return {};
}

QStringList GeneratorCard::getParams(bool verbose) const
{
    Q_UNUSED(verbose)
    return {};
}

QStringList GeneratorCard::getCombinerParams(bool verbose) const
{
    Q_UNUSED(verbose)
    return {};
}
