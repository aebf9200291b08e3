/*
 * Holds sibling nodes in OID order and answers exact, successor, first and last searches over
 * them. A search by name finds, by binary search, the child whose subtree can hold the name and
 * passes the name down to it. When that child has no answer, a successor search goes on with
 * first() of the later siblings. Both binary searches rest on the sorted list, so a node's OID
 * must not change its place in the order while the node is held.
 */
#include "mib.h"

#include <algorithm>

namespace dovav {

MibContainer::MibContainer(const QVector<Mib*>& nodes)
{
    insert(nodes);
}

MibContainer::~MibContainer()
{
    clear();
}

int MibContainer::lowerBound(OidArcs oid) const
{
    const auto it = std::lower_bound(mNodes.cbegin(), mNodes.cend(), oid,
                                     [](const Mib* node, OidArcs o) { return OidArcs(node->oid()) < o; });
    return int(it - mNodes.cbegin());
}

int MibContainer::upperBound(const Oid& oid) const
{
    const auto it = std::upper_bound(mNodes.cbegin(), mNodes.cend(), oid,
                                     [](const Oid& o, const Mib* node) { return o < node->oid(); });
    return int(it - mNodes.cbegin());
}

bool MibContainer::accepts(const Oid& oid) const
{
    if (oid.isEmpty())
        return false;
    // An equal OID could stand only at the lower bound, so one comparison settles whether it is a
    // duplicate.
    const int at = lowerBound(oid);
    return at == mNodes.size() || mNodes.at(at)->oid() != oid;
}

bool MibContainer::insert(Mib* node)
{
    if (!node || !accepts(node->oid()))
        return false;
    // Inserting at the lower bound keeps the list sorted. From here on the container owns the node
    // and clear() deletes it.
    mNodes.insert(lowerBound(node->oid()), node);
    return true;
}

void MibContainer::insert(const QVector<Mib*>& nodes)
{
    // A refused node is passed over without a report and stays the caller's.
    for (Mib* node : nodes)
        insert(node);
}

void MibContainer::clear()
{
    // The list is emptied before the nodes die, so a destructor that reaches this container finds
    // no dangling pointers in it.
    const QVector<Mib*> nodes = mNodes;
    mNodes.clear();
    qDeleteAll(nodes);
}

MibSearchResult MibContainer::lookup(OidArcs oid, bool exact, const MibView& view) const
{
    if (mNodes.isEmpty())
        return MibSearchResult::notFound();
    // The first child that does not sort before the name, and the child
    // whose OID begins the name: that one, or the one just before it.
    const int bound = lowerBound(oid);
    // With children 1 and 3, the name 3.2.0 has bound 2, and child 3 just before it is entered.
    // The name 2 has bound 1 and enters no child.
    int entered = -1;
    if (bound < mNodes.size() && OidArcs(mNodes.at(bound)->oid()) == oid)
        entered = bound;
    else if (bound > 0 && isParentOf(mNodes.at(bound - 1)->oid(), oid))
        entered = bound - 1;

    if (exact) {
        if (entered < 0)
            return MibSearchResult::notFound();
        const MibSearchResult result = mNodes.at(entered)->lookup(oid, true, view);
        // An exact lookup must end on an object, so a result that names a module or a table counts
        // as not found.
        if (result.node && !result.node->isObject())
            return MibSearchResult::notFound();
        return result;
    }

    // With no child entered, `bound` is already the first child after the name. A child that was
    // entered, or is hidden by the view, is stepped over instead.
    int from = bound;
    if (entered >= 0) {
        Mib* child = mNodes.at(entered);
        if (child->isShownBy(view)) {
            const MibSearchResult result = child->lookup(oid, false, view);
            // Inside a tree a child's answer with found set is final: it has
            // already gone on through the later nodes. A child without a
            // parent could not, so the search goes on here.
            if (result.node || (result.found && child->parent()))
                return result;
        }
        from = entered + 1;
    }
    for (int i = from; i < mNodes.size(); ++i) {
        const MibSearchResult result = mNodes.at(i)->first(view);
        if (result.node)
            return result;
    }
    return MibSearchResult::notFound();
}

MibSearchResult MibContainer::next(const Mib* after, const MibView& view) const
{
    if (!after)
        return MibSearchResult::notFound();
    // The start is found by OID, just past `after`. Running out of later children gives none(),
    // unlike first() and last(), which give "not found".
    for (int i = upperBound(after->oid()); i < mNodes.size(); ++i) {
        const MibSearchResult result = mNodes.at(i)->first(view);
        if (result.node)
            return result;
    }
    return MibSearchResult::none();
}

MibSearchResult MibContainer::first(const MibView& view) const
{
    for (Mib* node : mNodes) {
        const MibSearchResult result = node->first(view);
        if (result.node)
            return result;
    }
    return MibSearchResult::notFound();
}

MibSearchResult MibContainer::last(const MibView& view) const
{
    for (int i = mNodes.size() - 1; i >= 0; --i) {
        const MibSearchResult result = mNodes.at(i)->last(view);
        if (result.node)
            return result;
    }
    return MibSearchResult::notFound();
}

MibSearchResult MibContainer::find(const Oid& oid, bool exact) const
{
    // A default view has no subtrees and so hides no node.
    return lookup(oid, exact, MibView());
}

MibSearchResult MibContainer::findNext(const Oid& oid, const MibView& view) const
{
    return lookup(oid, false, view);
}

QSet<AbstractAgentStrategy*> MibContainer::strategies() const
{
    // The set keeps one entry for a strategy that several children share.
    QSet<AbstractAgentStrategy*> all;
    for (const Mib* node : mNodes)
        all.unite(node->strategies());
    return all;
}

} // namespace dovav
