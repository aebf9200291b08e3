// The built controller in emulator mode with a network file that it can read
// but not write: the sandbox's etc/network is mounted read-only in a mount
// namespace of the program's own, which even root cannot write through. An
// address, netmask, gateway or "netw" change is refused with the error
// answer; nothing is stored (sqlite3), the file and the commands stay as they
// were, and the server stays where it is. A change that does not touch the
// file (the name) still works.

#include "e2eshelf.h"

#include <QRegularExpression>
#include <QTest>
#include <QSignalSpy>

namespace {

const QByteArray Board = "auto eth0\niface eth0 inet static\n\thwaddress ether 02:00:00:00:00:01\n"
                         "\taddress 127.0.0.9\n\tnetmask 255.0.0.0\n\tgateway 127.0.0.254\n";
const char* const Address = loopback::E2eNetworkReadOnly;

QByteArray masked(const QByteArray& reply)
{
    QString text = QString::fromUtf8(reply);
    text.replace(QRegularExpression("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d, ZOR-003, "), "<time>, ZOR-003, ");
    return text.toUtf8();
}

QStringList params(const QString& db)
{
    return dbtest::sqliteRows(db, ".timeout 20000\nSELECT id, val FROM Params ORDER BY id;");
}

} // namespace

class TestE2eNetworkReadOnly : public QObject {
    Q_OBJECT
private slots:
    void refusedWithNothingStored_data();
    void refusedWithNothingStored();
};

void TestE2eNetworkReadOnly::refusedWithNothingStored_data()
{
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("addr") << QByteArray("set addr 127.0.0.77");
    QTest::newRow("netmask") << QByteArray("set netmask 255.255.0.0");
    QTest::newRow("gateway") << QByteArray("set gateway 127.0.0.253");
    QTest::newRow("netw") << QByteArray("set netw 127.0.0.77 2323 255.255.0.0 127.0.0.253");
}

void TestE2eNetworkReadOnly::refusedWithNothingStored()
{
    QFETCH(QByteArray, line);

    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, R"([{"slot":"A18","cardType":"CardBM"}])", port, Address));
    QVERIFY(sandbox.writeFile("etc/network/interfaces", Board));
    const QString folder = sandbox.path("etc/network");
    if (!ZorProcess::canMountReadOnly(folder))
        QSKIP("no private mount namespace with a read-only bind mount here (unshare -m needs CAP_SYS_ADMIN)");
    const QString db = sandbox.appDir() + "/ssu.db";
    bool ok = false;
    dbtest::sqlite(db, "INSERT INTO Users (name, passwd, level, blockTo) VALUES ('adm', 'adm1', 1, 0);", &ok);
    QVERIFY(ok);
    const QStringList before = params(db);
    QCOMPARE(before.size(), 5);

    ZorProcess zor(sandbox);
    QVERIFY(zor.startWithReadOnly(folder, { "emul" }));
    OperatorClient op;
    QVERIFY(e2e::logInAs(zor, op, port, "adm", "adm1"));
    const QByteArray P = "adm@SSU-> ";

    op.sendLine(line);
    QCOMPARE(masked(op.readUntil(P, 15000)),
             line + "\r\n<time>, ZOR-003, SSU\r\nError, network config file not changed!\r\n" + P);
    QVERIFY(zor.waitForLine("the file cannot be written"));

    // The name does not go through the file: taken and stored.
    op.sendLine("set name rack2");
    QCOMPARE(masked(op.readUntil("adm@rack2-> ", 15000)),
             QByteArray("set name rack2\r\n<time>, ZOR-003, rack2\r\nCommand complete\r\nadm@rack2-> "));
    QStringList expected = before;
    expected[0] = "0|rack2";
    QTRY_COMPARE_WITH_TIMEOUT(params(db), expected, 10000);
    QCOMPARE(sandbox.readFile("etc/network/interfaces"), Board);
    QCOMPARE(sandbox.commandsLog(), QStringList());
    QTRY_COMPARE(zor.countLines("Server started!"), 1);

    op.close();
    QVERIFY_STOPS(zor);
}

QTEST_GUILESS_MAIN(TestE2eNetworkReadOnly)
#include "tst_e2e_network_readonly.moc"
