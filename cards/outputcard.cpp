#include "outputcard.h"

void OutputCard::reset()
{
}

QStringList OutputCard::getJSONparams_Current() const
{
    return {};
}
