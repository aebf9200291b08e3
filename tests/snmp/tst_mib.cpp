// The MIB tree: exact and successor lookups through a community's view,
// checked row by row on small trees and against a brute-force listing of the
// device tree's instances; strategy ownership and refused nodes.

#include "agentstrategy.h"
#include "mib.h"
#include "values.h"

#include <QTest>
#include <QSignalSpy>

#include <algorithm>
#include <memory>
#include <set>

using namespace dovav;

namespace {

// Checks the MIB tree by comparing lookup results with expected instance names. Test rows give a
// tree, a view and an object identifier as text; the helpers build the first two, expand the name,
// and turn each result back into short text for the comparison. Single lookups use fixed rows, the
// walk feeds each result's name into the next search, and the brute-force test takes its answers
// from a sorted listing made without the tree. The remaining tests cover node attributes, deletion
// of strategies, counted through destroyed signals, and who owns a node once it is accepted or
// refused.
const Oid R(Oid(OidEnterprises), "4731.1");

// "R.1.5" is R followed by 1.5; anything else is read as dotted text.
Oid named(const QString& name)
{
    if (name == "R")
        return R;
    if (name.startsWith("R."))
        return Oid(R, name.mid(2));
    // An empty name matches neither form above and gives an empty Oid, which sorts before the
    // whole tree; the "next of empty name" row relies on this.
    return Oid(name);
}

QString shortName(const Oid& oid)
{
    // isParentOf is false for an identifier and itself, so R needs its own case.
    if (oid == R)
        return "R";
    if (R.isParentOf(oid))
        return "R." + oid.mid(R.size()).toString();
    return oid.toString();
}

// Rows 1 to rowCount; the tests count deletions through destroyed().
class Counted : public AbstractAgentColumnStrategy {
public:
    explicit Counted(int rowCount = 0) : AbstractAgentColumnStrategy(rowCount) {}
    // The tests compare names, attributes and deletions but no values, so an empty element is
    // enough.
    RawData get(quint16, const Oid&, int*) override { return RawData(); }
    RawData set(quint16, const Oid&, const RawData&, int*) override { return RawData(); }
};

constexpr quint64 Integer = BerTag::Integer;
constexpr quint64 OctetString = BerTag::OctetString;
// The tag class sits in the top two bits of the 64-bit syntax, above the tag number. The cast has
// to come before the shift, since a 32-bit operand cannot be shifted by 62.
constexpr quint64 IpAddress = quint64(BerApplication) << 62 | BerTag::IpAddress;

// The caller owns the returned node until a parent accepts it. The OID is relative to that parent
// and is given without the final 0: a module adds it on accepting the scalar, a table column stays
// as it is.
MibObject* scalar(quint16 column, const char* oid, quint64 syntax = Integer, int access = 1)
{
    return new MibObject(column, syntax, access, Oid(oid));
}

// Built as the controller builds its tree, without the card modules: R.1
// with its 13 objects, the inventory table R.2.1 (3 rows here), R.3 with the
// controller's card module R.3.19.
MibModule* deviceTree()
{
    auto* root = new MibModule(R);

    auto* inventory = new MibTableObject(0, Oid("2.1"), new Counted(3));
    // The column number and the OID arc are separate values: here column 0 has arc 1 and column 4
    // has arc 5.
    inventory->addColumns({ scalar(0, "1"), scalar(1, "2"), scalar(2, "3", OctetString),
                            scalar(3, "4", OctetString), scalar(4, "5", OctetString) });
    root->addChild(inventory);

    // One strategy object serves two modules, the controller and its card module below. The tree
    // has to count it once in strategies() and delete it once.
    auto* monitoring = new Counted;
    auto* controller = new MibModule(Oid("1"), monitoring);
    root->addChild(controller);
    controller->addChildren({ scalar(1, "1", OctetString, 2), scalar(2, "2", Integer, 2) });
    auto* network = new MibModule(Oid("5"));
    controller->addChild(network);
    // The scalars 5.1 to 5.3 have two arcs and no module of their own, so R.1.5.5 is a prefix of
    // instances but not a node. They are also added after 100 and 101 although they sort before
    // them.
    network->addChildren({ scalar(3, "1", IpAddress, 2), scalar(4, "2", IpAddress, 2), scalar(5, "100", Integer, 2),
                           scalar(6, "101", Integer, 2), scalar(7, "5.1", Integer, 2),
                           scalar(8, "5.2", IpAddress, 2), scalar(9, "5.3", IpAddress, 2) });
    auto* power = new MibModule(Oid("6"));
    controller->addChild(power);
    // Added out of order on purpose of the search tests: 2.1 comes before 1.2 here, while a walk
    // has to return 1.1, 1.2, 2.1, 2.2.
    power->addChildren({ scalar(10, "1.1"), scalar(11, "2.1"), scalar(12, "1.2"), scalar(13, "2.2") });

    auto* cards = new MibModule(Oid("3"));
    root->addChild(cards);
    auto* controllerCard = new MibModule(Oid("19"), monitoring);
    cards->addChild(controllerCard);
    controllerCard->addChild(scalar(0, "100"));
    return root;
}

// Every instance of deviceTree, listed from its description and sorted.
QVector<Oid> deviceInstances()
{
    // Gives 29 instances: 14 scalars and 5 columns of 3 rows. A change to deviceTree has to be
    // repeated here and in walk_data, as neither list is read from the tree.
    QVector<Oid> all;
    for (const char* s : { "1.1.0", "1.2.0", "1.5.1.0", "1.5.2.0", "1.5.100.0", "1.5.101.0", "1.5.5.1.0", "1.5.5.2.0",
                           "1.5.5.3.0", "1.6.1.1.0", "1.6.2.1.0", "1.6.1.2.0", "1.6.2.2.0", "3.19.100.0" })
        all.append(Oid(R, s));
    for (uint column = 1; column <= 5; ++column) {
        for (uint row = 1; row <= 3; ++row)
            all.append(Oid(Oid(Oid(R, "2.1"), column), row));
    }
    // The successor scan and the binary search in bruteForce both need ascending order, and the
    // literals above are not sorted.
    std::sort(all.begin(), all.end());
    return all;
}

// A module "1" with the scalars "1" and "2", and an empty module "3".
MibModule* scalarTree()
{
    auto* root = new MibModule(R);
    auto* module = new MibModule(Oid("1"), new Counted);
    root->addChild(module);
    module->addChildren({ scalar(1, "1"), scalar(2, "2") });
    // With nothing below it, this module makes a search that enters it run off the end of the
    // tree.
    root->addChild(new MibModule(Oid("3")));
    return root;
}

// The table R.2.1 with a 4-row strategy and the columns 1 and 2.
MibModule* tableTree()
{
    auto* root = new MibModule(R);
    auto* table = new MibTableObject(0, Oid("2.1"), new Counted(4));
    table->addColumns({ scalar(1, "1"), scalar(2, "2") });
    root->addChild(table);
    return root;
}

// A table R.1.1 whose columns have no strategy, then the scalar R.2.1.0.
MibModule* bareTableTree()
{
    auto* root = new MibModule(R);
    // No strategy is passed, so nothing supplies a row count and a successor search has to pass
    // over both columns to reach the scalar behind them.
    auto* table = new MibTableObject(0, Oid("1.1"));
    table->addColumns({ scalar(1, "1"), scalar(2, "2") });
    root->addChild(table);
    auto* module = new MibModule(Oid("2"), new Counted);
    root->addChild(module);
    module->addChild(scalar(1, "1"));
    return root;
}

// Returns a new tree that the caller has to delete. A name that is not listed, such as "device",
// gives the device tree, so a misspelt name is not reported.
MibModule* tree(const QString& name)
{
    if (name == "scalar")
        return scalarTree();
    if (name == "table")
        return tableTree();
    if (name == "bare")
        return bareTableTree();
    return deviceTree();
}

MibView view(const QString& name)
{
    // Shows four subtrees and leaves gaps between them: R.1.2 and R.1.5 are hidden although they
    // lie under the same module as the visible R.1.1 and R.1.6.
    if (name == "brig")
        return MibView(1, { Oid(R, "1.1"), Oid(R, "1.6"), Oid(R, "2.1"), Oid(R, "3") });
    if (name == "column")
        return MibView(1, { Oid(R, "2.1.3") });
    // The only subtree shown lies outside R, so no instance of the trees is visible.
    if (name == "nothing")
        return MibView(1, { Oid(Oid(OidEnterprises), "4731.9") });
    // An empty subtree list hides nothing; this is the view for the rows whose view name is "".
    return MibView(2, {});
}

// The instance a result names, "" for none.
QString instanceOf(const MibSearchResult& result)
{
    // The null string compares equal to the "" used in the test rows.
    if (!result.node)
        return QString();
    // For a scalar, fullOid already ends in 0 and the index is empty. For a table cell, fullOid
    // names the column and the index adds the row: R.2.1.1 and 4 give R.2.1.1.4.
    return shortName(Oid(result.node->fullOid(), result.index));
}

} // namespace

// QTest runs the private slots in the order of declaration. A slot ending in _data fills the rows
// for the slot of the same name without that ending, which then runs once per row. Each test
// builds its own tree, so no state passes between them.
class TestMib : public QObject {
    Q_OBJECT
private slots:
    void lookup_data();
    void lookup();
    void walk_data();
    void walk();
    void bruteForce_data();
    void bruteForce();
    void nodeAttributes();
    void sharedStrategiesDeletedOnce();
    void replacingStrategies();
    void refusedNodes();
    void standaloneContainer();
};

void TestMib::lookup_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QString>("instance");
    // Kept apart from the instance because a lookup can end without one in two ways. In an exact
    // lookup, found stays true when the name reaches a module, table or column, even if it names
    // no instance. In a successor lookup it is false only for names that sort after the whole
    // tree.
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("index");

    auto row = [](const char* title, const char* tree, const char* view, const char* name, bool exact,
                  const char* instance, bool found, const char* index) {
        // The values have to follow the order and types of the columns added above; QTest stores
        // the const char* values as QString.
        QTest::newRow(title) << tree << view << name << exact << instance << found << index;
    };
    // Scalars.
    row("exact scalar instance", "scalar", "", "R.1.1.0", true, "R.1.1.0", true, "");
    // The scalar is held as R.1.1.0, so R.1.1 alone names no node and found is false, unlike the
    // module in the next row.
    row("exact scalar oid", "scalar", "", "R.1.1", true, "", false, "");
    row("exact module", "scalar", "", "R.1", true, "", true, "");
    row("exact below instance", "scalar", "", "R.1.1.0.0", true, "", false, "");
    row("exact after tree", "scalar", "", "1.3.6.1.4.1.4732", true, "", false, "");
    row("next of enterprises", "scalar", "", "1.3.6.1.4.1", false, "R.1.1.0", true, "");
    row("next of empty name", "scalar", "", "", false, "R.1.1.0", true, "");
    // The arc 0 sorts before the final 1 of R, so this name precedes the tree and the search
    // starts at the first instance.
    row("next before root", "scalar", "", "1.3.6.1.4.1.4731.0.7", false, "R.1.1.0", true, "");
    row("next after tree", "scalar", "", "1.3.6.1.4.1.4732", false, "", false, "");
    row("next of a scalar instance", "scalar", "", "R.1.1.0", false, "R.1.2.0", true, "");
    row("next below a scalar instance", "scalar", "", "R.1.1.0.5", false, "R.1.2.0", true, "");
    // The search ends inside the tree, so found stays true with no instance; compare "next after
    // tree", where it is false.
    row("next of last instance", "scalar", "", "R.1.2.0", false, "", true, "");
    row("next inside empty module", "scalar", "", "R.3.1", false, "", true, "");
    row("next after last module", "scalar", "", "R.4", false, "", true, "");
    // A table of 4 rows.
    row("exact row 4", "table", "", "R.2.1.1.4", true, "R.2.1.1.4", true, "4");
    // The column exists but has only 4 rows, so the result has no instance while found is true.
    row("exact row 7", "table", "", "R.2.1.1.7", true, "", true, "");
    // An index of two arcs is not a row, even though its first arc is a valid row number.
    row("exact row 1.1", "table", "", "R.2.1.1.1.1", true, "", true, "");
    row("exact column", "table", "", "R.2.1.1", true, "", true, "");
    row("exact table", "table", "", "R.2.1", true, "", true, "");
    row("next of column 1 row 4", "table", "", "R.2.1.1.4", false, "R.2.1.2.1", true, "1");
    row("next of column 1", "table", "", "R.2.1.1", false, "R.2.1.1.1", true, "1");
    row("next of column 1 row 7", "table", "", "R.2.1.1.7", false, "R.2.1.2.1", true, "1");
    // 2.9 sorts after row 2 and before row 3, so the next row is 3. Only the first arc of the
    // index decides this.
    row("next of column 1 row 2.9", "table", "", "R.2.1.1.2.9", false, "R.2.1.1.3", true, "3");
    // As a signed 32-bit number this arc is -1, and adding one would give row 0. It has to count
    // as being past row 4, which leads to the next column.
    row("next of row -1", "table", "", "R.2.1.1.4294967295", false, "R.2.1.2.1", true, "1");
    // The largest signed 32-bit value: adding one to it in an int would overflow, so this row
    // guards the step to the next row number.
    row("next of row 2147483647", "table", "", "R.2.1.1.2147483647", false, "R.2.1.2.1", true, "1");
    row("next of table", "table", "", "R.2.1", false, "R.2.1.1.1", true, "1");
    row("next of last row", "table", "", "R.2.1.2.4", false, "", true, "");
    // Columns without a strategy have no rows.
    row("next over bare table", "bare", "", "R", false, "R.2.1.0", true, "");
    row("next inside bare column", "bare", "", "R.1.1.1.3", false, "R.2.1.0", true, "");
    row("exact in bare column", "bare", "", "R.1.1.1.3", true, "", true, "");
    // The device tree.
    row("exact R.1.5.100.0", "device", "", "R.1.5.100.0", true, "R.1.5.100.0", true, "");
    row("exact R.1.5.5.2.0", "device", "", "R.1.5.5.2.0", true, "R.1.5.5.2.0", true, "");
    // No node has this OID, only the longer 5.1.0, 5.2.0 and 5.3.0, so found is false. R.1.5 in
    // the next row is a module and is found.
    row("exact R.1.5.5", "device", "", "R.1.5.5", true, "", false, "");
    row("exact R.1.5", "device", "", "R.1.5", true, "", true, "");
    row("exact inventory row", "device", "", "R.2.1.3.2", true, "R.2.1.3.2", true, "2");
    row("exact R.4", "device", "", "R.4", true, "", false, "");
    // A hidden instance is withheld, but the name still leads into a module of the tree, so found
    // is true.
    row("exact through a hidden module", "device", "nothing", "R.1.2.0", true, "", true, "");
    row("exact through a shown module", "device", "brig", "R.1.6.2.1.0", true, "R.1.6.2.1.0", true, "");
    row("next of R.1.5.5", "device", "", "R.1.5.5", false, "R.1.5.5.1.0", true, "");
    row("next of R.1.6.1", "device", "", "R.1.6.1", false, "R.1.6.1.1.0", true, "");
    row("next of R.1.6.2", "device", "", "R.1.6.2", false, "R.1.6.2.1.0", true, "");
    row("next of R.1.5.5.3.0", "device", "", "R.1.5.5.3.0", false, "R.1.5.100.0", true, "");
    // Arcs compare as numbers: 9 lies after 5 and before 100, so the search continues at
    // R.1.5.100.0.
    row("next of R.1.5.9", "device", "", "R.1.5.9", false, "R.1.5.100.0", true, "");
    // Leaves the nested power module and its parent, then enters the table, whose first cell is
    // column 1, row 1.
    row("next of R.1.6.2.2.0", "device", "", "R.1.6.2.2.0", false, "R.2.1.1.1", true, "1");
    row("next of last inventory row", "device", "", "R.2.1.5.3", false, "R.3.19.100.0", true, "");
    row("next of R.3.5", "device", "", "R.3.5", false, "R.3.19.100.0", true, "");
    row("next of R.3.19.100.0", "device", "", "R.3.19.100.0", false, "", true, "");
    row("brig: next of R", "device", "brig", "R", false, "R.1.1.0", true, "");
    row("brig: next of R.1.1.0", "device", "brig", "R.1.1.0", false, "R.1.6.1.1.0", true, "");
    // R.1.2 is hidden, and so is the whole of R.1.5 after it. The search has to skip both and stop
    // at the first scalar of R.1.6.
    row("brig: next of R.1.2", "device", "brig", "R.1.2", false, "R.1.6.1.1.0", true, "");
    row("brig: next of R.1.3", "device", "brig", "R.1.3", false, "R.1.6.1.1.0", true, "");
    row("brig: next of R.1.4", "device", "brig", "R.1.4", false, "R.1.6.1.1.0", true, "");
    row("brig: next of R.1.2.1", "device", "brig", "R.1.2.1", false, "R.1.6.1.1.0", true, "");
    row("brig: next of R.1.5.5.2.0", "device", "brig", "R.1.5.5.2.0", false, "R.1.6.1.1.0", true, "");
    row("brig: next of R.1.7", "device", "brig", "R.1.7", false, "R.2.1.1.1", true, "1");
    row("column: next of R", "device", "column", "R", false, "R.2.1.3.1", true, "1");
    // The start is row 2 of a hidden column. The next visible column has to begin again at row 1,
    // not at row 3.
    row("column: next inside hidden column", "device", "column", "R.2.1.2.2", false, "R.2.1.3.1", true, "1");
    row("column: next of last row", "device", "column", "R.2.1.3.3", false, "", true, "");
    row("nothing: next of R", "device", "nothing", "R", false, "", true, "");
    row("nothing: next of enterprises", "device", "nothing", "1.3.6.1.4.1", false, "", true, "");
    // The view does not affect found: it is true for R and for the enterprises node above, and
    // false only here, after the tree.
    row("nothing: next after tree", "device", "nothing", "1.3.6.1.4.1.4732", false, "", false, "");
}

void TestMib::lookup()
{
    QFETCH(QString, tree);
    QFETCH(QString, view);
    QFETCH(QString, name);
    QFETCH(bool, exact);
    QFETCH(QString, instance);
    QFETCH(bool, found);
    QFETCH(QString, index);

    // The fetched variables tree and view hide the functions of the same names, hence the leading
    // ::.
    std::unique_ptr<MibModule> root(::tree(tree));
    const MibSearchResult result = root->lookup(named(name), exact, ::view(view));
    QCOMPARE(instanceOf(result), instance);
    QCOMPARE(result.found, found);
    QCOMPARE(result.index, Oid(index));
    // find takes no view, so its answer can be compared only in rows that hide nothing.
    if (exact && view.isEmpty())
        QCOMPARE(instanceOf(root->find(named(name), true)), instance);
}

void TestMib::walk_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QStringList>("instances");

    // Written in numeric order by hand: R.1.5.5.1.0 precedes R.1.5.100.0, which a comparison as
    // text would reverse.
    const QStringList controller { "R.1.1.0", "R.1.2.0", "R.1.5.1.0", "R.1.5.2.0", "R.1.5.5.1.0", "R.1.5.5.2.0",
                                   "R.1.5.5.3.0", "R.1.5.100.0", "R.1.5.101.0", "R.1.6.1.1.0", "R.1.6.1.2.0",
                                   "R.1.6.2.1.0", "R.1.6.2.2.0" };
    QStringList inventory;
    // The column is the outer loop because a walk goes through the rows of one column before it
    // enters the next.
    for (int column = 1; column <= 5; ++column) {
        for (int row = 1; row <= 3; ++row)
            inventory << QString("R.2.1.%1.%2").arg(column).arg(row);
    }
    QTest::newRow("whole tree") << "" << controller + inventory + QStringList { "R.3.19.100.0" };
    QTest::newRow("brig") << "brig"
                          << QStringList { "R.1.1.0", "R.1.6.1.1.0", "R.1.6.1.2.0", "R.1.6.2.1.0", "R.1.6.2.2.0" }
            + inventory + QStringList { "R.3.19.100.0" };
    QTest::newRow("one column") << "column" << QStringList { "R.2.1.3.1", "R.2.1.3.2", "R.2.1.3.3" };
    QTest::newRow("nothing") << "nothing" << QStringList();
}

void TestMib::walk()
{
    QFETCH(QString, view);
    QFETCH(QStringList, instances);

    std::unique_ptr<MibModule> root(deviceTree());
    const MibView shown = ::view(view);
    QStringList visited;
    Oid name = R;
    // The limit keeps a search that does not advance from looping forever. The whole tree needs 30
    // steps, 29 instances and one that finds the end; a stuck search fails the comparison below
    // instead.
    for (int step = 0; step < 100; ++step) {
        const MibSearchResult result = root->findNext(name, shown);
        if (!result.node) {
            // Running out of instances inside the tree is the normal end and has to report found.
            QVERIFY(result.found);
            break;
        }
        // The full instance, row index included, is the next starting point; with the column alone
        // the search would return row 1 again.
        name = Oid(result.node->fullOid(), result.index);
        visited << shortName(name);
    }
    QCOMPARE(visited, instances);
}

void TestMib::bruteForce_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("last");
    QTest::newRow("whole tree") << "" << "R.3.19.100.0";
    QTest::newRow("brig") << "brig" << "R.3.19.100.0";
    QTest::newRow("one column") << "column" << "R.2.1.3.3";
    QTest::newRow("nothing") << "nothing" << "";
}

void TestMib::bruteForce()
{
    QFETCH(QString, view);
    QFETCH(QString, last);

    std::unique_ptr<MibModule> root(deviceTree());
    const MibView shown = ::view(view);
    const QVector<Oid> instances = deviceInstances();

    // Every prefix of every instance, and its neighbours.
    std::set<Oid> names { Oid(), Oid("1.3.6.1.4.1.4732"), Oid("1.3.6.1.4.1.4731.2"), Oid("2"),
                          Oid("1.3.6.1.4.1.4731.1.4294967295") };
    for (const Oid& instance : instances) {
        for (int length = 1; length <= instance.size(); ++length) {
            const Oid prefix = instance.left(length);
            const Oid parent = instance.left(length - 1);
            // Adding or subtracting one wraps in unsigned arithmetic, so an arc of 0 also yields
            // 4294967295. From R.1.1.0 the last pass adds R.1.1.0, R.1.1.1, R.1.1.4294967295,
            // R.1.1.0.0 and R.1.1.0.4294967295. The set drops repeats.
            const quint32 arc = prefix.at(length - 1);
            names.insert(prefix);
            names.insert(Oid(parent, arc + 1u));
            names.insert(Oid(parent, arc - 1u));
            names.insert(Oid(prefix, 0u));
            names.insert(Oid(prefix, 4294967295u));
        }
    }

    for (const Oid& name : names) {
        // The listing is sorted, so the first visible instance greater than the name is its
        // successor.
        const auto after = std::find_if(instances.cbegin(), instances.cend(), [&](const Oid& instance) {
            return name < instance && shown.contains(instance);
        });
        const QString expected = after == instances.cend() ? QString() : shortName(*after);
        // True for names such as 4731.2 that sort after R without lying below it. Shorter prefixes
        // of R sort before it and do not count.
        const bool afterTree = R < name && !R.isParentOf(name) && name != R;

        const MibSearchResult next = root->findNext(name, shown);
        // found has to be the opposite of afterTree, so equal values are the failure. The message
        // gives the name because one test row covers many names.
        if (instanceOf(next) != expected || next.found == afterTree)
            QFAIL(qPrintable(QString("next of %1: %2 (found %3), expected %4 (found %5)")
                                 .arg(shortName(name), instanceOf(next))
                                 .arg(next.found)
                                 .arg(expected)
                                 .arg(!afterTree)));

        // find ignores the view, so the exact check uses the full listing, whichever view the row
        // has.
        const bool listed = std::binary_search(instances.cbegin(), instances.cend(), name);
        const MibSearchResult exact = root->find(name, true);
        if (instanceOf(exact) != (listed ? shortName(name) : QString()))
            QFAIL(qPrintable(QString("exact %1: %2").arg(shortName(name), instanceOf(exact))));
    }

    const MibSearchResult result = root->last(shown);
    QCOMPARE(instanceOf(result), last);
    // last reports found even for the view that shows nothing, where it has no node to return.
    QVERIFY(result.found);
}

void TestMib::nodeAttributes()
{
    std::unique_ptr<MibModule> root(deviceTree());
    const MibSearchResult address = root->find(Oid(R, "1.5.5.2.0"), true);
    QVERIFY(address.node);
    QCOMPARE(address.node->column(), quint16(8));
    QCOMPARE(address.node->syntax(), IpAddress);
    QCOMPARE(address.node->access(), 2);
    // oid() is relative to the parent module and includes the 0 added to scalars; fullOid() starts
    // at the top.
    QCOMPARE(address.node->oid(), Oid("5.2.0"));
    QVERIFY(address.node->isObject());
    QVERIFY(!address.node->isTable());

    // The controller's card module shares the controller's strategy.
    const MibSearchResult cardType = root->find(Oid(R, "3.19.100.0"), true);
    QVERIFY(cardType.node);
    QVERIFY(address.node->strategy());
    QCOMPARE(cardType.node->strategy(), address.node->strategy());
    // The shared strategy counts once, and the inventory table brings the second.
    QCOMPARE(root->strategies().size(), 2);
    QVERIFY(!root->strategy());

    // The result's node is the column R.2.1.2, and row 3 is only in the index, so the node's
    // parent is the table.
    const MibSearchResult row = root->find(Oid(R, "2.1.2.3"), true);
    QVERIFY(row.node);
    QVERIFY(row.node->parent()->isTable());
    QVERIFY(!row.node->parent()->isObject());
    QCOMPARE(row.node->parent()->fullOid(), Oid(R, "2.1"));
}

void TestMib::sharedStrategiesDeletedOnce()
{
    auto* shared = new Counted;
    auto* rows = new Counted(2);
    // The spies are connected before the deletion and live on the stack, so they can still be read
    // once the strategies are gone.
    QSignalSpy sharedGone(shared, &QObject::destroyed);
    QSignalSpy rowsGone(rows, &QObject::destroyed);

    auto* root = new MibModule(R);
    auto* first = new MibModule(Oid("1"), shared);
    auto* second = new MibModule(Oid("2"), shared);
    root->addChildren({ first, second });
    first->addChild(scalar(1, "1"));
    auto* table = new MibTableObject(0, Oid("3.1"), rows);
    table->addColumn(scalar(1, "1"));
    second->addChild(table);
    // Two modules and a table hold a strategy, but only two different objects are involved.
    QCOMPARE(root->strategies().size(), 2);

    delete root;
    QCOMPARE(sharedGone.count(), 1);
    QCOMPARE(rowsGone.count(), 1);
}

void TestMib::replacingStrategies()
{
    auto* shared = new Counted;
    auto* other = new Counted;
    auto* third = new Counted;
    QSignalSpy sharedGone(shared, &QObject::destroyed);
    QSignalSpy otherGone(other, &QObject::destroyed);
    QSignalSpy thirdGone(third, &QObject::destroyed);

    auto* root = new MibModule(R);
    auto* first = new MibModule(Oid("1"), shared);
    auto* second = new MibModule(Oid("2"), shared);
    root->addChildren({ first, second });

    // The second module still holds the shared strategy.
    first->setStrategy(other);
    // Deleting it here would leave the second module with a dangling pointer.
    QCOMPARE(sharedGone.count(), 0);
    QCOMPARE(first->strategy(), other);
    // The same strategy again.
    first->setStrategy(other);
    // Replacing a strategy by itself must not delete it, or the module would keep a pointer to a
    // dead object.
    QCOMPARE(otherGone.count(), 0);
    QCOMPARE(first->strategy(), other);
    // Nobody else holds the shared one now.
    second->setStrategy(third);
    QCOMPARE(sharedGone.count(), 1);

    delete root;
    // The shared strategy was deleted when its last holder let go, so deleting the tree must not
    // touch it again.
    QCOMPARE(sharedGone.count(), 1);
    QCOMPARE(otherGone.count(), 1);
    QCOMPARE(thirdGone.count(), 1);
}

void TestMib::refusedNodes()
{
    std::unique_ptr<MibModule> root(new MibModule(R));
    auto* module = new MibModule(Oid("1"), new Counted);
    QVERIFY(root->addChild(module));
    QVERIFY(module->addChild(scalar(1, "1")));
    // The module has appended the instance arc: "1" became "1.0".
    QCOMPARE(module->children().at(0)->oid(), Oid("1.0"));
    QCOMPARE(module->children().at(0)->parent(), module);

    // A second scalar "1" would be "1.0" as well.
    auto* own = new Counted;
    QSignalSpy ownGone(own, &QObject::destroyed);
    // Held by a unique_ptr because a refused node does not pass to the module.
    std::unique_ptr<MibObject> again(new MibObject(2, Integer, 1, Oid("1"), own));
    QVERIFY(!module->addChild(again.get()));
    QVERIFY(!again->parent());
    // A refusal leaves the node unchanged: it has no parent and its OID has not gained the 0.
    QCOMPARE(again->oid(), Oid("1"));
    QCOMPARE(module->children().count(), 1);
    QCOMPARE(root->find(Oid(R, "1.1.0"), true).node->column(), quint16(1));
    // A refused node is the caller's, and deletes its own strategy.
    again.reset();
    QCOMPARE(ownGone.count(), 1);

    QVERIFY(!module->addChild(module));
    QVERIFY(!module->addChild(nullptr));
    // A node held already, here or elsewhere, and the root under its child.
    Mib* held = module->children().at(0);
    QVERIFY(!module->addChild(held));
    // A repeated add must not append another 0, which would give 1.0.0.
    QCOMPARE(held->oid(), Oid("1.0"));
    auto* other = new MibModule(Oid("9"));
    QVERIFY(root->addChild(other));
    QVERIFY(!other->addChild(held));
    QCOMPARE(held->parent(), module);
    // Accepting an ancestor as a child would close a loop of parents and of ownership.
    QVERIFY(!module->addChild(root.get()));
    QVERIFY(!root->parent());
    QCOMPARE(module->children().count(), 1);
    QCOMPARE(other->children().count(), 0);

    std::unique_ptr<MibModule> sameOid(new MibModule(Oid("1")));
    QVERIFY(!root->addChild(sameOid.get()));
    QVERIFY(!sameOid->parent());

    auto* table = new MibTableObject(0, Oid("2.1"), new Counted(1));
    QVERIFY(root->addChild(table));
    QCOMPARE(table->oid(), Oid("2.1"));
    QVERIFY(table->addColumn(scalar(1, "1")));
    // Columns get no 0, since the row index completes their instance names.
    QCOMPARE(table->columns().at(0)->oid(), Oid("1"));
    std::unique_ptr<MibObject> column(scalar(2, "1"));
    QVERIFY(!table->addColumn(column.get()));
    QVERIFY(!column->parent());
    QVERIFY(!table->addColumn(table));
    QVERIFY(!table->addColumn(held));
    // A column with an empty OID would have the same full OID as its table.
    std::unique_ptr<MibObject> unnamed(new MibObject(3, Integer, 1, Oid()));
    QVERIFY(!table->addColumn(unnamed.get()));
    QCOMPARE(table->columns().count(), 1);
}

void TestMib::standaloneContainer()
{
    // Nodes without a parent, each the root of its own small tree.
    auto* second = new MibModule(Oid(R, "2"));
    second->addChild(scalar(1, "1"));
    auto* first = new MibModule(Oid(R, "1"));
    first->addChild(scalar(1, "1"));
    std::unique_ptr<MibModule> duplicate(new MibModule(Oid(R, "1")));
    // The null entry and the second R.1 are left out and the rest is sorted, so first ends up at 0
    // although it was passed after second. Of two nodes with equal OIDs the earlier one stays, and
    // duplicate is still freed by its unique_ptr.
    const MibContainer roots({ second, first, nullptr, duplicate.get() });
    QCOMPARE(roots.count(), 2);
    QCOMPARE(roots.at(0), first);
    QCOMPARE(instanceOf(roots.find(Oid(R, "2.1.0"), true)), QString("R.2.1.0"));
    // The search has to cross from the last instance of one root to the first of the next.
    QCOMPARE(instanceOf(roots.findNext(Oid(R, "1.1.0"), MibView())), QString("R.2.1.0"));
    QCOMPARE(instanceOf(roots.findNext(R, MibView())), QString("R.1.1.0"));
    QVERIFY(!roots.findNext(Oid(R, "2.1.0"), MibView()).node);
}

// Creates a QCoreApplication but needs no display. The moc output is included below because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestMib)
#include "tst_mib.moc"
