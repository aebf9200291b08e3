// The built controller in emulator mode with an Administrator on TCP: a set
// line whose value merely holds an upload word ("ssuConfig",
// "cardsConfig") is answered by the card bus worker, and the session goes on
// answering the lines behind it. A script that sends its login and lines in
// one write and then ends its stream, or ends them with "exit", reads every
// answer before the close.

#include "e2eshelf.h"

#include <QTest>
#include <QSignalSpy>

using e2e::ask;
using e2e::Operator;
using e2e::readReply;

class TestE2eSessionAnswers : public QObject {
    Q_OBJECT
private slots:
    void uploadWordsInValues();
    void scriptReadsEveryAnswerBeforeTheClose_data();
    void scriptReadsEveryAnswerBeforeTheClose();
};

void TestE2eSessionAnswers::uploadWordsInValues()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, e2e::EmulatorSlots, port, loopback::E2eSessionAnswers));
    ZorProcess zor(sandbox);
    QVERIFY(zor.start({ "emul" }));
    Operator admin { {}, "admin" };
    QVERIFY(e2e::logInAs(zor, admin, port, "admin1"));
    // The emulated GNSS card is there.
    QTRY_VERIFY_WITH_TIMEOUT(ask(admin, "get inv").contains("A04, CardGNSS"), 15000);

    const QByteArray helpStart = "help\r\nH";
    for (const QByteArray line : { "A04 set AdvSetMode ssuConfig", "A04 set AdvSetMode Accum_cardsConfig" }) {
        // The line and "help" in one write (the card's answer may come after
        // the help text), and each on its own.
        admin.client.send(line + "\r\nhelp\r\n");
        const QByteArray both = readReply(admin) + readReply(admin);
        QVERIFY2(both.contains(line + "\r\nH") && both.contains(helpStart), both.constData());

        QVERIFY(ask(admin, line).startsWith(line + "\r\nH"));
        QVERIFY2(ask(admin, "help").startsWith(helpStart), line.constData());
        QVERIFY2(ask(admin, "help").startsWith(helpStart), line.constData());
    }
    QVERIFY_STOPS(zor);
}

void TestE2eSessionAnswers::scriptReadsEveryAnswerBeforeTheClose_data()
{
    QTest::addColumn<bool>("halfClose"); // else "exit" as the last line
    QTest::newRow("end of stream") << true;
    QTest::newRow("exit") << false;
}

void TestE2eSessionAnswers::scriptReadsEveryAnswerBeforeTheClose()
{
    QFETCH(bool, halfClose);
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, e2e::EmulatorSlots, port, loopback::E2eSessionAnswers));
    ZorProcess zor(sandbox);
    QVERIFY(zor.start({ "emul" }));
    QVERIFY(zor.waitForLine("Server started!", 15000));
    // Answered by the store's log query, the card bus link and the
    // interpreter.
    const QByteArray lines[] = { "get log", "get alarms", "help" };
    QByteArray script = "admin\r\nadmin1\r\n";
    for (const QByteArray& line : lines)
        script += line + "\r\n";
    if (!halfClose)
        script += "exit\r\n";
    OperatorClient client;
    QVERIFY(client.connectTo(port));
    QVERIFY(client.send(script));
    if (halfClose)
        QVERIFY(client.shutdownSending());
    QVERIFY(client.waitForClosed(30000));
    const QByteArray P = "admin@SSU-> ";
    const QByteArray got = e2e::cleaned(client.takeAll(), P);
    QVERIFY2(got.startsWith("Login: admin\r\nPassword: \r\n" + P), got.constData());
    // Each answer whole, in the order the workers give them; nothing after
    // the last.
    for (const QByteArray& line : lines)
        QVERIFY2(got.contains(P + line + "\r\nH"), (line + " not answered in: " + got).constData());
    QCOMPARE(got.count(P), 4);
    QVERIFY2(got.endsWith(P), got.constData());
    QVERIFY_STOPS(zor);
}

QTEST_GUILESS_MAIN(TestE2eSessionAnswers)
#include "tst_e2e_sessionanswers.moc"
