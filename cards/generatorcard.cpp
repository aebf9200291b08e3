#include "generatorcard.h"

void GeneratorCard::reset()
{
}

QStringList GeneratorCard::getJSONparams_Current() const
{
    return {};
}
