// The built controller (emulator mode) and clients from loopback addresses of
// their own: the places to log in with the newcomer that waits for one, the
// refusal lines, and the address held back after ten failed login steps,
// over real TCP, with the "UserLog" rows
// read back by the sqlite3 shell; the bound on the rows of connections not
// logged in and the login names cut in them; and the open files limit the
// program raises at start. Each function has a controller and a database of
// its own, so that one that fails leaves nothing to the next.

#include "e2eshelf.h"
#include "placefill.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QSignalSpy>

#include <sys/resource.h>

#include <memory>
#include <vector>

namespace {

using Client = std::unique_ptr<OperatorClient>;

const QHostAddress kA("127.0.0.62");
const QHostAddress kB("127.0.0.63");
// Connections of unknown addresses that may be logging in at once (8 of the
// 64 places are for addresses operators logged in from), and from one
// address.
constexpr int kUnknownCap = 56;
constexpr int kShare = 4;
// "UserLog" rows of connections not logged in in any minute.
constexpr int kRowBound = 60;

QHostAddress client(int i)
{
    return QHostAddress(QString("127.0.4.%1").arg(i));
}

// A field of the "Max open files" line of /proc/<pid>/limits (1 soft, 2 hard).
QString openFilesOf(qint64 pid, int field)
{
    QFile file(QString("/proc/%1/limits").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("Max open files"))
            return QString::fromUtf8(line.mid(QByteArray("Max open files").size()).simplified()).section(' ', field - 1,
                                                                                                        field - 1);
    }
    return {};
}

} // namespace

class TestE2eAdmission : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void openFilesLimitRaisedAtStart();
    void capOnConnectionsLoggingIn();
    void addressHeldBackAfterTenFailures();
    void rowsOfConnectionsNotLoggedInBounded();
    void knownAddressAfterRestart_data();
    void knownAddressAfterRestart();

private:
    Client connectFrom(const QHostAddress& source);
    // What a client from `source` reads before its connection is closed.
    QByteArray refusal(const QHostAddress& source);
    bool logIn(OperatorClient& client);
    QString db() const { return mSandbox->appDir() + "/ssu.db"; }

    std::unique_ptr<Sandbox> mSandbox;
    std::unique_ptr<ZorProcess> mZor;
    quint16 mPort = 0;
    rlimit mLimit {};
};

void TestE2eAdmission::init()
{
    mSandbox.reset(new Sandbox);
    QVERIFY(e2e::prepareShelf(*mSandbox, e2e::EmulatorSlots, mPort, loopback::E2eAdmission));
    // The controller inherits a soft limit below the hard one.
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &mLimit), 0);
    QVERIFY2(mLimit.rlim_max == RLIM_INFINITY || mLimit.rlim_max > 256, "hard limit too low for the test");
    rlimit lowered = mLimit;
    lowered.rlim_cur = 200;
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    mZor.reset(new ZorProcess(*mSandbox));
    const bool started = mZor->start({ "emul" });
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &mLimit), 0);
    QVERIFY(started);
    QVERIFY2(mZor->waitForLine("Server started!", 60000), "the command server did not start");
    QVERIFY(mZor->waitForSignalHandlers());
}

void TestE2eAdmission::cleanup()
{
    if (mZor) {
        const QString whyNot = mZor->stop();
        mZor.reset();
        mSandbox.reset();
        QVERIFY2(whyNot.isEmpty(), qPrintable(whyNot));
    }
    mSandbox.reset();
}

Client TestE2eAdmission::connectFrom(const QHostAddress& source)
{
    return placefill::greetedFrom(source, mPort);
}

QByteArray TestE2eAdmission::refusal(const QHostAddress& source)
{
    OperatorClient client;
    client.setSourceAddress(source);
    if (!client.connectTo(mPort))
        return "(not connected)";
    if (!client.waitForClosed(10000))
        return "(not closed)";
    return client.takeAll();
}

bool TestE2eAdmission::logIn(OperatorClient& client)
{
    client.sendLine("operator");
    if (client.readUntil("Password: ") != "operator\r\nPassword: ")
        return false;
    client.sendLine("operator1");
    return !client.readUntil("operator@SSU-> ").isEmpty();
}

void TestE2eAdmission::openFilesLimitRaisedAtStart()
{
    const QString hard
        = mLimit.rlim_max == RLIM_INFINITY ? QString("unlimited") : QString::number(qulonglong(mLimit.rlim_max));
    QCOMPARE(mZor->countLines(QString("Open files limit: soft 200, hard %1; soft now %1").arg(hard)), 1);
    QCOMPARE(openFilesOf(mZor->pid(), 1), hard);
    QCOMPARE(openFilesOf(mZor->pid(), 2), hard);
}

void TestE2eAdmission::capOnConnectionsLoggingIn()
{
    // An operator logged in before the others come.
    Client operatorIn = connectFrom(kB);
    QVERIFY(operatorIn);
    QVERIFY(logIn(*operatorIn));

    int failed = -1;
    std::vector<Client> idle
        = placefill::fill(mPort, kUnknownCap, [](int i) { return client(1 + i / kShare); }, &failed);
    QVERIFY2(!idle.empty(), qPrintable(QString("connection %1 not greeted").arg(failed)));
    // Full: a newcomer waits for a place, not greeted; one from an address
    // with four logging in reads why it is refused.
    OperatorClient waiting;
    waiting.setSourceAddress(kA);
    QVERIFY(waiting.connectTo(mPort));
    QCOMPARE(refusal(client(1)), QByteArray("Too many connections from this address logging in, try later!\r\n"));
    QCOMPARE(refusal(kA), QByteArray("Too many connections from this address logging in, try later!\r\n"));
    // The logged-in session goes on, and so do the ones logging in.
    operatorIn->sendLine("get inv");
    QVERIFY(!operatorIn->readUntil("operator@SSU-> ").isEmpty());
    QCOMPARE(waiting.takeAll(), QByteArray());
    QVERIFY(logIn(*idle.front()));
    // That login gave its place to the newcomer, greeted once.
    QCOMPARE(waiting.readUntil("Login: "), QByteArray("Login: "));
    QVERIFY(logIn(waiting));
    // Connections that leave make room too.
    idle.clear();
    QTRY_VERIFY_WITH_TIMEOUT(connectFrom(client(1)) != nullptr, 10000);
    QTRY_VERIFY(mZor->countLines("Connections refused before the greeting:") >= 1);
    // No refusal wrote a row: the one row of this test is the login.
    QCOMPARE(dbtest::sqlite(db(), "SELECT count(*) FROM UserLog WHERE command LIKE '%held back%'"
                                  " OR command LIKE 'Login attempt%';"),
             QString("0"));
}

void TestE2eAdmission::addressHeldBackAfterTenFailures()
{
    Client guesser = connectFrom(kA);
    QVERIFY(guesser);
    for (int i = 1; i <= 10; ++i) {
        const QByteArray name = "nobody" + QByteArray::number(i);
        guesser->sendLine(name);
        QCOMPARE(guesser->readUntil("Login: "), name + "\r\nUnknown login!\r\nLogin: ");
    }
    // Held back: new connections of kA read the line that says so, at
    // most once a second, or are closed without it, many times over, and
    // write no row.
    static const QRegularExpression heldLine("^Address held back after failed logins, try again in (\\d+) s!\r\n$");
    QElapsedTimer clock;
    clock.start();
    int lines = 0;
    for (int i = 0; i < 20; ++i) {
        const QByteArray got = refusal(kA);
        if (got.isEmpty())
            continue;
        const QRegularExpressionMatch held = heldLine.match(QString::fromLatin1(got));
        QVERIFY2(held.hasMatch(), got.constData());
        QVERIFY(held.captured(1).toInt() >= 1 && held.captured(1).toInt() <= 60);
        ++lines;
    }
    QVERIFY(lines >= 1);
    QVERIFY2(lines <= clock.elapsed() / 1000 + 1, qPrintable(QString("%1 lines").arg(lines)));
    // An operator from kB logs in and reads the inventory meanwhile.
    Client operatorB = connectFrom(kB);
    QVERIFY(operatorB);
    QVERIFY(logIn(*operatorB));
    operatorB->sendLine("get inv");
    const QByteArray inventory = operatorB->readUntil("operator@SSU-> ");
    QVERIFY2(inventory.contains("get inv\r\n"), inventory.constData());

    QTRY_COMPARE_WITH_TIMEOUT(
        dbtest::sqlite(db(), "SELECT count(*) FROM UserLog WHERE command LIKE '%held back%';"), QString("1"), 10000);
    const QString row
        = dbtest::sqlite(db(), "SELECT slot, user, kind, address, command FROM UserLog WHERE command LIKE '%held back%';");
    QVERIFY2(QRegularExpression("^18\\|\\|1\\|127\\.0\\.0\\.62\\|Address 127\\.0\\.0\\.62 held back till "
                                "\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d after 10 failed logins within 120 s$")
                 .match(row)
                 .hasMatch(),
             qPrintable(row));
    // The held row's time is about 60 s before the time it names.
    const qint64 rowTime
        = dbtest::sqlite(db(), "SELECT sectime FROM UserLog WHERE command LIKE '%held back%';").toLongLong();
    const QDateTime till = QDateTime::fromString(row.section(" till ", 1).left(19), "dd.MM.yyyy HH:mm:ss");
    const qint64 tillSecs = QDateTime(till.date(), till.time(), Qt::UTC).toSecsSinceEpoch();
    QVERIFY2(tillSecs >= rowTime + 59 && tillSecs <= rowTime + 61, qPrintable(row));
    // Ten attempt rows and the held row; none for the refused connections.
    QCOMPARE(dbtest::sqlite(db(), "SELECT count(*) FROM UserLog WHERE address = '127.0.0.62';"), QString("11"));
    // The session kA already had still logs in: the penalty is per address
    // for new connections, the account is not blocked.
    QVERIFY(logIn(*guesser));
    QCOMPARE(dbtest::sqlite(db(), "SELECT blockTo FROM Users WHERE name = 'operator';"), QString("0"));
}

// Seven addresses send ten unknown names each (77 rows with the rows that
// hold them back): 60 rows of connections not logged in are written within
// the minute; a login is written all the same. A 4,000-character name is
// written cut to 64 characters.
void TestE2eAdmission::rowsOfConnectionsNotLoggedInBounded()
{
    const QString bounded = "(command LIKE 'Login attempt%' OR command LIKE '%held back%')";
    const QString mine = "address LIKE '127.0.4.1_'";
    const QByteArray longName(4000, 'x');
    for (int a = 11; a <= 17; ++a) {
        Client guesser = connectFrom(client(a));
        QVERIFY(guesser);
        for (int i = 1; i <= 10; ++i) {
            const QByteArray name = a == 11 && i == 1 ? longName : "ghost" + QByteArray::number(i);
            guesser->sendLine(name);
            QCOMPARE(guesser->readUntil("Login: ", 10000), name + "\r\nUnknown login!\r\nLogin: ");
        }
    }
    Client operatorIn = connectFrom(kB);
    QVERIFY(operatorIn);
    const QString logins = "SELECT count(*) FROM UserLog WHERE command LIKE 'Login success%';";
    const int loginsBefore = dbtest::sqlite(db(), logins).toInt();
    QVERIFY(logIn(*operatorIn));
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqlite(db(), logins).toInt(), loginsBefore + 1, 10000);

    QCOMPARE(dbtest::sqlite(db(), "SELECT count(*) FROM UserLog WHERE " + bounded + ";").toInt(), kRowBound);
    QCOMPARE(dbtest::sqlite(db(), "SELECT count(*) FROM UserLog WHERE " + mine + " AND " + bounded + ";").toInt(),
             kRowBound);
    QCOMPARE(dbtest::sqlite(db(), "SELECT command FROM UserLog WHERE address = '127.0.4.11' ORDER BY rowid LIMIT 1;"),
             "Login attempt 1 with username " + QString(64, 'x') + "... [cut from 4000 characters]");
}

void TestE2eAdmission::knownAddressAfterRestart_data()
{
    // SQL run on the file while the controller is stopped.
    QTest::addColumn<QString>("change");
    QTest::newRow("the shipped file") << QString();
    // Names the code does not use for the user log's 4th and 6th columns.
    QTest::newRow("columns named otherwise")
        << QString("ALTER TABLE UserLog RENAME COLUMN kind TO flag; ALTER TABLE UserLog RENAME COLUMN command TO text;");
}

// An address an operator logged in from keeps places of its own after a
// restart: the controller learns it from the user log at start. An address
// that only failed to log in does not.
void TestE2eAdmission::knownAddressAfterRestart()
{
    QFETCH(QString, change);
    {
        Client operatorB = connectFrom(kB);
        QVERIFY(operatorB);
        QVERIFY(logIn(*operatorB));
        Client guesser = connectFrom(kA);
        QVERIFY(guesser);
        guesser->sendLine("operator");
        QCOMPARE(guesser->readUntil("Password: "), QByteArray("operator\r\nPassword: "));
        guesser->sendLine("wrong");
        QCOMPARE(guesser->readUntil("Password: "), QByteArray("Unknown password!\r\nPassword: "));
    }
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqlite(db(), "SELECT count(*) FROM UserLog WHERE address IN"
                                                   " ('127.0.0.62', '127.0.0.63');"),
                              QString("2"), 10000);
    const QString whyNot = mZor->stop();
    QVERIFY2(whyNot.isEmpty(), qPrintable(whyNot));
    if (!change.isEmpty()) {
        bool ok = false;
        dbtest::sqlite(db(), change, &ok);
        QVERIFY(ok);
    }
    mZor.reset(new ZorProcess(*mSandbox));
    QVERIFY(mZor->start({ "emul" }));
    QVERIFY2(mZor->waitForLine("Server started!", 60000), "the command server did not start again");
    QVERIFY(mZor->waitForSignalHandlers());
    QVERIFY(mZor->waitForLine("Addresses operators logged in from:", 30000));
    QCOMPARE(mZor->countLines("Addresses operators logged in from: 1"), 1);

    // The places of unknown addresses are full; kA waits, not greeted.
    int failed = -1;
    std::vector<Client> idle
        = placefill::fill(mPort, kUnknownCap, [](int i) { return client(1 + i / kShare); }, &failed);
    QVERIFY2(!idle.empty(), qPrintable(QString("connection %1 not greeted").arg(failed)));
    OperatorClient waiting;
    waiting.setSourceAddress(kA);
    QVERIFY(waiting.connectTo(mPort));
    // kB is greeted at once and logs in.
    Client operatorB = connectFrom(kB);
    QVERIFY2(operatorB, "the address logged in from before the restart was not greeted");
    QVERIFY(logIn(*operatorB));
    QCOMPARE(waiting.takeAll(), QByteArray());
    QVERIFY(waiting.isConnected());
}

QTEST_MAIN(TestE2eAdmission)
#include "tst_e2e_admission.moc"
