/*
 * Edits the trap destinations one address at a time, by linear search.
 */
#include "trapsettings.h"

namespace dovav {

void TrapSettings::addDestination(const QHostAddress& address)
{
    if (!mDestinations.contains(address))
        mDestinations.append(address);
}

void TrapSettings::removeDestination(const QHostAddress& address)
{
    // indexOf gives -1 when absent.
    const int i = mDestinations.indexOf(address);
    if (i >= 0)
        mDestinations.remove(i);
}

} // namespace dovav
