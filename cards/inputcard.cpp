#include "inputcard.h"

void InputCard::reset()
{
}

QStringList InputCard::getJSONparams_Current() const
{
    return {};
}
