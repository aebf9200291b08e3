#pragma once
// The MIB tree: modules group nodes under a common arc, objects are the
// scalars and table columns that carry values, a table groups its columns.
// No node holds a value; the strategy of an object, or of its nearest
// ancestor, reads and writes it.
//
// Lookups walk the tree in SNMP order (Oid::operator<, arc by arc) and hide
// the nodes that a community's view does not show: a node is shown when the
// view has no subtrees or its full OID lies inside a subtree or is an
// ancestor of one. Instance indexes are never tested against the view.

#include "mibview.h"
#include "oid.h"

#include <QSet>
#include <QVector>

namespace dovav {

class AbstractAgentStrategy;
class AbstractAgentTableStrategy;
class Mib;
class MibObject;

// The outcome of a walk: an instance (node and index); "none" (no node,
// found true: there is no instance there or after it); or "not found" (no
// node, found false: the OID lies outside the subtree asked, so the caller
// goes on with other nodes).
struct MibSearchResult {
    MibObject* node = nullptr;
    bool found = false;
    Oid index;

    MibSearchResult() = default;
    MibSearchResult(MibObject* instanceNode, bool isFound, const Oid& instanceIndex = Oid())
        : node(instanceNode), found(isFound), index(instanceIndex)
    {
    }

    static MibSearchResult none() { return MibSearchResult(nullptr, true); }
    static MibSearchResult notFound() { return MibSearchResult(); }
};

// The children of a module or the columns of a table: owned nodes kept
// sorted by their relative OIDs, never a null node, an empty OID or two
// equal OIDs.
class MibContainer {
public:
    MibContainer() = default;
    explicit MibContainer(const QVector<Mib*>& nodes);
    ~MibContainer();
    MibContainer(const MibContainer&) = delete;
    MibContainer& operator=(const MibContainer&) = delete;

    // False, leaving the node to the caller, for a null node, an empty OID
    // or an OID already held.
    bool insert(Mib* node);
    void insert(const QVector<Mib*>& nodes);
    // Whether a node of that OID would be taken.
    bool accepts(const Oid& oid) const;
    void clear();

    int count() const { return mNodes.size(); }
    bool isEmpty() const { return mNodes.isEmpty(); }
    Mib* at(int i) const { return mNodes.at(i); }
    const QVector<Mib*>& nodes() const { return mNodes; }

    // `oid` relative to the container's owner.
    MibSearchResult lookup(OidArcs oid, bool exact, const MibView& view) const;
    MibSearchResult next(const Mib* after, const MibView& view) const;
    MibSearchResult first(const MibView& view) const;
    MibSearchResult last(const MibView& view) const;
    MibSearchResult find(const Oid& oid, bool exact) const;
    MibSearchResult findNext(const Oid& oid, const MibView& view) const;

    QSet<AbstractAgentStrategy*> strategies() const;

private:
    int lowerBound(OidArcs oid) const;
    int upperBound(const Oid& oid) const;

    QVector<Mib*> mNodes;
};

class Mib {
public:
    Mib(const Oid& oid, AbstractAgentStrategy* strategy);
    virtual ~Mib();
    Mib(const Mib&) = delete;
    Mib& operator=(const Mib&) = delete;

    // The oid is relative to this node's parent (absolute for the root).
    virtual MibSearchResult lookup(OidArcs oid, bool exact, const MibView& view) = 0;
    // The first instance after the subtree of `after` (a child of this node,
    // or this object itself), climbing to later nodes of the tree.
    virtual MibSearchResult next(const Mib* after, const MibView& view) = 0;
    virtual MibSearchResult first(const MibView& view) = 0;
    virtual MibSearchResult last(const MibView& view) = 0;
    virtual bool isObject() const = 0;
    virtual bool isTable() const = 0;
    // The distinct strategies of this node's subtree.
    virtual QSet<AbstractAgentStrategy*> strategies() const = 0;

    // From the root: an exact or successor lookup of the instance the OID
    // names. `find` shows the whole tree.
    MibSearchResult find(const Oid& oid, bool exact);
    MibSearchResult findNext(const Oid& oid, const MibView& view);

    const Oid& oid() const { return mOid; }
    void setOid(const Oid& oid);
    Mib* parent() const { return mParent; }
    void setParent(Mib* parent);
    bool isNull() const { return mOid.isEmpty(); }
    // Valid until the tree's shape changes.
    const Oid& fullOid() const;
    bool isShownBy(const MibView& view) const;

    // The node's own strategy, else the nearest ancestor's, else null.
    AbstractAgentStrategy* strategy() const;
    AbstractAgentStrategy* ownStrategy() const { return mStrategy; }
    // Setting the present strategy again changes nothing. Otherwise the old
    // one is deleted unless another node of the tree holds it as its own.
    void setStrategy(AbstractAgentStrategy* strategy);

protected:
    // A node without a parent deletes every distinct strategy of its
    // subtree once; concrete classes call this first in their destructors.
    void deleteStrategiesIfRoot();

private:
    Oid mOid;
    Mib* mParent = nullptr;
    AbstractAgentStrategy* mStrategy = nullptr;
    // The full OID as last built, and the shape of the trees it was built
    // in: any OID or parent set anywhere builds it again when next asked.
    mutable Oid mFullOid;
    mutable quint64 mFullOidShape = 0;
};

class MibModule : public Mib {
public:
    explicit MibModule(const Oid& oid, AbstractAgentStrategy* strategy = nullptr);
    ~MibModule() override;

    // Takes the node as a child: an object gets the arc 0 appended to its
    // OID. False, leaving the node untouched and the caller's, for a null
    // node, a node that has a parent already, the module itself or one of
    // its ancestors, or an OID (as it would be) already held.
    bool addChild(Mib* node);
    void addChildren(const QVector<Mib*>& nodes);
    void clear() { mChildren.clear(); }
    const MibContainer& children() const { return mChildren; }

    MibSearchResult lookup(OidArcs oid, bool exact, const MibView& view) override;
    MibSearchResult next(const Mib* after, const MibView& view) override;
    MibSearchResult first(const MibView& view) override;
    MibSearchResult last(const MibView& view) override;
    bool isObject() const override { return false; }
    bool isTable() const override { return false; }
    QSet<AbstractAgentStrategy*> strategies() const override;

private:
    MibContainer mChildren;
};

class MibObject : public Mib {
public:
    // syntax: the BER class in the top two bits, the tag below.
    // access: 0 not-accessible, 1 read-only, 2 read-write.
    MibObject(quint16 column, quint64 syntax, int access, const Oid& oid, AbstractAgentStrategy* strategy = nullptr);
    ~MibObject() override;

    quint16 column() const { return mColumn; }
    quint64 syntax() const { return mSyntax; }
    int access() const { return mAccess; }

    MibSearchResult lookup(OidArcs oid, bool exact, const MibView& view) override;
    MibSearchResult next(const Mib* after, const MibView& view) override;
    MibSearchResult first(const MibView& view) override;
    MibSearchResult last(const MibView& view) override;
    // The row after `index` in this column, as a lookup of the name from the
    // root finds it; "not found" when the column has no row after it (the
    // successor, if any, lies in a later node: look it up). Only for an
    // object that a walk through the same view has found, so shown by it.
    MibSearchResult nextRow(OidArcs index);
    bool isObject() const override { return true; }
    bool isTable() const override { return false; }
    QSet<AbstractAgentStrategy*> strategies() const override;

private:
    bool isColumn() const;
    // The effective strategy when it serves rows; null otherwise, and then
    // a column has no rows.
    AbstractAgentTableStrategy* tableStrategy() const;

    quint16 mColumn = 0;
    quint64 mSyntax = 0;
    int mAccess = 0;
};

// A table entry: syntax SEQUENCE, column 0, its columns below it. Columns
// keep their OIDs; their rows follow them.
class MibTableObject : public MibObject {
public:
    MibTableObject(int access, const Oid& oid, AbstractAgentStrategy* strategy = nullptr);
    ~MibTableObject() override;

    // False, leaving the node untouched and the caller's, for a null node,
    // a node that has a parent already, the table itself or one of its
    // ancestors, or an OID already held.
    bool addColumn(Mib* node);
    void addColumns(const QVector<Mib*>& nodes);
    void clear() { mColumns.clear(); }
    const MibContainer& columns() const { return mColumns; }

    MibSearchResult lookup(OidArcs oid, bool exact, const MibView& view) override;
    MibSearchResult next(const Mib* after, const MibView& view) override;
    MibSearchResult first(const MibView& view) override;
    MibSearchResult last(const MibView& view) override;
    bool isObject() const override { return false; }
    bool isTable() const override { return true; }
    QSet<AbstractAgentStrategy*> strategies() const override;

private:
    MibContainer mColumns;
};

} // namespace dovav
