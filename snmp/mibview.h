#pragma once
// The access view of one community: a mode and the OID subtrees it may see.

#include "oid.h"

#include <QVector>

namespace dovav {

class MibView {
public:
    enum Mode { NoAccess = 0, ReadOnly = 1, ReadWrite = 2 };

    MibView() = default;
    MibView(int mode, const QVector<Oid>& subtrees);

    // Ignores an empty OID and one that an existing subtree already holds.
    void addSubtree(const Oid& oid);
    bool contains(const Oid& oid) const { return isVisible(oid, true); }
    // insideOnly false also shows the ancestors of each subtree, so that a
    // walk can descend towards it.
    bool isVisible(const Oid& oid, bool insideOnly) const;
    bool hasSubtree(const Oid& oid) const { return mSubtrees.contains(oid); }

    const QVector<Oid>& subtrees() const { return mSubtrees; }
    void setSubtrees(const QVector<Oid>& subtrees) { mSubtrees = subtrees; }
    int mode() const { return mMode; }
    void setMode(int mode) { mMode = mode; }

private:
    QVector<Oid> mSubtrees;
    int mMode = NoAccess;
};

} // namespace dovav
