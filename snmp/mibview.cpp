/*
 * Tests OIDs against a list of subtrees, where an empty list shows every OID that is not empty.
 */
#include "mibview.h"

#include <algorithm>

namespace dovav {

MibView::MibView(int mode, const QVector<Oid>& subtrees)
    : mMode(mode)
{
    QVector<Oid> sorted = subtrees;
    std::sort(sorted.begin(), sorted.end());
    for (const Oid& oid : sorted)
        addSubtree(oid);
}

void MibView::addSubtree(const Oid& oid)
{
    if (oid.isEmpty())
        return;
    // contains() is true for any OID while the list is empty, so without the first test no subtree
    // could ever be added.
    if (!mSubtrees.isEmpty() && contains(oid))
        return;
    mSubtrees.append(oid);
}

bool MibView::isVisible(const Oid& oid, bool insideOnly) const
{
    if (oid.isEmpty())
        return false;
    if (mSubtrees.isEmpty())
        return true;
    for (const Oid& subtree : mSubtrees) {
        const int n = subtree.commonPrefixLength(oid);
        if (n == subtree.size())
            return true;
        // The whole name matched the start of the subtree, as 1.3 does for 1.3.6.
        if (!insideOnly && n == oid.size())
            return true;
    }
    return false;
}

} // namespace dovav
