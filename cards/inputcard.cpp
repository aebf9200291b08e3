#include "inputcard.h"

void InputCard::reset()
{
}

QStringList InputCard::getJSONparams_Current() const
{
    return {};
}

QStringList InputCard::getParams(bool verbose) const
{
    Q_UNUSED(verbose)
    return {};
}
