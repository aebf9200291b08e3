// Who may connect to TCPprocess, with real sockets and the server's own clock
// set by the test: connections that do not log in within the login time are
// closed by the server's own timer, those beyond the cap of connections
// logging in and those of an address held back after ten failed login steps
// are closed before the greeting, and logins that succeed hold nothing back.
// Clients come from loopback addresses of their own.

#include "logcapture.h"
#include "operatorclient.h"
#include "sandbox.h"
#include "tcpprocess.h"
#include "tcpworkertest.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QtTest>

#include <atomic>
#include <memory>
#include <vector>

using tcpworkertest::inWorker;
using tcpworkertest::prompt;

namespace {

using Client = std::unique_ptr<OperatorClient>;

// The clients' own addresses.
const QHostAddress kFirst("127.0.0.56");
const QHostAddress kSecond("127.0.0.57");
const QHostAddress kThird("127.0.0.58");

} // namespace

// The interpreter (login checks against `accounts`) and the store ("UserLog"
// rows), in the test thread.
class AdmissionPeer : public QObject {
    Q_OBJECT
public:
    explicit AdmissionPeer(TCPprocess* tcp)
        : mTcp(tcp)
    {
        connect(tcp, &TCPprocess::sLogin, this, &AdmissionPeer::onLogin);
        connect(tcp, &TCPprocess::sSaveTable, this, &AdmissionPeer::onSaveTable);
        connect(tcp, &TCPprocess::sParseData, this, &AdmissionPeer::onParseData);
    }

    QMap<QString, QString> accounts { { "operator", "op1" } };
    QList<QVariantList> rows;

public slots:
    void onLogin(qintptr sockId, QString sData, QString user, int status)
    {
        const bool ok = status == 0 ? accounts.contains(sData) : accounts.value(user) == sData && !sData.isEmpty();
        TCPprocess* tcp = mTcp;
        QMetaObject::invokeMethod(
            tcp, [tcp, sockId, sData, ok] { tcp->onLoginResult(sockId, sData, ok, 0, 0); }, Qt::QueuedConnection);
    }
    void onSaveTable(QList<QVariantList> lRecs, QString tableName)
    {
        QCOMPARE(tableName, QString("UserLog"));
        rows += lRecs;
    }
    void onParseData(QString cmdData, qintptr sockId, QString, QString)
    {
        TCPprocess* tcp = mTcp;
        QMetaObject::invokeMethod(
            tcp, [tcp, sockId, cmdData] { tcp->onSendResult(sockId, cmdData, "answer", true, true); },
            Qt::QueuedConnection);
    }

private:
    TCPprocess* mTcp;
};

class TestTcpAdmission : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { delete mLog; }
    void init();
    void cleanup();

    void lateLoginsAreClosed();
    void capRefusesBeforeTheGreeting();
    void successfulLoginsHoldNothingBack();
    void heldAddressAfterTenFailures_data();
    void heldAddressAfterTenFailures();

private:
    Client connectFrom(const QHostAddress& source);
    // A client whose connection was taken by the kernel and closed by the
    // server without a byte.
    bool refused(const QHostAddress& source);
    bool logIn(OperatorClient& client);
    // A logged-in client's "help" is relayed and answered.
    bool answers(OperatorClient& client);
    int loggingIn();
    QStringList rowTexts() const;

    Sandbox mSandbox;
    LogCapture* mLog = nullptr;
    TCPprocess* mTcp = nullptr;
    AdmissionPeer* mPeer = nullptr;
    quint16 mPort = 0;
    // The server's steady clock, in milliseconds.
    std::shared_ptr<std::atomic<qint64>> mNow;
};

void TestTcpAdmission::initTestCase()
{
    QVERIFY(mSandbox.isValid());
    mSandbox.applyToEnvironment();
    mLog = new LogCapture(false);
}

void TestTcpAdmission::init()
{
    mLog->clear();
    mTcp = new TCPprocess(false);
    mPeer = new AdmissionPeer(mTcp);
    mNow = std::make_shared<std::atomic<qint64>>(1000000);
    const QList<QVariantList> users { { "operator", "op1", 0, 0 } };
    const QList<QVariantList> params = tcpworkertest::loopbackParams();
    const auto now = mNow;
    inWorker(mTcp, [this, users, params, now] {
        mTcp->steadyClock = [now] { return now->load(); };
        mTcp->onTableReaded(users, "Users");
        mTcp->onTableReaded(params, "Params");
        mPort = mTcp->pServer ? mTcp->pServer->serverPort() : 0;
    });
    QVERIFY(mPort != 0);
}

void TestTcpAdmission::cleanup()
{
    delete mTcp;
    mTcp = nullptr;
    delete mPeer;
    mPeer = nullptr;
}

Client TestTcpAdmission::connectFrom(const QHostAddress& source)
{
    Client client(new OperatorClient);
    client->setSourceAddress(source);
    if (!client->connectTo(mPort) || client->readUntil("Login: ") != "Login: ")
        return nullptr;
    return client;
}

bool TestTcpAdmission::refused(const QHostAddress& source)
{
    OperatorClient client;
    client.setSourceAddress(source);
    if (!client.connectTo(mPort))
        return true; // refused before the handshake ended
    return client.waitForClosed(10000) && client.takeAll().isEmpty();
}

bool TestTcpAdmission::logIn(OperatorClient& client)
{
    client.sendLine("operator");
    if (client.readUntil("Password: ") != "operator\r\nPassword: ")
        return false;
    client.sendLine("op1");
    return client.readUntil(prompt("operator")) == "\r\n" + prompt("operator");
}

bool TestTcpAdmission::answers(OperatorClient& client)
{
    client.sendLine("help");
    return client.readUntil(prompt("operator")).endsWith("answer\r\n" + prompt("operator"));
}

int TestTcpAdmission::loggingIn()
{
    int count = -1;
    inWorker(mTcp, [this, &count] { count = mTcp->mAdmission.loggingIn(); });
    return count;
}

QStringList TestTcpAdmission::rowTexts() const
{
    QStringList texts;
    for (const QVariantList& row : mPeer->rows)
        texts << row.value(5).toString();
    return texts;
}

void TestTcpAdmission::lateLoginsAreClosed()
{
    // A short login time: the server's timer looks again at least that
    // often, and the test's clock says when the time has run out.
    constexpr qint64 grace = 300;
    inWorker(mTcp, [this] { mTcp->mAdmission.setLoginGrace(grace); });
    Client atName = connectFrom(kFirst);
    QVERIFY(atName);
    Client atPassword = connectFrom(kFirst);
    QVERIFY(atPassword);
    atPassword->sendLine("operator");
    QCOMPARE(atPassword->readUntil("Password: "), QByteArray("operator\r\nPassword: "));
    Client operatorIn = connectFrom(kFirst);
    QVERIFY(operatorIn);
    QVERIFY(logIn(*operatorIn));
    QCOMPARE(loggingIn(), 2);
    const int rowsBefore = mPeer->rows.size();

    // A newer connection, halfway through the login time of the others.
    *mNow += grace / 2;
    Client newer = connectFrom(kFirst);
    QVERIFY(newer);
    QCOMPARE(loggingIn(), 3);

    // The login time of the first two runs out: the timer closes them
    // without a word.
    *mNow += grace / 2;
    QVERIFY2(atName->waitForClosed(20000), "the connection at the name step was not closed");
    QVERIFY2(atPassword->waitForClosed(20000), "the connection at the password step was not closed");
    QCOMPARE(atName->takeAll(), QByteArray());
    QCOMPARE(atPassword->takeAll(), QByteArray());
    // The newer one still has its time: it logs in. Its login row is the
    // only row since the others were closed.
    QVERIFY(logIn(*newer));
    QCOMPARE(loggingIn(), 0);
    QTRY_COMPARE(mPeer->rows.size(), rowsBefore + 1);
    QVERIFY2(mPeer->rows.last().value(5).toString().startsWith("Login success"), qPrintable(rowTexts().join('\n')));
    // Logged-in sessions have no login time.
    *mNow += 10 * grace;
    QVERIFY(answers(*operatorIn));
    QVERIFY(answers(*newer));
}

void TestTcpAdmission::capRefusesBeforeTheGreeting()
{
    std::vector<Client> waiting;
    for (int i = 0; i < admission::MaxLoggingIn; ++i) {
        waiting.push_back(connectFrom(i % 2 ? kFirst : kSecond));
        QVERIFY2(waiting.back(), qPrintable(QString::number(i)));
    }
    QCOMPARE(loggingIn(), 32);
    // The 33rd, from any address, is closed before the greeting.
    QVERIFY(refused(kFirst));
    QVERIFY(refused(kThird));
    // Sessions waiting at the cap still log in, and each one that does
    // makes room for one more.
    QVERIFY(logIn(*waiting.front()));
    Client next = connectFrom(kThird);
    QVERIFY(next);
    QVERIFY(refused(kThird));
    // A session that leaves makes room too.
    waiting.back()->close();
    QTRY_COMPARE(loggingIn(), 31);
    QVERIFY(connectFrom(kThird) != nullptr);
    // Logged-in sessions are never refused by the cap. The answer comes
    // after every refusal, and so would a row of theirs: there is none.
    QVERIFY(answers(*waiting.front()));
    QCOMPARE(rowTexts().filter("held back").size(), 0);
    QCOMPARE(mPeer->rows.size(), 1); // the login
}

void TestTcpAdmission::successfulLoginsHoldNothingBack()
{
    // Ten logins from one address, each on a connection of its own within
    // the penalty window: none of them is a failed step.
    for (int i = 0; i < admission::PenaltyFailures; ++i) {
        Client client = connectFrom(kFirst);
        QVERIFY2(client, qPrintable(QString("connection %1 was not greeted").arg(i + 1)));
        QVERIFY2(logIn(*client), qPrintable(QString("login %1 failed").arg(i + 1)));
        *mNow += 1000;
    }
    // The eleventh is greeted and logs in too.
    Client eleventh = connectFrom(kFirst);
    QVERIFY2(eleventh, "the eleventh connection was refused");
    QVERIFY(logIn(*eleventh));
    QVERIFY(answers(*eleventh));
    QTRY_COMPARE(rowTexts().filter("Login success").size(), 11);
    QCOMPARE(rowTexts().filter("held back").size(), 0);
}

void TestTcpAdmission::heldAddressAfterTenFailures_data()
{
    QTest::addColumn<int>("unknownNames");
    QTest::addColumn<int>("wrongPasswords");

    QTest::newRow("ten unknown names") << 10 << 0;
    QTest::newRow("ten wrong passwords") << 0 << 10;
    QTest::newRow("five of each") << 5 << 5;
}

void TestTcpAdmission::heldAddressAfterTenFailures()
{
    QFETCH(int, unknownNames);
    QFETCH(int, wrongPasswords);

    // Failures spread over two connections of the same address.
    Client first = connectFrom(kFirst);
    QVERIFY(first);
    Client second = connectFrom(kFirst);
    QVERIFY(second);
    for (int i = 0; i < unknownNames; ++i) {
        first->sendLine("ghost");
        QCOMPARE(first->readUntil("Login: "), QByteArray("ghost\r\nUnknown login!\r\nLogin: "));
        if (i == 0) {
            // Nine failures so far hold nothing back.
            QVERIFY(connectFrom(kFirst) != nullptr);
        }
    }
    if (wrongPasswords > 0) {
        second->sendLine("operator");
        QCOMPARE(second->readUntil("Password: "), QByteArray("operator\r\nPassword: "));
        for (int i = 0; i < wrongPasswords; ++i) {
            second->sendLine("bad");
            QCOMPARE(second->readUntil("Password: "), QByteArray("Unknown password!\r\nPassword: "));
        }
    }

    // One row says the address is held back, and till when.
    QTRY_COMPARE(rowTexts().filter("held back").size(), 1);
    const QVariantList held = mPeer->rows.last();
    QCOMPARE(held.value(1).toInt(), 18);
    QCOMPARE(held.value(2).toString(), QString());
    QCOMPARE(held.value(3).toInt(), 1);
    QCOMPARE(held.value(4).toString(), kFirst.toString());
    const qint64 rowTime = held.value(0).toLongLong();
    QVERIFY(qAbs(rowTime - QDateTime::currentSecsSinceEpoch()) < 60);
    const QString text = held.value(5).toString();
    static const QRegularExpression form(
        "^Address 127\\.0\\.0\\.56 held back till (\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d)"
        " after 10 failed logins within 60 s$");
    const QRegularExpressionMatch match = form.match(text);
    QVERIFY2(match.hasMatch(), qPrintable(text));
    const QDateTime till = QDateTime::fromString(match.captured(1), "dd.MM.yyyy HH:mm:ss");
    QVERIFY(till.isValid());
    const qint64 tillSecs = QDateTime(till.date(), till.time(), Qt::UTC).toSecsSinceEpoch();
    QVERIFY2(tillSecs >= rowTime + 59 && tillSecs <= rowTime + 61, qPrintable(text));
    QCOMPARE(rowTexts().filter("Login attempt").size(), 10);

    // New connections of that address are closed before the greeting,
    // without a row; other addresses are greeted.
    const int rows = mPeer->rows.size();
    for (int i = 0; i < 5; ++i)
        QVERIFY(refused(kFirst));
    QVERIFY(connectFrom(kSecond) != nullptr);
    // The connections the address already had go on.
    first->sendLine("operator");
    QCOMPARE(first->readUntil("Password: "), QByteArray("operator\r\nPassword: "));
    first->sendLine("op1");
    QCOMPARE(first->readUntil(prompt("operator")), "\r\n" + prompt("operator"));
    // The login's row, after every refusal: they wrote none.
    QTRY_COMPARE(mPeer->rows.size(), rows + 1);
    QVERIFY(mPeer->rows.last().value(5).toString().startsWith("Login success"));
    QCOMPARE(rowTexts().filter("held back").size(), 1);

    // 60 s later on the server's clock the address is greeted again.
    *mNow += 59999;
    QVERIFY(refused(kFirst));
    *mNow += 1;
    QVERIFY(connectFrom(kFirst) != nullptr);
}

QTEST_MAIN(TestTcpAdmission)
#include "tst_tcpadmission.moc"
