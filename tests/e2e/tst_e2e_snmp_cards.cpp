// The card modules of the device MIB as net-snmp's tools see them: the
// built controller in emulator mode (cards in slots 2, 4, 6, 10 and 14 and
// the management block) with its own loopback address in "Params". The card
// kinds of the modules, channel values and the NULL of empty slots, the
// sets each module checks and refuses, a table's row numbers, and a walk of
// the whole device MIB, plain and in bulk.

#include "e2eshelf.h"
#include "oid.h"
#include "snmptool.h"

#include <QElapsedTimer>
#include <QTest>
#include <QSignalSpy>

#include <functional>
#include <memory>

namespace {

const char* const SlotPlan = e2e::EmulatorSlots;

using e2e::namesOf;
using e2e::r;

// The module a name lies in: "1", "2.1", or "3.n" for a card module.
QString moduleOf(const QString& name)
{
    const QStringList arcs = name.mid(e2e::DeviceRoot.size() + 1).split('.');
    if (arcs.value(0) == "3")
        return "3." + arcs.value(1);
    return arcs.value(0) == "2" ? QString("2.1") : arcs.value(0);
}

const char* const EndOfView = "No more variables left in this MIB View";

// Asks until `done` or until `ms` have passed on the clock: each question
// runs a tool that may wait out its own timeout, so the wait counts time,
// not tries.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QTest::qWait(200);
    }
    return true;
}

} // namespace

class TestE2eSnmpCards : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void get_data();
    void get();
    void sets();
    void rowNumbers();
    void wholeTree();

private:
    SnmpToolResult tool(const QString& name, const QStringList& arguments) const
    {
        return mSnmp->run(name, arguments);
    }
    // The answer of a set, or the first word of its refusal.
    QString set(const QStringList& arguments) const
    {
        const SnmpToolResult result = tool("snmpset", arguments);
        return result.exitCode == 0 ? result.out.trimmed()
                                    : result.err.section("Reason: ", 1).simplified().section(' ', 0, 0);
    }

    Sandbox mSandbox;
    std::unique_ptr<ZorProcess> mZor;
    std::unique_ptr<SnmpTool> mSnmp;
    quint16 mPort = 0;
};

void TestE2eSnmpCards::initTestCase()
{
    QVERIFY(e2e::prepareShelf(mSandbox, SlotPlan, mPort, loopback::E2eSnmpCards));
    mZor.reset(new ZorProcess(mSandbox));
    QVERIFY(mZor->start({ "emul" }));
    mSnmp.reset(new SnmpTool(mSandbox, QString(loopback::E2eSnmpCards)));
    // Every emulated card is in, and the input card has reported its inputs.
    QVERIFY(waitFor([this] { return tool("snmpwalk", { "-v2c", "-c", "brig", "%A", r("2.1.2") }).lines().size() == 6; },
                    60000));
    QVERIFY(waitFor([this] { return mSnmp->get("brig", r("3.3.1.200.1.2.1")) == "INTEGER: 5"; }, 30000));
}

void TestE2eSnmpCards::cleanupTestCase()
{
    if (mZor)
        QVERIFY_STOPS(*mZor);
}

void TestE2eSnmpCards::get_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");

    // The card kinds: input, generator, output, management block; the empty
    // input slot 0 and output slot 11.
    QTest::newRow("slot 2") << "3.3.100.0" << "INTEGER: 1";
    QTest::newRow("slot 6") << "3.7.100.0" << "INTEGER: 4";
    QTest::newRow("slot 10") << "3.11.100.0" << "INTEGER: 3";
    QTest::newRow("slot 18") << "3.19.100.0" << "INTEGER: 5";
    QTest::newRow("slot 0 empty") << "3.1.100.0" << "INTEGER: 0";
    QTest::newRow("slot 11 empty") << "3.12.100.0" << "INTEGER: 0";
    // Input 1 of slot 2 is E1 in the emulator's first frame.
    QTest::newRow("slot 2 typ") << "3.3.1.200.1.2.1" << "INTEGER: 5";
    QTest::newRow("slot 0 typ") << "3.1.1.200.1.2.1" << "NULL";
    QTest::newRow("slot 0 row number") << "3.1.1.200.1.1.3" << "INTEGER: 3";
    QTest::newRow("slot 2 column 3") << "3.3.1.200.1.3.1" << "No Such Instance currently exists at this OID";
    QTest::newRow("GNSS position") << "3.5.100.0" << "No Such Instance currently exists at this OID";
    // The generator in slot 6 runs in AUTO: no manual channel.
    QTest::newRow("slot 6 mode") << "3.7.4.2.1.0" << "INTEGER: 0";
    QTest::newRow("slot 6 manual channel") << "3.7.4.2.2.0" << "NULL";
    QTest::newRow("slot 8 empty") << "3.9.4.1.0" << "NULL";
    QTest::newRow("slot 10 output 1") << "3.11.3.201.1.1.1" << "INTEGER: 1";
    QTest::newRow("slot 10 signal 17") << "3.11.3.200.1.3.17" << "NULL";
}

void TestE2eSnmpCards::get()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    const SnmpToolResult result = tool("snmpget", { "-v2c", "-c", "brig", "%A", r(name) });
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out.trimmed(), r(name) + " = " + value);
}

void TestE2eSnmpCards::sets()
{
    // Input typ takes 0, 2, 4 and 5, answers the present typ and changes
    // nothing.
    QCOMPARE(set({ "-v2c", "-c", "vorlen", "%A", r("3.3.1.200.1.2.1"), "i", "3" }), QString("(badValue)"));
    QCOMPARE(set({ "-v2c", "-c", "vorlen", "%A", r("3.3.1.200.1.2.1"), "i", "-1" }), QString("(badValue)"));
    QCOMPARE(set({ "-v2c", "-c", "vorlen", "%A", r("3.3.1.200.1.2.1"), "i", "4" }),
             r("3.3.1.200.1.2.1") + " = INTEGER: 5");
    QCOMPARE(mSnmp->get("qiv", r("3.3.1.200.1.2.1")), QString("INTEGER: 5"));

    // The manual channel outside MANUAL mode, an empty slot, a column
    // without instances: notWritable, in SNMPv1 noSuchName.
    QCOMPARE(set({ "-v2c", "-c", "qiv", "%A", r("3.7.4.2.2.0"), "i", "3" }), QString("notWritable"));
    QCOMPARE(set({ "-v2c", "-c", "qiv", "%A", r("3.1.1.200.1.2.1"), "i", "0" }), QString("notWritable"));
    QCOMPARE(set({ "-v1", "-c", "qiv", "%A", r("3.1.1.200.1.2.1"), "i", "0" }), QString("(noSuchName)"));
    QCOMPARE(set({ "-v2c", "-c", "qiv", "%A", r("3.3.1.200.1.6.1"), "i", "0" }), QString("notWritable"));
    QCOMPARE(set({ "-v1", "-c", "qiv", "%A", r("3.3.1.200.1.6.1"), "i", "0" }), QString("(noSuchName)"));
    // A read-only community.
    QCOMPARE(set({ "-v2c", "-c", "brig", "%A", r("3.11.3.4.0"), "i", "1" }), QString("noAccess"));

    // The output card: bypass rows 17 to 20 refuse, the channel type takes
    // 0, 2 and 5; the generator's edit is the agent's own.
    QCOMPARE(set({ "-v2c", "-c", "qiv", "%A", r("3.11.3.200.1.3.17"), "i", "1" }), QString("(badValue)"));
    const QString type = mSnmp->get("qiv", r("3.11.3.201.1.2.1"));
    QVERIFY2(type.startsWith("INTEGER: "), qPrintable(type));
    QCOMPARE(set({ "-v2c", "-c", "qiv", "%A", r("3.11.3.201.1.2.1"), "i", "5" }),
             r("3.11.3.201.1.2.1") + " = " + type);
    QCOMPARE(set({ "-v2c", "-c", "qiv", "%A", r("3.11.3.201.1.2.1"), "i", "1" }), QString("(badValue)"));
    QCOMPARE(set({ "-v2c", "-c", "qiv", "%A", r("3.7.4.2.100.0"), "i", "1" }), r("3.7.4.2.100.0") + " = INTEGER: 1");
    QCOMPARE(set({ "-v2c", "-c", "qiv", "%A", r("3.7.4.2.1.0"), "i", "2" }), r("3.7.4.2.1.0") + " = INTEGER: 0");
    QCOMPARE(set({ "-v2c", "-c", "qiv", "%A", r("3.7.4.2.101.0"), "i", "1" }), r("3.7.4.2.101.0") + " = INTEGER: 1");
    QCOMPARE(mSnmp->get("qiv", r("3.7.4.2.1.0")), QString("INTEGER: 0"));
}

void TestE2eSnmpCards::rowNumbers()
{
    const SnmpToolResult result = tool("snmpwalk", { "-v2c", "-c", "brig", "%A", r("3.11.3.200.1.1") });
    QCOMPARE(result.exitCode, 0);
    QStringList expected;
    for (int row = 1; row <= 20; ++row)
        expected << QString("%1.%2 = INTEGER: %2").arg(r("3.11.3.200.1.1")).arg(row);
    QCOMPARE(result.lines(), expected);
}

// A walk from R runs over every module in increasing order, with a value
// for every instance it names, to the end of the view; GetBulk walks with
// 10 and 50 repetitions give the same bindings.
void TestE2eSnmpCards::wholeTree()
{
    const SnmpToolResult walk = tool("snmpwalk", { "-v2c", "-c", "qiv", "%A", r("") });
    QCOMPARE(walk.exitCode, 0);
    const QStringList lines = walk.lines();
    QVERIFY(!lines.isEmpty());
    QVERIFY2(lines.last().contains(EndOfView), qPrintable(lines.last()));
    const QStringList bindings = lines.mid(0, lines.size() - 1);
    for (const QString& line : bindings) {
        if (line.contains("No Such") || line.contains(EndOfView))
            QFAIL(qPrintable("an exception before the end: " + line));
    }

    const QStringList names = namesOf(bindings);
    QStringList modules;
    for (int i = 0; i < names.size(); ++i) {
        if (i > 0 && !(dovav::Oid(names.at(i - 1)) < dovav::Oid(names.at(i))))
            QFAIL(qPrintable(QString("%1 after %2").arg(names.at(i), names.at(i - 1))));
        const QString module = moduleOf(names.at(i));
        if (modules.isEmpty() || modules.last() != module)
            modules << module;
    }
    QCOMPARE(modules, (QStringList { "1", "2.1", "3.1", "3.2", "3.3", "3.4", "3.7", "3.9", "3.11", "3.12", "3.19" }));
    // R.1 13; the inventory 5 x 6; input modules: 4 x (1 + 8 x 4) less the
    // present card's columns 3 and 6 (8); generator modules: 2 x (7 + 4 x 18)
    // less the present card's edit columns (2); output modules: 2 x (5 + 8 x
    // 20) less the present card's columns 3 and 4 of the output table (40);
    // R.3.19 1.
    QCOMPARE(bindings.size(), 13 + 30 + (132 - 8) + (158 - 2) + (330 - 40) + 1);

    for (const char* repetitions : { "-Cr10", "-Cr50" }) {
        const SnmpToolResult bulk = tool("snmpbulkwalk", { "-v2c", "-c", "qiv", repetitions, "%A", r("") });
        QCOMPARE(bulk.exitCode, 0);
        QStringList got = bulk.lines();
        if (!got.isEmpty() && got.last().contains(EndOfView))
            got.removeLast();
        QCOMPARE(got, bindings);
    }
}

QTEST_GUILESS_MAIN(TestE2eSnmpCards)
#include "tst_e2e_snmp_cards.moc"
