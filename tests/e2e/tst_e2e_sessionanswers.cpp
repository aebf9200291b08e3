// The built controller in emulator mode with an Administrator on TCP: a set
// line whose value merely holds an upload word ("ssuConfig",
// "cardsConfig") is answered by the card bus worker, and the session goes on
// answering the lines behind it.

#include "e2eshelf.h"

#include <QtTest>

using e2e::ask;
using e2e::Operator;
using e2e::readReply;

class TestE2eSessionAnswers : public QObject {
    Q_OBJECT
private slots:
    void uploadWordsInValues();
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

QTEST_GUILESS_MAIN(TestE2eSessionAnswers)
#include "tst_e2e_sessionanswers.moc"
