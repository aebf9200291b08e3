// TCPprocess in its own thread with real sockets on loopback addresses, in a
// sandbox: an operator's network change rewrites the sandbox's network file,
// restarts the network (commands.log) and the server, which then listens on
// the stored address only; a factory reset ends every session and restarts
// the service, but only when the factory database is there.

#include "logcapture.h"
#include "operatorclient.h"
#include "sandbox.h"
#include "tcpprocess.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QSignalSpy>

namespace {

// Puts a TCPprocess worker on a real port and checks what a change of its network settings, or a
// factory reset, does to the interfaces file, the commands run, open sessions and new connections.
// init() restores the file, clears the log and starts a server on all addresses; changes() then
// follows one path for every row of changes_data(), comparing the file, the commands and the
// server stops before it tries the sockets. Calls into the worker block until they have run, so
// their results can be compared at once.
const QByteArray Board = "auto eth0\niface eth0 inet static\n\thwaddress ether 02:00:00:00:00:01\n"
                         "\taddress 127.0.0.9\n\tnetmask 255.0.0.0\n\tgateway 127.0.0.254\n"
                         "iface eth0 inet6 static\n\taddress fd00::1\n";
const QByteArray Dhcp = "auto eth0\niface eth0 inet dhcp\n";
const QString NetworkRestart = "/etc/init.d/S40network restart";

// What a new connection to address:port receives first, empty when it is
// refused.
QByteArray greeting(const QString& address, quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(address, port);
    if (!socket.waitForConnected(10000))
        return QByteArray();
    QByteArray got;
    // The text may come in pieces. The loop also ends after ten seconds without data or when the
    // peer closes, and then returns what came so far.
    while (!got.contains("Login: ") && socket.waitForReadyRead(10000))
        got += socket.readAll();
    return got;
}

bool refused(const QString& address, quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(address, port);
    // A timeout or any other error does not count: the connection must be actively refused.
    return !socket.waitForConnected(10000) && socket.error() == QAbstractSocket::ConnectionRefusedError;
}

} // namespace

class TestTcpProcessNetwork : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { delete mLog; }
    void init();
    void cleanup();

    void changes_data();
    void changes();
    void factoryReset_data();
    void factoryReset();

private:
    Sandbox mSandbox;
    LogCapture* mLog = nullptr;
    TCPprocess* mTcp = nullptr;
    quint16 mPort = 0;
};

void TestTcpProcessNetwork::initTestCase()
{
    QVERIFY(mSandbox.isValid());
    mSandbox.applyToEnvironment();
    mLog = new LogCapture(false);
}

void TestTcpProcessNetwork::init()
{
    QVERIFY(mSandbox.writeFile("etc/network/interfaces", Board));
    // commands.log outlives a test, and the tests compare it whole, so the commands of the one
    // before must go.
    QFile::remove(mSandbox.path("commands.log"));
    mLog->clear();
    mPort = freeLocalPort();
    QVERIFY(mPort != 0);
    mTcp = new TCPprocess(false);
    const QList<QVariantList> params { { 0, "SSU" },      { 1, "127.0.0.1" },         { 2, "255.0.0.0" },
                                       { 3, int(mPort) }, { 4, "127.0.0.254" } };
    TCPprocess* tcp = mTcp;
    QMetaObject::invokeMethod(tcp, [tcp, params] { tcp->onTableReaded(params, "Params"); },
                              Qt::BlockingQueuedConnection);
    // The address in row 1 is not used yet: the first start listens everywhere, and the stored
    // address counts from a restart on.
    QVERIFY(mLog->contains("Server started! 0.0.0.0 " + QString::number(mPort)));
}

void TestTcpProcessNetwork::cleanup()
{
    delete mTcp;
    mTcp = nullptr;
}

void TestTcpProcessNetwork::changes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("addr");
    QTest::addColumn<QString>("netmask");
    QTest::addColumn<bool>("newPort");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("expectedFile");
    QTest::addColumn<int>("networkRestarts");
    QTest::addColumn<int>("serverRestarts");
    QTest::addColumn<QString>("listensAt"); // after the change

    // Copies Board first, because replace() changes the array it is called on; the copy returned
    // can be chained for further replacements.
    const auto with = [](const char* from, const char* to) { return QByteArray(Board).replace(from, to); };

    QTest::newRow("name: nothing restarts") << "rack2" << "" << "" << false << "" << Board << Board << 0 << 0
                                            << "0.0.0.0";
    QTest::newRow("address") << "" << "127.0.0.7" << "" << false << "" << Board
                             << with("\taddress 127.0.0.9", "\taddress 127.0.0.7") << 1 << 1 << "127.0.0.7";
    QTest::newRow("address with netmask and gateway: one restart")
        << "" << "127.0.0.7" << "255.255.0.0" << false << "127.0.0.1" << Board
        << with("\taddress 127.0.0.9", "\taddress 127.0.0.7")
               .replace("\tnetmask 255.0.0.0", "\tnetmask 255.255.0.0")
               .replace("\tgateway 127.0.0.254", "\tgateway 127.0.0.1")
        << 1 << 1 << "127.0.0.7";
    // Without a netmask the address and the gateway count as two changes, so network and server
    // restart twice; with the netmask in the row above all three make one.
    QTest::newRow("address and gateway: a restart each")
        << "" << "127.0.0.7" << "" << false << "127.0.0.1" << Board
        << with("\taddress 127.0.0.9", "\taddress 127.0.0.7").replace("\tgateway 127.0.0.254", "\tgateway 127.0.0.1")
        << 2 << 2 << "127.0.0.7";
    QTest::newRow("netmask") << "" << "" << "255.255.255.0" << false << "" << Board
                             << with("\tnetmask 255.0.0.0", "\tnetmask 255.255.255.0") << 1 << 1 << "127.0.0.1";
    QTest::newRow("port: the server alone") << "" << "" << "" << true << "" << Board << Board << 0 << 1
                                            << "127.0.0.1";
    // Two server stops, one for the address and one for the port, but the port needs no network
    // restart.
    QTest::newRow("address and port") << "" << "127.0.0.7" << "" << true << "" << Board
                                      << with("\taddress 127.0.0.9", "\taddress 127.0.0.7") << 1 << 2 << "127.0.0.7";
    // The netmask given equals the one in the file, so just the address line changes, but its
    // presence still merges address and port into one server restart.
    QTest::newRow("address and netmask with port: one restart")
        << "" << "127.0.0.7" << "255.0.0.0" << true << "" << Board
        << with("\taddress 127.0.0.9", "\taddress 127.0.0.7") << 1 << 1 << "127.0.0.7";
    // A file that cannot take the address: no restart for it, and the
    // address is not taken; the port still is.
    QTest::newRow("dhcp file, address") << "" << "127.0.0.7" << "" << false << "" << Dhcp << Dhcp << 0 << 0
                                        << "0.0.0.0";
    QTest::newRow("dhcp file, address and port") << "" << "127.0.0.7" << "" << true << "" << Dhcp << Dhcp << 0 << 1
                                                 << "127.0.0.1";
}

void TestTcpProcessNetwork::changes()
{
    QFETCH(QString, name);
    QFETCH(QString, addr);
    QFETCH(QString, netmask);
    QFETCH(bool, newPort);
    QFETCH(QString, gateway);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, expectedFile);
    QFETCH(int, networkRestarts);
    QFETCH(int, serverRestarts);
    QFETCH(QString, listensAt);

    QVERIFY(mSandbox.writeFile("etc/network/interfaces", file));
    OperatorClient session;
    QVERIFY(session.connectTo(mPort));
    QCOMPARE(session.readUntil("Login: "), QByteArray("Login: "));

    // -1 stands for no change of port, as an empty string does for the other values; the server is
    // then looked for at its old port.
    const int port = newPort ? freeLocalPort() : -1;
    const quint16 listenPort = newPort ? quint16(port) : mPort;
    TCPprocess* tcp = mTcp;
    QMetaObject::invokeMethod(
        tcp, [=] { tcp->onSendServerParams(name, addr, netmask, port, -1, gateway); }, Qt::BlockingQueuedConnection);

    QCOMPARE(mSandbox.readFile("etc/network/interfaces"), expectedFile);
    QCOMPARE(mSandbox.commandsLog(), QStringList(QVector<QString>(networkRestarts, NetworkRestart).toList()));
    QCOMPARE(mLog->count("Server stopped!"), serverRestarts);
    if (serverRestarts == 0) {
        QVERIFY(session.isConnected());
        QVERIFY(!greeting("127.0.0.1", mPort).isEmpty());
        return;
    }
    // The sessions end without a word; the server listens on the stored
    // address only.
    QVERIFY(session.waitForClosed(10000));
    QCOMPARE(session.takeAll(), QByteArray());
    QVERIFY(mLog->contains("Server started! " + listensAt + " " + QString::number(listenPort)));
    QCOMPARE(greeting(listensAt, listenPort), QByteArray("Login: "));
    if (listensAt != "127.0.0.1")
        QVERIFY(refused("127.0.0.1", listenPort));
}

void TestTcpProcessNetwork::factoryReset_data()
{
    QTest::addColumn<bool>("defaultDb");
    QTest::newRow("with the factory database") << true;
    QTest::newRow("without it") << false;
}

void TestTcpProcessNetwork::factoryReset()
{
    QFETCH(bool, defaultDb);
    // The sandbox is kept between rows, so a database from the row before would make the second
    // row pass for the first.
    QFile::remove(mSandbox.appDir() + "/ssu_default.db");
    if (defaultDb)
        QVERIFY(mSandbox.writeFile("app/ssu_default.db", "db"));
    OperatorClient session;
    QVERIFY(session.connectTo(mPort));
    QCOMPARE(session.readUntil("Login: "), QByteArray("Login: "));
    // A QSignalSpy records directly in the thread that emits, so both spies are complete once the
    // blocking call below returns, with no event loop run here.
    QSignalSpy pause(mTcp, &TCPprocess::sPause);
    QSignalSpy block(mTcp, &TCPprocess::sBlockSignals);

    TCPprocess* tcp = mTcp;
    QMetaObject::invokeMethod(tcp, [tcp] { tcp->onFcReset(); }, Qt::BlockingQueuedConnection);

    if (!defaultDb) {
        // Nothing stops: the reset could not be completed.
        QVERIFY(mLog->contains("Factory reset error! Default DB file didn't exists!!"));
        QCOMPARE(pause.count(), 0);
        QCOMPARE(block.count(), 0);
        QVERIFY(mSandbox.commandsLog().isEmpty());
        QVERIFY(session.isConnected());
        QCOMPARE(greeting("127.0.0.1", mPort), QByteArray("Login: "));
        return;
    }
    QCOMPARE(pause.count(), 1);
    QCOMPARE(pause.at(0).at(0).toBool(), true);
    QCOMPARE(block.count(), 1);
    QCOMPARE(block.at(0).at(0).toBool(), false);
    QCOMPARE(mSandbox.commandsLog(), QStringList { "/etc/init.d/S60zor restart" });
    QVERIFY(session.waitForClosed(10000));
    QCOMPARE(session.takeAll(), QByteArray());
    // The worker does not start its server again by itself: after the service restart command the
    // port stays closed.
    QVERIFY(refused("127.0.0.1", mPort));
}

QTEST_GUILESS_MAIN(TestTcpProcessNetwork)
#include "tst_tcpprocess_network.moc"
