// Who may connect, without sockets, on a clock the test sets: the login time,
// the cap on connections still logging in and each address's share of it,
// the newcomer that takes a silent connection's place, the addresses held
// back after failed login steps (expired logins and silent closes among
// them) with holds that grow, the text of the row that says so, and the
// bound on rows of connections not logged in.

#include "admission.h"

#include <QtTest>

using namespace admission;

Q_DECLARE_METATYPE(QVector<qint64>)

namespace {

const QString kA = "127.0.0.9";
const QString kB = "127.0.0.10";

QString source(int i)
{
    return QString("127.0.2.%1").arg(i);
}

// Failed steps from kA at `times`; what each call returned.
QVector<qint64> failAt(Admission& admission, const QVector<qint64>& times)
{
    QVector<qint64> results;
    for (const qint64 t : times)
        results << admission.failed(kA, t);
    return results;
}

QVector<qint64> range(qint64 from, int count, qint64 step)
{
    QVector<qint64> times;
    for (int i = 0; i < count; ++i)
        times << from + i * step;
    return times;
}

} // namespace

class TestAdmission : public QObject {
    Q_OBJECT
private slots:
    void capOnConnectionsLoggingIn();
    void shareOfOneAddress();
    void newcomerTakesTheSilentPlace();
    void leavingWithoutLogin_data();
    void leavingWithoutLogin();
    void loginTime_data();
    void loginTime();
    void penalty_data();
    void penalty();
    void heldAddressIsRefusedOthersAreNot();
    void heldBackRow();
    void forgottenAddresses();
    void rowBound_data();
    void rowBound();
    void rowSummary();
};

void TestAdmission::capOnConnectionsLoggingIn()
{
    Admission admission;
    for (int id = 1; id <= 32; ++id)
        QCOMPARE(admission.admit(id, source(id % 8), 1000), Verdict::Admitted);
    QCOMPARE(admission.loggingIn(), 32);
    // The 33rd is refused, from any address.
    QCOMPARE(admission.admit(33, kA, 1000), Verdict::RefusedFull);
    QCOMPARE(admission.admit(34, "127.0.0.77", 1000), Verdict::RefusedFull);
    QCOMPARE(admission.loggingIn(), 32);
    // A session that logs in (or ends) makes room for one more.
    admission.release(5);
    QCOMPARE(admission.admit(35, kA, 2000), Verdict::Admitted);
    QCOMPARE(admission.admit(36, kB, 2000), Verdict::RefusedFull);
    // Unknown and repeated releases change nothing.
    admission.release(5);
    admission.release(999);
    QCOMPARE(admission.loggingIn(), 32);
    admission.releaseAll();
    QCOMPARE(admission.loggingIn(), 0);
    QCOMPARE(admission.admit(37, kA, 3000), Verdict::Admitted);
}

void TestAdmission::shareOfOneAddress()
{
    Admission admission;
    for (int id = 1; id <= 4; ++id)
        QCOMPARE(admission.admit(id, kA, 0), Verdict::Admitted);
    // A fifth from kA is refused, however often it comes; others are not.
    for (int id = 5; id < 25; ++id)
        QCOMPARE(admission.admit(id, kA, 1000), Verdict::RefusedShare);
    QCOMPARE(admission.admit(30, kB, 1000), Verdict::Admitted);
    QCOMPARE(admission.loggingIn(), 5);
    // Refusals for the share are no failures.
    QVERIFY(!admission.isHeld(kA, 1000));
    QCOMPARE(admission.sources(), 0);
    // One that logs in (or ends) gives kA its place back.
    admission.release(2);
    QCOMPARE(admission.admit(31, kA, 2000), Verdict::Admitted);
    QCOMPARE(admission.admit(32, kA, 2000), Verdict::RefusedShare);
    // Logged-in sessions do not count.
    admission.release(1);
    admission.release(3);
    QCOMPARE(admission.admit(33, kA, 3000), Verdict::Admitted);
    QCOMPARE(admission.admit(34, kA, 3000), Verdict::Admitted);
    QCOMPARE(admission.admit(35, kA, 3000), Verdict::RefusedShare);
}

void TestAdmission::newcomerTakesTheSilentPlace()
{
    Admission admission;
    // 32 connections from 8 addresses at 0 s; the first one gives its name
    // at 15 s.
    for (int id = 1; id <= 32; ++id)
        QCOMPARE(admission.admit(id, source(1 + (id - 1) / 4), 0), Verdict::Admitted);
    admission.stepped(1, 15000);
    // Nobody has been silent for 20 s yet.
    QCOMPARE(admission.admit(100, kA, 19999), Verdict::RefusedFull);
    QCOMPARE(admission.takeDisplaced(), QList<qintptr> {});
    // Then the newcomer takes the place of the connection silent for
    // longest: the first connection spoke, so the second goes.
    QCOMPARE(admission.admit(101, kA, 20000), Verdict::AdmittedInPlace);
    QCOMPARE(admission.takeDisplaced(), QList<qintptr> { 2 });
    QCOMPARE(admission.takeDisplaced(), QList<qintptr> {});
    QCOMPARE(admission.loggingIn(), 32);
    // The connection that gave its place counts as an expired login: five
    // failed steps of its address, so five more hold it back.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(admission.failed(source(1), 20000), qint64(-1));
    QCOMPARE(admission.failed(source(1), 20000), qint64(80000));
    // Each newcomer takes one place.
    QCOMPARE(admission.admit(102, kB, 20000), Verdict::AdmittedInPlace);
    QCOMPARE(admission.takeDisplaced(), QList<qintptr> { 3 });
    // A held address, or one at its share, takes no place.
    QCOMPARE(admission.admit(103, source(1), 20000), Verdict::RefusedHeld);
    for (int id = 104; id <= 106; ++id)
        QCOMPARE(admission.admit(id, kA, 20000), Verdict::AdmittedInPlace);
    QCOMPARE(admission.admit(107, kA, 20000), Verdict::RefusedShare);
    QCOMPARE(admission.takeDisplaced(), (QList<qintptr> { 4, 5, 6 }));
}

void TestAdmission::leavingWithoutLogin_data()
{
    QTest::addColumn<int>("expiries");      // login times run out, one after the other
    QTest::addColumn<int>("silentCloses");  // closed by the peer without a login step
    QTest::addColumn<int>("steppedCloses"); // closed by the peer after a login step
    QTest::addColumn<int>("failures");
    QTest::addColumn<bool>("held");

    QTest::newRow("one expired login") << 1 << 0 << 0 << 0 << false;
    QTest::newRow("two expired logins in a row") << 2 << 0 << 0 << 0 << true;
    QTest::newRow("an expired login and four failures") << 1 << 0 << 0 << 4 << false;
    QTest::newRow("an expired login and five failures") << 1 << 0 << 0 << 5 << true;
    QTest::newRow("nine silent closes") << 0 << 9 << 0 << 0 << false;
    QTest::newRow("ten silent closes") << 0 << 10 << 0 << 0 << true;
    QTest::newRow("closes after a login step cost nothing") << 0 << 0 << 30 << 0 << false;
    QTest::newRow("an expired login and five silent closes") << 1 << 5 << 0 << 0 << true;
}

void TestAdmission::leavingWithoutLogin()
{
    QFETCH(int, expiries);
    QFETCH(int, silentCloses);
    QFETCH(int, steppedCloses);
    QFETCH(int, failures);
    QFETCH(bool, held);

    Admission admission;
    QList<QPair<QString, qint64>> holds;
    admission.onHold = [&holds](const QString& address, qint64 until) { holds.append({ address, until }); };
    qint64 now = 0;
    qintptr id = 1;
    for (int i = 0; i < expiries; ++i, ++id) {
        QCOMPARE(admission.admit(id, kA, now), Verdict::Admitted);
        now += LoginGraceMs;
        QCOMPARE(admission.expired(now), QList<qintptr> { id });
    }
    for (int i = 0; i < silentCloses; ++i, ++id) {
        QCOMPARE(admission.admit(id, kA, now), Verdict::Admitted);
        admission.left(id, now + 100);
    }
    for (int i = 0; i < steppedCloses; ++i, ++id) {
        QCOMPARE(admission.admit(id, kA, now), Verdict::Admitted);
        admission.stepped(id, now + 50);
        admission.left(id, now + 100);
    }
    for (int i = 0; i < failures; ++i)
        admission.failed(kA, now + 100);
    QCOMPARE(admission.loggingIn(), 0);
    QCOMPARE(admission.isHeld(kA, now + 100), held);
    QCOMPARE(admission.admit(id, kA, now + 100), held ? Verdict::RefusedHeld : Verdict::Admitted);
    // One hold, of 60 s, for kA alone.
    QCOMPARE(holds.size(), held ? 1 : 0);
    if (held) {
        QCOMPARE(holds.first().first, kA);
        QCOMPARE(holds.first().second, (silentCloses + failures > 0 ? now + 100 : now) + 60000);
    }
    QVERIFY(!admission.isHeld(kB, now + 100));
}

void TestAdmission::loginTime_data()
{
    QTest::addColumn<qint64>("now");
    QTest::addColumn<QList<qintptr>>("expired");
    QTest::addColumn<qint64>("nextExpiry");

    // Connection 1 admitted at 0 s, 2 at 10 s, 3 at 20 s and logged in at 30 s.
    QTest::newRow("within the login time") << qint64(59999) << QList<qintptr> {} << qint64(60000);
    QTest::newRow("60 s after the first") << qint64(60000) << QList<qintptr> { 1 } << qint64(70000);
    QTest::newRow("both run out together") << qint64(70000) << QList<qintptr> { 1, 2 } << qint64(-1);
    QTest::newRow("long after") << qint64(3600000) << QList<qintptr> { 1, 2 } << qint64(-1);
}

void TestAdmission::loginTime()
{
    QFETCH(qint64, now);
    QFETCH(QList<qintptr>, expired);
    QFETCH(qint64, nextExpiry);

    Admission admission;
    QCOMPARE(admission.nextExpiry(), qint64(-1));
    QCOMPARE(admission.admit(1, kA, 0), Verdict::Admitted);
    QCOMPARE(admission.admit(2, kA, 10000), Verdict::Admitted);
    QCOMPARE(admission.admit(3, kB, 20000), Verdict::Admitted);
    admission.release(3); // logged in: no login time any more
    QCOMPARE(admission.nextExpiry(), qint64(60000));

    QCOMPARE(admission.expired(now), expired);
    QCOMPARE(admission.nextExpiry(), nextExpiry);
    // Expired connections are released: they are not reported twice and
    // no longer count against the cap.
    QCOMPARE(admission.expired(now), QList<qintptr> {});
    QCOMPARE(admission.loggingIn(), 2 - expired.size());
}

void TestAdmission::penalty_data()
{
    QTest::addColumn<QVector<qint64>>("times");
    QTest::addColumn<QVector<qint64>>("holds"); // what each failure returns
    QTest::addColumn<qint64>("checkAt");
    QTest::addColumn<bool>("held");

    const QVector<qint64> none9(9, -1);
    QTest::newRow("nine failures hold nothing") << range(0, 9, 1000) << none9 << qint64(9000) << false;
    QTest::newRow("the tenth holds for 60 s")
        << range(0, 10, 1000) << (QVector<qint64>(none9) << 69000) << qint64(68999) << true;
    QTest::newRow("the hold ends after 60 s")
        << range(0, 10, 1000) << (QVector<qint64>(none9) << 69000) << qint64(69000) << false;
    // Nine at 0 s fall out of the window by 120 s: the tenth is then the only one.
    QTest::newRow("failures older than the window do not count")
        << (QVector<qint64>(9, 0) << 120000) << QVector<qint64>(10, -1) << qint64(120000) << false;
    QTest::newRow("ten within just under 120 s")
        << (QVector<qint64>(9, 1) << 120000) << (QVector<qint64>(none9) << 180000) << qint64(120000) << true;
    // After a hold the count starts again: nine more do not hold.
    QTest::newRow("the count starts again after a hold")
        << (range(0, 10, 1) << range(70000, 9, 1)) << (QVector<qint64>(none9) << 60009 << none9) << qint64(70010)
        << false;
    // Ten more while held renew the hold from the tenth of them, twice as
    // long as the first.
    QTest::newRow("failures while held renew the hold for 120 s")
        << (range(0, 10, 1) << range(30000, 10, 1))
        << (QVector<qint64>(none9) << 60009 << none9 << 150009) << qint64(150008) << true;
    QTest::newRow("a renewed hold ends 120 s after its tenth failure")
        << (range(0, 10, 1) << range(30000, 10, 1))
        << (QVector<qint64>(none9) << 60009 << none9 << 150009) << qint64(150009) << false;
    // Each hold that follows the last one twice as long, up to 10 minutes:
    // 60, 120, 240, 480, 600 and 600 s.
    QTest::newRow("holds double up to 10 minutes")
        << (range(0, 10, 1) << range(60009, 10, 1) << range(180018, 10, 1) << range(420027, 10, 1)
            << range(900036, 10, 1) << range(1500045, 10, 1))
        << (QVector<qint64>(none9) << 60009 << none9 << 180018 << none9 << 420027 << none9 << 900036 << none9
            << 1500045 << none9 << 2100054)
        << qint64(2100053) << true;
    // Ten minutes without a failure after the end of a hold: the next one
    // is 60 s again; a millisecond less and it is the third, of 240 s.
    QTest::newRow("after a quiet window holds start again from 60 s")
        << (range(0, 10, 1) << range(60009, 10, 1) << range(780018, 10, 1))
        << (QVector<qint64>(none9) << 60009 << none9 << 180018 << none9 << 840027) << qint64(840026) << true;
    QTest::newRow("just short of the quiet window they go on growing")
        << (range(0, 10, 1) << range(60009, 10, 1) << range(780017, 10, 1))
        << (QVector<qint64>(none9) << 60009 << none9 << 180018 << none9 << 1020026) << qint64(1020025) << true;
}

void TestAdmission::penalty()
{
    QFETCH(QVector<qint64>, times);
    QFETCH(QVector<qint64>, holds);
    QFETCH(qint64, checkAt);
    QFETCH(bool, held);

    Admission admission;
    QCOMPARE(failAt(admission, times), holds);
    QCOMPARE(admission.isHeld(kA, checkAt), held);
    QCOMPARE(admission.admit(1, kA, checkAt), held ? Verdict::RefusedHeld : Verdict::Admitted);
    // Another address is never held by kA's failures.
    QVERIFY(!admission.isHeld(kB, checkAt));
}

void TestAdmission::heldAddressIsRefusedOthersAreNot()
{
    Admission admission;
    // A logging-in connection of kA stays when kA is held back.
    QCOMPARE(admission.admit(1, kA, 0), Verdict::Admitted);
    for (int i = 0; i < 9; ++i)
        QCOMPARE(admission.failed(kA, 1000), qint64(-1));
    QCOMPARE(admission.failed(kA, 1000), qint64(61000));
    QCOMPARE(admission.loggingIn(), 1);
    QCOMPARE(admission.admit(2, kA, 1000), Verdict::RefusedHeld);
    QCOMPARE(admission.admit(3, kA, 60999), Verdict::RefusedHeld);
    QCOMPARE(admission.admit(4, kB, 1000), Verdict::Admitted);
    // Refusals are not counted as failures and do not make the hold longer.
    QCOMPARE(admission.admit(5, kA, 61000), Verdict::Admitted);
    // A held address is refused even when the cap is reached.
    for (int i = 0; i < 9; ++i)
        admission.failed(kB, 62000);
    QCOMPARE(admission.failed(kB, 62000), qint64(122000));
    // (None of them silent long enough to give its place.)
    admission.stepped(1, 61000);
    admission.stepped(4, 61000);
    for (int id = 10; admission.loggingIn() < MaxLoggingIn; ++id)
        QCOMPARE(admission.admit(id, source(id % 8), 62000), Verdict::Admitted);
    QCOMPARE(admission.admit(100, kB, 62000), Verdict::RefusedHeld);
    QCOMPARE(admission.admit(101, "127.0.0.77", 62000), Verdict::RefusedFull);
}

void TestAdmission::heldBackRow()
{
    // 14.11.2023 22:14:20 UTC.
    QCOMPARE(heldBackText("127.0.0.9", 1700000060),
             QString("Address 127.0.0.9 held back till 14.11.2023 22:14:20 after 10 failed logins within 120 s"));
}

void TestAdmission::forgottenAddresses()
{
    Admission admission;
    for (int i = 0; i < 300; ++i)
        admission.failed(QString("127.0.1.%1").arg(i), 0);
    // kB held back from 30 s to 90 s, and kC from 0 s to 60 s: its next
    // hold would be longer until a quiet window has passed.
    for (int i = 0; i < 10; ++i)
        admission.failed(kB, 30000);
    const QString kC = "127.0.0.11";
    for (int i = 0; i < 10; ++i)
        admission.failed(kC, 0);
    QCOMPARE(admission.sources(), 302);
    // A failure once the window has passed sweeps the addresses with nothing
    // left to remember; a held one stays until its hold ends, one that was
    // held until its quiet window has passed.
    admission.failed(kA, 120000);
    QCOMPARE(admission.sources(), 3);
    QVERIFY(admission.isHeld(kB, 60000));
    QCOMPARE(admission.admit(1, kB, 60000), Verdict::RefusedHeld);
    // Ten minutes after its hold kC is forgotten, kB (held until 90 s) not yet.
    for (int i = 0; i < 300; ++i)
        admission.failed(QString("127.0.3.%1").arg(i), 660000);
    QCOMPARE(admission.sources(), 301);
    QCOMPARE(admission.failed(kB, 660000), qint64(-1));
}

void TestAdmission::rowBound_data()
{
    QTest::addColumn<QVector<qint64>>("times");
    QTest::addColumn<int>("written"); // the first ones; none after them

    QTest::newRow("sixty at once") << QVector<qint64>(60, 0) << 60;
    QTest::newRow("the 61st within the minute") << (QVector<qint64>(60, 0) << 59999) << 60;
    QTest::newRow("a minute after") << (QVector<qint64>(60, 0) << 60000) << 61;
    // Any minute holds at most 60: thirty at 0 s and thirty at 30 s leave
    // room for thirty more at 60 s, not for the 31st.
    QTest::newRow("the minute slides")
        << (QVector<qint64>(30, 0) << QVector<qint64>(30, 30000) << 59999) << 60;
    QTest::newRow("room as the first rows drop out")
        << (QVector<qint64>(30, 0) << QVector<qint64>(30, 30000) << QVector<qint64>(30, 60000)) << 90;
}

void TestAdmission::rowBound()
{
    QFETCH(QVector<qint64>, times);
    QFETCH(int, written);

    RowBound bound;
    QVector<bool> taken;
    for (const qint64 t : times)
        taken << bound.take(kA, t);
    QCOMPARE(taken.count(true), written);
    QVERIFY(!taken.mid(0, written).contains(false));
}

void TestAdmission::rowSummary()
{
    RowBound bound;
    QCOMPARE(bound.summaryDue(), qint64(-1));
    for (int i = 0; i < 60; ++i)
        QVERIFY(bound.take(source(i % 50), 1000));
    QCOMPARE(bound.summaryDue(), qint64(-1));
    QCOMPARE(bound.takeSummary(70000), QString());
    // Rows over the bound from three addresses, the first at 2 s.
    QVERIFY(!bound.take(kA, 2000));
    QVERIFY(!bound.take(kA, 3000));
    QVERIFY(!bound.take(kB, 4000));
    QVERIFY(!bound.take(source(7), 5000));
    QCOMPARE(bound.summaryDue(), qint64(62000));
    QCOMPARE(bound.takeSummary(61999), QString());
    QCOMPARE(bound.takeSummary(62000),
             QString("Rows not written: 4 from 3 addresses not logged in, over 60 within 60 s"));
    // Counted again from the next one left out.
    QCOMPARE(bound.summaryDue(), qint64(-1));
    QCOMPARE(bound.takeSummary(200000), QString());
    QVERIFY(!bound.take(kA, 60999));
    QCOMPARE(bound.summaryDue(), qint64(120999));
    QCOMPARE(bound.takeSummary(120999), QString("Rows not written: 1 from 1 addresses not logged in, over 60 within 60 s"));
}

QTEST_APPLESS_MAIN(TestAdmission)
#include "tst_admission.moc"
