// The built controller with pseudo-terminal pairs linked as its two serial
// consoles ("ttymxc0", client id -8, "USB"; "ttymxc2", -16, "RS232") and
// operators on TCP beside them: the login dialogue without counting or
// blocking (an account blocked over TCP refused all the same), command lines
// with their echo and header line, the exit command, uploads (what their
// readers refuse, a hash in a later write, the file in the line's own write)
// and the configuration download, the last Security account kept while wrong
// passwords lock it, replies that stay on their own console, a far end
// that goes and comes back, the open retries without a device, and no typed
// password on the debug channel.

#include "dbtest.h"
#include "e2eshelf.h"
#include "helptext.h"
#include "consoleterminal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QTest>
#include <QSignalSpy>

namespace {

const char* const Inventory = R"([{"slot":"A18","cardType":"CardBM"}])";

const QByteArray H = console::MaskedHeader;

using console::prompt;
using Terminal = ConsoleTerminal;

// The controller started in emulator mode on `terminals`, plugged in first
// as its consoles: true once each console's device is open and the
// accounts are read.
bool startOnConsoles(ZorProcess& zor, const QList<Terminal*>& terminals)
{
    for (Terminal* terminal : terminals) {
        if (!terminal->plugIn())
            return false;
    }
    if (!zor.start({ "emul" }))
        return false;
    for (const Terminal* terminal : terminals) {
        if (!zor.waitForLine("Port " + terminal->device() + " opened!", 15000))
            return false;
    }
    return zor.waitForLine("Server started!", 15000);
}

// A shelf in a sandbox of its own, its two console terminals (not plugged
// in yet) and the controller (not started).
struct Rig {
    Rig()
        : prepared(e2e::prepareShelf(sandbox, Inventory, port, loopback::E2eConsoles))
    {
    }
    // The controller started on `terminals` (startOnConsoles).
    bool start(const QList<Terminal*>& terminals) { return prepared && startOnConsoles(zor, terminals); }

    Sandbox sandbox;
    quint16 port = 0;
    bool prepared;
    Terminal usb { sandbox, "ttymxc0" };
    Terminal rs232 { sandbox, "ttymxc2" };
    ZorProcess zor { sandbox };
};

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

} // namespace

class TestE2eConsoles : public QObject {
    Q_OBJECT
private slots:
    void dialogueAndReplies();
    void filesAndAccounts();
    void farEndGoesAndComesBack();
    void withoutDevices();
    void outageKeepsThePace();
    void logAnswerInParts();
};

void TestE2eConsoles::dialogueAndReplies()
{
    Rig rig;
    QVERIFY(rig.start({ &rig.usb, &rig.rs232 }));
    const QByteArray P = prompt("operator");

    // Nothing before the first line; it only brings the login question.
    QCOMPARE(rig.usb.readFor(500), QByteArray());
    rig.usb.send("\r");
    QCOMPARE(rig.usb.readUntil("Login: "), QByteArray("Login: "));
    rig.usb.send("operator\r");
    QCOMPARE(rig.usb.readUntil("Password: "), QByteArray("operator\r\nPassword: "));
    rig.usb.send("operator1\r");
    QCOMPARE(rig.usb.readUntil(P), "\r\n" + P);

    rig.usb.send("help\r");
    QTest::qWait(100);
    rig.usb.send("\n");
    QCOMPARE(rig.usb.readUntil(P), "help\r\n" + H + helpText(0).toUtf8() + "\r\n" + P);
    QCOMPARE(rig.usb.ask("get userinfo", "operator"), "get userinfo\r\n" + H + "USB, operator, User\r\n\r\n" + P);

    // The other console: name and password in one write, its own name.
    QVERIFY(rig.rs232.logIn("admin", "admin1"));
    const QByteArray PA = prompt("admin");
    QCOMPARE(rig.rs232.ask("get userinfo", "admin"), "get userinfo\r\n" + H + "RS232, admin, Administrator\r\n\r\n" + PA);
    rig.rs232.send("help\rhelp\r");
    QByteArray both = rig.rs232.readUntil(PA);
    both += rig.rs232.readUntil(PA);
    QCOMPARE(both.count("help\r\n" + H), 2);
    QCOMPARE(both.count(helpText(1).toUtf8()), 2);

    // Only the exit command logs out.
    QCOMPARE(rig.rs232.ask("set channelTags 1 myexit", "admin"),
             "set channelTags 1 myexit\r\n" + H + "Command complete\r\n" + PA);
    rig.rs232.send("A05 exit\r");
    QCOMPARE(rig.rs232.readUntil(H), "A05 exit\r\n" + H);
    QCOMPARE(rig.rs232.readFor(500), QByteArray());

    // A TCP session beside them; nothing of it or of the other console
    // reaches this one.
    OperatorClient op;
    QVERIFY(e2e::logInAs(rig.zor, op, rig.port, "operator", "operator1"));
    op.sendLine("help");
    QVERIFY(!op.readUntil(P).isEmpty());
    // The next line brings the login question again.
    QVERIFY(rig.rs232.logIn("operator", "operator1"));
    QVERIFY(!rig.rs232.ask("get userinfo", "operator").isEmpty());

    // A line too long, then commands again.
    rig.usb.send(QByteArray(5000, 'x'));
    QCOMPARE(rig.usb.readUntil(P), "Line too long!\r\n" + P);
    rig.usb.send("\r");
    QCOMPARE(rig.usb.ask("help", "operator"), "help\r\n" + H + helpText(0).toUtf8() + "\r\n" + P);

    QVERIFY(rig.usb.logOut());
    QCOMPARE(rig.usb.readFor(500), QByteArray());
    rig.usb.send("\r");
    QCOMPARE(rig.usb.readUntil("Login: "), QByteArray("Login: "));
    QCOMPARE(rig.rs232.readFor(300), QByteArray());

    // The program stops cleanly; no password typed anywhere is on its log.
    QVERIFY_STOPS(rig.zor);
    const QString log = rig.zor.lines().join('\n');
    QVERIFY(log.contains("!!!Port data "));
    for (const char* secret : { "operator1", "admin1" })
        QVERIFY2(!log.contains(secret), secret);
}

void TestE2eConsoles::filesAndAccounts()
{
    Rig rig;
    QVERIFY(rig.prepared);
    // A database large enough that a download to a client that reads
    // nothing cannot end in the socket buffers.
    bool ok = false;
    dbtest::sqlite(rig.sandbox.appDir() + "/ssu.db",
                   "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 30000) "
                   "INSERT INTO EventLog SELECT 1000 + x, 1000 + x, 3, 1, 999, -1, hex(randomblob(500)) FROM n;",
                   &ok);
    QVERIFY(ok);
    QVERIFY(rig.start({ &rig.usb, &rig.rs232 }));
    const QString app = rig.sandbox.appDir();

    // Uploads and the configuration download as Security.
    QVERIFY(rig.usb.logIn("security", "security1"));
    const QByteArray P = prompt("security");
    const QByteArray complete = "Command complete\r\n" + P;
    rig.usb.send("set ssuConfig\r");
    QCOMPARE(rig.usb.readUntil(H + "\r\n"), "set ssuConfig\r\n" + H + "\r\n");
    rig.usb.send("File size 5\n[{ }]");
    QCOMPARE(rig.usb.readUntil(P), complete);
    QCOMPARE(fileBytes(app + "/ssuConfig.json"), QByteArray("[{ }]"));

    // The line, the size line and the file in one write: the bytes are the
    // file's as they came.
    const QByteArray withLineEnds = QByteArray::fromHex("5b0d0a7b7d0d0a5d0a00");
    rig.usb.send("set ssuConfig\rFile size 10\n" + withLineEnds);
    QCOMPARE(rig.usb.readUntil(P), "set ssuConfig\r\n" + H + "\r\n" + complete);
    QCOMPARE(fileBytes(app + "/ssuConfig.json"), withLineEnds);

    // A wrong hash in a write of its own after the file: refused.
    rig.usb.send("set ssuConfig\r");
    QCOMPARE(rig.usb.readUntil(H + "\r\n"), "set ssuConfig\r\n" + H + "\r\n");
    rig.usb.send("File size 7\n[ { } ]");
    QVERIFY(rig.zor.waitForLine("New file size 7"));
    rig.usb.send("File hash " + QByteArray(32, '0'));
    QCOMPARE(rig.usb.readUntil(P), "Error, wrong file hash!\r\n" + P);
    QCOMPARE(fileBytes(app + "/ssuConfig.json"), withLineEnds);

    // A card plan that names no slot: refused with its right hash, the old
    // plan kept, no restart.
    const QByteArray noSlot = R"([{"foo":1}])";
    rig.usb.send("set cardsConfig\r");
    QCOMPARE(rig.usb.readUntil(H + "\r\n"), "set cardsConfig\r\n" + H + "\r\n");
    rig.usb.send("File size 11\n" + noSlot + "File hash " + QCryptographicHash::hash(noSlot, QCryptographicHash::Md5).toHex());
    QCOMPARE(rig.usb.readUntil(P), "Error, wrong file format!\r\n" + P);
    QCOMPARE(fileBytes(app + "/cardsConfig.json"), QByteArray(Inventory));
    QCOMPARE(rig.zor.countLines("after emit cmdSetCardsConfig"), 0);

    rig.usb.send("get ssuConfig\r");
    QCOMPARE(rig.usb.readUntil(H + "\r\n"), "get ssuConfig\r\n" + H + "\r\n");
    const QByteArray download = rig.usb.readUntil(P);
    const QByteArray json = fileBytes(app + "/currConfig.json");
    QVERIFY(json.startsWith('['));
    QCOMPARE(download, "File size " + QByteArray::number(json.size()) + "\r\n" + json + "File hash "
                 + QCryptographicHash::hash(json, QCryptographicHash::Md5).toHex() + "\r\n" + P);
    QVERIFY(QFile::remove(app + "/currConfig.json"));
    QVERIFY(QDir(app).mkdir("currConfig.json"));
    QCOMPARE(rig.usb.ask("get ssuConfig", "security"), "get ssuConfig\r\n" + H + "\r\n\r\n" + P);

    // A new card plan restarts the service.
    rig.usb.send("set cardsConfig\r");
    QCOMPARE(rig.usb.readUntil(H + "\r\n"), "set cardsConfig\r\n" + H + "\r\n");
    rig.usb.send("File size " + QByteArray::number(qstrlen(Inventory)) + "\n" + Inventory);
    QCOMPARE(rig.usb.readUntil(P), complete);
    QTRY_VERIFY_WITH_TIMEOUT(rig.sandbox.commandsLog().contains("/etc/init.d/S60zor restart"), 10000);
    QVERIFY(!rig.usb.readUntil(P).isEmpty()); // the prompt of the applied configuration

    // No database download on a console: the empty line and the prompt,
    // no file.
    QCOMPARE(rig.usb.ask("get ssuDB", "security"), "get ssuDB\r\n" + H + "\r\n\r\n" + P);
    QCOMPARE(rig.usb.readFor(500), QByteArray());

    // The account list comes through the TCP server; log rows in batches,
    // the prompt after the last one. A console's lines are logged without
    // an address.
    QCOMPARE(rig.usb.ask("get userslist", "security"),
             "get userslist\r\n" + H + "admin, Administrator, 01.01.1970 00:00:00, Disconnected\r\n"
                 + "operator, User, 01.01.1970 00:00:00, Disconnected\r\n"
                 + "security, Security, 01.01.1970 00:00:00, Disconnected\r\n\r\n" + P);
    const QByteArray rows = rig.usb.ask("get ulg", "security");
    QVERIFY2(rows.startsWith("get ulg\r\n" + H) && rows.endsWith("\r\n\r\n" + P), rows.constData());
    QVERIFY2(rows.contains(", security, 1, -, set ssuConfig\r\n"), rows.constData());

    // A password in a user line stays off the log.
    QVERIFY(!rig.usb.ask("user add bob Bob5ecret User", "security").isEmpty());

    // A console answers while a TCP session downloads the database.
    OperatorClient slow;
    QVERIFY(e2e::logInAs(rig.zor, slow, rig.port, "security", "security1"));
    slow.sendLine("get ssuDB");
    QVERIFY(rig.zor.waitForLine("before DB file send!", 30000));
    QCOMPARE(rig.usb.ask("help", "security"), "help\r\n" + H + helpText(2).toUtf8() + "\r\n" + P);
    QCOMPARE(rig.zor.countLines("DB file sended!"), 0);
    slow.close();

    // Wrong passwords on a console: asked again without end, nothing
    // blocked; the account still logs in over TCP.
    rig.rs232.send("\radmin\r");
    QCOMPARE(rig.rs232.readUntil("Password: "), QByteArray("Login: admin\r\nPassword: "));
    for (int i = 0; i < 11; ++i) {
        rig.rs232.send("wrong\r");
        QCOMPARE(rig.rs232.readUntil("Password: "), QByteArray("Unknown password!\r\nPassword: "));
    }
    rig.rs232.send("admin1\r");
    QCOMPARE(rig.rs232.readUntil(prompt("admin")), "\r\n" + prompt("admin"));
    OperatorClient admin;
    QVERIFY(e2e::logInAs(rig.zor, admin, rig.port, "admin", "admin1"));
    QVERIFY(rig.rs232.logOut());

    // Eleven wrong TCP passwords block the account on the consoles too.
    QVERIFY(e2e::lockOutWithWrongPasswords(rig.port, "operator"));
    rig.rs232.send("\roperator\r");
    const QByteArray blocked = rig.rs232.readUntil("\r\nLogin: ");
    QVERIFY2(QRegularExpression("^Login: operator\r\nBlocked till \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\r\n"
                                "Login: $")
                 .match(QString::fromUtf8(blocked))
                 .hasMatch(),
             blocked.constData());

    // The same lock of the only Security account: it ends by itself, so
    // the account is still the last one and stays.
    QVERIFY(e2e::lockOutWithWrongPasswords(rig.port, "security", "127.0.0.57"));
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(app + "/ssu.db", "SELECT blockTo > 0 FROM Users WHERE name = 'security';"),
                              QStringList { "1" }, 10000);
    QCOMPARE(rig.usb.ask("user del security", "security"),
             "user del security\r\n" + H + "Error, no unblocked Security account would be left!\r\n" + P);
    QCOMPARE(dbtest::sqliteRows(app + "/ssu.db", "SELECT count(*) FROM Users WHERE name = 'security';"),
             QStringList { "1" });

    QCOMPARE(rig.usb.readFor(300), QByteArray());
    QVERIFY_STOPS(rig.zor);
    const QString log = rig.zor.lines().join('\n');
    for (const char* secret : { "security1", "admin1", "Bob5ecret" })
        QVERIFY2(!log.contains(secret), secret);
}

void TestE2eConsoles::farEndGoesAndComesBack()
{
    Rig rig;
    QVERIFY(rig.start({ &rig.usb }));
    QVERIFY(rig.usb.logIn("operator", "operator1"));

    rig.usb.unplug();
    QVERIFY(rig.zor.waitForLine("Port ttymxc0 closed", 10000));
    // Retried once a second, without a flood of errors.
    QTRY_VERIFY_WITH_TIMEOUT(rig.zor.countLines("Can't open ttymxc0") >= 2, 10000);
    QTRY_COMPARE(rig.zor.countLines("Port ttymxc0 closed"), 1);
    QCOMPARE(rig.zor.countLines("Can't write2"), 0);

    QVERIFY(rig.usb.plugIn());
    QTRY_VERIFY_WITH_TIMEOUT(rig.zor.countLines("Port ttymxc0 opened!") == 2, 10000);
    // The session ended with the line: a new one starts.
    rig.usb.send("\r");
    QCOMPARE(rig.usb.readUntil("Login: "), QByteArray("Login: "));
    rig.usb.send("operator\roperator1\r");
    QCOMPARE(rig.usb.readUntil(prompt("operator")), "operator\r\nPassword: \r\n" + prompt("operator"));
    QVERIFY_STOPS(rig.zor);
}

void TestE2eConsoles::withoutDevices()
{
    {
        // Normal mode: each console tries its device once a second until the
        // program stops.
        Sandbox sandbox;
        quint16 port = 0;
        QVERIFY(e2e::prepareShelf(sandbox, Inventory, port, loopback::E2eConsoles));
        ZorProcess zor(sandbox);
        QVERIFY(zor.start({}));
        QTRY_VERIFY_WITH_TIMEOUT(zor.countLines("Can't open ttymxc0") >= 3, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(zor.countLines("Can't open ttymxc2") >= 3, 15000);
        QVERIFY_STOPS(zor);
        QCOMPARE(zor.countLines("still running after 5 s"), 0);
    }
    {
        // Emulator mode: one failure each.
        Sandbox sandbox;
        quint16 port = 0;
        QVERIFY(e2e::prepareShelf(sandbox, Inventory, port, loopback::E2eConsoles));
        ZorProcess zor(sandbox);
        QVERIFY(zor.start({ "emul" }));
        QVERIFY(zor.waitForLine("Can't open ttymxc0", 15000));
        QVERIFY(zor.waitForLine("Can't open ttymxc2", 15000));
        QTest::qWait(2500);
        QTRY_COMPARE(zor.countLines("Can't open ttymxc0"), 1);
        QTRY_COMPARE(zor.countLines("Can't open ttymxc2"), 1);
        QVERIFY_STOPS(zor);
    }
}

// With the write lock of the file held outside, 20 event levels and "help"
// pasted into a console: each level's line releases the next at once, so
// no line waits for a reply that cannot come; each level is answered in
// its place with the error line once the store wait has passed, then
// "help". Once the lock ends a level is answered again.
void TestE2eConsoles::outageKeepsThePace()
{
    constexpr int Levels = 20;
    Rig rig;
    QVERIFY(rig.start({ &rig.usb }));
    QVERIFY(rig.usb.logIn("admin", "admin1"));
    const QByteArray P = prompt("admin");

    dbtest::WriteLock lock(rig.sandbox.appDir() + "/ssu.db");
    QVERIFY(lock.held());
    QList<QByteArray> lines;
    QByteArray typed;
    for (int i = 0; i < Levels; ++i) {
        lines << "set eve CardBM " + QByteArray::number(501 + i) + " MINOR";
        typed += lines.last() + "\r";
    }
    rig.usb.send(typed + "help\r");
    for (const QByteArray& line : qAsConst(lines))
        QCOMPARE(rig.usb.readUntil(P, 60000),
                 line + "\r\n" + H + "Error, change not stored yet, in effect once stored!\r\n" + P);
    QCOMPARE(rig.usb.readUntil(P, 60000), "help\r\n" + H + helpText(1).toUtf8() + "\r\n" + P);
    QVERIFY(lock.held());
    QCOMPARE(rig.zor.countLines("No reply with the prompt"), 0);

    lock.release();
    QCOMPARE(rig.usb.ask("set eve CardBM 501 MAJOR", "admin"),
             "set eve CardBM 501 MAJOR\r\n" + H + "Command complete\r\n\r\n" + P);
    QVERIFY_STOPS(rig.zor);
}

// A log answer of several parts (25,000 rows, three parts) reaches a TCP
// session and a console whole, each asking for a part as it takes the last;
// a TCP session that leaves in the middle of one does not hold up the next.
void TestE2eConsoles::logAnswerInParts()
{
    Rig rig;
    QVERIFY(rig.prepared);
    bool ok = false;
    dbtest::sqlite(rig.sandbox.appDir() + "/ssu.db",
                   "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 24999)"
                   " INSERT INTO EventLog SELECT 1609459200 + i, 1609459200 + i, 6, 4, 401, -1, 'row ' || i FROM n;",
                   &ok);
    QVERIFY(ok);
    QVERIFY(rig.start({ &rig.usb }));
    const QByteArray line = "get log 01.01.2020 00:00:00";
    const auto whole = [](const QByteArray& got) {
        for (int i = 0; i < 25000; i += 997) {
            if (!got.contains(", row " + QByteArray::number(i) + "\r\n"))
                return false;
        }
        return got.count(", row ") == 25000 && got.indexOf(", row 24999") > got.indexOf(", row 12345");
    };

    OperatorClient leaving;
    QVERIFY(e2e::logInAs(rig.zor, leaving, rig.port, "admin", "admin1"));
    leaving.sendLine(line);
    QVERIFY(!leaving.readUntil(", row 10\r\n", 15000).isEmpty());
    leaving.close();

    OperatorClient op;
    QVERIFY(e2e::logInAs(rig.zor, op, rig.port, "operator", "operator1"));
    op.sendLine(line);
    const QByteArray overTcp = op.readUntil("\r\n\r\n" + prompt("operator"), 60000);
    QVERIFY2(whole(overTcp), qPrintable(QString::number(overTcp.count(", row "))));

    QVERIFY(rig.usb.logIn("admin", "admin1"));
    rig.usb.send(line + "\r");
    const QByteArray onConsole = rig.usb.readUntil("\r\n" + prompt("admin"), 60000);
    QVERIFY2(whole(onConsole), qPrintable(QString::number(onConsole.count(", row "))));
    QVERIFY_STOPS(rig.zor);
}

QTEST_GUILESS_MAIN(TestE2eConsoles)
#include "tst_e2e_consoles.moc"
