// Who may connect, without sockets, on a clock the test sets: the login time,
// the cap on connections still logging in, and the addresses held back after
// failed login steps, with the text of the row that says so.

#include "admission.h"

#include <QtTest>

using namespace admission;

Q_DECLARE_METATYPE(QVector<qint64>)

namespace {

const QString kA = "127.0.0.9";
const QString kB = "127.0.0.10";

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
    void loginTime_data();
    void loginTime();
    void penalty_data();
    void penalty();
    void heldAddressIsRefusedOthersAreNot();
    void heldBackRow();
    void forgottenAddresses();
};

void TestAdmission::capOnConnectionsLoggingIn()
{
    Admission admission;
    for (int id = 1; id <= 32; ++id)
        QCOMPARE(admission.admit(id, id % 2 ? kA : kB, 1000), Verdict::Admitted);
    QCOMPARE(admission.loggingIn(), 32);
    // The 33rd is refused, from any address.
    QCOMPARE(admission.admit(33, kA, 1000), Verdict::RefusedFull);
    QCOMPARE(admission.admit(34, "127.0.0.77", 1000), Verdict::RefusedFull);
    QCOMPARE(admission.loggingIn(), 32);
    // A session that logs in (or ends) makes room for one more.
    admission.release(5);
    QCOMPARE(admission.admit(35, kA, 2000), Verdict::Admitted);
    QCOMPARE(admission.admit(36, kA, 2000), Verdict::RefusedFull);
    // Unknown and repeated releases change nothing.
    admission.release(5);
    admission.release(999);
    QCOMPARE(admission.loggingIn(), 32);
    admission.releaseAll();
    QCOMPARE(admission.loggingIn(), 0);
    QCOMPARE(admission.admit(37, kA, 3000), Verdict::Admitted);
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
    // Nine at 0 s fall out of the window by 60 s: the tenth is then the only one.
    QTest::newRow("failures older than the window do not count")
        << (QVector<qint64>(9, 0) << 60000) << QVector<qint64>(10, -1) << qint64(60000) << false;
    QTest::newRow("ten within just under 60 s")
        << (QVector<qint64>(9, 1) << 60000) << (QVector<qint64>(none9) << 120000) << qint64(60000) << true;
    // After a hold the count starts again: nine more do not hold.
    QTest::newRow("the count starts again after a hold")
        << (range(0, 10, 1) << range(70000, 9, 1)) << (QVector<qint64>(none9) << 60009 << none9) << qint64(70010)
        << false;
    // Ten more while held renew the hold from the tenth of them.
    QTest::newRow("failures while held renew the hold")
        << (range(0, 10, 1) << range(30000, 10, 1))
        << (QVector<qint64>(none9) << 60009 << none9 << 90009) << qint64(90000) << true;
    QTest::newRow("a renewed hold ends 60 s after its tenth failure")
        << (range(0, 10, 1) << range(30000, 10, 1))
        << (QVector<qint64>(none9) << 60009 << none9 << 90009) << qint64(90009) << false;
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
    for (int id = 10; admission.loggingIn() < MaxLoggingIn; ++id)
        QCOMPARE(admission.admit(id, kA, 62000), Verdict::Admitted);
    QCOMPARE(admission.admit(100, kB, 62000), Verdict::RefusedHeld);
    QCOMPARE(admission.admit(101, kA, 62000), Verdict::RefusedFull);
}

void TestAdmission::heldBackRow()
{
    // 14.11.2023 22:14:20 UTC.
    QCOMPARE(heldBackText("127.0.0.9", 1700000060),
             QString("Address 127.0.0.9 held back till 14.11.2023 22:14:20 after 10 failed logins within 60 s"));
}

void TestAdmission::forgottenAddresses()
{
    Admission admission;
    for (int i = 0; i < 300; ++i)
        admission.failed(QString("127.0.1.%1").arg(i), 0);
    // kB held back from 30 s to 90 s.
    for (int i = 0; i < 10; ++i)
        admission.failed(kB, 30000);
    QCOMPARE(admission.sources(), 301);
    // A failure once the window has passed sweeps the addresses with nothing
    // left to remember; a held one stays until its hold ends.
    admission.failed(kA, 60000);
    QCOMPARE(admission.sources(), 2);
    QVERIFY(admission.isHeld(kB, 60000));
    QCOMPARE(admission.admit(1, kB, 60000), Verdict::RefusedHeld);
}

QTEST_APPLESS_MAIN(TestAdmission)
#include "tst_admission.moc"
