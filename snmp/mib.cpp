#include "mib.h"

#include "agentstrategy.h"

#include <atomic>

namespace dovav {

namespace {

// The children of a module or the columns of a table; null for an object.
const MibContainer* childrenOf(const Mib* node)
{
    if (node->isTable())
        return &static_cast<const MibTableObject*>(node)->columns();
    if (!node->isObject())
        return &static_cast<const MibModule*>(node)->children();
    return nullptr;
}

// Whether a node of the subtree other than `except` holds the strategy as
// its own.
bool holdsAsOwn(const Mib* node, const AbstractAgentStrategy* strategy, const Mib* except)
{
    if (node != except && node->ownStrategy() == strategy)
        return true;
    if (const MibContainer* children = childrenOf(node)) {
        for (const Mib* child : children->nodes()) {
            if (holdsAsOwn(child, strategy, except))
                return true;
        }
    }
    return false;
}

// A node may join a module or table only when it belongs to no other node
// and is neither the new parent nor one of its ancestors: the same node held
// twice would be deleted twice, and a loop would never end a walk upwards.
bool mayAdopt(const Mib* parent, const Mib* node)
{
    if (!node || node->parent())
        return false;
    for (const Mib* up = parent; up; up = up->parent()) {
        if (up == node)
            return false;
    }
    return true;
}

// The first shown instance after the whole subtree of `node`: its parent's
// later children, then further up; none at the root.
MibSearchResult onward(Mib* node, const MibView& view)
{
    Mib* parent = node->parent();
    return parent ? parent->next(node, view) : MibSearchResult::none();
}

// The first shown instance of the subtree, else the first one after it.
MibSearchResult firstOrOnward(Mib* node, const MibView& view)
{
    MibSearchResult result = node->first(view);
    return result.node ? result : node->next(nullptr, view);
}

// Modules and tables search their children (columns) the same way; `oid` is
// relative to the node's parent.
MibSearchResult groupLookup(Mib* node, const MibContainer& children, OidArcs oid, bool exact,
                            const MibView& view)
{
    const OidArcs own = node->oid();
    const int n = commonPrefixLength(own, oid);
    if (n < own.size()) {
        if (exact)
            return MibSearchResult::notFound();
        // A proper prefix of the node's OID, or a name before the root.
        if (n == oid.size() || (!node->parent() && oid < own))
            return firstOrOnward(node, view);
        return MibSearchResult::notFound();
    }
    if (oid.size() == own.size())
        return exact ? MibSearchResult::none() : firstOrOnward(node, view);
    if (!node->isShownBy(view))
        return exact ? MibSearchResult::none() : onward(node, view);
    const MibSearchResult result = children.lookup(oid.mid(n), exact, view);
    if (exact || result.node || result.found)
        return result;
    return onward(node, view);
}

MibSearchResult groupNext(Mib* node, const MibContainer& children, const Mib* after, const MibView& view)
{
    if (after && after->parent() != node)
        return MibSearchResult::none();
    if (!node->isShownBy(view))
        return onward(node, view);
    const MibSearchResult result = children.next(after, view);
    return result.node ? result : onward(node, view);
}

MibSearchResult groupFirst(const Mib* node, const MibContainer& children, const MibView& view)
{
    if (!node->isShownBy(view))
        return MibSearchResult::none();
    MibSearchResult result = children.first(view);
    result.found = true;
    return result;
}

MibSearchResult groupLast(const Mib* node, const MibContainer& children, const MibView& view)
{
    if (!node->isShownBy(view))
        return MibSearchResult::none();
    MibSearchResult result = children.last(view);
    result.found = true;
    return result;
}

} // namespace

// Mib

Mib::Mib(const Oid& oid, AbstractAgentStrategy* strategy)
    : mOid(oid)
    , mStrategy(strategy)
{
}

Mib::~Mib() = default;

MibSearchResult Mib::find(const Oid& oid, bool exact)
{
    return lookup(oid, exact, MibView());
}

MibSearchResult Mib::findNext(const Oid& oid, const MibView& view)
{
    return lookup(oid, false, view);
}

namespace {

// Moves on whenever a node's OID or parent is set: full OIDs built before
// are built again. A tree is put together at start and then only read.
std::atomic<quint64> treeShape { 1 };

} // namespace

void Mib::setOid(const Oid& oid)
{
    mOid = oid;
    ++treeShape;
}

void Mib::setParent(Mib* parent)
{
    mParent = parent;
    ++treeShape;
}

const Oid& Mib::fullOid() const
{
    const quint64 shape = treeShape.load(std::memory_order_relaxed);
    if (mFullOidShape != shape) {
        mFullOid = mParent ? Oid(mParent->fullOid(), mOid) : mOid;
        mFullOidShape = shape;
    }
    return mFullOid;
}

bool Mib::isShownBy(const MibView& view) const
{
    if (view.subtrees().isEmpty())
        return true;
    return view.isVisible(fullOid(), false);
}

AbstractAgentStrategy* Mib::strategy() const
{
    for (const Mib* node = this; node; node = node->mParent) {
        if (node->mStrategy)
            return node->mStrategy;
    }
    return nullptr;
}

void Mib::setStrategy(AbstractAgentStrategy* strategy)
{
    if (strategy == mStrategy)
        return;
    AbstractAgentStrategy* old = mStrategy;
    if (old) {
        const Mib* root = this;
        while (root->mParent)
            root = root->mParent;
        if (!holdsAsOwn(root, old, this))
            delete old;
    }
    mStrategy = strategy;
}

void Mib::deleteStrategiesIfRoot()
{
    if (mParent)
        return;
    const QSet<AbstractAgentStrategy*> all = strategies();
    mStrategy = nullptr;
    qDeleteAll(all);
}

// MibModule

MibModule::MibModule(const Oid& oid, AbstractAgentStrategy* strategy)
    : Mib(oid, strategy)
{
}

MibModule::~MibModule()
{
    deleteStrategiesIfRoot();
}

bool MibModule::addChild(Mib* node)
{
    if (!mayAdopt(this, node))
        return false;
    Oid oid = node->oid();
    if (node->isObject())
        oid.append(0u);
    if (!mChildren.accepts(oid))
        return false;
    node->setOid(oid);
    node->setParent(this);
    return mChildren.insert(node);
}

void MibModule::addChildren(const QVector<Mib*>& nodes)
{
    for (Mib* node : nodes)
        addChild(node);
}

MibSearchResult MibModule::lookup(OidArcs oid, bool exact, const MibView& view)
{
    return groupLookup(this, mChildren, oid, exact, view);
}

MibSearchResult MibModule::next(const Mib* after, const MibView& view)
{
    return groupNext(this, mChildren, after, view);
}

MibSearchResult MibModule::first(const MibView& view)
{
    return groupFirst(this, mChildren, view);
}

MibSearchResult MibModule::last(const MibView& view)
{
    return groupLast(this, mChildren, view);
}

QSet<AbstractAgentStrategy*> MibModule::strategies() const
{
    QSet<AbstractAgentStrategy*> all = mChildren.strategies();
    if (ownStrategy())
        all.insert(ownStrategy());
    return all;
}

// MibObject

MibObject::MibObject(quint16 column, quint64 syntax, int access, const Oid& oid, AbstractAgentStrategy* strategy)
    : Mib(oid, strategy)
    , mColumn(column)
    , mSyntax(syntax)
    , mAccess(access)
{
}

MibObject::~MibObject()
{
    deleteStrategiesIfRoot();
}

bool MibObject::isColumn() const
{
    return parent() && parent()->isTable();
}

AbstractAgentTableStrategy* MibObject::tableStrategy() const
{
    return qobject_cast<AbstractAgentTableStrategy*>(strategy());
}

MibSearchResult MibObject::lookup(OidArcs oid, bool exact, const MibView& view)
{
    const OidArcs own = this->oid();
    const int n = commonPrefixLength(own, oid);
    if (n < own.size()) {
        if (!exact && (n == oid.size() || (!parent() && oid < own)))
            return firstOrOnward(this, view);
        return MibSearchResult::notFound();
    }
    // A walk never answers from a hidden object, whatever the index.
    if (!exact && !isShownBy(view))
        return next(nullptr, view);
    if (!isColumn()) {
        if (oid.size() > own.size())
            return MibSearchResult::notFound();
        return exact ? MibSearchResult(this, true) : next(nullptr, view);
    }
    AbstractAgentTableStrategy* rows = tableStrategy();
    if (!rows)
        return exact ? MibSearchResult::none() : next(nullptr, view);
    const OidArcs index = oid.mid(n);
    if (exact && index.isEmpty())
        return MibSearchResult::none();
    const Oid row = rows->nextIndex(mColumn, index, exact);
    if (row.isEmpty())
        return exact ? MibSearchResult::none() : next(nullptr, view);
    return MibSearchResult(this, true, row);
}

MibSearchResult MibObject::nextRow(OidArcs index)
{
    // The node and so its ancestors are shown: the lookup from the root
    // would come down to this column and ask its rows the same.
    if (!isColumn())
        return MibSearchResult::notFound();
    AbstractAgentTableStrategy* rows = tableStrategy();
    if (!rows)
        return MibSearchResult::notFound();
    const Oid row = rows->nextIndex(mColumn, index, false);
    return row.isEmpty() ? MibSearchResult::notFound() : MibSearchResult(this, true, row);
}

MibSearchResult MibObject::next(const Mib* after, const MibView& view)
{
    if (after && after != this)
        return MibSearchResult::none();
    if (!parent())
        return MibSearchResult::none();
    if (isColumn() && isShownBy(view) && !tableStrategy())
        return MibSearchResult::notFound();
    return parent()->next(this, view);
}

MibSearchResult MibObject::first(const MibView& view)
{
    if (!isShownBy(view))
        return MibSearchResult::none();
    if (!isColumn())
        return MibSearchResult(this, true);
    AbstractAgentTableStrategy* rows = tableStrategy();
    if (!rows)
        return MibSearchResult::notFound();
    const Oid row = rows->firstIndex(mColumn);
    return row.isEmpty() ? MibSearchResult::notFound() : MibSearchResult(this, true, row);
}

MibSearchResult MibObject::last(const MibView& view)
{
    if (!isShownBy(view))
        return MibSearchResult::none();
    if (!isColumn())
        return MibSearchResult(this, true);
    AbstractAgentTableStrategy* rows = tableStrategy();
    if (!rows)
        return MibSearchResult::notFound();
    const Oid row = rows->lastIndex(mColumn);
    return row.isEmpty() ? MibSearchResult::notFound() : MibSearchResult(this, true, row);
}

QSet<AbstractAgentStrategy*> MibObject::strategies() const
{
    QSet<AbstractAgentStrategy*> all;
    if (ownStrategy())
        all.insert(ownStrategy());
    return all;
}

// MibTableObject

MibTableObject::MibTableObject(int access, const Oid& oid, AbstractAgentStrategy* strategy)
    : MibObject(0, 16, access, oid, strategy)
{
}

MibTableObject::~MibTableObject()
{
    deleteStrategiesIfRoot();
}

bool MibTableObject::addColumn(Mib* node)
{
    if (!mayAdopt(this, node))
        return false;
    if (!mColumns.accepts(node->oid()))
        return false;
    node->setParent(this);
    return mColumns.insert(node);
}

void MibTableObject::addColumns(const QVector<Mib*>& nodes)
{
    for (Mib* node : nodes)
        addColumn(node);
}

MibSearchResult MibTableObject::lookup(OidArcs oid, bool exact, const MibView& view)
{
    return groupLookup(this, mColumns, oid, exact, view);
}

MibSearchResult MibTableObject::next(const Mib* after, const MibView& view)
{
    return groupNext(this, mColumns, after, view);
}

MibSearchResult MibTableObject::first(const MibView& view)
{
    return groupFirst(this, mColumns, view);
}

MibSearchResult MibTableObject::last(const MibView& view)
{
    return groupLast(this, mColumns, view);
}

QSet<AbstractAgentStrategy*> MibTableObject::strategies() const
{
    QSet<AbstractAgentStrategy*> all = mColumns.strategies();
    if (ownStrategy())
        all.insert(ownStrategy());
    return all;
}

} // namespace dovav
