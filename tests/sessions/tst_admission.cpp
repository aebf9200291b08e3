// Who may connect, without sockets, on a clock the test sets: the login time,
// the places to log in and the queue for them in the order of arrival, each
// address's share, the newcomer that takes the place of a connection that
// typed no account name, the cost of a place by the time it was held, the
// addresses held back after failed login steps with holds that grow, the
// text of the row that says so, the refusal lines, the forgetting of
// addresses, the logged-in sessions per account and Security's places, the
// bound on rows of connections not logged in, the known places shared among
// accounts at the edge of two fewer, a kept place that lapses, the greeting
// and refusal paces (past the addresses counted each on its own too), and
// the rules table's names.

#include "admission.h"

#include <QFile>
#include <QTest>
#include <QSignalSpy>

#include <algorithm>

using namespace admission;

Q_DECLARE_METATYPE(QVector<qint64>)
Q_DECLARE_METATYPE(admission::Verdict)

namespace {

const QString kA = "127.0.0.9";
const QString kB = "127.0.0.10";

QString source(int i)
{
    return QString("127.0.2.%1").arg(i);
}

// The places to log in, of them those unknown addresses may take, and the
// unknown addresses' waiting places.
constexpr int kPlaces = MaxLoggingIn;
constexpr int kUnknownPlaces = MaxLoggingIn - KnownPlaces;
constexpr int kUnknownWaiting = MaxWaiting - KnownWaiting;

// The address of the connection with id `id` that fills the places: four
// an address from source(1), the last two known (see knowLastTwo).
QString placeSource(qintptr id)
{
    return source(1 + int(id - 1) / 4);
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

// Marks `addresses` known (an operator logged in from them at 0 s), so
// that connections from them may take the 8 places unknown addresses may
// not; draws take the first candidate, the one that waited longest.
void know(Admission& admission, const QStringList& addresses)
{
    for (const QString& address : addresses)
        admission.loggedInFrom(address, 0);
    admission.setDraw([](int) { return 0; });
}

// The two addresses of the last eight places (placeSource), known.
void knowLastTwo(Admission& admission)
{
    know(admission, { placeSource(kPlaces - 4), placeSource(kPlaces) });
}

} // namespace

class TestAdmission : public QObject {
    Q_OBJECT
private slots:
    void capOnConnectionsLoggingIn();
    void queueOrder_data();
    void queueOrder();
    void shareOfOneAddress();
    void newcomerTakesAnUnnamedPlace();
    void displacementSparesATypedName_data();
    void displacementSparesATypedName();
    void leavingWithoutLogin_data();
    void leavingWithoutLogin();
    void costByTimeHeld_data();
    void costByTimeHeld();
    void loginTime_data();
    void loginTime();
    void penalty_data();
    void penalty();
    void heldAddressIsRefusedOthersAreNot();
    void heldBackRow();
    void refusalLines_data();
    void refusalLines();
    void forgottenAddresses();
    void addressesForgottenInTime_data();
    void addressesForgottenInTime();
    void loggedInPlaces_data();
    void loggedInPlaces();
    void rowBound_data();
    void rowBound();
    void rowSummary();
    void knownPlaces();
    void knownServedFirst_data();
    void knownServedFirst();
    void lotteryNotARace();
    void puttingOthersOut_data();
    void puttingOthersOut();
    void oneRefusalLineASecond_data();
    void oneRefusalLineASecond();
    void knownFromUserLog_data();
    void knownFromUserLog();
    void knownAddressesBounded();

    // Attackers that pace themselves, and floods of refusals.
    void placeHeldNearTheLoginTime_data();
    void placeHeldNearTheLoginTime();
    void personAtThePasswordPromptWhileOthersWait();
    void drawAmongThoseRefusedLately();
    void pacedAttackerGainsNothing_data();
    void pacedAttackerGainsNothing();
    void knownUnnamedPlaceKeptFromUnknownWaiter();
    void seatMemory_data();
    void seatMemory();
    void putOutHadAPlaceFirst();
    void shareCountsTheWaiting();
    void parallelRefusalBound();

    void knownPerAccount_data();
    void knownPerAccount();
    void knownShareOfAccounts_data();
    void knownShareOfAccounts();
    void knownAsStranger();
    void keptPlaceLapses();
    void refusalNotedAsTry();
    void greetingPace_data();
    void greetingPace();
    void greetingPacePastTheBound();
    void resetPacePastTheBound();
    void knownPlaceTakenForTheShare_data();
    void knownPlaceTakenForTheShare();
    void knownWaitingPlaceForTheShare_data();
    void knownWaitingPlaceForTheShare();
    void rulesTableNamesItsTests();
    void knownGreetingLoop_data();
    void knownGreetingLoop();
    void tookNothing_data();
    void tookNothing();
    void tookNothingSparesOthers();
    void knownWhileAnyAccountKeepsIt();
    void knownLiveAndLearntMerged();
};

void TestAdmission::capOnConnectionsLoggingIn()
{
    Admission admission;
    knowLastTwo(admission);
    for (int id = 1; id <= kPlaces; ++id) {
        QCOMPARE(admission.admit(id, placeSource(id), 1000), Verdict::Admitted);
        admission.setNamed(id, true);
    }
    QCOMPARE(admission.loggingIn(), kPlaces);
    // The next one waits for a place, from any address.
    QCOMPARE(admission.admit(133, kA, 1000), Verdict::Waiting);
    QCOMPARE(admission.admit(134, "127.0.0.77", 1000), Verdict::Waiting);
    QCOMPARE(admission.loggingIn(), kPlaces);
    QCOMPARE(admission.waiting(), 2);
    QCOMPARE(admission.takeSeated(), QList<qintptr> {});
    // A session that logs in (or ends) gives its place to the first waiting.
    admission.release(5, 2000);
    QCOMPARE(admission.takeSeated(), QList<qintptr> { 133 });
    admission.setNamed(133, true);
    QCOMPARE(admission.admit(136, kB, 2000), Verdict::Waiting);
    // Unknown and repeated releases change nothing.
    admission.release(5, 2000);
    admission.release(999, 2000);
    QCOMPARE(admission.loggingIn(), kPlaces);
    QCOMPARE(admission.waiting(), 2);
    // A waiting connection that goes leaves its turn, and costs nothing.
    admission.left(134, 50000);
    QCOMPARE(admission.waiting(), 1);
    admission.release(6, 50000);
    QCOMPARE(admission.takeSeated(), QList<qintptr> { 136 });
    QCOMPARE(admission.sources(), 0);
    admission.releaseAll();
    QCOMPARE(admission.loggingIn(), 0);
    QCOMPARE(admission.waiting(), 0);
    QCOMPARE(admission.admit(137, kA, 3000), Verdict::Admitted);
}

void TestAdmission::queueOrder_data()
{
    // The places are held by ids 1 up from source(1) up, four each (the
    // last two addresses known), all of them at the password step (so none
    // gives its place).
    // Newcomers 100, 101 ... come from `newcomers` in turn; then the places
    // of ids in `freed` are given up one after the other: a login, or the
    // peer closing it; an id from 100 up is a newcomer giving up its turn.
    QTest::addColumn<QStringList>("newcomers");
    QTest::addColumn<QList<int>>("verdicts");
    QTest::addColumn<QList<qintptr>>("freed");
    QTest::addColumn<QList<qintptr>>("seated"); // in the order they take a place

    const int W = int(Verdict::Waiting);
    const int Share = int(Verdict::RefusedShare);
    QTest::newRow("a newcomer waits for the first place freed")
        << QStringList { kA } << QList<int> { W } << QList<qintptr> { 7 } << QList<qintptr> { 100 };
    QTest::newRow("places go in the order of arrival")
        << QStringList { kA, kB, source(20) } << QList<int> { W, W, W } << QList<qintptr> { 9, 3, 20 }
        << QList<qintptr> { 100, 101, 102 };
    QTest::newRow("one waiting per address")
        << QStringList { kA, kA, kB } << QList<int> { W, Share, W } << QList<qintptr> { 1, 2 }
        << QList<qintptr> { 100, 102 };
    QTest::newRow("one that gives up its turn is passed over")
        << QStringList { kA, kB } << QList<int> { W, W } << QList<qintptr> { 100, 1 } << QList<qintptr> { 101 };
    // source(1) has four places: a fifth from it is over its share, also
    // as a waiting one; once one of its places is freed (and taken by kA),
    // its reconnect waits behind kB.
    QTest::newRow("a reconnect goes to the back of the line")
        << QStringList { kA, source(1), kB } << QList<int> { W, Share, W } << QList<qintptr> {} << QList<qintptr> {};
    QStringList many;
    QList<int> waits;
    QList<qintptr> firstFour;
    for (int i = 0; i < kUnknownWaiting; ++i) {
        many << QString("127.0.5.%1").arg(i);
        waits << W;
    }
    QTest::newRow("the unknown waiting places full, the next puts one out")
        << (QStringList(many) << kA) << (QList<int>(waits) << W) << QList<qintptr> { 1, 2, 3 }
        << QList<qintptr> { 101, 102, 103 };
}

void TestAdmission::queueOrder()
{
    QFETCH(QStringList, newcomers);
    QFETCH(QList<int>, verdicts);
    QFETCH(QList<qintptr>, freed);
    QFETCH(QList<qintptr>, seated);

    Admission admission;
    knowLastTwo(admission);
    for (int id = 1; id <= kPlaces; ++id) {
        QCOMPARE(admission.admit(id, placeSource(id), 0), Verdict::Admitted);
        admission.setNamed(id, true);
    }
    qint64 now = 1000;
    for (int i = 0; i < newcomers.size(); ++i)
        QCOMPARE(int(admission.admit(100 + i, newcomers.at(i), now += 100)), verdicts.at(i));
    QList<qintptr> taken;
    for (int i = 0; i < freed.size(); ++i) {
        if (i % 2)
            admission.left(freed.at(i), now += 100);
        else
            admission.release(freed.at(i), now += 100);
        taken += admission.takeSeated();
    }
    QCOMPARE(taken, seated);
    QCOMPARE(admission.loggingIn(), kPlaces);
    QCOMPARE(admission.takeDisplaced(), QList<qintptr> {});
    if (QByteArray(QTest::currentDataTag()) == "a reconnect goes to the back of the line") {
        // One of source(1)'s places is freed and goes to kA; source(1)
        // comes again at once and waits behind kB.
        admission.left(1, now += 100);
        QCOMPARE(admission.takeSeated(), QList<qintptr> { 100 });
        QCOMPARE(admission.admit(200, source(1), now += 100), Verdict::Waiting);
        admission.release(2, now += 100);
        admission.release(3, now += 100);
        QCOMPARE(admission.takeSeated(), (QList<qintptr> { 102, 200 }));
    }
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
    admission.release(2, 2000);
    QCOMPARE(admission.admit(31, kA, 2000), Verdict::Admitted);
    QCOMPARE(admission.admit(32, kA, 2000), Verdict::RefusedShare);
    // Logged-in sessions do not count.
    admission.release(1, 3000);
    admission.release(3, 3000);
    QCOMPARE(admission.admit(33, kA, 3000), Verdict::Admitted);
    QCOMPARE(admission.admit(34, kA, 3000), Verdict::Admitted);
    QCOMPARE(admission.admit(35, kA, 3000), Verdict::RefusedShare);
}

void TestAdmission::newcomerTakesAnUnnamedPlace()
{
    Admission admission;
    knowLastTwo(admission);
    // The places taken at 0 s, four an address (the last two known); the
    // first one types a known account name at 15 s.
    for (int id = 1; id <= kPlaces; ++id)
        QCOMPARE(admission.admit(id, placeSource(id), 0), Verdict::Admitted);
    admission.setNamed(1, true);
    // Nobody has held a place for 20 s yet: the newcomer waits.
    QCOMPARE(admission.admit(100, kA, 19999), Verdict::Waiting);
    QCOMPARE(admission.takeDisplaced(), QList<qintptr> {});
    QCOMPARE(admission.nextDue(), qint64(20000));
    // Then it takes the place of the connection longest in place without
    // an account name: the first one typed one, so the second goes.
    QCOMPARE(admission.expired(20000), QList<qintptr> {});
    QCOMPARE(admission.takeDisplaced(), QList<qintptr> { 2 });
    QCOMPARE(admission.takeSeated(), QList<qintptr> { 100 });
    QCOMPARE(admission.loggingIn(), kPlaces);
    QCOMPARE(admission.waiting(), 0);
    // A newcomer with nobody waiting ahead takes a place at once.
    QCOMPARE(admission.admit(101, kB, 20000), Verdict::AdmittedInPlace);
    QCOMPARE(admission.takeDisplaced(), QList<qintptr> { 3 });
    // The connections that gave their places held them 20 s: one failed
    // step of their address each, so eight more hold it back.
    for (int i = 0; i < 7; ++i)
        QCOMPARE(admission.failed(source(1), 20000), qint64(-1));
    QCOMPARE(admission.failed(source(1), 20000), qint64(80000));
    // A held address, or one at its share, takes no place.
    QCOMPARE(admission.admit(103, source(1), 20000), Verdict::RefusedHeld);
    QCOMPARE(admission.admit(104, kA, 20000), Verdict::AdmittedInPlace);
    QCOMPARE(admission.admit(105, kA, 20000), Verdict::AdmittedInPlace);
    QCOMPARE(admission.admit(106, kA, 20000), Verdict::AdmittedInPlace);
    QCOMPARE(admission.admit(107, kA, 20000), Verdict::RefusedShare);
    QCOMPARE(admission.takeDisplaced(), (QList<qintptr> { 4, 5, 6 }));
}

void TestAdmission::displacementSparesATypedName_data()
{
    // The places taken at 0 s by ids 1 up (the last eight from known
    // addresses), those in `named` with a known account name typed; a
    // newcomer from kA at `arrives`; what is due at `checkAt`.
    QTest::addColumn<QList<qintptr>>("named");
    QTest::addColumn<qint64>("arrives");
    QTest::addColumn<qint64>("checkAt");
    QTest::addColumn<QList<qintptr>>("displaced");
    QTest::addColumn<QList<qintptr>>("expired");
    QTest::addColumn<bool>("seated");

    QList<qintptr> all, unknown;
    for (int id = 1; id <= kPlaces; ++id) {
        all << id;
        if (id <= kUnknownPlaces)
            unknown << id;
    }
    QTest::newRow("the longest in place without a name gives its place")
        << QList<qintptr> { 1, 2 } << qint64(5000) << qint64(20000) << QList<qintptr> { 3 } << QList<qintptr> {}
        << true;
    QTest::newRow("not before 20 s in place")
        << QList<qintptr> { 1, 2 } << qint64(5000) << qint64(19999) << QList<qintptr> {} << QList<qintptr> {} << false;
    // While others wait, an unknown address's connection has 30 s to log
    // in, a known one's the whole login time.
    QTest::newRow("one that typed a name keeps its place for 30 s while others wait")
        << all << qint64(5000) << qint64(29999) << QList<qintptr> {} << QList<qintptr> {} << false;
    QTest::newRow("then its time is over")
        << all << qint64(5000) << qint64(30000) << QList<qintptr> {} << unknown << true;
    QTest::newRow("a known address's keeps its place for the login time")
        << all << qint64(5000) << qint64(59999) << QList<qintptr> {} << unknown << true;
    QTest::newRow("then its login time is over")
        << all << qint64(5000) << qint64(60000) << QList<qintptr> {} << all << true;
    QTest::newRow("past 30 s with nobody waiting: over once one waits")
        << all << qint64(59000) << qint64(59000) << QList<qintptr> {} << unknown << true;
    QTest::newRow("the newcomer that came later takes the place as it comes")
        << QList<qintptr> { 1, 2 } << qint64(30000) << qint64(30000) << QList<qintptr> { 3 } << QList<qintptr> {}
        << true;
}

void TestAdmission::displacementSparesATypedName()
{
    QFETCH(QList<qintptr>, named);
    QFETCH(qint64, arrives);
    QFETCH(qint64, checkAt);
    QFETCH(QList<qintptr>, displaced);
    QFETCH(QList<qintptr>, expired);
    QFETCH(bool, seated);

    Admission admission;
    QStringList known;
    for (int id = kUnknownPlaces + 1; id <= kPlaces; ++id)
        known << source(id);
    know(admission, known);
    for (int id = 1; id <= kPlaces; ++id)
        QCOMPARE(admission.admit(id, source(id), 0), Verdict::Admitted);
    for (const qintptr id : named)
        admission.setNamed(id, true);
    const Verdict verdict = admission.admit(100, kA, arrives);
    QCOMPARE(admission.expired(checkAt), expired);
    QList<qintptr> gone = admission.takeDisplaced();
    QCOMPARE(gone, displaced);
    const bool inPlace = verdict != Verdict::Waiting || admission.takeSeated() == QList<qintptr> { 100 };
    QCOMPARE(inPlace, seated);
    QCOMPARE(admission.waiting(), seated ? 0 : 1);
}

void TestAdmission::leavingWithoutLogin_data()
{
    QTest::addColumn<int>("expiries");     // login times run out, one after the other
    QTest::addColumn<int>("probes");       // closed by the peer after a second in place
    QTest::addColumn<int>("closedAt19s");  // closed by the peer after 19 s in place
    QTest::addColumn<int>("failures");
    QTest::addColumn<bool>("held");

    QTest::newRow("one expired login") << 1 << 0 << 0 << 0 << false;
    QTest::newRow("two expired logins in a row") << 2 << 0 << 0 << 0 << true;
    QTest::newRow("an expired login and four failures") << 1 << 0 << 0 << 4 << false;
    QTest::newRow("an expired login and five failures") << 1 << 0 << 0 << 5 << true;
    QTest::newRow("probes cost nothing") << 0 << 100 << 0 << 0 << false;
    QTest::newRow("five closes at 19 s") << 0 << 0 << 5 << 0 << false;
    QTest::newRow("an expired login and five closes at 19 s") << 1 << 0 << 5 << 0 << true;
}

void TestAdmission::leavingWithoutLogin()
{
    QFETCH(int, expiries);
    QFETCH(int, probes);
    QFETCH(int, closedAt19s);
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
    for (int i = 0; i < probes; ++i, ++id) {
        QCOMPARE(admission.admit(id, kA, now), Verdict::Admitted);
        admission.left(id, now += 1000);
    }
    for (int i = 0; i < closedAt19s; ++i, ++id) {
        QCOMPARE(admission.admit(id, kA, now), Verdict::Admitted);
        admission.setNamed(id, true);
        admission.left(id, now += 19000);
    }
    for (int i = 0; i < failures; ++i)
        admission.failed(kA, now);
    QCOMPARE(admission.loggingIn(), 0);
    QCOMPARE(admission.isHeld(kA, now), held);
    QCOMPARE(admission.admit(id, kA, now), held ? Verdict::RefusedHeld : Verdict::Admitted);
    // One hold, of 60 s, for kA alone, from the step that made it ten.
    QCOMPARE(holds.size(), held ? 1 : 0);
    if (held) {
        QCOMPARE(holds.first().first, kA);
        QCOMPARE(holds.first().second, now + 60000);
    }
    QVERIFY(!admission.isHeld(kB, now));
}

void TestAdmission::costByTimeHeld_data()
{
    // Connection 1 of kA takes its place at 0 s (having waited `waited` ms
    // for it, while the places were full) and ends at `endsAt` as `end`
    // says: "closed" by its peer, "expired", "logged in". `named`: it typed
    // a known account name at once. The failed steps that cost kA.
    QTest::addColumn<qint64>("waited");
    QTest::addColumn<qint64>("endsAt");
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("named");
    QTest::addColumn<int>("failures");

    QTest::newRow("a probe reads the greeting and goes") << qint64(0) << qint64(300) << "closed" << false << 0;
    QTest::newRow("a probe that takes a second") << qint64(0) << qint64(1000) << "closed" << false << 0;
    QTest::newRow("held 4.9 s") << qint64(0) << qint64(4900) << "closed" << true << 0;
    QTest::newRow("held 5 s") << qint64(0) << qint64(5000) << "closed" << true << 1;
    QTest::newRow("held 19 s") << qint64(0) << qint64(19000) << "closed" << false << 1;
    QTest::newRow("held 19 s after typing a name at once") << qint64(0) << qint64(19000) << "closed" << true << 1;
    QTest::newRow("held 20 s") << qint64(0) << qint64(20000) << "closed" << false << 1;
    QTest::newRow("held 25 s") << qint64(0) << qint64(25000) << "closed" << true << 2;
    QTest::newRow("held 44.9 s") << qint64(0) << qint64(44900) << "closed" << true << 3;
    // Closing just before the login time runs out costs as letting it run
    // out: no way round the hold.
    QTest::newRow("held 45 s") << qint64(0) << qint64(45000) << "closed" << true << 5;
    QTest::newRow("held 59.5 s") << qint64(0) << qint64(59500) << "closed" << true << 5;
    QTest::newRow("the login time runs out") << qint64(0) << qint64(60000) << "expired" << true << 5;
    QTest::newRow("logged in after 50 s") << qint64(0) << qint64(50000) << "logged in" << true << 0;
    QTest::newRow("waited 50 s, gone a second after its place")
        << qint64(50000) << qint64(1000) << "closed" << false << 0;
    QTest::newRow("gone while waiting") << qint64(50000) << qint64(-1000) << "closed" << false << 0;
}

void TestAdmission::costByTimeHeld()
{
    QFETCH(qint64, waited);
    QFETCH(qint64, endsAt);
    QFETCH(QString, end);
    QFETCH(bool, named);
    QFETCH(int, failures);

    Admission admission;
    know(admission, { source(7), source(8) });
    const qint64 start = 100000;
    if (waited > 0) {
        // The places are full of connections that typed a name; the first
        // logs in when connection 1 has waited long enough.
        for (int id = 100; id < 100 + MaxLoggingIn; ++id) {
            QCOMPARE(admission.admit(id, source(1 + (id - 100) / 4), start - waited - 1), Verdict::Admitted);
            admission.setNamed(id, true);
        }
        QCOMPARE(admission.admit(1, kA, start - waited), Verdict::Waiting);
        if (endsAt >= 0) {
            admission.release(100, start);
            QCOMPARE(admission.takeSeated(), QList<qintptr> { 1 });
        }
    } else {
        QCOMPARE(admission.admit(1, kA, start), Verdict::Admitted);
    }
    admission.setNamed(1, named);
    if (end == "closed")
        admission.left(1, start + endsAt);
    else if (end == "expired")
        QCOMPARE(admission.expired(start + endsAt), QList<qintptr> { 1 });
    else
        admission.release(1, start + endsAt);
    // The failed steps it cost are those short of ten that hold kA back.
    const qint64 now = start + qMax<qint64>(endsAt, 0);
    int more = 0;
    while (!admission.isHeld(kA, now) && more <= PenaltyFailures) {
        admission.failed(kA, now);
        ++more;
    }
    QCOMPARE(PenaltyFailures - more, failures);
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
    QCOMPARE(admission.nextDue(), qint64(-1));
    QCOMPARE(admission.admit(1, kA, 0), Verdict::Admitted);
    QCOMPARE(admission.admit(2, kA, 10000), Verdict::Admitted);
    QCOMPARE(admission.admit(3, kB, 20000), Verdict::Admitted);
    admission.release(3, 30000); // logged in: no login time any more
    QCOMPARE(admission.nextDue(), qint64(60000));

    QCOMPARE(admission.expired(now), expired);
    QCOMPARE(admission.nextDue(), nextExpiry);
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
    // (None of them without a name, so none gives its place.)
    admission.setNamed(1, true);
    admission.setNamed(4, true);
    admission.setNamed(5, true);
    for (int id = 10; admission.loggingIn() < kUnknownPlaces; ++id) {
        QCOMPARE(admission.admit(id, source(20 + id / 4), 62000), Verdict::Admitted);
        admission.setNamed(id, true);
    }
    QCOMPARE(admission.admit(100, kB, 62000), Verdict::RefusedHeld);
    QCOMPARE(admission.admit(101, "127.0.0.77", 62000), Verdict::Waiting);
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

void TestAdmission::refusalLines_data()
{
    QTest::addColumn<int>("verdict");
    QTest::addColumn<qint64>("heldFor"); // ms of the hold left
    QTest::addColumn<QString>("line");

    QTest::newRow("held back for a minute") << int(Verdict::RefusedHeld) << qint64(60000)
                                            << "Address held back after failed logins, try again in 60 s!\r\n";
    QTest::newRow("a part of a second counts as one") << int(Verdict::RefusedHeld) << qint64(59001)
                                                      << "Address held back after failed logins, try again in 60 s!\r\n";
    QTest::newRow("the last moment") << int(Verdict::RefusedHeld) << qint64(1)
                                     << "Address held back after failed logins, try again in 1 s!\r\n";
    QTest::newRow("the address's share") << int(Verdict::RefusedShare) << qint64(-1)
                                         << "Too many connections from this address logging in, try later!\r\n";
    QTest::newRow("places and queue full") << int(Verdict::RefusedFull) << qint64(-1)
                                           << "Too many connections logging in, try later!\r\n";
}

void TestAdmission::refusalLines()
{
    QFETCH(int, verdict);
    QFETCH(qint64, heldFor);
    QFETCH(QString, line);

    const qint64 now = 500000;
    QCOMPARE(refusalLine(Verdict(verdict), now, heldFor < 0 ? -1 : now + heldFor), line);
}

void TestAdmission::addressesForgottenInTime_data()
{
    // `count` addresses fail once each, one every `step` ms from 0 s; then
    // kA fails at `checkAt`. The addresses still remembered.
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<qint64>("checkAt");
    QTest::addColumn<int>("remembered");

    QTest::newRow("a few, within the window") << 10 << qint64(0) << qint64(119999) << 11;
    QTest::newRow("a few, once the window has passed") << 10 << qint64(0) << qint64(120000) << 1;
    QTest::newRow("a few, some of them still in the window") << 10 << qint64(1000) << qint64(124000) << 6;
    QTest::newRow("many, once the window has passed") << 36000 << qint64(0) << qint64(120000) << 1;
    // New addresses every 3 ms up to 108 s: at 180 s those that failed
    // within the last 120 s (after 60 s: 15,999 of them) and kA.
    QTest::newRow("one every 3 ms") << 36000 << qint64(3) << qint64(180000) << 16000;
}

void TestAdmission::addressesForgottenInTime()
{
    QFETCH(int, count);
    QFETCH(qint64, step);
    QFETCH(qint64, checkAt);
    QFETCH(int, remembered);

    Admission admission;
    for (int i = 0; i < count; ++i)
        admission.failed(QString("10.%1.%2.%3").arg(i >> 16).arg((i >> 8) & 255).arg(i & 255), i * step);
    admission.failed(kA, checkAt);
    QCOMPARE(admission.sources(), remembered);
}

void TestAdmission::loggedInPlaces_data()
{
    QTest::addColumn<int>("loggedIn");  // TCP sessions logged in
    QTest::addColumn<int>("ofAccount"); // of them of the account logging in
    QTest::addColumn<int>("level");     // 0 User, 1 Administrator, 2 Security
    QTest::addColumn<int>("refusal");

    const int None = int(LoginRefusal::None);
    const int Share = int(LoginRefusal::AccountShare);
    const int Full = int(LoginRefusal::Full);
    QTest::newRow("the first") << 0 << 0 << 0 << None;
    QTest::newRow("an account's 32nd") << 100 << 31 << 0 << None;
    QTest::newRow("an account's 33rd") << 100 << 32 << 0 << Share;
    QTest::newRow("a Security account's 33rd") << 100 << 32 << 2 << Share;
    QTest::newRow("the 248th of a User") << 247 << 0 << 0 << None;
    QTest::newRow("the 249th of a User") << 248 << 0 << 0 << Full;
    QTest::newRow("the 249th of an Administrator") << 248 << 5 << 1 << Full;
    QTest::newRow("the 249th of a Security account") << 248 << 0 << 2 << None;
    QTest::newRow("the 256th of a Security account") << 255 << 31 << 2 << None;
    QTest::newRow("the 257th of a Security account") << 256 << 0 << 2 << Full;
}

void TestAdmission::loggedInPlaces()
{
    QFETCH(int, loggedIn);
    QFETCH(int, ofAccount);
    QFETCH(int, level);
    QFETCH(int, refusal);

    QCOMPARE(int(loginRefusal(loggedIn, ofAccount, level)), refusal);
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


namespace {

const QString kKnown = "192.0.2.1";

QString knownSource(int i)
{
    return QString("192.0.2.%1").arg(i);
}

// Admission with `unknown` connections in place (ids 1 up, four an
// address, from source(1) up) and `known` ones (ids 1001 up, from
// knownSource(1) up), all of them at the password step, at 0 s; the known
// addresses, knownSource(1) to knownSource(24), logged in at 0 s. Draws take the first candidate.
void fill(Admission& admission, int unknown, int known)
{
    admission.setDraw([](int) { return 0; });
    for (int i = 1; i <= 24; ++i)
        admission.loggedInFrom(knownSource(i), 0);
    for (int id = 1; id <= unknown; ++id) {
        QCOMPARE(admission.admit(id, source(1 + (id - 1) / 4), 0), Verdict::Admitted);
        admission.setNamed(id, true);
    }
    for (int id = 1001; id < 1001 + known; ++id) {
        QCOMPARE(admission.admit(id, knownSource(1 + (id - 1001) / 4), 0), Verdict::Admitted);
        admission.setNamed(id, true);
    }
}

enum class Take { First, Last };

// Draws scripted to take the first or the last candidate, the bound of
// each draw kept in `bounds`.
void scriptDraws(Admission& admission, QList<int>& bounds, Take take)
{
    admission.setDraw([&bounds, take](int bound) {
        bounds << bound;
        return take == Take::Last ? bound - 1 : 0;
    });
}

} // namespace

void TestAdmission::knownPlaces()
{
    // The places unknown addresses may take are taken: the rest are for
    // known ones only.
    Admission admission;
    fill(admission, kUnknownPlaces, 0);
    QCOMPARE(admission.admit(100, kA, 1000), Verdict::Waiting);
    QCOMPARE(admission.loggingIn(), kUnknownPlaces);
    for (int id = 1001; id <= 1000 + KnownPlaces; ++id)
        QCOMPARE(admission.admit(id, knownSource(id - 1000), 1000), Verdict::Admitted);
    QCOMPARE(admission.loggingIn(), kPlaces);
    // Known addresses wait in waiting places of their own, 16 of them, that
    // the unknown ones never take: the unknown waiting places fill beside
    // kA, then the queue puts one out for each newcomer.
    for (int i = 0; i < kUnknownWaiting - 1; ++i)
        QCOMPARE(admission.admit(200 + i, source(100 + i), 1000), Verdict::Waiting);
    QCOMPARE(admission.waiting(), kUnknownWaiting);
    QCOMPARE(admission.admit(300, source(200), 1000), Verdict::Waiting);
    QCOMPARE(admission.takePutOut().size(), 1);
    QCOMPARE(admission.waiting(), kUnknownWaiting);
    // 16 known addresses wait; a 17th comes as a stranger: it takes an
    // unknown waiting place, putting one out.
    for (int i = 0; i < KnownWaiting; ++i)
        QCOMPARE(admission.admit(400 + i, knownSource(KnownPlaces + 1 + i), 1000), Verdict::Waiting);
    QCOMPARE(admission.takePutOut(), QList<qintptr> {});
    admission.loggedInFrom(knownSource(25), 0);
    QCOMPARE(admission.admit(420, knownSource(25), 1000), Verdict::Waiting);
    QCOMPARE(admission.waiting(), MaxWaiting);
    QCOMPARE(admission.takePutOut().size(), 1);
    // An address is known for 30 days after its last login.
    admission.loggedInFrom(kB, 1000);
    QVERIFY(admission.isKnown(kB, 1000));
    // Unknown a login time of 30 days later.
    QVERIFY(admission.isKnown(kB, 1000 + KnownForMs - 1));
    QVERIFY(!admission.isKnown(kB, 1000 + KnownForMs));
}

void TestAdmission::knownServedFirst_data()
{
    // 24 unknown connections in place (ids 1-24) and 8 known ones (ids
    // 1001-1008) at 0 s, with a known account name typed or not; newcomers
    // at 1 s, "k" from a known address, "u" from an unknown one (ids 100
    // up), all waiting; at `at` the places of `freed` are given up in turn
    // (and the login timer runs). Who took a place, and who gave theirs.
    QTest::addColumn<bool>("unknownNamed");
    QTest::addColumn<bool>("knownNamed");
    QTest::addColumn<QStringList>("newcomers");
    QTest::addColumn<qint64>("at");
    QTest::addColumn<QList<qintptr>>("freed");
    QTest::addColumn<QList<qintptr>>("seated");
    QTest::addColumn<QList<qintptr>>("displaced");

    using Ids = QList<qintptr>;
    QTest::newRow("a freed place goes to a known waiter first")
        << true << true << QStringList { "u", "k" } << qint64(2000) << Ids { 1 } << Ids { 101 } << Ids {};
    QTest::newRow("a known place freed is not for an unknown waiter")
        << true << true << QStringList { "u" } << qint64(2000) << Ids { 1001 } << Ids {} << Ids {};
    QTest::newRow("an unknown place freed is")
        << true << true << QStringList { "u" } << qint64(2000) << Ids { 1001, 1 } << Ids { 100 } << Ids {};
    QTest::newRow("an unknown waiter never takes a known unnamed place")
        << true << false << QStringList { "u" } << qint64(20000) << Ids {} << Ids {} << Ids {};
    QTest::newRow("an unknown waiter takes an unknown unnamed place")
        << false << false << QStringList { "u" } << qint64(20000) << Ids {} << Ids { 100 } << Ids { 1 };
    QTest::newRow("a known waiter takes a known unnamed place")
        << true << false << QStringList { "k" } << qint64(20000) << Ids {} << Ids { 100 } << Ids { 1001 };
    // (and the unknown waiter then takes the next unknown unnamed place)
    QTest::newRow("a known waiter takes an unknown unnamed place")
        << false << true << QStringList { "u", "k" } << qint64(20000) << Ids {} << Ids { 101, 100 } << Ids { 1, 2 };
}

void TestAdmission::knownServedFirst()
{
    QFETCH(bool, unknownNamed);
    QFETCH(bool, knownNamed);
    QFETCH(QStringList, newcomers);
    QFETCH(qint64, at);
    QFETCH(QList<qintptr>, freed);
    QFETCH(QList<qintptr>, seated);
    QFETCH(QList<qintptr>, displaced);

    Admission admission;
    fill(admission, kUnknownPlaces, KnownPlaces);
    for (int id = 1; id <= kUnknownPlaces; ++id)
        admission.setNamed(id, unknownNamed);
    for (int id = 1001; id <= 1000 + KnownPlaces; ++id)
        admission.setNamed(id, knownNamed);
    // Known newcomers of the account of knownSource(1), which has its
    // share already: they take no known place from another account.
    for (int i = 0; i < newcomers.size(); ++i)
        admission.loggedInFrom(knownSource(1), knownSource(10 + i), 1);
    for (int i = 0; i < newcomers.size(); ++i) {
        const QString address = newcomers.at(i) == "k" ? knownSource(10 + i) : source(100 + i);
        QCOMPARE(admission.admit(100 + i, address, 1000), Verdict::Waiting);
    }
    for (const qintptr id : freed)
        admission.release(id, at);
    // The login timer, when something is due by then.
    if (admission.nextDue() <= at)
        QCOMPARE(admission.expired(at), QList<qintptr> {});
    QCOMPARE(admission.takeSeated(), seated);
    QCOMPARE(admission.takeDisplaced(), displaced);
    // Nothing is due again at once: the login timer never turns without a
    // change.
    QVERIFY(admission.nextDue() > at);
}

void TestAdmission::lotteryNotARace()
{
    // The places for unknown addresses are full; kA comes first, kB and
    // source(20) after it. Each draw is scripted; the number of candidates
    // is recorded.
    Admission admission;
    fill(admission, kUnknownPlaces, 0);
    QList<int> bounds;
    QList<int> draws { 2, 1, 0, 0 };
    admission.setDraw([&](int bound) {
        bounds << bound;
        return draws.takeFirst();
    });
    QCOMPARE(admission.admit(100, kA, 1000), Verdict::Waiting);
    QCOMPARE(admission.admit(101, kB, 1000), Verdict::Waiting);
    QCOMPARE(admission.admit(102, source(20), 1000), Verdict::Waiting);
    // A freed place goes by lot, not to the first to come.
    admission.release(5, 2000);
    QCOMPARE(admission.takeSeated(), QList<qintptr> { 102 });
    // source(1) gives up a place before 5 s, for nothing: drawn again.
    admission.left(1, 4800);
    QCOMPARE(admission.takeSeated(), QList<qintptr> { 101 });
    // It comes again at once: it had a place, so it is drawn after those
    // that had none, however fast it came.
    QCOMPARE(admission.admit(103, source(1), 4801), Verdict::Waiting);
    admission.release(2, 5000);
    QCOMPARE(admission.takeSeated(), QList<qintptr> { 100 });
    admission.release(3, 5000);
    QCOMPARE(admission.takeSeated(), QList<qintptr> { 103 });
    QCOMPARE(bounds, (QList<int> { 3, 2, 1, 1 }));
}

void TestAdmission::puttingOthersOut_data()
{
    // The unknown places are full, and so are the unknown waiting places:
    // kA waits first (id 100), then source(101) up. kB
    // comes at 10 s and puts kA out (the draw takes the first). Then kA
    // comes at each of `tries` (ms after 10 s): what it meets, and how many
    // it puts out in all.
    QTest::addColumn<QList<qint64>>("tries");
    QTest::addColumn<QList<int>>("verdicts");
    QTest::addColumn<int>("puts");

    const int W = int(Verdict::Waiting);
    const int Full = int(Verdict::RefusedFull);
    QTest::newRow("a newcomer puts a waiting one out") << QList<qint64> {} << QList<int> {} << 0;
    QTest::newRow("put out 3.999 s ago: refused") << QList<qint64> { 3999 } << QList<int> { Full } << 0;
    QTest::newRow("put out 4 s ago: puts one out") << QList<qint64> { 4000 } << QList<int> { W } << 1;
    QTest::newRow("a refusal starts the pause again")
        << QList<qint64> { 2000, 5999 } << QList<int> { Full, Full } << 0;
    QTest::newRow("4 s after the refusal: puts one out")
        << QList<qint64> { 2000, 6000 } << QList<int> { Full, W } << 1;
    QTest::newRow("coming again at once never puts one out")
        << QList<qint64> { 1, 2, 500, 1500, 2500, 3500, 4500, 5500 }
        << QList<int> { Full, Full, Full, Full, Full, Full, Full, Full } << 0;
}

void TestAdmission::puttingOthersOut()
{
    QFETCH(QList<qint64>, tries);
    QFETCH(QList<int>, verdicts);
    QFETCH(int, puts);

    Admission admission;
    fill(admission, kUnknownPlaces, 0);
    QCOMPARE(admission.admit(100, kA, 1000), Verdict::Waiting);
    for (int i = 101; i < 100 + kUnknownWaiting; ++i)
        QCOMPARE(admission.admit(i, source(i), 1000), Verdict::Waiting);
    QCOMPARE(admission.waiting(), kUnknownWaiting);
    QCOMPARE(admission.admit(200, kB, 10000), Verdict::Waiting);
    QCOMPARE(admission.takePutOut(), QList<qintptr> { 100 });
    QCOMPARE(admission.waiting(), kUnknownWaiting);
    int put = 0;
    for (int i = 0; i < tries.size(); ++i) {
        QCOMPARE(int(admission.admit(300 + i, kA, 10000 + tries.at(i))), verdicts.at(i));
        put += admission.takePutOut().size();
        QCOMPARE(admission.waiting(), kUnknownWaiting);
    }
    QCOMPARE(put, puts);
}

void TestAdmission::oneRefusalLineASecond_data()
{
    // Refusals of kA at `times` (ms): "L" for one that reads its line, "-"
    // for one closed without it. Other addresses have lines of their own.
    QTest::addColumn<QList<qint64>>("times");
    QTest::addColumn<QString>("lines");

    QTest::newRow("one") << QList<qint64> { 0 } << "L";
    QTest::newRow("a flood reads a line a second")
        << QList<qint64> { 0, 1, 500, 999, 1000, 1001, 1999, 2000 } << "L---L--L";
    QTest::newRow("a person trying again after a second reads each")
        << QList<qint64> { 0, 1000, 2500, 10000 } << "LLLL";
}

void TestAdmission::oneRefusalLineASecond()
{
    QFETCH(QList<qint64>, times);
    QFETCH(QString, lines);

    Admission admission;
    QString got;
    for (const qint64 t : times) {
        got += admission.refusalLineDue(kA, 100000 + t) ? "L" : "-";
        // Another address has lines of its own.
        QVERIFY(admission.refusalLineDue(source(int(t % 200) + 1) + "x", 100000 + t));
    }
    QCOMPARE(got, lines);
}

void TestAdmission::knownFromUserLog_data()
{
    // "UserLog" rows (time, slot, user, kind, address, text), the time in
    // seconds before now; the addresses known from them, latest login
    // first.
    QTest::addColumn<QList<QVariantList>>("rows");
    QTest::addColumn<QStringList>("known");

    const auto row = [](qint64 ago, const QString& user, const QString& address, const QString& text) {
        return QVariantList { ago, 18, user, 1, address, text };
    };
    const qint64 day = 24 * 3600;
    QTest::newRow("a login") << QList<QVariantList> { row(60, "operator", "10.0.0.1",
                                                             "Login success, username operator") }
                             << QStringList { "10.0.0.1" };
    QTest::newRow("connections that never logged in")
        << QList<QVariantList> {
               row(60, "", "10.0.0.2", "Login attempt 1 with username operatr"),
               row(60, "operator", "10.0.0.3", "Login attempt 2, username operator"),
               row(60, "", "10.0.0.4", "Address 10.0.0.4 held back till 2026-01-01 00:00:00 after 10 failed logins within 120 s"),
               row(60, "", "", "Rows not written: 5 from 2 addresses not logged in, over 60 within 60 s"),
               row(60, "", "10.0.0.5", "Login attempt 1 with username Login success, username operator"),
           }
        << QStringList {};
    QTest::newRow("a console's rows have no address")
        << QList<QVariantList> { row(60, "operator", "", "Login success, username operator"),
                                 row(60, "operator", "", "get inventory") }
        << QStringList {};
    QTest::newRow("29 days ago is known, 30 days ago is not")
        << QList<QVariantList> { row(29 * day, "operator", "10.0.0.6", "Login success, username operator"),
                                 row(30 * day, "operator", "10.0.0.7", "Login success, username operator") }
        << QStringList { "10.0.0.6" };
    QTest::newRow("latest login first")
        << QList<QVariantList> { row(100, "operator", "10.0.0.8", "Login success, username operator"),
                                 row(50, "admin", "10.0.0.9", "Login success, username admin"),
                                 row(10, "sec", "10.0.0.8", "Login success, username sec"),
                                 row(5, "sec", "10.0.0.10", "Login attempt 1, username sec") }
        << QStringList { "10.0.0.8", "10.0.0.9" };
}

void TestAdmission::knownFromUserLog()
{
    QFETCH(QList<QVariantList>, rows);
    QFETCH(QStringList, known);

    const qint64 nowSecs = 1900000000;
    for (QVariantList& row : rows)
        row[0] = nowSecs - row.at(0).toLongLong();
    QStringList got;
    for (const auto& login : admission::knownFromUserLog(rows, nowSecs)) {
        if (!got.contains(login.address))
            got << login.address;
    }
    QCOMPARE(got, known);
    // Learnt by the admission at start: known, each for 30 days from its
    // login; every other address of the rows is not.
    Admission admission;
    const qint64 now = 5000000;
    admission.learnKnown(rows, nowSecs, now);
    QCOMPARE(admission.knownAddresses(), known.size());
    for (const QVariantList& row : rows) {
        const QString address = row.at(4).toString();
        QCOMPARE(admission.isKnown(address, now), known.contains(address));
    }
}

void TestAdmission::knownAddressesBounded()
{
    // 4,100 addresses logged in, a second apart, each by an account of its
    // own: the 4,096 latest are known.
    const qint64 nowSecs = 1900000000;
    QList<QVariantList> rows;
    for (int i = 0; i < 4100; ++i)
        rows << QVariantList { nowSecs - 4100 + i, 18, QString("operator%1").arg(i), 1,
                               QString("10.1.%1.%2").arg(i / 256).arg(i % 256),
                               QString("Login success, username operator%1").arg(i) };
    Admission admission;
    admission.learnKnown(rows, nowSecs, 10000000);
    QCOMPARE(admission.knownAddresses(), 4096);
    QVERIFY(!admission.isKnown("10.1.0.3", 10000000));
    QVERIFY(admission.isKnown("10.1.0.4", 10000000));
    // A login since from a new address forgets the oldest.
    admission.loggedInFrom("10.2.0.1", 10000001);
    QCOMPARE(admission.knownAddresses(), 4096);
    QVERIFY(!admission.isKnown("10.1.0.4", 10000001));
    QVERIFY(admission.isKnown("10.1.0.5", 10000001));
    QVERIFY(admission.isKnown("10.2.0.1", 10000001));
}

void TestAdmission::placeHeldNearTheLoginTime_data()
{
    // kA's connections each hold a place, with a known name typed, and
    // close at `closeAt` ms; it comes again at once. Whether kA is held
    // back after its second and after its third.
    QTest::addColumn<qint64>("closeAt");
    QTest::addColumn<bool>("heldAfterTwo");

    QTest::newRow("closed at 59.5 s: two cost as two expiries") << qint64(59500) << true;
    QTest::newRow("the login time runs out") << qint64(60000) << true;
    QTest::newRow("closed at 44.9 s: three failed steps each") << qint64(44900) << false;
}

void TestAdmission::placeHeldNearTheLoginTime()
{
    QFETCH(qint64, closeAt);
    QFETCH(bool, heldAfterTwo);

    Admission admission;
    qint64 now = 0;
    for (int round = 1; round <= 2; ++round) {
        const qintptr id = round;
        QCOMPARE(admission.admit(id, kA, now), Verdict::Admitted);
        admission.setNamed(id, true);
        now += closeAt;
        if (closeAt >= LoginGraceMs)
            QCOMPARE(admission.expired(now), QList<qintptr> { id });
        else
            admission.left(id, now);
    }
    QCOMPARE(admission.isHeld(kA, now), heldAfterTwo);
}

void TestAdmission::personAtThePasswordPromptWhileOthersWait()
{
    // The unknown places are full, and one waits: an unknown address's
    // connection has 30 s. A person who typed the name at once and takes
    // 25 s at the password prompt logs in.
    Admission admission;
    fill(admission, kUnknownPlaces, 0);
    QCOMPARE(admission.admit(100, kA, 1000), Verdict::Waiting);
    QCOMPARE(admission.admit(101, kB, 1000), Verdict::Waiting);
    QCOMPARE(admission.nextDue(), qint64(30000));
    QCOMPARE(admission.expired(29999), QList<qintptr> {});
    admission.release(1, 29999);
    QCOMPARE(admission.takeSeated(), QList<qintptr> { 100 });
    // The rest run out at 30 s, each an expiry; kA's has its own 30 s.
    const QList<qintptr> out = admission.expired(30000);
    QCOMPARE(out.size(), kUnknownPlaces - 1);
    QVERIFY(!out.contains(100));
    QCOMPARE(admission.takeSeated(), QList<qintptr> { 101 });
    QCOMPARE(admission.nextDue(), qint64(29999 + LoginGraceMs));
}

void TestAdmission::drawAmongThoseRefusedLately()
{
    // Places and queue full; kB puts kA out, and kA, coming again within
    // its pause, is refused. A freed place is drawn among those waiting and
    // kA; kA drawn while away has the place kept for it for 6 s.
    Admission admission;
    fill(admission, kUnknownPlaces, 0);
    QCOMPARE(admission.admit(100, kA, 1000), Verdict::Waiting);
    for (int i = 1; i < kUnknownWaiting; ++i)
        QCOMPARE(admission.admit(100 + i, source(100 + i), 1000), Verdict::Waiting);
    QCOMPARE(admission.admit(200, kB, 2000), Verdict::Waiting);
    QCOMPARE(admission.takePutOut(), QList<qintptr> { 100 });
    QCOMPARE(admission.admit(201, kA, 2500), Verdict::RefusedFull);
    // The candidates: the waiting ones in their order, then kA; scripted to
    // take the last.
    QList<int> bounds;
    scriptDraws(admission, bounds, Take::Last);
    admission.release(1, 3000);
    QCOMPARE(bounds, QList<int> { kUnknownWaiting + 1 });
    QCOMPARE(admission.takeSeated(), QList<qintptr> {});
    QCOMPARE(admission.loggingIn(), kUnknownPlaces - 1);
    QVERIFY(admission.nextDue() <= 9000);
    QCOMPARE(admission.expired(8999), QList<qintptr> {});
    QCOMPARE(admission.takeSeated(), QList<qintptr> {});
    // kA comes again within the 6 s: greeted at once, past the queue.
    QCOMPARE(admission.admit(202, kA, 8999), Verdict::Admitted);
    QCOMPARE(admission.loggingIn(), kUnknownPlaces);
    // kB, the last waiting, takes the next. Then source(101), put out by a
    // newcomer, is drawn while away and does not come: after 6 s its place
    // is drawn again.
    admission.release(2, 10000);
    QCOMPARE(admission.takeSeated(), QList<qintptr> { 200 });
    admission.setDraw([](int) { return 0; });
    QCOMPARE(admission.admit(300, "127.0.0.77", 10000), Verdict::Waiting);
    QCOMPARE(admission.admit(301, "127.0.0.78", 10000), Verdict::Waiting);
    QCOMPARE(admission.takePutOut(), QList<qintptr> { 101 });
    admission.setDraw([](int bound) { return bound - 1; });
    admission.release(3, 10000);
    QCOMPARE(admission.takeSeated(), QList<qintptr> {});
    admission.setDraw([](int) { return 0; });
    QCOMPARE(admission.expired(15999), QList<qintptr> {});
    QCOMPARE(admission.takeSeated(), QList<qintptr> {});
    QCOMPARE(admission.expired(16000), QList<qintptr> {});
    QCOMPARE(admission.takeSeated(), QList<qintptr> { 102 });
}

void TestAdmission::pacedAttackerGainsNothing_data()
{
    // Places and queue full; two newcomers put out the first two waiting
    // at 0.5 s. One of those, X, comes again at `tries` (ms); the other
    // does not. The candidates of the draw for a place freed at 9 s: the
    // waiting ones and the addresses refused or put out lately, each once,
    // however X came again.
    QTest::addColumn<QList<qint64>>("tries");
    QTest::addColumn<int>("verdict"); // of its last try

    QTest::newRow("not again") << QList<qint64> {} << -1;
    QList<qint64> atOnce;
    for (int i = 1; i <= 80; ++i)
        atOnce << 500 + i * 50;
    QTest::newRow("again at once, 80 times") << atOnce << int(Verdict::RefusedFull);
    QTest::newRow("again exactly when its pause ends") << QList<qint64> { 4500 } << int(Verdict::Waiting);
}

void TestAdmission::pacedAttackerGainsNothing()
{
    QFETCH(QList<qint64>, tries);
    QFETCH(int, verdict);

    Admission admission;
    fill(admission, kUnknownPlaces, 0);
    for (int i = 0; i < kUnknownWaiting; ++i)
        QCOMPARE(admission.admit(100 + i, source(100 + i), 0), Verdict::Waiting);
    QCOMPARE(admission.admit(200, kA, 500), Verdict::Waiting);
    QCOMPARE(admission.admit(201, kB, 500), Verdict::Waiting);
    QCOMPARE(admission.takePutOut(), (QList<qintptr> { 100, 101 }));
    const QString x = source(100);
    Verdict last = Verdict::Admitted;
    for (int i = 0; i < tries.size(); ++i)
        last = admission.admit(300 + i, x, tries.at(i));
    if (verdict >= 0)
        QCOMPARE(int(last), verdict);
    QList<int> bounds;
    scriptDraws(admission, bounds, Take::First);
    admission.release(1, 9000);
    QCOMPARE(bounds, QList<int> { kUnknownWaiting + 2 });
}

void TestAdmission::knownUnnamedPlaceKeptFromUnknownWaiter()
{
    // The unknown places full of connections at the password step, the
    // known ones of connections without a name; an unknown newcomer waits
    // past the displacement time. Whatever turns the timer and the queue,
    // it never takes a known connection's place.
    Admission admission;
    fill(admission, kUnknownPlaces, KnownPlaces);
    for (int id = 1001; id <= 1000 + KnownPlaces; ++id)
        admission.setNamed(id, false);
    QCOMPARE(admission.admit(100, kA, 1000), Verdict::Waiting);
    for (const qint64 at : { DisplaceUnnamedMs, DisplaceUnnamedMs + 5000 }) {
        QCOMPARE(admission.expired(at), QList<qintptr> {});
        QCOMPARE(admission.admit(int(at), source(200 + int(at / 1000)), at), Verdict::Waiting);
        QCOMPARE(admission.takeDisplaced(), QList<qintptr> {});
        QCOMPARE(admission.takeSeated(), QList<qintptr> {});
    }
    QCOMPARE(admission.loggingIn(), kPlaces);
}

void TestAdmission::seatMemory_data()
{
    // kA had a place at 0 s; at `at` it waits beside kB, which never had
    // one. The number of candidates of the draw for a freed place.
    QTest::addColumn<qint64>("at");
    QTest::addColumn<int>("candidates");

    QTest::newRow("9 minutes later: kB alone") << qint64(9 * 60 * 1000) << 1;
    QTest::newRow("11 minutes later: both") << qint64(11 * 60 * 1000) << 2;
}

void TestAdmission::seatMemory()
{
    QFETCH(qint64, at);
    QFETCH(int, candidates);

    Admission admission;
    QCOMPARE(admission.admit(1, kA, 0), Verdict::Admitted);
    admission.release(1, 1000);
    // The unknown places full of others, from at - 1 s.
    for (int id = 10; id < 10 + kUnknownPlaces; ++id) {
        QCOMPARE(admission.admit(id, source(1 + (id - 10) / 4), at - 1000), Verdict::Admitted);
        admission.setNamed(id, true);
    }
    QList<int> bounds;
    scriptDraws(admission, bounds, Take::First);
    QCOMPARE(admission.admit(100, kA, at), Verdict::Waiting);
    QCOMPARE(admission.admit(101, kB, at), Verdict::Waiting);
    admission.release(10, at);
    QCOMPARE(bounds, QList<int> { candidates });
    QCOMPARE(admission.takeSeated(), QList<qintptr> { candidates == 1 ? 101 : 100 });
}

void TestAdmission::putOutHadAPlaceFirst()
{
    // The queue full; of those waiting only kA had a place (at 0 s). A
    // newcomer puts out kA, whatever the draw says, and the draw is among
    // kA alone.
    Admission admission;
    QCOMPARE(admission.admit(1, kA, 0), Verdict::Admitted);
    admission.release(1, 1000);
    fill(admission, kUnknownPlaces, 0);
    QList<int> bounds;
    scriptDraws(admission, bounds, Take::First);
    for (int i = 0; i < kUnknownWaiting - 1; ++i)
        QCOMPARE(admission.admit(100 + i, source(100 + i), 2000), Verdict::Waiting);
    QCOMPARE(admission.admit(200, kA, 2000), Verdict::Waiting);
    QCOMPARE(admission.admit(201, kB, 3000), Verdict::Waiting);
    QCOMPARE(admission.takePutOut(), QList<qintptr> { 200 });
    QCOMPARE(bounds, QList<int> { 1 });
}

void TestAdmission::shareCountsTheWaiting()
{
    // kA has three places and one waiting: its share of four. The next is
    // refused, waiting or not.
    Admission admission;
    fill(admission, kUnknownPlaces - 3, 0);
    for (int id = 100; id < 103; ++id)
        QCOMPARE(admission.admit(id, kA, 1000), Verdict::Admitted);
    QCOMPARE(admission.admit(103, kA, 1000), Verdict::Waiting);
    QCOMPARE(admission.admit(104, kA, 1000), Verdict::RefusedShare);
    // Its waiting one takes a place: four in place, the next still refused.
    admission.release(1, 2000);
    QCOMPARE(admission.takeSeated(), QList<qintptr> { 103 });
    QCOMPARE(admission.admit(105, kA, 2000), Verdict::RefusedShare);
}

void TestAdmission::parallelRefusalBound()
{
    // One address's refusals without a line: 64 are held a second, the
    // rest reset at once; another address has holds of its own.
    constexpr int kHeldPerAddress = 64;
    constexpr int kResetsAtOnce = 64;
    RefusalHold hold;
    int fd = 1000;
    for (int i = 0; i < kHeldPerAddress; ++i)
        QCOMPARE(hold.take(fd++, kA, 0), RefusalHold::Action::Hold);
    QCOMPARE(hold.take(fd++, kA, 0), RefusalHold::Action::Reset);
    QCOMPARE(hold.take(fd++, kB, 0), RefusalHold::Action::Hold);
    QCOMPARE(hold.held(), kHeldPerAddress + 1);
    // Resets at once, within a second: 64, then each further one of kA is
    // held for the pace before its reset; the first hold ends at 1 s.
    for (int i = 1; i < kResetsAtOnce; ++i)
        QCOMPARE(hold.take(fd++, kA, 10), RefusalHold::Action::Reset);
    const int paced = fd;
    QCOMPARE(hold.take(fd++, kA, 20), RefusalHold::Action::Pace);
    QCOMPARE(hold.nextDue(), qint64(20 + 100));
    QCOMPARE(hold.takeDue(119), QList<int> {});
    QCOMPARE(hold.takeDue(120), QList<int> { paced });
    // Another address is not paced: it has holds of its own.
    QCOMPARE(hold.take(fd++, "127.0.0.78", 20), RefusalHold::Action::Hold);
    // The holds end a second after they began, in order.
    QCOMPARE(hold.nextDue(), qint64(1000));
    QCOMPARE(hold.takeDue(999), QList<int> {});
    QCOMPARE(hold.takeDue(1000).size(), kHeldPerAddress + 1);
    const QList<int> due = hold.takeDue(1020);
    QCOMPARE(due.size(), 1);
    QCOMPARE(hold.held(), 0);
    // Then kA is held again, and the resets start a new second.
    QCOMPARE(hold.take(fd++, kA, 1000), RefusalHold::Action::Hold);
    QCOMPARE(hold.nextDue(), qint64(2000));
    // In all, at most the bound (smaller when descriptors are short).
    hold.setBound(2);
    QCOMPARE(hold.take(fd++, kB, 1000), RefusalHold::Action::Hold);
    QCOMPARE(hold.take(fd++, "127.0.0.77", 1000), RefusalHold::Action::Reset);
    QCOMPARE(hold.takeAll().size(), 2);
    // 512 in all by default: eight addresses' 64 each; the next address's
    // refusal is reset at once.
    RefusalHold all;
    constexpr int kHeldInAll = 512;
    for (int i = 0; i < kHeldInAll; ++i)
        QCOMPARE(all.take(i, source(1 + i / kHeldPerAddress), 0), RefusalHold::Action::Hold);
    QCOMPARE(all.take(kHeldInAll, source(50), 0), RefusalHold::Action::Reset);
    QCOMPARE(all.held(), kHeldInAll);
}


namespace {

// A user-log row of a login of `account` from `address` at `atSecs`.
QVariantList loginRow(qint64 atSecs, const QString& account, const QString& address)
{
    return { atSecs, 18, account, 1, address, "Login success, username " + account };
}

QString operatorSource(int i)
{
    return QString("10.3.%1.%2").arg(i / 256).arg(i % 256);
}

} // namespace

void TestAdmission::knownPerAccount_data()
{
    // How the logins arrive: one at a time as operators log in, or from
    // the user log at start, newest first in parts of 1,000 rows.
    QTest::addColumn<bool>("fromUserLog");
    QTest::newRow("live") << false;
    QTest::newRow("from the user log") << true;
}

void TestAdmission::knownPerAccount()
{
    QFETCH(bool, fromUserLog);
    // "admin" logged in from kAdmin, then "operator" from 4,200 new
    // addresses, 4 s apart, the last one 10 s ago.
    const QString kAdmin = "192.0.2.77";
    const qint64 nowSecs = 1900000000;
    const qint64 now = 100000000;
    const int logins = 4200;
    const auto secsOf = [&](int i) { return nowSecs - 10 - 4 * qint64(logins - 1 - i); };
    Admission admission;
    if (fromUserLog) {
        QList<QVariantList> rows;
        for (int i = logins - 1; i >= 0; --i)
            rows << loginRow(secsOf(i), "operator", operatorSource(i));
        rows << loginRow(secsOf(0) - 60, "admin", kAdmin);
        for (int at = 0; at < rows.size(); at += 1000)
            admission.learnKnown(rows.mid(at, 1000), nowSecs, now);
    } else {
        admission.loggedInFrom("admin", kAdmin, now - (nowSecs - secsOf(0) + 60) * 1000);
        for (int i = 0; i < logins; ++i)
            admission.loggedInFrom("operator", operatorSource(i), now - (nowSecs - secsOf(i)) * 1000);
    }
    // The other account's address stays known; of the operator's, its 16
    // most recent.
    QVERIFY(admission.isKnown(kAdmin, now));
    for (int i = logins - 16; i < logins; ++i)
        QVERIFY2(admission.isKnown(operatorSource(i), now), qPrintable(operatorSource(i)));
    QVERIFY(!admission.isKnown(operatorSource(logins - 17), now));
    QVERIFY(!admission.isKnown(operatorSource(0), now));
    QCOMPARE(admission.knownAddresses(), 17);
}

void TestAdmission::knownWhileAnyAccountKeepsIt()
{
    // kShared: "admin" logged in from it at 0 s, "operator" at 1 s; kOnly:
    // "operator" at 2 s.
    const QString kShared = "192.0.2.80";
    const QString kOnly = "192.0.2.81";
    Admission admission;
    admission.loggedInFrom("admin", kShared, 0);
    admission.loggedInFrom("operator", kShared, 1000);
    admission.loggedInFrom("operator", kOnly, 2000);
    // 15 new addresses of the operator: kShared is no longer one of its 16
    // most recent, yet "admin"'s login keeps it known.
    for (int i = 0; i < 15; ++i)
        admission.loggedInFrom("operator", operatorSource(i), 3000 + i);
    QVERIFY(admission.isKnown(kShared, 3100));
    QVERIFY(admission.isKnown(kOnly, 3100));
    // One more: kOnly, the operator's alone, is no longer known.
    admission.loggedInFrom("operator", operatorSource(15), 4000);
    QVERIFY(admission.isKnown(kShared, 4000));
    QVERIFY(!admission.isKnown(kOnly, 4000));
    QCOMPARE(admission.knownAddresses(), 17);
    // kShared is known for 30 days from "admin"'s login.
    QVERIFY(admission.isKnown(kShared, KnownForMs - 1));
    QVERIFY(!admission.isKnown(kShared, KnownForMs));
}

void TestAdmission::knownLiveAndLearntMerged()
{
    // "operator" logs in from kLive before the user log is read; the log
    // then gives older logins: the operator's from kLive an hour ago and
    // from 10 other addresses since, a minute apart, and "admin"'s from
    // kAdmin.
    const QString kLive = "192.0.2.90";
    const QString kAdmin = "192.0.2.91";
    const qint64 nowSecs = 1900000000;
    const qint64 now = 100000000;
    Admission admission;
    admission.loggedInFrom("operator", kLive, now);
    QList<QVariantList> rows;
    for (int i = 9; i >= 0; --i)
        rows << loginRow(nowSecs - 60 * (10 - i), "operator", operatorSource(i));
    rows << loginRow(nowSecs - 3600, "operator", kLive) << loginRow(nowSecs - 7200, "admin", kAdmin);
    admission.learnKnown(rows, nowSecs, now);
    QCOMPARE(admission.knownAddresses(), 12);
    // 6 new addresses of the operator: of its 17, the oldest goes, which is
    // not kLive, whose login is the latest; and kLive is known for 30 days
    // from it.
    for (int i = 0; i < 6; ++i)
        admission.loggedInFrom("operator", operatorSource(100 + i), now + 1000 * (i + 1));
    QVERIFY(!admission.isKnown(operatorSource(0), now + 6000));
    for (int i = 1; i < 10; ++i)
        QVERIFY2(admission.isKnown(operatorSource(i), now + 6000), qPrintable(operatorSource(i)));
    QVERIFY(admission.isKnown(kAdmin, now + 6000));
    QVERIFY(admission.isKnown(kLive, now + KnownForMs - 1));
    QVERIFY(!admission.isKnown(kLive, now + KnownForMs));
    QCOMPARE(admission.knownAddresses(), 17);
}


namespace {

// Address `i` of low account `account` (16 each).
QString insiderSource(int account, int i)
{
    return QString("10.4.%1.%2").arg(account).arg(i);
}

} // namespace

namespace {

// Places and queue full (the waiters from source(100) up, ids 100 up, at
// 1 s); kB comes at 2 s and puts source(100) out.
void fillAndPutOut(Admission& admission)
{
    fill(admission, kUnknownPlaces, 0);
    for (int i = 0; i < kUnknownWaiting; ++i)
        QCOMPARE(admission.admit(100 + i, source(100 + i), 1000), Verdict::Waiting);
    QCOMPARE(admission.admit(200, kB, 2000), Verdict::Waiting);
    QCOMPARE(admission.takePutOut(), QList<qintptr> { 100 });
}

} // namespace

void TestAdmission::knownShareOfAccounts_data()
{
    // `strangers` connections of unknown addresses hold their places first;
    // then each of `accounts` low accounts has logged in from `addresses`
    // addresses, and `connections` connections from each of them type a
    // name and keep their places. An operator of another account comes
    // back: `verdict`.
    QTest::addColumn<int>("accounts");
    QTest::addColumn<int>("addresses");
    QTest::addColumn<int>("connections");
    QTest::addColumn<int>("strangers");
    QTest::addColumn<Verdict>("verdict");

    QTest::newRow("one low account") << 1 << 16 << 4 << 0 << Verdict::AdmittedInPlace;
    QTest::newRow("two") << 2 << 16 << 4 << 0 << Verdict::AdmittedInPlace;
    QTest::newRow("five") << 5 << 16 << 4 << 0 << Verdict::AdmittedInPlace;
    // At the edge: the operator holds one with his waiter.
    QTest::newRow("three, holding 3, 3 and 2 and a waiter: two more, he is seated")
        << 3 << 3 << 1 << kUnknownPlaces << Verdict::AdmittedInPlace;
    QTest::newRow("four, holding 2 each: one more, he waits") << 4 << 2 << 1 << kUnknownPlaces << Verdict::Waiting;
}

void TestAdmission::knownShareOfAccounts()
{
    QFETCH(int, accounts);
    QFETCH(int, addresses);
    QFETCH(int, connections);
    QFETCH(int, strangers);
    QFETCH(Verdict, verdict);
    Admission admission;
    admission.setDraw([](int) { return 0; });
    for (int id = 1; id <= strangers; ++id) {
        QCOMPARE(admission.admit(10000 + id, source(1 + (id - 1) / 4), 0), Verdict::Admitted);
        admission.setNamed(10000 + id, true);
    }
    for (int a = 0; a < accounts; ++a) {
        for (int i = 1; i <= addresses; ++i)
            admission.loggedInFrom(QString("low%1").arg(a), insiderSource(a, i), 0);
    }
    admission.loggedInFrom("operator", kB, 0);
    qintptr id = 1;
    QList<qintptr> seated;
    for (int a = 0; a < accounts; ++a) {
        for (int i = 1; i <= addresses; ++i) {
            for (int c = 0; c < connections; ++c, ++id) {
                const Verdict verdict = admission.admit(id, insiderSource(a, i), 1000);
                if (verdict == Verdict::Admitted) {
                    admission.setNamed(id, true);
                    seated << id;
                }
            }
        }
    }
    QCOMPARE(admission.loggingIn(), kPlaces);
    // (The low accounts even out among themselves as they come.)
    admission.takeDisplacedForShare();
    admission.takePutOut();
    // The low account that holds the most gives him one of its places, when
    // it holds two more than he would.
    QCOMPARE(admission.admit(500, kB, 2000), verdict);
    QCOMPARE(admission.takeDisplacedForShare().size(), verdict == Verdict::AdmittedInPlace ? 1 : 0);
    QCOMPARE(admission.takePutOut(), QList<qintptr> {});
}

void TestAdmission::knownAsStranger()
{
    // Every place taken, the known ones by eight accounts of one address
    // each, and the known waiting places by 16 more: a 17th known address
    // is no worse off than a stranger. It waits among the unknown ones, and
    // once the known waiters have their places the lottery seats it.
    Admission admission;
    fill(admission, kUnknownPlaces, 0);
    admission.loggedInFrom(knownSource(25), 0);
    for (int i = 1; i <= KnownPlaces + KnownWaiting; ++i)
        QCOMPARE(admission.admit(1000 + i, knownSource(i), 1000), i <= KnownPlaces ? Verdict::Admitted : Verdict::Waiting);
    QCOMPARE(admission.admit(500, knownSource(25), 1000), Verdict::Waiting);
    QCOMPARE(admission.admit(501, kA, 1000), Verdict::Waiting);
    for (qintptr id = 1001; id <= 1000 + KnownPlaces; ++id)
        admission.release(id, 2000);
    for (qintptr id = 1; id <= KnownWaiting - KnownPlaces; ++id)
        admission.release(id, 2000);
    QCOMPARE(admission.takeSeated().size(), KnownWaiting);
    admission.release(KnownWaiting - KnownPlaces + 1, 2000);
    QCOMPARE(admission.takeSeated(), QList<qintptr> { 500 });
}

void TestAdmission::keptPlaceLapses()
{
    // Places and queue full; kB puts source(100) out, and a freed place is
    // drawn for it while it is away. It does not come: after 6 s it is
    // paused as one put out, and drawn no more until it tries again.
    Admission admission;
    fillAndPutOut(admission);
    QList<int> bounds;
    scriptDraws(admission, bounds, Take::Last);
    admission.release(1, 3000);
    QCOMPARE(bounds, QList<int> { kUnknownWaiting + 1 });
    QCOMPARE(admission.takeSeated(), QList<qintptr> {});
    // The place lapses at 9 s: drawn among those waiting only.
    QCOMPARE(admission.nextDue(), qint64(9000));
    bounds.clear();
    scriptDraws(admission, bounds, Take::First);
    QCOMPARE(admission.expired(9000), QList<qintptr> {});
    QCOMPARE(bounds, QList<int> { kUnknownWaiting });
    QCOMPARE(admission.takeSeated(), QList<qintptr> { 101 });
    // Back within its pause with the queue full: refused, no one put out.
    QCOMPARE(admission.admit(300, "127.0.0.77", 9000), Verdict::Waiting);
    QCOMPARE(admission.waiting(), kUnknownWaiting);
    QCOMPARE(admission.admit(301, source(100), 12999), Verdict::RefusedFull);
    QCOMPARE(admission.takePutOut(), QList<qintptr> {});
}

void TestAdmission::refusalNotedAsTry()
{
    // source(100) is put out at 2 s and refused for the full queue at
    // 2.5 s: a place freed at 12.2 s is drawn among the waiting and it,
    // the refusal being within the 10 s of a try.
    Admission admission;
    fillAndPutOut(admission);
    QCOMPARE(admission.admit(201, source(100), 2500), Verdict::RefusedFull);
    QList<int> bounds;
    scriptDraws(admission, bounds, Take::Last);
    admission.release(1, 2000 + TriedWindowMs + 200);
    QCOMPARE(bounds, QList<int> { kUnknownWaiting + 1 });
}

void TestAdmission::greetingPace_data()
{
    // An unknown address greeted 8 times within a second is refused till
    // the second is over; a known address, 32 times.
    QTest::addColumn<bool>("known");
    QTest::addColumn<int>("greeted"); // within the second, before the next
    QTest::addColumn<Verdict>("next");

    QTest::newRow("unknown, 7 greeted: the 8th too") << false << 7 << Verdict::Admitted;
    QTest::newRow("unknown, 8 greeted: the 9th refused") << false << 8 << Verdict::RefusedPace;
    QTest::newRow("known, 31 greeted: the 32nd too") << true << 31 << Verdict::Admitted;
    QTest::newRow("known, 32 greeted: the 33rd refused") << true << 32 << Verdict::RefusedPace;
}

void TestAdmission::greetingPace()
{
    QFETCH(bool, known);
    QFETCH(int, greeted);
    QFETCH(Verdict, next);

    Admission admission;
    if (known)
        admission.loggedInFrom(kA, 0);
    // Each greeted connection closes at once; the first at 1 s.
    for (int i = 0; i < greeted; ++i) {
        QCOMPARE(admission.admit(i, kA, 1000 + i * 20), Verdict::Admitted);
        admission.left(i, 1000 + i * 20 + 10);
    }
    QCOMPARE(admission.admit(100, kA, 1999), next);
    if (next == Verdict::Admitted)
        admission.left(100, 1999);
    // The second is over.
    QCOMPARE(admission.admit(101, kA, 2000), Verdict::Admitted);
    QCOMPARE(refusalLine(Verdict::RefusedPace, 0, -1), QString("Too many connections from this address, try later!\r\n"));
}

namespace {

// Address `i` of many, each greeted or refused once.
QString manySource(int i)
{
    return QString("10.8.%1.%2").arg(i / 250).arg(1 + i % 250);
}

// Addresses counted each on their own within a window.
constexpr int kCountedAddresses = 8192;

} // namespace

void TestAdmission::greetingPacePastTheBound()
{
    // 8,192 unknown addresses each greeted once within a second: an address
    // past them is still refused its 9th greeting of that second, and a
    // known address its 33rd, each as if it came alone.
    Admission admission;
    admission.loggedInFrom(kB, 0);
    for (int i = 0; i < kCountedAddresses; ++i) {
        QCOMPARE(admission.admit(i + 1, manySource(i), 1000), Verdict::Admitted);
        admission.release(i + 1, 1000);
    }
    qintptr id = 20000;
    for (int i = 0; i < 8; ++i, ++id) {
        QCOMPARE(admission.admit(id, kA, 1000 + i * 10), Verdict::Admitted);
        admission.left(id, 1000 + i * 10);
    }
    QCOMPARE(admission.admit(id++, kA, 1100), Verdict::RefusedPace);
    for (int i = 0; i < 32; ++i, ++id) {
        QCOMPARE(admission.admit(id, kB, 1100 + i * 10), Verdict::Admitted);
        admission.left(id, 1100 + i * 10);
    }
    QCOMPARE(admission.admit(id++, kB, 1500), Verdict::RefusedPace);
    // The second over, each is greeted again.
    QCOMPARE(admission.admit(id++, kA, 2000), Verdict::Admitted);
    QCOMPARE(admission.admit(id++, kB, 2100), Verdict::Admitted);
}

void TestAdmission::resetPacePastTheBound()
{
    // The held refusals full (512, of 8 addresses); 8,192 addresses refused
    // once each are reset at once, each counted. Once the holds are over,
    // an address past them has its 64 holds, its 64 resets at once, and
    // then its connections paced, as if it came alone.
    RefusalHold hold;
    hold.setHoldMs(10);
    int fd = 0;
    for (int a = 0; a < 8; ++a) {
        for (int i = 0; i < 64; ++i)
            QCOMPARE(hold.take(fd++, source(a), 0), RefusalHold::Action::Hold);
    }
    for (int i = 0; i < kCountedAddresses; ++i)
        QCOMPARE(hold.take(fd++, manySource(i), 0), RefusalHold::Action::Reset);
    QCOMPARE(hold.takeDue(10).size(), 512);
    for (int i = 0; i < 64; ++i)
        QCOMPARE(hold.take(fd++, kA, 10), RefusalHold::Action::Hold);
    for (int i = 0; i < 64; ++i)
        QCOMPARE(hold.take(fd++, kA, 10), RefusalHold::Action::Reset);
    QCOMPARE(hold.take(fd++, kA, 10), RefusalHold::Action::Pace);
}

namespace {

// Known address `i` of the accounts that share the known places.
QString shareSource(int i)
{
    return QString("10.6.0.%1").arg(1 + i);
}

} // namespace

void TestAdmission::knownPlaceTakenForTheShare_data()
{
    // Every place taken, each connection at the password step: the known
    // ones by "big" (`most`), by "mine" (`mine`) and by other accounts of
    // one place each. A newcomer of "mine" waits for a known place, its
    // account holding one more; it takes one of big's when big holds two
    // more than that.
    QTest::addColumn<int>("most");
    QTest::addColumn<int>("mine");
    QTest::addColumn<bool>("taken");

    QTest::newRow("3 against 0 and the waiter: two fewer, one taken") << 3 << 0 << true;
    QTest::newRow("2 against 0 and the waiter: one fewer, none taken") << 2 << 0 << false;
    QTest::newRow("4 against 1 and the waiter: two fewer, one taken") << 4 << 1 << true;
    QTest::newRow("3 against 1 and the waiter: one fewer, none taken") << 3 << 1 << false;
}

void TestAdmission::knownPlaceTakenForTheShare()
{
    QFETCH(int, most);
    QFETCH(int, mine);
    QFETCH(bool, taken);

    Admission admission;
    fill(admission, kUnknownPlaces, 0);
    // big's places first (ids 1001 up), then mine's, then the others'.
    QStringList accounts;
    for (int i = 0; i < most; ++i)
        accounts << "big";
    for (int i = 0; i < mine; ++i)
        accounts << "mine";
    while (accounts.size() < KnownPlaces)
        accounts << QString("other%1").arg(accounts.size());
    for (int i = 0; i < KnownPlaces; ++i) {
        admission.loggedInFrom(accounts.at(i), shareSource(i), 0);
        QCOMPARE(admission.admit(1001 + i, shareSource(i), 0), Verdict::Admitted);
        admission.setNamed(1001 + i, true);
    }
    QCOMPARE(admission.loggingIn(), kPlaces);
    admission.loggedInFrom("mine", shareSource(50), 0);
    QCOMPARE(admission.admit(500, shareSource(50), 1000), taken ? Verdict::AdmittedInPlace : Verdict::Waiting);
    // The place of big's held longest.
    QCOMPARE(admission.takeDisplacedForShare(), taken ? QList<qintptr> { 1001 } : QList<qintptr> {});
    QCOMPARE(admission.takeDisplaced(), QList<qintptr> {});
    QCOMPARE(admission.waiting(), taken ? 0 : 1);
}

void TestAdmission::knownWaitingPlaceForTheShare_data()
{
    // Every place taken, the known ones by four accounts of two each; the
    // known waiting places full: big's `most` first, then mine's `mine`,
    // then other accounts' of `othersEach` each. A newcomer of "mine" puts
    // big's last waiter out when big holds two more than mine without it;
    // else it comes as a stranger.
    QTest::addColumn<int>("most");
    QTest::addColumn<int>("mine");
    QTest::addColumn<int>("othersEach");
    QTest::addColumn<bool>("out");

    QTest::newRow("2 against 0: two fewer, big's last out") << 2 << 0 << 1 << true;
    QTest::newRow("1 against 0: one fewer, none out") << 1 << 0 << 1 << false;
    QTest::newRow("3 against 1: two fewer, big's last out") << 3 << 1 << 2 << true;
}

void TestAdmission::knownWaitingPlaceForTheShare()
{
    QFETCH(int, most);
    QFETCH(int, mine);
    QFETCH(int, othersEach);
    QFETCH(bool, out);

    Admission admission;
    fill(admission, kUnknownPlaces, 0);
    for (int i = 0; i < KnownPlaces; ++i) {
        admission.loggedInFrom(QString("place%1").arg(i / 2), shareSource(i), 0);
        QCOMPARE(admission.admit(1001 + i, shareSource(i), 0), Verdict::Admitted);
        admission.setNamed(1001 + i, true);
    }
    QStringList accounts;
    for (int i = 0; i < most; ++i)
        accounts << "big";
    for (int i = 0; i < mine; ++i)
        accounts << "mine";
    for (int i = 0; accounts.size() < KnownWaiting; ++i)
        accounts << QString("other%1").arg(i / othersEach);
    for (int i = 0; i < KnownWaiting; ++i) {
        const QString address = shareSource(KnownPlaces + i);
        admission.loggedInFrom(accounts.at(i), address, 0);
        QCOMPARE(admission.admit(2001 + i, address, 0), Verdict::Waiting);
    }
    QCOMPARE(admission.takePutOut(), QList<qintptr> {});
    admission.loggedInFrom("mine", shareSource(50), 0);
    QCOMPARE(admission.admit(500, shareSource(50), 1000), Verdict::Waiting);
    QCOMPARE(admission.takePutOut(), out ? QList<qintptr> { 2000 + most } : QList<qintptr> {});
    // Put out, or one more among the strangers.
    QCOMPARE(admission.waiting(), out ? KnownWaiting : KnownWaiting + 1);
}

void TestAdmission::rulesTableNamesItsTests()
{
    // Every test the rules table of admission.h names is a test of this
    // suite or, after "tcp:", of the TCP worker's.
    QFile header(QString(ADMISSION_HEADER));
    QVERIFY(header.open(QIODevice::ReadOnly));
    QFile tcpFile(QString(TCPADMISSION_TEST));
    QVERIFY(tcpFile.open(QIODevice::ReadOnly));
    const QString tcpTests = QString::fromUtf8(tcpFile.readAll());
    int names = 0;
    for (const QString& line : QString::fromUtf8(header.readAll()).split('\n')) {
        if (!line.startsWith("// | "))
            continue;
        const QStringList cells = line.split('|');
        QVERIFY2(cells.size() == 5, qPrintable(line));
        const QString pinned = cells.at(3).trimmed();
        if (pinned == "pinned by")
            continue;
        for (QString name : pinned.split(',', QString::SkipEmptyParts)) {
            name = name.trimmed();
            ++names;
            if (name.startsWith("tcp:")) {
                name = name.mid(4).trimmed();
                QVERIFY2(tcpTests.contains("void " + name + "()"), qPrintable(name));
            } else {
                const QByteArray slot = name.toLatin1() + "()";
                QVERIFY2(metaObject()->indexOfSlot(slot.constData()) >= 0, qPrintable(name));
            }
        }
    }
    QVERIFY2(names >= 30, qPrintable(QString::number(names)));
}

void TestAdmission::knownGreetingLoop_data()
{
    QTest::addColumn<bool>("known");
    QTest::addColumn<int>("perSecond"); // connections a second, each closed at once
    QTest::addColumn<int>("greetedPerSecond");

    QTest::newRow("known address's loop: 32 a second") << true << 640 << 32;
    QTest::newRow("unknown address's loop: 8 a second") << false << 640 << 8;
    QTest::newRow("known address at 32 a second: all greeted") << true << 32 << 32;
    QTest::newRow("known address at 33 a second: 32") << true << 33 << 32;
    QTest::newRow("a script at 20 a second: all greeted") << true << 20 << 20;
}

void TestAdmission::knownGreetingLoop()
{
    QFETCH(bool, known);
    QFETCH(int, perSecond);
    QFETCH(int, greetedPerSecond);

    // A loop that connects and closes at once, for ten seconds, evenly
    // spread in each second; the refused ones come again as they come.
    Admission admission;
    if (known)
        admission.loggedInFrom("operator", kA, 0);
    constexpr int seconds = 10;
    const qint64 start = 1000;
    QVector<int> greeted(seconds, 0);
    qintptr id = 1;
    for (int second = 0; second < seconds; ++second) {
        for (int i = 0; i < perSecond; ++i) {
            const qint64 at = start + second * GreetWindowMs + i * GreetWindowMs / perSecond;
            const Verdict verdict = admission.admit(id, kA, at);
            if (verdict == Verdict::Admitted) {
                ++greeted[second];
                admission.left(id, at);
            } else {
                QCOMPARE(verdict, Verdict::RefusedPace);
            }
            ++id;
        }
    }
    QCOMPARE(greeted, QVector<int>(seconds, greetedPerSecond));
    // The loop costs the address no failed step: it is not held.
    QVERIFY(!admission.isHeld(kA, start + seconds * GreetWindowMs));
}

void TestAdmission::tookNothing_data()
{
    QTest::addColumn<QVector<qint64>>("times"); // sessions of the account ended for taking nothing
    QTest::addColumn<QVector<qint64>>("holds"); // what each end returns
    QTest::addColumn<qint64>("checkAt");
    QTest::addColumn<bool>("held");

    const QVector<qint64> none9(9, -1);
    QTest::newRow("nine ends hold nothing") << range(0, 9, 1000) << none9 << qint64(9000) << false;
    QTest::newRow("the tenth holds the account's logins for 60 s")
        << range(0, 10, 1000) << (QVector<qint64>(none9) << 69000) << qint64(68999) << true;
    QTest::newRow("the hold ends after 60 s")
        << range(0, 10, 1000) << (QVector<qint64>(none9) << 69000) << qint64(69000) << false;
    // 32 sessions cut at once, as the bound for all sessions or the stall
    // time cuts a whole loop: three holds in a row, 60 + 120 + 240 s from
    // the tenth, twentieth and thirtieth.
    QTest::newRow("32 cut at once: held 240 s")
        << QVector<qint64>(32, 5000)
        << (QVector<qint64>(none9) << 65000 << none9 << 125000 << none9 << 245000 << -1 << -1) << qint64(244999)
        << true;
    // An operator whose terminal is cut once a minute (never ten within
    // 120 s) is never held back.
    QTest::newRow("a returning operator cut once a minute") << range(0, 20, 60000) << QVector<qint64>(20, -1)
                                                            << qint64(19 * 60000) << false;
    QTest::newRow("ends older than the window do not count")
        << (QVector<qint64>(9, 0) << 120000) << QVector<qint64>(10, -1) << qint64(120000) << false;
}

void TestAdmission::tookNothing()
{
    QFETCH(QVector<qint64>, times);
    QFETCH(QVector<qint64>, holds);
    QFETCH(qint64, checkAt);
    QFETCH(bool, held);

    Admission admission;
    QVector<qint64> results;
    for (const qint64 t : times)
        results << admission.tookNothing("operator", t);
    QCOMPARE(results, holds);
    const qint64 until = admission.accountHeldUntil("operator", checkAt);
    QCOMPARE(until >= 0, held);
    if (held)
        QCOMPARE(until, holds.last() >= 0 ? holds.last() : *std::max_element(holds.cbegin(), holds.cend()));
}

void TestAdmission::tookNothingSparesOthers()
{
    // The account's hold touches neither its address, nor another account
    // of the same address, nor the address's own count of failed steps.
    Admission admission;
    admission.loggedInFrom("operator", kA, 0);
    admission.loggedInFrom("admin", kA, 0);
    qint64 until = -1;
    for (int i = 0; i < PenaltyFailures; ++i)
        until = admission.tookNothing("operator", 1000);
    QCOMPARE(until, 1000 + PenaltyHoldMs);
    QCOMPARE(admission.accountHeldUntil("operator", 2000), 1000 + PenaltyHoldMs);
    QCOMPARE(admission.accountHeldUntil("admin", 2000), qint64(-1));
    QVERIFY(!admission.isHeld(kA, 2000));
    QCOMPARE(admission.admit(1, kA, 2000), Verdict::Admitted);
    // Nine failed steps of the address and one more end: neither is held
    // by the other's count.
    for (int i = 0; i < PenaltyFailures - 1; ++i)
        QCOMPARE(admission.failed(kA, 3000), qint64(-1));
    QCOMPARE(admission.tookNothing("admin", 3000), qint64(-1));
    QVERIFY(!admission.isHeld(kA, 3000));
    QCOMPARE(admission.accountHeldUntil("admin", 3000), qint64(-1));
    QCOMPARE(accountHeldLine(2000, 1000 + PenaltyHoldMs),
             QString("\r\nAccount held back after sessions that took no output, try again in 59 s!\r\n"));
    // Forgotten once nothing is left to remember.
    QCOMPARE(admission.accountHeldUntil("operator", 1000 + PenaltyHoldMs), qint64(-1));
}

QTEST_APPLESS_MAIN(TestAdmission)
#include "tst_admission.moc"
