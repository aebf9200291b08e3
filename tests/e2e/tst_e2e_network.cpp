// The built controller and the management block's set words. In emulator
// mode: the device name, address and port changed over TCP, checked in the
// replies, the sandbox's network file, commands.log, the database (sqlite3)
// and the addresses the server listens on; refused values that change
// nothing; the factory reset. In normal mode on a pseudo-terminal bus: the
// frames of the block's own words and of the threshold-alarm ban.

#include "busframes.h"
#include "e2eshelf.h"
#include "ptybus.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <QSignalSpy>

namespace {

const QByteArray Board = "auto eth0\niface eth0 inet static\n\thwaddress ether 02:00:00:00:00:01\n"
                         "\taddress 127.0.0.9\n\tnetmask 255.0.0.0\n\tgateway 127.0.0.254\n"
                         "iface eth0 inet6 static\n\taddress fd00::1\n";
const QByteArray Dhcp = "auto eth0\niface eth0 inet dhcp\n";
// The controller's address in "Params", of this program's own.
const char* const Address = loopback::E2eNetwork;

// A reply with the time of its header line shown as "<time>".
QByteArray masked(const QByteArray& reply)
{
    QString text = QString::fromUtf8(reply);
    text.replace(QRegularExpression("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d, ZOR-003, "), "<time>, ZOR-003, ");
    return text.toUtf8();
}

// An operator session with its prompt.
struct Session {
    OperatorClient op;
    QByteArray prompt;

    bool logIn(quint16 port, const QByteArray& user, const QByteArray& password, const QByteArray& device)
    {
        prompt = user + "@" + device + "-> ";
        // The server listens on the stored address once it has restarted.
        if (!op.connectTo(QHostAddress(QString::fromLatin1(Address)), port) || op.readUntil("Login: ").isEmpty())
            return false;
        op.sendLine(user);
        if (op.readUntil("Password: ").isEmpty())
            return false;
        op.sendLine(password);
        return !op.readUntil(prompt, 10000).isEmpty();
    }

    // The reply to `line` up to the prompt, its header time masked: the one
    // that begins with the line's echo, or a bare closing reply. Alarm and
    // event lines that come meanwhile are passed over.
    QByteArray ask(const QByteArray& line)
    {
        op.sendLine(line);
        for (;;) {
            const QByteArray reply = op.readUntil(prompt, 15000);
            if (reply.isEmpty() || reply.startsWith(line + "\r\n") || reply == "\r\n" + prompt)
                return masked(reply);
        }
    }

    // Sends `line` and waits for the server to close the connection; true
    // when it closed without sending a byte.
    bool closesSilently(const QByteArray& line)
    {
        op.takeAll();
        op.sendLine(line);
        return op.waitForClosed(20000) && op.takeAll().isEmpty();
    }
};

QByteArray greeting(const QString& address, quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(address, port);
    if (!socket.waitForConnected(10000))
        return QByteArray();
    QByteArray got;
    while (!got.contains("Login: ") && socket.waitForReadyRead(10000))
        got += socket.readAll();
    return got;
}

QStringList params(const QString& db)
{
    // The running program writes the same file: wait for its locks.
    return dbtest::sqliteRows(db, ".timeout 20000\nSELECT id, val, typeof(val) FROM Params ORDER BY id;");
}

} // namespace

class TestE2eNetwork : public QObject {
    Q_OBJECT
private slots:
    void networkSettings();
    void blockFramesOnTheBus();
};

void TestE2eNetwork::networkSettings()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, R"([{"slot":"A18","cardType":"CardBM"}])", port, loopback::E2eNetwork));
    const QString db = sandbox.appDir() + "/ssu.db";
    bool ok = false;
    dbtest::sqlite(db, "UPDATE Params SET val = '127.0.0.254' WHERE id = 4; "
                       "INSERT INTO Users (name, passwd, level, blockTo) VALUES ('adm', 'adm1', 1, 0);",
                   &ok);
    QVERIFY(ok);
    QVERIFY(sandbox.writeFile("etc/network/interfaces", Board));
    const QStringList before = params(db);
    QCOMPARE(before, (QStringList { "0|SSU|text", QString("1|%1|text").arg(Address), "2|255.0.0.0|text",
                                    QString("3|%1|integer").arg(port), "4|127.0.0.254|text" }));

    auto zor = std::make_unique<ZorProcess>(sandbox);
    QVERIFY(zor->start({ "emul" }));
    QVERIFY(zor->waitForLine("Server started!", 15000));
    Session adm;
    QVERIFY(adm.logIn(port, "adm", "adm1", "SSU"));

    // The name: its reply already shows it, and so does the management
    // block's listing.
    adm.prompt = "adm@rack2-> ";
    QCOMPARE(adm.ask("set name rack2"), "set name rack2\r\n<time>, ZOR-003, rack2\r\nCommand complete\r\nadm@rack2-> ");
    QTRY_COMPARE_WITH_TIMEOUT(params(db).value(0), QString("0|rack2|text"), 10000);
    QVERIFY(adm.ask("get prm").contains("\r\nname, rack2\r\n"));

    // Refused values change nothing and get the closing reply only.
    const QByteArray P = adm.prompt;
    const QByteArray RH = "\r\n<time>, ZOR-003, rack2\r\n";
    for (const QByteArray& line : { QByteArray("set addr 10.0.0.300"), QByteArray("set addr 10.1"),
                                    QByteArray("set addr ::1"), QByteArray("set netmask 255.255.0.255"),
                                    QByteArray("set port 65536"), QByteArray("set netw 127.0.0.1 x") })
        QCOMPARE(adm.ask(line), "\r\n" + P);
    QCOMPARE(adm.ask("set foo"), "set foo" + RH + "Unknown set param!\r\n" + P);
    QCOMPARE(adm.ask("set enableT on"), "set enableT on" + RH + "Wrong set banThrs param!\r\n" + P);
    QStringList expected = before;
    expected[0] = "0|rack2|text";
    QCOMPARE(params(db), expected);
    QCOMPARE(sandbox.readFile("etc/network/interfaces"), Board);
    QCOMPARE(sandbox.commandsLog(), QStringList());

    // A file whose stanza has no address line cannot take an address.
    QVERIFY(sandbox.writeFile("etc/network/interfaces", Dhcp));
    QCOMPARE(adm.ask("set addr 127.0.0.1"), "set addr 127.0.0.1" + RH + "Error, network config file not changed!\r\n" + P);
    QCOMPARE(sandbox.readFile("etc/network/interfaces"), Dhcp);
    QCOMPARE(params(db), expected);
    QCOMPARE(sandbox.commandsLog(), QStringList());
    QVERIFY(adm.ask("help").startsWith("help\r\n"));
    QVERIFY(sandbox.writeFile("etc/network/interfaces", Board));

    // The factory reset: an Administrator is refused; without the factory
    // database a Security user gets the error and the session goes on.
    QCOMPARE(adm.ask("set resdefault"), "set resdefault" + RH + "Not allowed to a user with this level!\r\n" + P);
    const QString factoryDb = sandbox.appDir() + "/ssu_default.db";
    QVERIFY(QFile::rename(factoryDb, factoryDb + ".away"));
    Session sec;
    QVERIFY(sec.logIn(port, "security", "security1", "rack2"));
    QCOMPARE(sec.ask("set resdefault"),
             "set resdefault" + RH + "Factory reset error! Default DB file didn't exists!!\r\n" + sec.prompt);
    QVERIFY(sec.ask("help").startsWith("help\r\n"));
    QCOMPARE(sandbox.commandsLog(), QStringList());

    // A new port: every session closes, the server listens there.
    const quint16 port2 = freeLocalPort();
    QVERIFY(port2 != 0 && port2 != port);
    QVERIFY(adm.closesSilently("set port " + QByteArray::number(port2)));
    QVERIFY(sec.op.waitForClosed(10000));
    QVERIFY(zor->waitForLine(QString("Server started! %1 ").arg(Address) + QString::number(port2), 15000));
    QCOMPARE(greeting(Address, port2), QByteArray("Login: "));
    expected[3] = QString("3|%1|integer").arg(port2);
    QTRY_COMPARE_WITH_TIMEOUT(params(db), expected, 10000);
    QCOMPARE(sandbox.commandsLog(), QStringList());

    // A new address: the inet stanza's line changes, nothing else does; the
    // network restarts and the server listens on the stored address.
    Session adm2;
    QVERIFY(adm2.logIn(port2, "adm", "adm1", "rack2"));
    QVERIFY(adm2.closesSilently(QByteArray("set addr ") + Address));
    QTRY_COMPARE_WITH_TIMEOUT(sandbox.commandsLog(), QStringList { "/etc/init.d/S40network restart" }, 10000);
    QCOMPARE(sandbox.readFile("etc/network/interfaces"),
             QByteArray(Board).replace("\taddress 127.0.0.9", QByteArray("\taddress ") + Address));
    // (The second start there: the first was the port's.)
    QTRY_COMPARE_WITH_TIMEOUT(zor->countLines(QString("Server started! %1 ").arg(Address) + QString::number(port2)), 2, 15000);
    QCOMPARE(greeting(Address, port2), QByteArray("Login: "));
    QTRY_COMPARE_WITH_TIMEOUT(params(db), expected, 10000);

    // The name is the stored one after a restart of the program.
    QVERIFY_STOPS(*zor);
    zor = std::make_unique<ZorProcess>(sandbox);
    QVERIFY(zor->start({ "emul" }));
    QVERIFY(zor->waitForLine("Server started!", 15000));
    Session adm3;
    QVERIFY(adm3.logIn(port2, "adm", "adm1", "rack2"));
    QVERIFY(adm3.ask("help").endsWith("adm@rack2-> "));

    // With the factory database every session closes and the service
    // restarts.
    QVERIFY(QFile::rename(factoryDb + ".away", factoryDb));
    Session sec2;
    QVERIFY(sec2.logIn(port2, "security", "security1", "rack2"));
    adm3.op.takeAll();
    QVERIFY(sec2.closesSilently("set resdefault"));
    QVERIFY(adm3.op.waitForClosed(10000));
    QTRY_VERIFY_WITH_TIMEOUT(sandbox.commandsLog().contains("/etc/init.d/S60zor restart"), 10000);
    QVERIFY_STOPS(*zor);
}

void TestE2eNetwork::blockFramesOnTheBus()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, R"([{"slot":"A10","cardType":"CardOutput"},{"slot":"A18","cardType":"CardBM"}])",
                              port, Address));
    bool ok = false;
    dbtest::sqlite(sandbox.appDir() + "/ssu.db",
                   "INSERT INTO Users (name, passwd, level, blockTo) VALUES ('adm', 'adm1', 1, 0);", &ok);
    QVERIFY(ok);
    ZorProcess zor(sandbox);
    QVERIFY(zor.start({}));
    QVERIFY(zor.waitForLine("Server started!", 15000));
    Session adm;
    QVERIFY(adm.logIn(port, "adm", "adm1", "SSU"));
    PtyBus bus(sandbox);
    QVERIFY(bus.start());
    BusFrames frames(bus);
    QVERIFY(zor.waitForLine("Port ttymxc1 opened!", 5000));
    const QByteArray P = adm.prompt;
    const QByteArray H = "\r\n<time>, ZOR-003, SSU\r\n";
    const auto expectFrame = [&frames](const QString& frame) {
        const QStringList got = frames.readUntil(frame, 10000);
        return got.value(got.size() - 1) == frame;
    };

    QCOMPARE(adm.ask("set reset all"), "set reset all" + H + "Command complete\r\n" + P);
    QVERIFY(expectFrame("77 05 08 12 00 01 22"));
    QCOMPARE(adm.ask("set alarmSound on"), "set alarmSound on" + H + "Command complete\r\n" + P);
    QVERIFY(expectFrame("77 05 08 12 01 01 37"));
    QCOMPARE(adm.ask("set resetAlarm"), "set resetAlarm" + H + "Command complete\r\n\r\n" + P);
    QVERIFY(expectFrame("77 04 08 12 02 CD"));

    // The output card in slot 10 announces itself until the session hears
    // of it; then the ban goes to it.
    const QByteArray announce = QByteArray::fromHex("77043F0A04D7");
    QByteArray seen;
    for (int i = 0; i < 30 && !seen.contains("TRAP, A10"); ++i) {
        QVERIFY(bus.write(announce));
        seen += adm.op.readFor(1000);
    }
    QVERIFY2(seen.contains("TRAP, A10"), seen.constData());
    QCOMPARE(adm.ask("set enableT ON"), "set enableT ON" + H + "Command complete\r\n" + P);
    QVERIFY(expectFrame("77 05 08 0A 0B 01 46"));
}

QTEST_GUILESS_MAIN(TestE2eNetwork)
#include "tst_e2e_network.moc"
