// The places a session keeps for answers another worker gives (an event
// level's answer from the card bus link, once the store has taken the
// change), on a real socket pair on 127.0.0.1: each answer lands in the place
// of its own change, whatever the order the answers come in; an answer that
// comes twice, after its place's error line, or for no place is dropped; a
// place whose answer never comes still gets its error line at the end of the
// store wait, and the places behind it keep theirs.

#include "sessionoutput.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QSignalSpy>

#include <memory>

namespace {

// A connected pair: `server` is the session's side, `client` the operator's.
struct SocketPair {
    QTcpServer listener;
    QTcpSocket client;
    std::unique_ptr<QTcpSocket> server;

    bool open()
    {
        if (!listener.listen(QHostAddress::LocalHost, 0))
            return false;
        client.connectToHost(QHostAddress::LocalHost, listener.serverPort());
        if (!client.waitForConnected(10000) || !listener.waitForNewConnection(10000))
            return false;
        server.reset(listener.nextPendingConnection());
        if (server)
            server->setParent(nullptr);
        return server != nullptr;
    }
};

// Reads from the client, serving events, until `got` holds `text`.
bool readUntil(QTcpSocket& client, QByteArray& got, const QByteArray& text, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!got.contains(text)) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        client.waitForReadyRead(50);
        got += client.readAll();
    }
    return true;
}

QByteArray answerOf(int ticket)
{
    return "Command complete " + QByteArray::number(ticket) + "\r\n";
}

QByteArray errorOf(int ticket)
{
    return "Error, change " + QByteArray::number(ticket) + " not stored yet, in effect once stored!\r\n";
}

} // namespace

class TestSessionOutput : public QObject {
    Q_OBJECT
private slots:
    void answersTakeTheirOwnPlace_data();
    void answersTakeTheirOwnPlace();
};

// Steps: "place N" keeps the place of change N; "answer N" gives change N's
// answer; "error N" waits until change N's error line has come (its store
// wait has ended).
void TestSessionOutput::answersTakeTheirOwnPlace_data()
{
    QTest::addColumn<int>("storeWaitMs");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("fills"); // what each "answer" step did
    QTest::addColumn<QList<int>>("lines");  // > 0: that change's answer; < 0: its error line

    constexpr int Long = 600000; // no error line can come
    constexpr int Short = 300;
    QTest::newRow("in order") << Long << QStringList { "place 1", "place 2", "answer 1", "answer 2" }
                              << QStringList { "placed", "placed" } << QList<int> { 1, 2 };
    QTest::newRow("out of order") << Long << QStringList { "place 1", "place 2", "place 3", "answer 3", "answer 1",
                                                           "answer 2" }
                                  << QStringList { "placed", "placed", "placed" } << QList<int> { 1, 2, 3 };
    QTest::newRow("twice") << Long << QStringList { "place 1", "place 2", "answer 1", "answer 1", "answer 2" }
                           << QStringList { "placed", "dropped", "placed" } << QList<int> { 1, 2 };
    QTest::newRow("twice, the second before the next") << Long
                                                       << QStringList { "place 1", "place 2", "answer 1",
                                                                        "answer 1", "answer 2", "answer 2" }
                                                       << QStringList { "placed", "dropped", "placed", "dropped" }
                                                       << QList<int> { 1, 2 };
    QTest::newRow("late, alone") << Short << QStringList { "place 1", "error 1", "answer 1", "place 2", "answer 2" }
                                 << QStringList { "dropped", "placed" } << QList<int> { -1, 2 };
    QTest::newRow("late, after the next one's") << Short
                                                << QStringList { "place 1", "place 2", "answer 2", "error 1",
                                                                 "answer 1" }
                                                << QStringList { "placed", "dropped" } << QList<int> { -1, 2 };
    QTest::newRow("not at all") << Short << QStringList { "place 1", "place 2", "place 3", "answer 1", "answer 3" }
                                << QStringList { "placed", "placed" } << QList<int> { 1, -2, 3 };
    QTest::newRow("none of them") << Short << QStringList { "place 1", "place 2" } << QStringList {}
                                  << QList<int> { -1, -2 };
    QTest::newRow("for no place") << Long << QStringList { "place 1", "answer 7", "answer 1" }
                                  << QStringList { "dropped", "placed" } << QList<int> { 1 };
}

void TestSessionOutput::answersTakeTheirOwnPlace()
{
    QFETCH(int, storeWaitMs);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, fills);
    QFETCH(QList<int>, lines);

    SocketPair pair;
    QVERIFY(pair.open());
    SessionOutput output(pair.server.get());
    output.setStoreWait(storeWaitMs);
    QByteArray got;
    QStringList filled;
    for (const QString& step : qAsConst(steps)) {
        const QStringList words = step.split(' ');
        const int ticket = words.at(1).toInt();
        if (words.at(0) == "place") {
            output.awaitAnswer(qulonglong(ticket), errorOf(ticket));
        } else if (words.at(0) == "answer") {
            const SessionOutput::Fill fill = output.fill(qulonglong(ticket), answerOf(ticket));
            QVERIFY(fill != SessionOutput::Fill::NoPlace);
            filled << (fill == SessionOutput::Fill::Placed ? "placed" : "dropped");
        } else {
            QVERIFY2(readUntil(pair.client, got, errorOf(ticket)), got.constData());
        }
    }
    QCOMPARE(filled, fills);
    // What the session is given afterwards follows the places.
    output.write("next line\r\n");
    QVERIFY2(readUntil(pair.client, got, "next line\r\n"), got.constData());
    QByteArray expected;
    for (const int line : qAsConst(lines))
        expected += line > 0 ? answerOf(line) : errorOf(-line);
    QCOMPARE(got, expected + "next line\r\n");
    QCOMPARE(output.waitingAnswers(), 0);
    QVERIFY(!output.isHolding());

    // An answer without a ticket has no place: the caller writes it.
    QCOMPARE(output.fill(0, answerOf(0)), SessionOutput::Fill::NoPlace);
}

QTEST_GUILESS_MAIN(TestSessionOutput)
#include "tst_sessionoutput.moc"
