// The built controller in normal mode on a pseudo-terminal card bus where no
// card answers (the management block in slot 18 only), on a copy of the
// shipped database with a free port, tags and log rows: operators of the
// three levels read the inventory, alarms, thresholds, slot plan, events,
// tags, accounts and logs with "get", and see who logs in.

#include "dbtest.h"
#include "loopback.h"
#include "operatorclient.h"
#include "ptybus.h"
#include "sandbox.h"
#include "zorprocess.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QSignalSpy>

#include <csignal>
#include <memory>

namespace {

using Client = std::unique_ptr<OperatorClient>;

// The slot plan: the management block and power supply 1.
const char* const SlotPlan = R"([{"slot":"A18","cardType":"CardBM"},{"slot":"A19","cardType":""}])";

// Log rows in the year 2100, later than anything the running program
// writes: 25 event rows 100 s apart from 01.01.2100 00:00:00 UTC, and three
// user rows.
const qint64 T2100 = 4102444800;

// Builds the SQL that turns the shipped database copy into the fixture. It runs before the
// controller starts, so all of these rows are there when the program first opens the file. The
// numbers chosen here are repeated in eventLog() and userLogByLevel(); change them together.
QString fixtureSql(quint16 port)
{
    // The port goes in unquoted, so SQLite receives a number. The row with id 3 must hold the port
    // that the clients will connect to.
    QString sql = QString("UPDATE Params SET val = %1 WHERE id = 3;").arg(port)
        + loopback::paramsAddressSql(loopback::E2eRead);
    // Both %1 markers take the same time, so the first two columns are equal. Row i lies 100 * i
    // seconds after T2100: i = 10 gives 4102445800, 00:16:40, and the text "row 10". The zero
    // padding keeps the texts at equal length, so that "row 04" cannot be part of another row's
    // text.
    for (int i = 0; i < 25; ++i) {
        const qint64 t = T2100 + 100 * i;
        sql += QString("INSERT INTO EventLog VALUES (%1, %1, 18, 5, 0, -1, 'row %2');")
                   .arg(t)
                   .arg(i, 2, 10, QLatin1Char('0'));
    }
    // Each row differs from the first in what userLogByLevel() has to tell apart: the second has
    // the same user at another address, the third another user. They lie 60 seconds apart so that
    // a window can pick out the middle one.
    sql += QString("INSERT INTO UserLog VALUES (%1, 18, 'operator', 1, '127.0.0.1', 'fixture own'),"
                   " (%2, 18, 'operator', 1, '10.0.0.9', 'fixture elsewhere'),"
                   " (%3, 5, 'admin', 1, '127.0.0.1', 'fixture admin');")
               .arg(T2100)
               .arg(T2100 + 60)
               .arg(T2100 + 120);
    // Ten tags, in0 to in9, so index 10 is the first that "get channelTags" must refuse. One arg()
    // call fills both markers.
    for (int i = 0; i < 10; ++i)
        sql += QString("INSERT INTO TagsChans VALUES (%1, 'in%1');").arg(i);
    return sql;
}

// A reply header line with its time masked (see masked()).
const QByteArray H = "<T>, ZOR-003, SSU\r\n";

// Replaces the time that changes from run to run, so that replies can be compared byte for byte.
// The pattern needs the device mark after the time, so a date in the echoed command, as in "get
// log 31.02.2020 10:00:00", stays as it was sent.
QByteArray masked(const QByteArray& bytes)
{
    // Static, so the expression is built once and used again by later calls.
    static const QRegularExpression time("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d, ZOR-003");
    return QString::fromUtf8(bytes).replace(time, "<T>, ZOR-003").toUtf8();
}

// The prompt also marks the end of a reply for readUntil(). It contains the stored device name, so
// a fixture that changed the name would have to change this and H as well.
QByteArray prompt(const QByteArray& user) { return user + "@SSU-> "; }

// Puts line ends between the lines but none after the last; the helpers in answers_data() add the
// closing ones.
QByteArray lines(const QStringList& list) { return list.join("\r\n").toUtf8(); }

} // namespace

// The test functions share one controller, one bus and one database, set up in initTestCase(), and
// each opens its own operator sessions. They only read through "get" commands, but their logins
// leave traces in the running program, so no test may rely on a log that holds the fixture rows
// alone.
class TestE2eRead : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    // Qt Test calls this first to fill the table, then runs answers() once for each row.
    void answers_data();
    void answers();
    void inventory();
    void cardsConfigOpensTheAnswer();
    void eventLog();
    void userLogByLevel();
    void loginEvent();

private:
    Client loggedIn(const QByteArray& user, const QByteArray& password);
    // The answer to `line` up to the prompt of `user`, time masked.
    QByteArray ask(OperatorClient& c, const QByteArray& line, const QByteArray& user);

    // Members are destroyed in reverse order of declaration: the controller goes first, then the
    // bus, and last the sandbox that both were built on. Keep this order.
    std::unique_ptr<Sandbox> mSandbox;
    std::unique_ptr<PtyBus> mBus;
    std::unique_ptr<ZorProcess> mZor;
    // Zero stands for no port chosen yet; initTestCase() stops if it is still zero after the
    // search.
    quint16 mPort = 0;
};

// Everything the controller reads at startup, the database and the slot plan, is written before it
// is started. A failed check here makes Qt Test skip the test functions, though cleanupTestCase()
// still runs.
void TestE2eRead::initTestCase()
{
    mSandbox.reset(new Sandbox);
    QVERIFY(mSandbox->isValid());
    const QString db = mSandbox->appDir() + "/ssu.db";
    QVERIFY(QFile::copy(dbtest::shippedDb(), db));
    // QFile::copy() carries over the permissions of the source. If the shipped file is read-only
    // the copy would be too, and the fixture SQL could not be written to it.
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    mPort = freeLocalPort();
    QVERIFY(mPort != 0);
    bool ok = false;
    // The helper reports failure through ok, not by ending the test, so the flag has to be checked
    // or the tests would run on an incomplete fixture.
    dbtest::sqlite(db, fixtureSql(mPort), &ok);
    QVERIFY(ok);
    QVERIFY(mSandbox->writeFile("app/cardsConfig.json", SlotPlan));

    mBus.reset(new PtyBus(*mSandbox));
    QVERIFY(mBus->start());
    mZor.reset(new ZorProcess(*mSandbox));
    // No "emul" argument: the controller runs in normal mode and opens the card bus.
    QVERIFY(mZor->start({}));
    // Both the bus and the server must be up before the first login. On failure the program's
    // output so far is shown, as it usually tells why the port did not open.
    QVERIFY2(mZor->waitForLine("Port ttymxc1 opened!"), qPrintable(mZor->lines().join('\n')));
    // The line has to name the port written into the database, which shows that the controller
    // took its settings from this copy.
    QVERIFY(mZor->waitForLine("Server started! 0.0.0.0 " + QString::number(mPort)));
    // Before a program installs its handlers a signal has its default action, which for SIGTERM is
    // to end the process at once. Waiting here keeps a very short run from reaching that moment.
    QVERIFY(mZor->waitForSignalHandlers());
}

void TestE2eRead::cleanupTestCase()
{
    // The pointer is still null when initTestCase() failed before creating the process; there is
    // nothing to stop then.
    if (!mZor)
        return;
    QVERIFY_STOPS(*mZor);
}

// Goes through the login dialogue and returns a session that stands at its prompt, or null at the
// first step that differs. QVERIFY cannot be used here, because it returns without a value, so
// every caller has to check the pointer before using it.
Client TestE2eRead::loggedIn(const QByteArray& user, const QByteArray& password)
{
    Client client(new OperatorClient);
    if (!client->connectTo(mPort) || client->readUntil("Login: ") != "Login: ")
        return nullptr;
    client->sendLine(user);
    // The name is echoed: after "operator" the server must send "operator" and a line end, then
    // the password question, with nothing in between.
    if (client->readUntil("Password: ") != user + "\r\nPassword: ")
        return nullptr;
    client->sendLine(password);
    // The password must not be echoed: only a line end may come before the prompt. A notice or any
    // other text at this point makes the login fail as well.
    if (client->readUntil(prompt(user)) != "\r\n" + prompt(user))
        return nullptr;
    return client;
}

// Returns whatever arrives up to the next prompt and does not check that it begins with the echo
// of the line. A notice that ends in the same prompt would be taken for the answer, so a Security
// session should not be asked while another user is logging in.
QByteArray TestE2eRead::ask(OperatorClient& c, const QByteArray& line, const QByteArray& user)
{
    c.sendLine(line);
    return masked(c.readUntil(prompt(user), 15000));
}

// Each row gives a user, a command and the complete reply, from the echo to the next prompt. The
// three helpers stand for the shapes of a reply: rh() is echo and header, answer() adds a text
// with one line end, card() adds a text with an empty line after it. Choosing the wrong helper
// fails the row by a single line end.
void TestE2eRead::answers_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("reply");

    const auto rh = [](const QByteArray& line) { return line + "\r\n" + H; };
    const auto answer = [rh](const QByteArray& line, const QByteArray& text, const QByteArray& user) {
        return rh(line) + text + "\r\n" + prompt(user);
    };
    // A card command's answer: its lines and an empty line before the prompt.
    const auto card = [rh](const QByteArray& line, const QByteArray& text, const QByteArray& user) {
        return rh(line) + text + "\r\n\r\n" + prompt(user);
    };
    // These names also select the password in answers(); a further account would need a branch
    // there.
    const QByteArray op = "operator", adm = "admin", sec = "security";

    // Addresses, rights, and the card bus worker's answers.
    QTest::newRow("A05 get inv") << op << QByteArray("A05 get inv") << answer("A05 get inv", "Address error!", op);
    // A19 is in the slot plan, unlike A05, but as an address it is refused in the same way.
    QTest::newRow("A19 get inv") << op << QByteArray("A19 get inv") << answer("A19 get inv", "Address error!", op);
    // Commands may be shortened. "al" is the beginning of both "ala" and "allev" and is refused as
    // unknown; one more letter is enough for the next row to get the alarms.
    QTest::newRow("get al") << op << QByteArray("get al") << rh("get al") + "Unknown cmd!\r\n" + prompt(op);
    QTest::newRow("get ala") << op << QByteArray("get ala") << card("get ala", "No active alarms", op);
    QTest::newRow("get comb") << adm << QByteArray("get comb") << card("get comb", "Wrong slot number!", adm);
    QTest::newRow("get gnssport") << op << QByteArray("get gnssport")
                                  << answer("get gnssport", "Wrong channel!", op);
    // This reply and the next are the bare closing one: no echo and no header, just a line end and
    // the prompt, so none of the helpers fits.
    QTest::newRow("get bootState") << op << QByteArray("get bootState") << "\r\n" + prompt(op);
    QTest::newRow("get configuration") << op << QByteArray("get configuration") << "\r\n" + prompt(op);
    QTest::newRow("A05 get meas") << op << QByteArray("A05 get meas") << answer("A05 get meas", "Address error!", op);

    // Thresholds: 18 records of zeros, three lines each.
    QStringList zeros;
    // Gives 18 * 3 = 54 lines, for records 0 to 17, in the order in which the reply lists them.
    for (int r = 0; r < 18; ++r) {
        for (const char* name : { "TDEV_thr", "MTIE_thr", "df_F_thr" })
            zeros << QString("%1, %2, 0, 0, 0, 0, 0").arg(r).arg(name);
    }
    QTest::newRow("get thresholds") << op << QByteArray("get thresholds") << card("get thresholds", lines(zeros), op);
    QTest::newRow("get thresholds 17") << sec << QByteArray("get thresholds 17")
                                       << card("get thresholds 17", lines(zeros.mid(51)), sec);
    // The first number past the last record. The space before the line end belongs to the expected
    // text.
    QTest::newRow("get thresholds 18") << op << QByteArray("get thresholds 18")
                                       << card("get thresholds 18", "Wrong channel \r\n18", op);

    // Events: the texts, the levels of the block's kind from the store.
    QTest::newRow("get allev") << op << QByteArray("get allev")
                               << card("get allev", "0, Card inserted\r\n1, Card removed\r\n2, Module passive\r\n"
                                                    "3, Module active\r\n4, Active input changed\r\n"
                                                    "10, Card announced\r\n"
                                                    "101, Input status disqualification\r\n"
                                                    "102, Input frequency disqualification\r\n"
                                                    "103, Input cycle sync lost\r\n104, Input multicycle sync lost\r\n"
                                                    "105, Input signal present\r\n106, Input signal alarm\r\n"
                                                    "107, Input SSM changed\r\n108, Input type changed\r\n"
                                                    "109, Input error at the transmitting end\r\n"
                                                    "110, Input CRC error\r\n111, Input HDB3 error\r\n"
                                                    "112, Input frequency capture error\r\n"
                                                    "113, Input wait-to-restore time changed\r\n"
                                                    "114, Input measurement mode changed\r\n"
                                                    "115, Input sensibility ATE changed\r\n"
                                                    "116, Input sensibility CRC changed\r\n"
                                                    "117, Input sensibility multiframe changed\r\n"
                                                    "118, Input sensibility frame sync changed\r\n"
                                                    "119, Input sensibility HDB3 changed\r\n"
                                                    "120, Input sensibility word changed\r\n"
                                                    "121, Input SSM bit changed\r\n"
                                                    "200, Backup signal changed\r\n201, AFC loop fault 1\r\n"
                                                    "202, AFC loop fault 2\r\n"
                                                    "203, Internal USS signal disqualification\r\n"
                                                    "204, Synchronization AFC loop fault 1\r\n"
                                                    "205, Synchronization AFC loop fault 2\r\n"
                                                    "206, Synchronization 500 Hz fault\r\n"
                                                    "207, Output alarm\r\n211, Output signal type\r\n"
                                                    "212, No measurement messages\r\n"
                                                    "213, Output card status\r\n214, Output enabled in holdover\r\n"
                                                    "215, SSM auto mode\r\n216, SSM RAI bit\r\n217, Bypass mode\r\n"
                                                    "218, Output SSM\r\n219, SSM table\r\n220, Bypass priority\r\n"
                                                    "300, Measurement threshold exceeded, type 1\r\n"
                                                    "301, Measurement threshold exceeded, type 0\r\n"
                                                    "302, Measurement threshold exceeded, type 2\r\n"
                                                    "400, Generator warm-up\r\n401, Generator free run\r\n"
                                                    "402, Generator tracking\r\n403, Generator holdover\r\n"
                                                    "404, Generator error state\r\n406, Generator failure\r\n"
                                                    "407, Generator DDS failure\r\n"
                                                    "408, Generator measurement system failure\r\n"
                                                    "409, Generator control loop failure\r\n"
                                                    "410, Generator adjustment\r\n"
                                                    "411, Generator mode changed\r\n"
                                                    "413, Generator channel priority changed\r\n"
                                                    "414, Generator SSM processing changed\r\n"
                                                    "430, Combiner warm-up\r\n431, Combiner free run\r\n"
                                                    "432, Combiner tracking\r\n433, Combiner holdover\r\n"
                                                    "434, Combiner adjustment\r\n435, Combiner error state\r\n"
                                                    "436, Combiner active input changed\r\n"
                                                    "437, Combiner GNSS slot changed\r\n"
                                                    "500, Power input 1 failure\r\n501, Power input 2 failure\r\n"
                                                    "502, Fuse 1 failure\r\n503, Fuse 2 failure\r\n"
                                                    "504, Power block 1 missing\r\n505, Power block 2 missing\r\n"
                                                    "510, Cards configuration changed\r\n"
                                                    "511, User login\r\n512, Tags changed\r\n"
                                                    "513, Threshold alarms enabled\r\n514, Threshold changed\r\n"
                                                    "516, Software update complete\r\n"
                                                    "517, Software update failed\r\n"
                                                    "600, Distribution 500 Hz fault\r\n"
                                                    "700, GNSS warm-up\r\n701, GNSS free run\r\n"
                                                    "702, GNSS tracking\r\n703, GNSS holdover\r\n"
                                                    "704, GNSS adjustment\r\n705, GNSS error state\r\n"
                                                    "710, GNSS input signal disqualification\r\n"
                                                    "711, GNSS mode changed\r\n"
                                                    "712, GNSS receiver configuration error\r\n"
                                                    "713, GNSS reference signal changed\r\n"
                                                    "714, GNSS network configuration read back\r\n"
                                                    "715, GNSS input power on\r\n"
                                                    "716, GNSS input warning\r\n717, GNSS measurement mode changed\r\n"
                                                    "718, GNSS wait-to-restore time changed\r\n"
                                                    "719, GNSS SMA 1PPS mode changed\r\n"
                                                    "720, GNSS satellite systems changed\r\n"
                                                    "721, GNSS port PTP clock changed\r\n722, GNSS port SyncE changed\r\n"
                                                    "723, GNSS port QL mode changed\r\n724, GNSS port speed changed\r\n"
                                                    "725, GNSS noise threshold exceeded\r\n"
                                                    "726, GNSS configuration transfer failed",
                                       op);
    // Without a card type the command lists the management block's own events, a part of the "get
    // allev" list, each with its level. The levels come from the shipped database, so a change
    // there has to be followed here.
    QTest::newRow("get eve") << adm << QByteArray("get eve")
                             << card("get eve", "0, Card inserted, NOT_ALARM\r\n1, Card removed, MAJOR\r\n"
                                                "10, Card announced, NOT_ALARM\r\n500, Power input 1 failure, MAJOR\r\n"
                                                "501, Power input 2 failure, MAJOR\r\n502, Fuse 1 failure, MAJOR\r\n"
                                                "503, Fuse 2 failure, MAJOR\r\n504, Power block 1 missing, MAJOR\r\n"
                                                "505, Power block 2 missing, MAJOR\r\n"
                                                "510, Cards configuration changed, NOT_ALARM\r\n"
                                                "511, User login, NOT_ALARM\r\n512, Tags changed, NOT_ALARM\r\n"
                                                "513, Threshold alarms enabled, NOT_ALARM\r\n"
                                                "514, Threshold changed, NOT_ALARM\r\n"
                                                "516, Software update complete, NOT_ALARM\r\n"
                                                "517, Software update failed, MAJOR",
                                     adm);
    // An unknown card type is refused with a text of its own and does not fall back to the block's
    // list.
    QTest::newRow("get eve Foo") << op << QByteArray("get eve Foo") << card("get eve Foo", "Wrong card type \r\n18", op);

    // Tags.
    QTest::newRow("get channelTags") << op << QByteArray("get channelTags")
                                     << answer("get channelTags", "in0\r\nin1\r\nin2\r\nin3\r\nin4\r\nin5\r\nin6\r\n"
                                                                  "in7\r\nin8\r\nin9",
                                               op);
    QTest::newRow("get channelTags 10") << op << QByteArray("get channelTags 10")
                                        << answer("get channelTags 10", "Wrong tag index!", op);
    // The number at the end of the command word is checked: 4 is refused here, while the next
    // row's 2 is accepted and the answer is about the index "x" instead.
    QTest::newRow("get TagsDistr4") << op << QByteArray("get TagsDistr4") << answer("get TagsDistr4", "Wrong channel!", op);
    QTest::newRow("get TagsDistr2 x") << op << QByteArray("get TagsDistr2 x")
                                      << answer("get TagsDistr2 x", "Wrong output tag distrib index!", op);

    // The session's user, the accounts, and the refusals.
    QTest::newRow("get userinfo") << adm << QByteArray("get userinfo")
                                  << card("get userinfo", "127.0.0.1, admin, Administrator", adm);
    // The Security user is told that the command is unknown, not that the level is too low as in
    // the two rows below. The texts differ, so the rows must not be merged into one expectation.
    QTest::newRow("get users, Security") << sec << QByteArray("get users")
                                         << rh("get users") + "Unknown cmd!\r\n" + prompt(sec);
    QTest::newRow("get ssuDB, Administrator") << adm << QByteArray("get ssuDB")
                                              << answer("get ssuDB", "Not allowed to a user with this level!", adm);
    QTest::newRow("get ssuConfig, User") << op << QByteArray("get ssuConfig")
                                         << answer("get ssuConfig", "Not allowed to a user with this level!", op);

    // Log queries that the store never sees.
    QTest::newRow("date1 invalid") << op << QByteArray("get log 31.02.2020 10:00:00")
                                   << answer("get log 31.02.2020 10:00:00", "Error, date1 is invalid!", op);
    // The first date is valid here, so only the second can cause the refusal. The 31st of February
    // has the right form but is no calendar date.
    QTest::newRow("date2 invalid") << op << QByteArray("get log 01.02.2020 10:00:00 - 31.02.2020 10:00:00")
                                   << answer("get log 01.02.2020 10:00:00 - 31.02.2020 10:00:00",
                                             "Error, date2 is invalid!", op);
    QTest::newRow("A19 get log") << op << QByteArray("A19 get log") << answer("A19 get log", "Address error!", op);
    // The date is a valid one, so that the address alone decides the answer.
    QTest::newRow("A19 get log with a date") << op << QByteArray("A19 get log 01.02.2020 10:00:00")
                                             << answer("A19 get log 01.02.2020 10:00:00", "Address error!", op);
}

// Logs in afresh for each row, so no row depends on what an earlier one left in its session.
void TestE2eRead::answers()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, reply);
    // Any name other than the first two gets the Security password, so a mistyped user in the
    // table shows up as a failed login.
    const QByteArray password = user == "operator" ? "operator1" : user == "admin" ? "admin1" : "security1";
    Client c = loggedIn(user, password);
    QVERIFY(c);
    QCOMPARE(ask(*c, line, user), reply);
    // After the prompt nothing more may come. This catches a second answer or a late line that the
    // comparison above, which ends at the prompt, would not see.
    QCOMPARE(c->readFor(200), QByteArray());
}

// The inventory of the shelf: the block's line only. Its versions are not
// pinned here.
void TestE2eRead::inventory()
{
    Client c = loggedIn("operator", "operator1");
    QVERIFY(c);
    const QByteArray reply = ask(*c, "get inv", "operator");
    // The start, the end and the number of line ends together prove that there is exactly one
    // inventory line, while its serial number and versions stay free.
    QVERIFY2(reply.startsWith("get inv\r\n" + H + "A18, CardBM, SN "), reply.constData());
    QVERIFY2(reply.endsWith("\r\n\r\n" + prompt("operator")), reply.constData());
    QCOMPARE(reply.count("\r\n"), 4); // the command, the header, the one line, the empty line
}

// The open answer first, then the slot plan with the configured supply.
void TestE2eRead::cardsConfigOpensTheAnswer()
{
    Client c = loggedIn("operator", "operator1");
    QVERIFY(c);
    // Echo and header come twice, but there is no prompt between the two parts, so one ask()
    // returns them together. If a prompt were ever sent after the first part, the comparison would
    // fail there.
    QCOMPARE(ask(*c, "get cardsConfig", "operator"),
             "get cardsConfig\r\n" + H + "\r\n" + "get cardsConfig\r\n" + H + "A18, CardBM\r\nA19, CardPower\r\n\r\n"
                 + prompt("operator"));
}

// The latest 20 rows by default, in time order; the rows of a window.
void TestE2eRead::eventLog()
{
    Client c = loggedIn("operator", "operator1");
    QVERIFY(c);
    // The fixture row as the log prints it, its columns joined by a comma and a space: row(5) is
    // "4102445300, 4102445300, 18, 5, 0, -1, row 05".
    const auto row = [](int i) {
        const qint64 t = T2100 + 100 * i;
        return QString("%1, %1, 18, 5, 0, -1, row %2").arg(t).arg(i, 2, 10, QLatin1Char('0')).toUtf8();
    };

    QByteArray reply = ask(*c, "get log", "operator");
    QVERIFY2(reply.endsWith("\r\n\r\n" + prompt("operator")), reply.constData());
    // Of the 25 fixture rows the latest 20 are 05 to 24, so row 04 is the first one left out. The
    // program's own rows are older than all of them and cannot take a place.
    QVERIFY(!reply.contains("row 04"));
    int at = 0;
    // Each search starts where the previous row was found. A missing row gives -1 and one out of
    // order is not found after that place either, so both fail the check.
    for (int i = 5; i < 25; ++i) {
        const int next = reply.indexOf(row(i) + "\r\n", at);
        QVERIFY2(next > at, row(i).constData());
        at = next;
    }

    // The bounds are 1000 and 1500 seconds after T2100, the exact times of rows 10 and 15, and
    // both rows are expected: the window includes its ends. The dates must be taken as UTC for
    // this to hold.
    reply = ask(*c, "get log 01.01.2100 00:16:40 - 01.01.2100 00:25:00", "operator");
    for (int i = 0; i < 25; ++i)
        QCOMPARE(reply.contains(row(i)), i >= 10 && i <= 15);
    QVERIFY(reply.startsWith("get log 01.01.2100 00:16:40 - 01.01.2100 00:25:00\r\n" + H));

    // A single date sets the beginning and leaves the end open: 00:38:20 is 2300 seconds, the time
    // of row 23, so rows 23 and 24 remain.
    reply = ask(*c, "get log 01.01.2100 00:38:20", "operator");
    for (int i = 0; i < 25; ++i)
        QCOMPARE(reply.contains(row(i)), i >= 23);
}

// A User reads the own rows from the own address; Security reads all.
void TestE2eRead::userLogByLevel()
{
    // The operator has to be logged in before the Security session below opens. The other way
    // round, the login notice would reach that session and be taken for its first answer.
    Client user = loggedIn("operator", "operator1");
    QVERIFY(user);
    QByteArray reply = ask(*user, "get ulg", "operator");
    QVERIFY2(reply.contains(QByteArray::number(T2100) + ", 18, operator, 1, 127.0.0.1, fixture own"), reply.constData());
    QVERIFY(!reply.contains("fixture elsewhere"));
    QVERIFY(!reply.contains("fixture admin"));
    // Nor may rows of the Security account show, such as those its logins in earlier tests may
    // have left.
    QVERIFY(!reply.contains("security"));

    Client security = loggedIn("security", "security1");
    QVERIFY(security);
    reply = ask(*security, "get ulgs", "security");
    for (const char* text : { "fixture own", "fixture elsewhere", "fixture admin" })
        QVERIFY2(reply.contains(text), text);

    // The window runs from 30 to 90 seconds after T2100. The rows lie at 0, 60 and 120, so only
    // the middle one fits.
    reply = ask(*security, "get ulg 01.01.2100 00:00:30 - 01.01.2100 00:01:30", "security");
    QVERIFY(!reply.contains("fixture own"));
    QVERIFY(reply.contains("fixture elsewhere"));
    QVERIFY(!reply.contains("fixture admin"));
    user->close();
    security->close();
}

// Security on A and a User on B; an Administrator logs in on C: A gets the
// notice, B and C nothing more than their own dialogue.
void TestE2eRead::loginEvent()
{
    const QByteArray trap = "TRAP, A18, CardBM, User login, 511, NOT_ALARM, chan 0, ";
    // The Security session comes first so that it is already listening when the others log in. Its
    // own login must not be announced to it: the first thing read from it below has to be the
    // operator's notice.
    Client a = loggedIn("security", "security1");
    QVERIFY(a);
    Client b = loggedIn("operator", "operator1");
    QVERIFY(b);
    // A User's login reaches the Security session too.
    QCOMPARE(masked(a->readUntil(prompt("security"), 10000)),
             "\r\n" + H + trap + "operator, 127.0.0.1\r\n" + prompt("security"));

    Client c = loggedIn("admin", "admin1");
    QVERIFY(c);
    // Reading this notice first shows that the event has gone out, so the silence checked next on
    // the other sessions means something.
    QCOMPARE(masked(a->readUntil(prompt("security"), 10000)),
             "\r\n" + H + trap + "admin, 127.0.0.1\r\n" + prompt("security"));
    // The longest wait is for the User, who was logged in when the Administrator came and would be
    // the one to get a notice by mistake.
    QCOMPARE(b->readFor(1000), QByteArray());
    QCOMPARE(c->readFor(200), QByteArray());
    // One notice for each login: a repeated one would still be waiting here.
    QCOMPARE(a->readFor(200), QByteArray());
}

// Provides a main() with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestE2eRead)
#include "tst_e2e_read.moc"
