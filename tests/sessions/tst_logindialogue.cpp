// The login dialogue without sockets: the answer to each verdict of the
// interpreter, block times, and wrong passwords counted per account across
// connections.

#include "logindialogue.h"

#include <QTest>
#include <QSignalSpy>

using namespace login;

namespace {

// 14.11.2023 22:13:20 UTC.
const qint64 kNow = 1700000000;

} // namespace

// Each test makes its own PasswordFailures and passes the time in, so results depend neither on
// the clock nor on the order of the tests. Session holds what belongs to one connection,
// PasswordFailures what connections share; the tests tell the two apart by renewing one and
// keeping the other.
class TestLoginDialogue : public QObject {
    Q_OBJECT
private slots:
    void steps_data();
    void steps();
    void unknownNamesPerConnection();
    void wrongPasswordsPerAccount();
    void successClearsTheCount();
    void accountsCountApart();
    void blockedMeanwhile();
};

void TestLoginDialogue::steps_data()
{
    // The rows write the states as numbers: 0 waits for a name, 1 for a password, 2 is logged in.
    // sData is what was typed and bRes the interpreter's verdict on it.
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("sData");
    QTest::addColumn<bool>("bRes");
    QTest::addColumn<qlonglong>("blockTo");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("stateAfter");
    QTest::addColumn<QString>("userAfter");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("logText");

    // The reply repeats the typed name before the next prompt; the password rows below show no
    // such echo.
    QTest::newRow("name taken") << 0 << "admin" << true << 0LL << "admin\r\nPassword: " << 1 << "admin" << false
                                << "";
    QTest::newRow("name unknown") << 0 << "ghost" << false << 0LL << "ghost\r\nUnknown login!\r\nLogin: " << 0 << ""
                                  << false << "Login attempt 1 with username ghost";
    QTest::newRow("empty name") << 0 << "" << false << 0LL << "\r\nUnknown login!\r\nLogin: " << 0 << "" << false
                                << "Login attempt 1 with username ";
    // The block includes its last second: blockTo equal to now still refuses, while now - 1 lets
    // the name through. The block wins over a true verdict, and the name is not kept.
    QTest::newRow("blocked till now") << 0 << "admin" << true << qlonglong(kNow)
                                      << "admin\r\nBlocked till 14.11.2023 22:13:20\r\nLogin: " << 0 << "" << false
                                      << "";
    QTest::newRow("blocked later") << 0 << "admin" << true << qlonglong(kNow + 600)
                                   << "admin\r\nBlocked till 14.11.2023 22:23:20\r\nLogin: " << 0 << "" << false << "";
    QTest::newRow("block ended a second ago") << 0 << "admin" << true << qlonglong(kNow - 1) << "admin\r\nPassword: "
                                              << 1 << "admin" << false << "";
    QTest::newRow("wrong password") << 1 << "nope" << false << 0LL << "Unknown password!\r\nPassword: " << 1
                                    << "admin" << false << "Login attempt 1, username admin";
    // The reply is empty on success; the caller learns of the login from loggedIn alone.
    QTest::newRow("right password") << 1 << "admin1" << true << 0LL << "" << 2 << "admin" << true
                                    << "Login success, username admin";
    // loggedIn marks the step that logs in, not the state: here the session stays in state 2 and
    // the flag is false.
    QTest::newRow("logged in: no step") << 2 << "x" << true << 0LL << "" << 2 << "admin" << false << "";
}

void TestLoginDialogue::steps()
{
    QFETCH(int, state);
    QFETCH(QString, sData);
    QFETCH(bool, bRes);
    QFETCH(qlonglong, blockTo);

    PasswordFailures failures;
    // A session that waits for a name has no user yet; in the later states the name step has
    // already set it.
    Session session { state, 0, state == 0 ? QString() : QStringLiteral("admin") };
    // The two block times differ: blockTo comes with the verdict on a name, while the 0 after it
    // is the block of the account whose password is being checked. blockedMeanwhile() sets that
    // second one.
    const Outcome out = answer(session, failures, sData, bRes, blockTo, 0, kNow);
    QTEST(out.reply, "reply");
    QTEST(session.state, "stateAfter");
    QTEST(session.user, "userAfter");
    QTEST(out.loggedIn, "loggedIn");
    QTEST(out.userLogText, "logText");
    QVERIFY(!out.drop);
    // -1 means that there is no block to set; a real block time appears only with the 11th wrong
    // password.
    QCOMPARE(out.blockUntil, qint64(-1));
    // The typed password never reaches the user log.
    if (state == 1)
        QVERIFY(!out.userLogText.contains(sData));
}

void TestLoginDialogue::unknownNamesPerConnection()
{
    PasswordFailures failures;
    Session first;
    // Ten failures are answered and the next one drops the connection, so the attempt 11 expected
    // below ties this test to a MaxFailures of 10.
    for (int i = 1; i <= MaxFailures; ++i) {
        const Outcome out = answer(first, failures, "ghost", false, 0, 0, kNow);
        QCOMPARE(out.reply, QString("ghost\r\nUnknown login!\r\nLogin: "));
        QCOMPARE(out.userLogText, QString("Login attempt %1 with username ghost").arg(i));
        QVERIFY(!out.drop);
    }
    const Outcome last = answer(first, failures, "ghost", false, 0, 0, kNow);
    QVERIFY(last.drop);
    QVERIFY(last.reply.isEmpty());
    QCOMPARE(last.userLogText, QString("Login attempt 11 with username ghost"));
    // Unknown names end the connection but block no account.
    QCOMPARE(last.blockUntil, qint64(-1));

    // A new connection starts again, and a blocked name counts nothing.
    Session second;
    // `failures` is the same object as before, so a count that starts at 1 again shows that
    // unknown names are counted in the Session.
    QVERIFY(!answer(second, failures, "admin", true, kNow + 5, 0, kNow).drop);
    QCOMPARE(second.loginFailures, 0);
    QCOMPARE(answer(second, failures, "ghost", false, 0, 0, kNow).userLogText,
             QString("Login attempt 1 with username ghost"));
}

void TestLoginDialogue::wrongPasswordsPerAccount()
{
    // Six wrong on one connection, five on the next: the 11th blocks.
    PasswordFailures failures;
    // Starts at the password step with the user filled in, as an accepted name would leave it.
    Session first { stPASSWORD, 0, "admin" };
    for (int i = 1; i <= 6; ++i)
        QCOMPARE(answer(first, failures, "bad", false, 0, 0, kNow).userLogText,
                 QString("Login attempt %1, username admin").arg(i));
    // A fresh session with the same `failures`: the numbers must go on at 7, not start at 1.
    Session second { stPASSWORD, 0, "admin" };
    for (int i = 7; i <= 10; ++i) {
        const Outcome out = answer(second, failures, "bad", false, 0, 0, kNow);
        QCOMPARE(out.reply, QString("Unknown password!\r\nPassword: "));
        QVERIFY(!out.drop);
    }
    const Outcome eleventh = answer(second, failures, "bad", false, 0, 0, kNow);
    QVERIFY(eleventh.drop);
    QVERIFY(eleventh.reply.isEmpty());
    // The block runs 600 seconds from the given time, here to 1700000600. The caller gets it in
    // the outcome, together with the drop and an empty reply.
    QCOMPARE(eleventh.blockUntil, kNow + 600);
    QCOMPARE(eleventh.userLogText, QString("Login attempt 11, username admin"));
    // The count starts again.
    QCOMPARE(failures.count("admin"), 0);
}

void TestLoginDialogue::successClearsTheCount()
{
    // Three wrong, the right one, then eleven wrong: ten answers first.
    PasswordFailures failures;
    Session first { stPASSWORD, 0, "admin" };
    for (int i = 0; i < 3; ++i)
        answer(first, failures, "bad", false, 0, 0, kNow);
    // Without the clearing, the three earlier failures would still count and the eighth wrong
    // password below would be the 11th, dropping the session inside the loop.
    QVERIFY(answer(first, failures, "admin1", true, 0, 0, kNow).loggedIn);
    Session second { stPASSWORD, 0, "admin" };
    for (int i = 1; i <= 10; ++i)
        QVERIFY(!answer(second, failures, "bad", false, 0, 0, kNow).drop);
    QVERIFY(answer(second, failures, "bad", false, 0, 0, kNow).drop);
}

void TestLoginDialogue::accountsCountApart()
{
    PasswordFailures failures;
    Session admin { stPASSWORD, 0, "admin" };
    Session op { stPASSWORD, 0, "operator" };
    // Ten failures leave admin one short of the block, so a count shared between accounts would
    // make the operator's first mistake number 11.
    for (int i = 0; i < 10; ++i)
        answer(admin, failures, "bad", false, 0, 0, kNow);
    QCOMPARE(answer(op, failures, "bad", false, 0, 0, kNow).userLogText,
             QString("Login attempt 1, username operator"));
    QCOMPARE(failures.count("admin"), 10);
}

void TestLoginDialogue::blockedMeanwhile()
{
    // Another session blocked the account after this one gave the name: the
    // verdict does not count, the dialogue goes back to the name.
    PasswordFailures failures;
    Session session { stPASSWORD, 0, "admin" };
    // The password is right and the verdict true, yet the block passed as the sixth argument
    // decides. The reply carries no echo, since a password was typed.
    const Outcome out = answer(session, failures, "admin1", true, 0, kNow + 600, kNow);
    QVERIFY(!out.loggedIn);
    QCOMPARE(out.reply, QString("Blocked till 14.11.2023 22:23:20\r\nLogin: "));
    QCOMPARE(session.state, int(stLOGIN));
    QVERIFY(session.user.isEmpty());
    QVERIFY(out.userLogText.isEmpty());
    QCOMPARE(failures.count("admin"), 0);

    Session again { stPASSWORD, 0, "admin" };
    // The same refusal without a verdict: the session goes back to the name here too, and the text
    // shows the time passed in.
    QCOMPARE(refuseBlockedPassword(again, kNow).reply, QString("Blocked till 14.11.2023 22:13:20\r\nLogin: "));
    QCOMPARE(again.state, int(stLOGIN));
}

QTEST_APPLESS_MAIN(TestLoginDialogue)
#include "tst_logindialogue.moc"
