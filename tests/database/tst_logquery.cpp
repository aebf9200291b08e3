// How a log request's table text and bounds are read, without a database.

#include "logquery.h"

#include <QTest>
#include <QSignalSpy>

using logquery::Bounds;
using logquery::Form;

// QTest keeps each table cell under its meta type, so both enums are declared here, at global
// scope, before addColumn and QFETCH use them.
Q_DECLARE_METATYPE(logquery::Form)
Q_DECLARE_METATYPE(logquery::Bounds)

class TestLogQuery : public QObject {
    Q_OBJECT
private slots:
    void classify_data();
    void classify();
    void bounds_data();
    void bounds();
};

// Each row is one run of classify(). The cells are streamed in the order of the addColumn calls,
// so a new column needs a value at the same place in every row.
void TestLogQuery::classify_data()
{
    QTest::addColumn<QString>("tableName");
    QTest::addColumn<Form>("form");
    QTest::addColumn<QString>("answerName");
    QTest::addColumn<bool>("partsMissing");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("levelIsNumber");

    QTest::newRow("event log") << "EventLog" << Form::EventLog << "EventLog" << false << "" << "" << 0 << true;
    // The trailing space stays: the name is compared untrimmed, and the answer repeats the
    // request's text, space included.
    QTest::newRow("event log, not exact") << "EventLog " << Form::None << "EventLog " << false << "" << "" << 0 << true;
    QTest::newRow("measurements") << "MeasLog" << Form::MeasLog << "MeasLog" << false << "" << "" << 0 << true;
    // The measurement log is found anywhere in the text, and the answer carries the bare table
    // name instead of the text asked for.
    QTest::newRow("measurements inside a text") << "xMeasLogx" << Form::MeasLog << "MeasLog" << false << "" << ""
                                                << 0 << true;
    QTest::newRow("channel list") << "MeasLog, reclist" << Form::MeasChannels << "MeasLog" << false << "" << "" << 0
                                  << true;
    QTest::newRow("user log") << "UserLog,bob,10.0.0.5,1" << Form::UserLog << "UserLog" << false << "bob"
                              << "10.0.0.5" << 1 << true;
    // Empty parts count: this text has four parts and level 2. Were they dropped, two would be
    // left and partsMissing would be true.
    QTest::newRow("user log, empty parts kept") << "UserLog,,,2" << Form::UserLog << "UserLog" << false << "" << ""
                                                << 2 << true;
    // With a part missing, none is passed on: user stays empty although "bob" was given, and
    // levelIsNumber keeps its true since no level was read.
    QTest::newRow("user log, three parts") << "UserLog,bob,10.0.0.5" << Form::UserLog << "UserLog" << true << ""
                                           << "" << 0 << true;
    // Level 0 alone would look like a real level; levelIsNumber tells the two apart.
    QTest::newRow("user log, level not a number") << "UserLog,bob,10.0.0.5,Security" << Form::UserLog << "UserLog"
                                                  << false << "bob" << "10.0.0.5" << 0 << false;
    // The search for the measurement log wins over the leading UserLog, even when the match is a
    // user's name.
    QTest::newRow("user named like the measurement log")
        << "UserLog,MeasLog,10.0.0.5,0" << Form::MeasLog << "MeasLog" << false << "" << "" << 0 << true;
    QTest::newRow("user named like the channel list")
        << "UserLog,reclistMeasLog,1,0" << Form::MeasChannels << "MeasLog" << false << "" << "" << 0 << true;
    QTest::newRow("other") << "Users" << Form::None << "Users" << false << "" << "" << 0 << true;
}

void TestLogQuery::classify()
{
    QFETCH(QString, tableName);
    QFETCH(Form, form);
    QFETCH(QString, answerName);
    QFETCH(bool, partsMissing);
    QFETCH(QString, user);
    QFETCH(QString, address);
    QFETCH(int, level);
    QFETCH(bool, levelIsNumber);

    const logquery::Request r = logquery::classify(tableName);
    QCOMPARE(r.form, form);
    QCOMPARE(r.answerName, answerName);
    QCOMPARE(r.partsMissing, partsMissing);
    QCOMPARE(r.user, user);
    QCOMPARE(r.address, address);
    QCOMPARE(r.level, level);
    QCOMPARE(r.levelIsNumber, levelIsNumber);
}

// A zero stands for a bound that was not given, so (1, 0) is a start without an end.
void TestLogQuery::bounds_data()
{
    QTest::addColumn<qlonglong>("tm1");
    QTest::addColumn<qlonglong>("tm2");
    QTest::addColumn<Bounds>("bounds");

    QTest::newRow("none") << qlonglong(0) << qlonglong(0) << Bounds::Latest;
    QTest::newRow("start") << qlonglong(1) << qlonglong(0) << Bounds::From;
    QTest::newRow("both") << qlonglong(1) << qlonglong(2) << Bounds::Window;
    // The order of the two is not checked: 5 to 2 is still a window.
    QTest::newRow("start after end") << qlonglong(5) << qlonglong(2) << Bounds::Window;
    QTest::newRow("end alone") << qlonglong(0) << qlonglong(2) << Bounds::Refused;
    QTest::newRow("negative start") << qlonglong(-1) << qlonglong(0) << Bounds::Refused;
    // A valid start does not save a negative end.
    QTest::newRow("negative end") << qlonglong(5) << qlonglong(-1) << Bounds::Refused;
}

void TestLogQuery::bounds()
{
    QFETCH(qlonglong, tm1);
    QFETCH(qlonglong, tm2);
    QFETCH(Bounds, bounds);
    QCOMPARE(logquery::bounds(tm1, tm2), bounds);
}

QTEST_GUILESS_MAIN(TestLogQuery)
#include "tst_logquery.moc"
