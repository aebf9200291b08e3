// The first answers after a start: an operator who connects the moment the
// command port listens, and one who types at a console the moment it opens,
// read the tags stored in the database. The database holds a long "Events"
// table, which the store reads between "Params" (the command server's
// parameters) and the tag tables, so a start that served operators before
// the interpreter had its tables would answer them with empty tags.

#include "consoleterminal.h"
#include "e2eshelf.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QSignalSpy>

namespace {

const char* const Inventory = R"([{"slot":"A18","cardType":"CardBM"}])";

// 300,000 event texts, then the tags the operators must read.
const char* const SlowEventsAndTags = "WITH RECURSIVE n(i) AS (SELECT 100000 UNION ALL SELECT i + 1 FROM n"
                                      " WHERE i < 399999) INSERT INTO Events (id, text) SELECT i, 'filler ' || i FROM n;"
                                      "DELETE FROM TagsChans; INSERT INTO TagsChans VALUES (0, 'firsttag');"
                                      "DELETE FROM TagsOutput; INSERT INTO TagsOutput VALUES (19, 'lasttag');";

bool prepare(const Sandbox& sandbox, quint16& port)
{
    if (!e2e::prepareShelf(sandbox, Inventory, port, loopback::E2eFirstAnswers))
        return false;
    bool ok = false;
    dbtest::sqlite(sandbox.appDir() + "/ssu.db", SlowEventsAndTags, &ok);
    return ok;
}

// The tags part of a "get channelTags" / "get OutTags" reply: the lines
// after the header up to the prompt.
QByteArray tagLines(const QByteArray& reply)
{
    const int header = reply.indexOf("ZOR-003, SSU\r\n");
    return header < 0 ? reply : reply.mid(header + 14);
}

} // namespace

class TestE2eFirstAnswers : public QObject {
    Q_OBJECT
private slots:
    void operatorAtTheFirstMoment();
    void consoleTypedAhead();
};

void TestE2eFirstAnswers::operatorAtTheFirstMoment()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(prepare(sandbox, port));
    ZorProcess zor(sandbox);
    QVERIFY(zor.start({ "emul" }));

    // Connects the moment the port listens: each refused try is answered at
    // once by the kernel.
    OperatorClient op;
    QDeadlineTimer deadline(60000);
    while (!op.connectTo(port, 1000) && !deadline.hasExpired())
        QVERIFY(zor.pid() != 0);
    QVERIFY(op.isConnected());
    QCOMPARE(op.readUntil("Login: "), QByteArray("Login: "));
    // Name, password and two commands in one write, as a script sends them.
    op.send("admin\r\nadmin1\r\nget channelTags\r\nget OutTags\r\n");
    const QByteArray P = "admin@SSU-> ";
    QVERIFY(!op.readUntil(P).isEmpty());
    // The ten channel tags and the twenty output tags, each list joined by
    // line ends, then the reply's own line end.
    QCOMPARE(tagLines(op.readUntil(P)), "firsttag" + QByteArray("\r\n").repeated(9) + "\r\n" + P);
    QCOMPARE(tagLines(op.readUntil(P)), QByteArray("\r\n").repeated(19) + "lasttag\r\n" + P);
    QVERIFY_STOPS(zor);
}

void TestE2eFirstAnswers::consoleTypedAhead()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(prepare(sandbox, port));
    ConsoleTerminal usb(sandbox, "ttymxc0");
    QVERIFY(usb.plugIn());
    ZorProcess zor(sandbox);
    QVERIFY(zor.start({ "emul" }));
    QVERIFY(zor.waitForLine("Port ttymxc0 opened!", 15000));
    usb.send("\radmin\radmin1\rget channelTags\r");
    // The console answers once the store has sent its start-up tables,
    // which the long "Events" table makes slow on a loaded machine; the
    // command server listens from the same moment.
    QVERIFY(zor.waitForLine("Server started!", 180000));
    QCOMPARE(usb.readUntil("Login: "), QByteArray("Login: "));
    QCOMPARE(usb.readUntil("Password: "), QByteArray("admin\r\nPassword: "));
    const QByteArray P = console::prompt("admin");
    QCOMPARE(usb.readUntil(P), "\r\n" + P);
    QCOMPARE(usb.readUntil(P), "get channelTags\r\n" + QByteArray(console::MaskedHeader) + "firsttag"
                                   + QByteArray("\r\n").repeated(9) + "\r\n" + P);
    QVERIFY_STOPS(zor);
}

QTEST_GUILESS_MAIN(TestE2eFirstAnswers)
#include "tst_e2e_firstanswers.moc"
