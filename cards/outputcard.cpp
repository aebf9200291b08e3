#include "outputcard.h"

void OutputCard::reset()
{
}

QStringList OutputCard::getJSONparams_Current() const
{
    return {};
}

QStringList OutputCard::getParams(bool verbose) const
{
    Q_UNUSED(verbose)
    return {};
}
