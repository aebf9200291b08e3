// The built controller in emulator mode with its own loopback address A in
// "Params", read, walked and set by net-snmp's tools on A, UDP 5001, once
// the emulated cards have appeared (slots 2, 4, 6, 10, 14 and the
// management block): the device name and the views of the three
// communities, the controller's objects in order, the inventory rows, bulk
// answers, the sets the agent takes and refuses, and the device name an
// operator sets.

#include "e2eshelf.h"
#include "snmptool.h"

#include <QTest>
#include <QSignalSpy>

#include <memory>

namespace {

const char* const SlotPlan = e2e::EmulatorSlots;

using e2e::namesOf;
using e2e::r;

QString address()
{
    return QString(loopback::E2eSnmp);
}

} // namespace

class TestE2eSnmp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void get_data();
    void get();
    void walks();
    void getNext();
    void bulk();
    void sets();
    void setDeviceName();

private:
    SnmpToolResult tool(const QString& name, const QStringList& arguments) const
    {
        return mSnmp->run(name, arguments);
    }

    Sandbox mSandbox;
    std::unique_ptr<ZorProcess> mZor;
    std::unique_ptr<SnmpTool> mSnmp;
    quint16 mPort = 0;
};

void TestE2eSnmp::initTestCase()
{
    QVERIFY(e2e::prepareShelf(mSandbox, SlotPlan, mPort, loopback::E2eSnmp));
    mZor.reset(new ZorProcess(mSandbox));
    QVERIFY(mZor->start({ "emul" }));
    mSnmp.reset(new SnmpTool(mSandbox, address()));
    // The agent answers, and every emulated card is in the inventory.
    QTRY_VERIFY_WITH_TIMEOUT(tool("snmpwalk", { "-v2c", "-c", "brig", "%A", r("2.1.2") }).lines().size() == 6, 60000);
}

void TestE2eSnmp::cleanupTestCase()
{
    if (mZor)
        QVERIFY_STOPS(*mZor);
}

void TestE2eSnmp::get_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");

    QTest::newRow("brig, device name") << QStringList { "-v2c", "-c", "brig", "%A", r("1.1.0") }
                                       << r("1.1.0") + " = STRING: \"SSU\"";
    QTest::newRow("brig, thresholds outside its view")
        << QStringList { "-v2c", "-c", "brig", "%A", r("1.2.0") }
        << r("1.2.0") + " = No Such Object available on this agent at this OID";
    QTest::newRow("qiv, thresholds") << QStringList { "-v2c", "-c", "qiv", "%A", r("1.2.0") }
                                     << r("1.2.0") + " = INTEGER: ";
    QTest::newRow("v1 brig, thresholds") << QStringList { "-v1", "-c", "brig", "%A", r("1.2.0") }
                                         << "(noSuchName) There is no such variable name in this MIB.\n"
                                            "Failed object: "
            + r("1.2.0");
    QTest::newRow("qiv, GNSS position") << QStringList { "-v2c", "-c", "qiv", "%A", r("3.5.100.0") }
                                        << r("3.5.100.0") + " = No Such Instance currently exists at this OID";
    QTest::newRow("qiv, address") << QStringList { "-v2c", "-c", "qiv", "%A", r("1.5.1.0") }
                                  << r("1.5.1.0") + " = IpAddress: " + address();
    QTest::newRow("brig, kind of slot 18") << QStringList { "-v2c", "-c", "brig", "%A", r("2.1.2.19") }
                                           << r("2.1.2.19") + " = INTEGER: 5";
    QTest::newRow("vorlen, controller card") << QStringList { "-v2c", "-c", "vorlen", "%A", r("3.19.100.0") }
                                             << r("3.19.100.0") + " = INTEGER: 5";
}

// A result that starts with the expected text (its output, or its error
// report for a failed request).
void TestE2eSnmp::get()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const SnmpToolResult result = tool("snmpget", arguments);
    const QString text = result.exitCode == 0 ? result.out.trimmed() : result.err.section("Reason: ", 1).trimmed();
    QVERIFY2(text.startsWith(expected), qPrintable(result.all()));
}

void TestE2eSnmp::walks()
{
    SnmpToolResult result = tool("snmpwalk", { "-v2c", "-c", "qiv", "%A", r("1") });
    QCOMPARE(result.exitCode, 0);
    QStringList lines = result.lines();
    QCOMPARE(namesOf(lines),
             (QStringList { r("1.1.0"), r("1.2.0"), r("1.5.1.0"), r("1.5.2.0"), r("1.5.5.1.0"), r("1.5.5.2.0"),
                            r("1.5.5.3.0"), r("1.5.100.0"), r("1.5.101.0"), r("1.6.1.1.0"), r("1.6.1.2.0"),
                            r("1.6.2.1.0"), r("1.6.2.2.0") }));
    QVERIFY2(lines.contains(r("1.5.5.2.0") + " = IpAddress: 0.0.0.0"), qPrintable(result.all()));
    QVERIFY2(lines.contains(r("1.5.5.3.0") + " = IpAddress: 0.0.0.0"), qPrintable(result.all()));
    QVERIFY2(lines.contains(r("1.5.1.0") + " = IpAddress: " + address()), qPrintable(result.all()));
    QVERIFY2(lines.contains(r("1.5.2.0") + " = IpAddress: 255.0.0.0"), qPrintable(result.all()));

    result = tool("snmpwalk", { "-v2c", "-c", "qiv", "%A", r("1.5.5") });
    QCOMPARE(namesOf(result.lines()), (QStringList { r("1.5.5.1.0"), r("1.5.5.2.0"), r("1.5.5.3.0") }));
    result = tool("snmpwalk", { "-v2c", "-c", "qiv", "%A", r("1.6.1") });
    QCOMPARE(namesOf(result.lines()), (QStringList { r("1.6.1.1.0"), r("1.6.1.2.0") }));

    result = tool("snmpwalk", { "-v2c", "-c", "brig", "%A", r("2.1.2") });
    QCOMPARE(result.lines(),
             (QStringList { r("2.1.2.3") + " = INTEGER: 1", r("2.1.2.5") + " = INTEGER: 7",
                            r("2.1.2.7") + " = INTEGER: 4", r("2.1.2.11") + " = INTEGER: 3",
                            r("2.1.2.15") + " = INTEGER: 8", r("2.1.2.19") + " = INTEGER: 5" }));

    result = tool("snmpwalk", { "-v2c", "-c", "qiv", "%A", r("") });
    QCOMPARE(result.exitCode, 0);
    lines = result.lines();
    // R.1, the inventory's five columns of six rows, the card modules,
    // R.3.19 and the end.
    QCOMPARE(namesOf(lines).filter(QRegularExpression("^" + QRegularExpression::escape(r("3.")))).size(),
             lines.size() - 13 - 30);
    QCOMPARE(lines.mid(lines.size() - 2),
             (QStringList { r("3.19.100.0") + " = INTEGER: 5",
                            r("3.19.100.0") + " = No more variables left in this MIB View (It is past the end of "
                                              "the MIB tree)" }));
}

void TestE2eSnmp::getNext()
{
    SnmpToolResult result = tool("snmpgetnext", { "-v2c", "-c", "brig", "%A", r("1.2"), r("1.3"), r("1.4") });
    QCOMPARE(namesOf(result.lines()), (QStringList { r("1.6.1.1.0"), r("1.6.1.1.0"), r("1.6.1.1.0") }));
    // Slot 1 is empty: the next row of the column is slot 2's.
    result = tool("snmpgetnext", { "-v2c", "-c", "brig", "%A", r("2.1.1.2") });
    QCOMPARE(result.lines(), QStringList { r("2.1.1.3") + " = INTEGER: 3" });
}

void TestE2eSnmp::bulk()
{
    SnmpToolResult result = tool("snmpbulkget", { "-v2c", "-c", "qiv", "-Cn1", "-Cr3", "%A", r("1.1"), r("1.5") });
    QCOMPARE(namesOf(result.lines()), (QStringList { r("1.1.0"), r("1.5.1.0"), r("1.5.2.0"), r("1.5.5.1.0") }));
    result = tool("snmpbulkget", { "-v2c", "-c", "qiv", "-Cr100000", "%A", r("") });
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(!result.lines().isEmpty() && result.lines().size() <= 100, qPrintable(result.all()));
    QVERIFY2(!result.all().contains("Error"), qPrintable(result.all()));
}

// In this order: refusals, the thresholds value that stays, the traps
// flag, and the pending address of an edit.
void TestE2eSnmp::sets()
{
    const auto set = [this](const QStringList& arguments) {
        const SnmpToolResult result = tool("snmpset", arguments);
        // A refusal: the first word of the reason.
        return result.exitCode == 0 ? result.out.trimmed()
                                    : result.err.section("Reason: ", 1).simplified().section(' ', 0, 0);
    };
    const auto get = [this](const QString& tail) { return mSnmp->get("qiv", r(tail)); };

    QCOMPARE(set({ "-v2c", "-c", "brig", "%A", r("1.1.0"), "s", "x" }), QString("noAccess"));
    QCOMPARE(set({ "-v2c", "-c", "vorlen", "%A", r("1.5.5.1.0"), "i", "0" }), QString("noAccess"));
    QCOMPARE(set({ "-v2c", "-c", "qiv", "%A", r("1.6.1.1.0"), "i", "1" }), QString("notWritable"));
    QCOMPARE(set({ "-v1", "-c", "qiv", "%A", r("1.6.1.1.0"), "i", "1" }), QString("(noSuchName)"));
    QCOMPARE(set({ "-v2c", "-c", "qiv", "%A", r("1.1.0"), "s", "x" }), QString("notWritable"));
    QCOMPARE(set({ "-v1", "-c", "qiv", "%A", r("1.1.0"), "s", "x" }), QString("(noSuchName)"));
    QCOMPARE(get("1.1.0"), QString("STRING: \"SSU\""));

    const QString thresholds = get("1.2.0");
    QVERIFY2(thresholds.startsWith("INTEGER: "), qPrintable(thresholds));
    QCOMPARE(set({ "-v2c", "-c", "qiv", "%A", r("1.2.0"), "i", "0" }), r("1.2.0") + " = " + thresholds);
    QCOMPARE(get("1.2.0"), thresholds);

    QCOMPARE(set({ "-v2c", "-c", "qiv", "%A", r("1.5.5.1.0"), "s", "x" }), QString("wrongType"));
    QCOMPARE(set({ "-v2c", "-c", "qiv", "%A", r("1.5.5.1.0"), "i", "2" }), QString("(badValue)"));
    QCOMPARE(set({ "-v2c", "-c", "qiv", "%A", r("1.5.5.1.0"), "i", "0" }), r("1.5.5.1.0") + " = INTEGER: 0");
    QCOMPARE(get("1.5.5.1.0"), QString("INTEGER: 0"));

    QCOMPARE(set({ "-v2c", "-c", "qiv", "%A", r("1.5.1.0"), "a", "10.0.0.5" }), QString("(badValue)"));
    QCOMPARE(set({ "-v2c", "-c", "qiv", "%A", r("1.5.100.0"), "i", "1" }), r("1.5.100.0") + " = INTEGER: 1");
    QCOMPARE(set({ "-v2c", "-c", "qiv", "%A", r("1.5.1.0"), "a", "10.0.0.5" }),
             r("1.5.1.0") + " = IpAddress: 10.0.0.5");
    QCOMPARE(get("1.5.1.0"), "IpAddress: " + address());
    // The agent still listens where it started.
    QCOMPARE(get("1.1.0"), QString("STRING: \"SSU\""));
}

// An operator's new device name reaches the controller's record, which the
// agent reads.
void TestE2eSnmp::setDeviceName()
{
    QVERIFY(mZor->waitForLine("Server started!", 15000));
    OperatorClient op;
    QVERIFY(op.connectTo(mPort));
    QVERIFY(!op.readUntil("Login: ").isEmpty());
    op.sendLine("security");
    QVERIFY(!op.readUntil("Password: ").isEmpty());
    op.sendLine("security1");
    QVERIFY(!op.readUntil("security@SSU-> ").isEmpty());
    op.sendLine("set name rack2");
    // The reply already carries the new name in its header and prompt.
    const QByteArray reply = op.readUntil("security@rack2-> ", 15000);
    QVERIFY2(reply.contains("\r\nCommand complete\r\n"), reply.constData());
    QTRY_COMPARE_WITH_TIMEOUT(mSnmp->get("brig", r("1.1.0")), QString("STRING: \"rack2\""), 30000);
}

QTEST_GUILESS_MAIN(TestE2eSnmp)
#include "tst_e2e_snmp.moc"
