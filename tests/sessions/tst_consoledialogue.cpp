// The console session as plain logic: the exit command (only the command
// itself logs out), the login answers without counting or blocking, and the
// reply texts (card results, log rows, user information).

#include "consoledialogue.h"
#include "logindialogue.h"

#include <QDateTime>
#include <QTest>
#include <QSignalSpy>

// Runs the free functions of the console namespace on fixed inputs and compares what they return,
// with no port, no interpreter and no shared state. Each slot with a _data partner runs once per
// row of that table: Qt Test fills the table first, and QFETCH then picks the columns by name. The
// values of a row must therefore follow the order and the exact types of the addColumn calls. The
// login clock is an argument, so the blocking texts stay the same on any day.
class TestConsoleDialogue : public QObject {
    Q_OBJECT
private slots:
    void exitCommand_data();
    void exitCommand();
    void login_data();
    void login();
    void commandResult_data();
    void commandResult();
    void logBatch_data();
    void logBatch();
    void userInfo();
};

// Together the rows fix the accepted shape: leading blanks, then optionally a or A with exactly
// two digits and a blank, then lower-case "exit" as the end of the line.
void TestConsoleDialogue::exitCommand_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("exits");

    QTest::newRow("exit") << "exit" << true;
    QTest::newRow("blanks before") << "   exit" << true;
    QTest::newRow("A05") << "A05 exit" << true;
    QTest::newRow("a18 and blanks") << " a18   exit" << true;
    QTest::newRow("A99: any two digits") << "A99 exit" << true;
    // A check of the line's last four letters alone would log the user out here.
    QTest::newRow("tag ending with exit") << "set channelTags 1 myexit" << false;
    QTest::newRow("word ending with exit") << "myexit" << false;
    // Blanks are tolerated before the command but not behind it.
    QTest::newRow("blank after") << "exit " << false;
    QTest::newRow("upper case") << "EXIT" << false;
    QTest::newRow("address without blank") << "A05exit" << false;
    QTest::newRow("one digit") << "A5 exit" << false;
    QTest::newRow("three digits") << "A005 exit" << false;
    QTest::newRow("B05") << "B05 exit" << false;
    QTest::newRow("exit with more") << "exit now" << false;
    QTest::newRow("empty") << "" << false;
}

void TestConsoleDialogue::exitCommand()
{
    QFETCH(QString, line);
    QFETCH(bool, exits);
    QCOMPARE(console::isExitCommand(line), exits);
}

void TestConsoleDialogue::login_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("sData");
    QTest::addColumn<bool>("bRes");
    // Values for this column are written as qint64(0) because Qt Test checks each value's type
    // against its column; a plain 0 is an int and would stop the test.
    QTest::addColumn<qint64>("blockTo");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("stateAfter");
    QTest::addColumn<QString>("userAfter");
    QTest::addColumn<bool>("loggedIn");

    // login() passes the same number as its clock, so change both together, along with the dates
    // in the replies below.
    const qint64 now = 1709647629; // 05.03.2024 14:07:09 UTC
    using namespace login;
    QTest::newRow("known name") << int(stLOGIN) << "" << "usr" << true << qint64(0) << "usr\r\nPassword: "
                                << int(stPASSWORD) << "usr" << false;
    QTest::newRow("block ended a second ago") << int(stLOGIN) << "" << "usr" << true << now - 1
                                              << "usr\r\nPassword: " << int(stPASSWORD) << "usr" << false;
    // The end second itself still blocks: blockTo == now is refused, while now - 1 in the row
    // above passes. A refusal also leaves the user empty, so the name is asked again.
    QTest::newRow("blocked till now") << int(stLOGIN) << "" << "usr" << true << now
                                      << "usr\r\nBlocked till 05.03.2024 14:07:09\r\nLogin: " << int(stLOGIN) << ""
                                      << false;
    QTest::newRow("blocked for 600 s") << int(stLOGIN) << "" << "usr" << true << now + 600
                                       << "usr\r\nBlocked till 05.03.2024 14:17:09\r\nLogin: " << int(stLOGIN)
                                       << "" << false;
    QTest::newRow("unknown name") << int(stLOGIN) << "" << "nobody" << false << qint64(0)
                                  << "nobody\r\nUnknown login!\r\nLogin: " << int(stLOGIN) << "" << false;
    QTest::newRow("empty name") << int(stLOGIN) << "" << "" << false << qint64(0) << "\r\nUnknown login!\r\nLogin: "
                                << int(stLOGIN) << "" << false;
    // The name is kept after a wrong password, so the next try is for the same account.
    QTest::newRow("wrong password: not echoed")
        << int(stPASSWORD) << "usr" << "secret" << false << qint64(0) << "Unknown password!\r\nPassword: "
        << int(stPASSWORD) << "usr" << false;
    // Success gives no reply text; only loggedIn and the new state report it.
    QTest::newRow("right password") << int(stPASSWORD) << "usr" << "secret" << true << qint64(0) << "" << int(stCOMMAND)
                                    << "usr" << true;
    // A true bRes is not enough to log in: outside the two login steps the state and user come
    // back unchanged.
    QTest::newRow("no login step") << int(stCOMMAND) << "usr" << "x" << true << qint64(0) << "" << int(stCOMMAND)
                                   << "usr" << false;
    QTest::newRow("idle") << int(stIDLE) << "" << "x" << true << qint64(0) << "" << int(stIDLE) << "" << false;
}

void TestConsoleDialogue::login()
{
    QFETCH(int, state);
    QFETCH(QString, user);
    QFETCH(QString, sData);
    QFETCH(bool, bRes);
    QFETCH(qint64, blockTo);
    QFETCH(QString, reply);
    QFETCH(int, stateAfter);
    QFETCH(QString, userAfter);
    QFETCH(bool, loggedIn);

    const console::LoginAnswer answer = console::answerLogin(state, user, sData, bRes, blockTo, 1709647629);
    QCOMPARE(answer.reply, reply);
    QCOMPARE(answer.state, stateAfter);
    QCOMPARE(answer.user, userAfter);
    QCOMPARE(answer.loggedIn, loggedIn);
}

void TestConsoleDialogue::commandResult_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("text");

    QTest::newRow("no alarms") << 1 << QStringList {} << "No active alarms";
    QTest::newRow("two alarms") << 1 << QStringList { "a1", "a2" } << "a1\r\na2";
    QTest::newRow("inventory") << 0 << QStringList { "A18, CardBM" } << "A18, CardBM";
    // Only the empty list of command 1 is replaced by a sentence; here it stays empty.
    QTest::newRow("empty result of another command") << 3 << QStringList {} << "";
    // Line breaks go between the entries only, so the empty middle entry shows as two breaks in a
    // row and none follows "z".
    QTest::newRow("three lines") << 14 << QStringList { "x", "", "z" } << "x\r\n\r\nz";
}

void TestConsoleDialogue::commandResult()
{
    QFETCH(int, command);
    QFETCH(QStringList, lines);
    QFETCH(QString, text);
    QCOMPARE(console::commandResultText(command, lines), text);
}

void TestConsoleDialogue::logBatch_data()
{
    QTest::addColumn<QList<QVariantList>>("rows");
    QTest::addColumn<QString>("tableName");
    QTest::addColumn<QString>("text");

    // The null string becomes "-", and doubles keep six significant digits: 0.1234567 gives
    // 0.123457 and 1e-7 gives 1e-07.
    const QList<QVariantList> rows { { qint64(1), QString(), 0.1234567 }, { 2, QString("x"), 1e-7 } };
    QTest::newRow("rows") << rows << "EventLog" << "1, -, 0.123457\r\n2, x, 1e-07";
    // For this table name the rows are joined by ", " like the values, so everything lands on one
    // line. The next row shows that the name is compared with its case.
    QTest::newRow("reclist") << rows << "reclist" << "1, -, 0.123457, 2, x, 1e-07";
    QTest::newRow("Reclist is not reclist") << rows << "Reclist" << "1, -, 0.123457\r\n2, x, 1e-07";
    QTest::newRow("no rows") << QList<QVariantList> {} << "EventLog" << "";
    QTest::newRow("null value") << QList<QVariantList> { { QVariant(), 2.5 } } << "MeasLog" << "-, 2.5";
}

void TestConsoleDialogue::logBatch()
{
    QFETCH(QList<QVariantList>, rows);
    QFETCH(QString, tableName);
    QFETCH(QString, text);
    QCOMPARE(console::logBatchText(rows, tableName), text);
}

void TestConsoleDialogue::userInfo()
{
    QCOMPARE(console::userInfoLine(-8, "usr", 0), QString("USB, usr, User"));
    QCOMPARE(console::userInfoLine(-16, "adm", 1), QString("RS232, adm, Administrator"));
    QCOMPARE(console::userInfoLine(-16, "sec", 2), QString("RS232, sec, Security"));
    // An id that is neither console gets no name. QString's comparison treats null and empty
    // alike, so this does not tell which of the two comes back.
    QCOMPARE(console::clientName(5), QString());
    QCOMPARE(console::clientName(-8), QString("USB"));
}

QTEST_GUILESS_MAIN(TestConsoleDialogue)
#include "tst_consoledialogue.moc"
