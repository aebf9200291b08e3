// Successor lookups of the MIB tree, on one core: a walk of a synthetic tree
// of card modules (scalars and tables of many rows) from its root to its end,
// one GetNext step at a time, through a view of a few subtrees and through
// the whole tree.

#include "agentstrategy.h"
#include "mib.h"
#include "values.h"

#include <chrono>
#include <cstdio>
#include <memory>

using namespace dovav;
using Clock = std::chrono::steady_clock;

namespace {

const Oid Root(Oid(OidEnterprises), "4731.1");
constexpr int Modules = 20;
constexpr int Scalars = 8;
constexpr int Columns = 5;
constexpr int Rows = 100;

class Rows100 : public AbstractAgentColumnStrategy {
public:
    Rows100() : AbstractAgentColumnStrategy(Rows) {}
    RawData get(quint16, const Oid&, int*) override { return RawData(); }
    RawData set(quint16, const Oid&, const RawData&, int*) override { return RawData(); }
};

MibObject* object(quint16 column, const Oid& oid)
{
    return new MibObject(column, BerTag::Integer, 1, oid);
}

// R.1 with 13 controller scalars; R.3.1 to R.3.20, each with the scalar 100,
// the module 4 of 8 scalars and the table 200.1 of 5 columns and 100 rows.
MibModule* syntheticTree(int* instances)
{
    auto* root = new MibModule(Root);
    auto* controller = new MibModule(Oid("1"), new Rows100);
    root->addChild(controller);
    for (const char* s : { "1", "2", "5.1", "5.2", "5.100", "5.101", "5.5.1", "5.5.2", "5.5.3", "6.1.1", "6.2.1",
                           "6.1.2", "6.2.2" })
        controller->addChild(object(1, Oid(s)));
    *instances = 13;

    auto* cards = new MibModule(Oid("3"));
    root->addChild(cards);
    for (uint n = 1; n <= Modules; ++n) {
        auto* card = new MibModule(Oid(QVector<quint32> { n }), new Rows100);
        cards->addChild(card);
        card->addChild(object(0, Oid("100")));
        auto* values = new MibModule(Oid("4"));
        card->addChild(values);
        for (uint s = 1; s <= Scalars; ++s)
            values->addChild(object(quint16(s), Oid(QVector<quint32> { s })));
        auto* table = new MibTableObject(0, Oid("200.1"));
        card->addChild(table);
        for (uint c = 1; c <= Columns; ++c)
            table->addColumn(object(quint16(10 + c), Oid(QVector<quint32> { c })));
        *instances += 1 + Scalars + Columns * Rows;
    }
    return root;
}

// Successor lookups from the root to the end of the view; returns the steps.
int walk(Mib* root, const MibView& view)
{
    int steps = 0;
    Oid name = Root;
    for (;;) {
        const MibSearchResult result = root->findNext(name, view);
        ++steps;
        if (!result.node)
            return steps;
        name = Oid(result.node->fullOid(), result.index);
    }
}

void measure(Mib* root, const MibView& view, const char* title)
{
    const int perWalk = walk(root, view);
    long lookups = 0;
    const auto start = Clock::now();
    auto now = start;
    do {
        lookups += walk(root, view);
        now = Clock::now();
    } while (std::chrono::duration<double>(now - start).count() < 2.0);
    const double seconds = std::chrono::duration<double>(now - start).count();
    std::printf("%s: %d lookups per walk, %.0f lookups per second\n", title, perWalk, double(lookups) / seconds);
}

} // namespace

int main()
{
    int instances = 0;
    std::unique_ptr<MibModule> root(syntheticTree(&instances));
    std::printf("tree: %d instances (%d card modules of %d scalars and a table of %d columns x %d rows)\n",
                instances, Modules, 1 + Scalars, Columns, Rows);

    const QVector<Oid> subtrees { Oid(Root, "1.1"), Oid(Root, "1.6"), Oid(Root, "3.2"), Oid(Root, "3.5.200.1"),
                                  Oid(Root, "3.9.4"), Oid(Root, "3.11"), Oid(Root, "3.17.200.1.3") };
    QStringList names;
    for (const Oid& s : subtrees)
        names << s.mid(Root.size()).toString();
    const MibView view(1, subtrees);
    measure(root.get(), view,
            qPrintable(QString("view of R.{%1}, R = %2").arg(names.join(", "), Root.toString())));
    measure(root.get(), MibView(2, {}), "whole tree");
    return 0;
}
