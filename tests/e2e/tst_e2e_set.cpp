// The built controller and the set and register commands. In emulator mode
// with A02 and A18 in its card plan: the answers over TCP for each level,
// the user-log rows, the shell commands in commands.log and the cleared
// measurement log. In normal mode on a pseudo-terminal bus with cards
// announced in 2, 7 and 10: the frames of the controller words and of the
// register command.

#include "busframes.h"
#include "e2eshelf.h"
#include "ptybus.h"

#include <QRegularExpression>
#include <QTest>
#include <QSignalSpy>

namespace {

// A reply with its header line shown as "H".
QByteArray masked(const QByteArray& reply)
{
    QString text = QString::fromUtf8(reply);
    text.replace(QRegularExpression("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d, ZOR-003, SSU\r\n"), "H");
    return text.toUtf8();
}

using e2e::logInAs;

// The next reply up to the prompt, header masked; alarm and event lines,
// which may come at any time, are passed over.
QByteArray nextReply(OperatorClient& op, const QByteArray& user, int timeoutMs = 10000)
{
    return masked(e2e::readPastTraps(op, user + "@SSU-> ", timeoutMs));
}

QByteArray ask(OperatorClient& op, const QByteArray& user, const QByteArray& line)
{
    op.sendLine(line);
    return nextReply(op, user);
}

QStringList userLogRows(const QString& db)
{
    return dbtest::sqliteRows(db, "SELECT slot, user, command FROM UserLog WHERE command LIKE '%set%' OR command LIKE '%R1%' "
                                  "ORDER BY rowid;");
}

} // namespace

class TestE2eSet : public QObject {
    Q_OBJECT
private slots:
    void emulatorSessions();
    void framesOnTheBus();
};

void TestE2eSet::emulatorSessions()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, R"([{"slot":"A02","cardType":"CardInput"},{"slot":"A18","cardType":"CardBM"}])",
                              port, loopback::E2eSet));
    const QString db = sandbox.appDir() + "/ssu.db";
    bool ok = false;
    dbtest::sqlite(db, "DELETE FROM MeasLog; INSERT INTO MeasLog (channel, type, sectime) VALUES "
                       "(0, 0, 1706745599), (0, 0, 1706745600), (0, 0, 1706745601);",
                   &ok);
    QVERIFY(ok);
    ZorProcess zor(sandbox);
    QVERIFY(zor.start({ "emul" }));

    OperatorClient user;
    QVERIFY(logInAs(zor, user, port, "operator", "operator1"));
    const QByteArray P = "operator@SSU-> ";
    QCOMPARE(ask(user, "operator", "set freset"), "set freset\r\nHNot allowed to a user with this level!\r\n" + P);
    QCOMPARE(ask(user, "operator", "A05 R102"), "A05 R102\r\nHNot allowed to a user with this level!\r\n" + P);

    OperatorClient admin;
    QVERIFY(logInAs(zor, admin, port, "admin", "admin1"));
    const QByteArray PA = "admin@SSU-> ";
    QCOMPARE(ask(admin, "admin", "set freset"), "set freset\r\nHNot allowed to a user with this level!\r\n" + PA);
    // The emulator's card in slot 2 is there once a get reaches it.
    QVERIFY2(e2e::waitForCard(admin, "admin", "A02"), "the emulator's card in slot 2 never answered");
    QCOMPARE(ask(admin, "admin", "A02 set freset"), "A02 set freset\r\nHAddress error!\r\n" + PA);
    QCOMPARE(ask(admin, "admin", "A05 set freset"), "A05 set freset\r\nHAddress error!\r\n" + PA);
    QCOMPARE(ask(admin, "admin", "set date 15.03.2024"),
             "set date 15.03.2024\r\nHWrong datetime format! Use format yyyy.MM.dd-HH:mm:ss\r\n" + PA);

    OperatorClient sec;
    QVERIFY(logInAs(zor, sec, port, "security", "security1"));
    const QByteArray PS = "security@SSU-> ";
    sec.sendLine("set date 2024.03.15-10:00:00");
    // Answered with nothing: the next answer is the next line's.
    QTRY_VERIFY_WITH_TIMEOUT(sandbox.commandsLog().contains("/etc/init.d/S60zor restart"), 30000);
    const QStringList clock = sandbox.commandsLog();
    const int at = clock.indexOf("date -s \"2024.03.15-10:00:00\"");
    QVERIFY2(at >= 0, qPrintable(clock.join('\n')));
    QCOMPARE(clock.mid(at, 3), (QStringList { "date -s \"2024.03.15-10:00:00\"", "hwclock -w -u",
                                              "/etc/init.d/S60zor restart" }));
    QCOMPARE(ask(sec, "security", "set updateBin"), "set updateBin\r\nHCommand complete\r\n" + PS);
    QTRY_COMPARE_WITH_TIMEOUT(sandbox.commandsLog().last(), QString("/etc/init.d/S60zor replace"), 10000);
    QCOMPARE(ask(sec, "security", "set measreset 20"), "set measreset 20\r\nHWrong meas channel!\r\n" + PS);
    QCOMPARE(ask(sec, "security", "set clearlog Meas 01.02.2024"),
             "set clearlog Meas 01.02.2024\r\nHCommand complete\r\n" + PS);
    // (The emulator's own measurements come in with today's times.)
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(db, "SELECT sectime FROM MeasLog WHERE sectime < 1706746000 ORDER BY sectime;"),
                              (QStringList { "1706745600", "1706745601" }), 10000);
    QCOMPARE(ask(sec, "security", "set clearlog Meas 2024.02.01"),
             "set clearlog Meas 2024.02.01\r\nHWrong datetime format! Use format dd.MM.yyyy HH:mm:ss\r\n" + PS);
    QCOMPARE(ask(sec, "security", "set clearlog Foo"), "set clearlog Foo\r\nHCommand error\r\n" + PS);
    QCOMPARE(ask(sec, "security", "A02 set resthr"), "A02 set resthr\r\nHAddress error!\r\n" + PS);

    QTRY_COMPARE_WITH_TIMEOUT(userLogRows(db),
                              (QStringList { "-1|operator|A05 R102", "2|admin|A02 set freset", "5|admin|A05 set freset",
                                             "18|security|set date 2024.03.15-10:00:00", "18|security|set updateBin",
                                             "18|security|set measreset 20", "18|security|set clearlog Meas 01.02.2024",
                                             "18|security|set clearlog Foo", "2|security|A02 set resthr" }),
                              10000);
    // Clearing the user log keeps the clearing line's own row, stored
    // before its answer.
    QCOMPARE(ask(sec, "security", "set clearlog User"), "set clearlog User\r\nHCommand complete\r\n" + PS);
    QCOMPARE(dbtest::sqliteRows(db, "SELECT slot, user, command FROM UserLog ORDER BY rowid;"),
             QStringList { "18|security|set clearlog User" });
}

void TestE2eSet::framesOnTheBus()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox,
                              R"([{"slot":"A02","cardType":"CardInput"},{"slot":"A07","cardType":"CardGenerator"},)"
                              R"({"slot":"A10","cardType":"CardOutput"},{"slot":"A18","cardType":"CardBM"}])",
                              port, loopback::E2eSet));
    ZorProcess zor(sandbox);
    QVERIFY(zor.start({}));
    OperatorClient sec;
    QVERIFY(logInAs(zor, sec, port, "security", "security1"));
    OperatorClient admin;
    QVERIFY(logInAs(zor, admin, port, "admin", "admin1"));
    PtyBus bus(sandbox);
    QVERIFY(bus.start());
    BusFrames frames(bus);
    QVERIFY(zor.waitForLine("Port ttymxc1 opened!", 5000));
    const QByteArray PS = "security@SSU-> ", PA = "admin@SSU-> ";

    // The three cards announce themselves until both sessions heard of them.
    const QByteArray announce = QByteArray::fromHex("77043F020063 77043F07022C 77043F0A04D7");
    const QList<QByteArray> announced { "A02", "A07", "A10" };
    QVERIFY(e2e::waitForTraps(sec, PS, announced, [&bus, &announce] { bus.write(announce); }));
    QVERIFY(e2e::waitForTraps(admin, PA, announced));

    const auto expectFrame = [&frames](const QString& frame) {
        const QStringList got = frames.readUntil(frame, 10000);
        return got.value(got.size() - 1) == frame;
    };
    QCOMPARE(ask(sec, "security", "A07 set deb ON"), "A07 set deb ON\r\nHCommand complete\r\n" + PS);
    QVERIFY(expectFrame("77 05 08 07 0E 01 96"));
    QCOMPARE(ask(sec, "security", "A07 set deb on"), "A07 set deb on\r\nHCommand error\r\n" + PS);
    QCOMPARE(ask(sec, "security", "A02 set serialNum 3 2024 17"),
             "A02 set serialNum 3 2024 17\r\nHCommand complete\r\n" + PS);
    QVERIFY(expectFrame("77 09 08 02 21 03 E8 07 11 00 45"));
    QCOMPARE(ask(sec, "security", "A02 set serialNum 256 1 1"), "A02 set serialNum 256 1 1\r\nHCommand error\r\n" + PS);
    QCOMPARE(ask(sec, "security", "A02 set serialNum 1 70000 1"),
             "A02 set serialNum 1 70000 1\r\nHCommand error\r\n" + PS);
    QCOMPARE(ask(sec, "security", "set measreset"), "set measreset\r\nHCommand complete\r\n" + PS);
    QVERIFY(expectFrame("77 05 08 0A 10 FF 72"));

    // Register access from an Administrator; slot 5 holds no card.
    QCOMPARE(ask(admin, "admin", "A05 R102"), "A05 R102\r\nHRegistry command sended\r\n" + PA);
    QVERIFY(expectFrame("77 07 02 05 00 01 02 00 11"));
    QCOMPARE(ask(admin, "admin", "A05 W20A 12 34"), "A05 W20A 12 34\r\nHRegistry command sended\r\n" + PA);
    QVERIFY(expectFrame("77 08 02 05 01 02 0A 34 12 4C"));
    QCOMPARE(ask(admin, "admin", "a18 w531 01 02 03 04 05"),
             "a18 w531 01 02 03 04 05\r\nHRegistry command sended\r\n" + PA);
    QVERIFY(expectFrame("77 0B 02 12 01 05 31 05 04 03 02 01 85"));
    QCOMPARE(ask(admin, "admin", "A19 R102"), "A19 R102\r\nHAddress error!\r\n" + PA);
    QCOMPARE(ask(admin, "admin", "A05 R1 02"), "A05 R1 02\r\nHUnknown command!\r\n" + PA);
    QTRY_COMPARE_WITH_TIMEOUT(
        dbtest::sqliteRows(sandbox.appDir() + "/ssu.db", "SELECT slot FROM UserLog WHERE command = 'A05 R102';"),
        QStringList { "5" }, 10000);

    // The factory reset: refused without the factory database, nothing sent;
    // with it, the frame to every card and no answer.
    QVERIFY(QFile::remove(sandbox.appDir() + "/ssu_default.db"));
    QCOMPARE(ask(sec, "security", "set freset"),
             "set freset\r\nHFactory reset error! Default DB file didn't exists!!\r\n" + PS);
    QVERIFY(sandbox.writeFile("app/ssu_default.db", "db"));
    const QString reset = "77 04 08 7F 0D FC";
    sec.sendLine("set freset");
    QVERIFY(expectFrame(reset));
    QCOMPARE(frames.countSeen(reset), 1);
    QCOMPARE(nextReply(sec, "security", 500), QByteArray());

    // The refused words sent nothing.
    const auto count = [&frames](const QString& start) {
        int n = 0;
        for (const QString& f : frames.seen())
            n += f.startsWith(start) ? 1 : 0;
        return n;
    };
    QCOMPARE(count("77 05 08 07 0E"), 1);
    QCOMPARE(count("77 09 08 02 21"), 1);
}

QTEST_GUILESS_MAIN(TestE2eSet)
#include "tst_e2e_set.moc"
