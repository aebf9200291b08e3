// The log queries through the interpreter's parse chain, without a thread:
// per line and level the request the database store gets or the reply; and
// the reading of the window's date-time texts.

#include "chainrecorder.h"
#include "logrequest.h"

#include <QTest>
#include <QSignalSpy>

// Sends typed lines through a recorder of the parse chain and compares the list of texts it
// returns, either one "logs ..." request or the replies and closes. The expected request is built
// by a small helper from table, window and channel, so a row states only what its line should
// change. The row's user decides the level, and one name without an account covers the refusals. A
// second table checks the date-time reader by itself, including values the query rows do not
// reach, such as times before 1970.
class TestLogQueries : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void dateTimes_data();
    void dateTimes();

private:
    // One recorder serves all rows, so each parse must return only what its own line caused;
    // anything left from an earlier row would make the lists differ.
    ChainRecorder mRec;
};

void TestLogQueries::lines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("expected");

    const QString op = "operator", adm = "admin", sec = "security", ghost = "ghost";
    // Both bounds are exact UTC seconds, so the rows hold in any time zone of the test machine.
    // The second is one day of 86400 seconds later, 1580637600.
    const qlonglong feb1 = 1580551200; // 01.02.2020 10:00:00 UTC
    const qlonglong feb2 = feb1 + 86400;
    // Spells a request as the recorder writes it. A bound of 0 means that side of the window was
    // not typed, and channel -1 that no channel was: "get log" gives "logs EventLog 0 0 20 -1".
    const auto logs = [](const QString& table, qlonglong tm1, qlonglong tm2, int channel) {
        return QStringList { QString("logs %1 %2 %3 20 %4").arg(table).arg(tm1).arg(tm2).arg(channel) };
    };

    // Event log, every level.
    for (const QString& user : { op, adm, sec })
        QTest::addRow("log, %s", qPrintable(user)) << "get log" << user << logs("EventLog", 0, 0, -1);
    // The slot address is checked but leaves no trace in the request: A05 gives the same text as
    // no address at all.
    QTest::newRow("A05 get logs") << "A05 get logs" << op << logs("EventLog", 0, 0, -1);
    QTest::newRow("A07 get log, no card") << "A07 get log" << op << logs("EventLog", 0, 0, -1);
    QTest::newRow("A19 get log") << "A19 get log" << op << QStringList { "reply(1,1) Address error!" };
    QTest::newRow("window") << "get log 01.02.2020 10:00:00 - 02.02.2020 10:00:00" << op
                            << logs("EventLog", feb1, feb2, -1);
    QTest::newRow("start only") << "get log 01.02.2020 10:00:00" << op << logs("EventLog", feb1, 0, -1);
    QTest::newRow("end only") << "get log - 02.02.2020 10:00:00" << op << logs("EventLog", 0, feb2, -1);
    // The bounds go on in the order typed, neither swapped nor refused, so the larger value comes
    // first in the request.
    QTest::newRow("end before start") << "get log 02.02.2020 10:00:00 - 01.02.2020 10:00:00" << op
                                      << logs("EventLog", feb2, feb1, -1);
    QTest::newRow("blanks around the minus") << "get logs  01.02.2020 10:00:00   -  02.02.2020 10:00:00" << op
                                             << logs("EventLog", feb1, feb2, -1);
    // The date has the right shape but is not in the calendar. It is answered with an error that
    // names the date and is not rounded to a nearby day, and no request goes out.
    QTest::newRow("31 February") << "get log 31.02.2020 10:00:00" << op
                                 << QStringList { "reply(1,1) Error, date1 is invalid!" };
    QTest::newRow("hour 24") << "get log 01.02.2020 24:00:00" << op
                             << QStringList { "reply(1,1) Error, date1 is invalid!" };
    QTest::newRow("second date bad") << "get log 01.02.2020 10:00:00 - 31.02.2020 10:00:00" << op
                                     << QStringList { "reply(1,1) Error, date2 is invalid!" };
    // The first date is checked first and ends the line, so one reply comes and not two.
    QTest::newRow("both dates bad") << "get log 31.02.2020 10:00:00 - 31.02.2020 10:00:00" << op
                                    << QStringList { "reply(1,1) Error, date1 is invalid!" };
    // The address is checked before the dates, so the bad date is never mentioned.
    QTest::newRow("bad date behind a bad address") << "A19 get log 31.02.2020 10:00:00" << op
                                                   << QStringList { "reply(1,1) Address error!" };
    // A date without its time is no log query: the get command takes it.
    QTest::newRow("date without time") << "get log 01.02.2020" << op << QStringList { "close" };
    QTest::newRow("trailing blank") << "get log " << op << QStringList { "reply(1,1) Unknown command!" };

    // Measurement log and its channel list.
    QTest::newRow("mlg 3 from") << "get mlg 3 01.02.2020 10:00:00" << op << logs("MeasLog", feb1, 0, 3);
    QTest::newRow("mlgs") << "get mlgs" << adm << logs("MeasLog", 0, 0, -1);
    // The channel is read as a number, so the leading zero is gone from the request.
    QTest::newRow("mlg 07") << "get mlg 07" << op << logs("MeasLog", 0, 0, 7);
    QTest::newRow("mlg 99 window") << "get mlgs 99 01.02.2020 10:00:00 - 02.02.2020 10:00:00" << sec
                                   << logs("MeasLog", feb1, feb2, 99);
    QTest::newRow("reclist") << "get reclist" << op << logs("MeasLog, reclist", 0, 0, -1);
    // The number after reclist is accepted but not passed on: the channel stays -1, as without it.
    QTest::newRow("reclist 3") << "get reclist 3" << op << logs("MeasLog, reclist", 0, 0, -1);
    // A channel has at most two digits, as 99 above shows. With three the line is no measurement
    // query and ends in "close", not in an error about the channel.
    QTest::newRow("mlg 123: no channel") << "get mlg 123" << op << QStringList { "close" };
    QTest::newRow("mlg date1 bad") << "get mlg 1 01.13.2020 10:00:00" << op
                                   << QStringList { "reply(1,1) Error, date1 is invalid!" };

    // User log: the session's user, address and level name the rows.
    QTest::newRow("ulg, Administrator") << "get ulg" << adm << logs("UserLog,admin,10.0.0.5,1", 0, 0, -1);
    QTest::newRow("ulgs, User, window") << "get ulgs 01.02.2020 10:00:00 - 02.02.2020 10:00:00" << op
                                        << logs("UserLog,operator,10.0.0.5,0", feb1, feb2, -1);
    QTest::newRow("ulg, Security") << "get ulg" << sec << logs("UserLog,security,10.0.0.5,2", 0, 0, -1);

    // A user without an account.
    const QStringList unknown { "reply(0,0) Unknown cmd!", "close" };
    // Without an account the line gets two entries, the reply and then the close; the list
    // comparison also checks their order.
    QTest::newRow("log, no account") << "get log" << ghost << unknown;
    QTest::newRow("mlg, no account") << "get mlg 3" << ghost << unknown;
    QTest::newRow("reclist, no account") << "get reclist" << ghost << unknown;
    QTest::newRow("ulg, no account") << "get ulg" << ghost << unknown;
    // The address check precedes the account check too: the same user gets the address error
    // alone, with no close after it.
    QTest::newRow("address before rights") << "A19 get ulg" << ghost << QStringList { "reply(1,1) Address error!" };
}

void TestLogQueries::lines()
{
    QFETCH(QString, line);
    QFETCH(QString, user);
    QFETCH(QStringList, expected);
    // Compares whole lists, so an extra reply or a missing close fails the row just as a wrong
    // text does.
    QCOMPARE(mRec.parse(line, user), expected);
}

void TestLogQueries::dateTimes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qlonglong>("secs");
    QTest::newRow("epoch") << "01.01.1970 00:00:00" << true << 0LL;
    // A valid time can be negative, so validity has to come from the returned bool and cannot be
    // read from the sign of the seconds.
    QTest::newRow("before the epoch") << "31.12.1969 23:59:59" << true << -1LL;
    QTest::newRow("leap day") << "29.02.2024 12:00:00" << true << 1709208000LL;
    // 2023 has no 29 February. In this row and the other refused ones the 0 only fills the column
    // and is not compared.
    QTest::newRow("no leap day") << "29.02.2023 12:00:00" << false << 0LL;
    // A local summer-time gap is no gap in UTC.
    QTest::newRow("spring gap") << "29.03.2020 02:30:00" << true << 1585449000LL;
    QTest::newRow("no time") << "01.02.2020" << false << 0LL;
    QTest::newRow("ISO order") << "2020.02.01 10:00:00" << false << 0LL;
    QTest::newRow("minute 60") << "01.02.2020 10:60:00" << false << 0LL;
    QTest::newRow("letters") << "aa.bb.cccc dd:ee:ff" << false << 0LL;
}

void TestLogQueries::dateTimes()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qlonglong, secs);
    qlonglong got = 0;
    // The result arrives through got, so the call must run before the seconds are compared. They
    // are compared only for a valid text, which leaves open what got holds after a refusal.
    QCOMPARE(logrequest::toSeconds(text, got), valid);
    if (valid)
        QCOMPARE(got, secs);
}

QTEST_GUILESS_MAIN(TestLogQueries)
#include "tst_logqueries.moc"
