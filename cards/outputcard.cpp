#include "outputcard.h"

// A card that left reads passive, unsynchronized and dark until its next
// state reply.
void OutputCard::reset()
{
    mode = false;
    sync = false;
    modeLed = 0;
}

void OutputCard::setMode(bool active)
{
    mode = active;
    modeLed = active ? 1 : 0;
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
