// The request bound of the SNMP agent as plain logic, on a clock the test
// sets: 2,000 requests a second in all, a tenth of a second's worth at once,
// shared round robin among the addresses that ask; 32 requests of one
// address wait at most, none longer than a second, and 2,000 in all.

#include "requestbound.h"

#include <QTest>
#include <QSignalSpy>
#include <QRegularExpression>

using namespace dovav;

namespace {

QHostAddress source(const QString& name)
{
    // One loopback address a name: a is 127.0.9.97, b 127.0.9.98 ...
    return QHostAddress(QString("127.0.%1.%2").arg(9 + name.size()).arg(int(name.at(name.size() - 1).unicode())));
}

RequestBound::Request request(const QString& from, int id)
{
    RequestBound::Request r;
    r.source = source(from);
    r.port = quint16(id);
    return r;
}

// Takes every request that may be answered at `now`, in order.
QList<RequestBound::Request> drain(RequestBound& bound, qint64 now, int& dropped)
{
    QList<RequestBound::Request> served;
    RequestBound::Request r;
    while (bound.next(now, r, dropped))
        served << r;
    return served;
}

// Uses up the tokens held at `now`.
void spendTokens(RequestBound& bound, qint64 now)
{
    int dropped = 0;
    int served = 0;
    for (int i = 0; i < 202; ++i) {
        bound.add(request("z", i), now);
        served += drain(bound, now, dropped).size();
    }
    QCOMPARE(served, 200);
    // The two left over take the two tokens of the next millisecond.
    QCOMPARE(drain(bound, now + 1, dropped).size(), 2);
    QVERIFY(bound.wait(now + 1) < 0);
}

} // namespace

class TestRequestBound : public QObject {
    Q_OBJECT
private slots:
    void shares_data();
    void shares();
    void queue_data();
    void queue();
};

// Offers "name:n/every", n requests every `every` ms each, for a second;
// each address is answered within [low, high] and none is dropped from the
// ones within their share.
void TestRequestBound::shares_data()
{
    QTest::addColumn<QString>("offers");
    QTest::addColumn<QString>("answered"); // "name:low-high"

    QTest::newRow("one address at the total rate") << "a:2/1" << "a:2000-2000";
    // The total rate, and the tenth of a second held at the start.
    QTest::newRow("one address over the total rate") << "a:3/1" << "a:2000-2200";
    QTest::newRow("two addresses over it share evenly") << "a:3/1,b:3/1" << "a:1000-1100,b:1000-1100";
    QTest::newRow("one over its share, one under") << "a:3/1,b:1/1" << "a:1000-1200,b:1000-1000";
    QTest::newRow("a manager beside ten flooders")
        << "a:1/1,b:1/1,c:1/1,d:1/1,e:1/1,f:1/1,g:1/1,h:1/1,i:1/1,j:1/1,m:1/10"
        << "a:180-210,b:180-210,j:180-210,m:100-100";
}

void TestRequestBound::shares()
{
    QFETCH(QString, offers);
    QFETCH(QString, answered);

    struct Offer {
        QString name;
        int count;
        int every;
    };
    QList<Offer> list;
    for (const QString& o : offers.split(',')) {
        const QStringList parts = o.split(QRegularExpression("[:/]"));
        list << Offer { parts.at(0), parts.at(1).toInt(), parts.at(2).toInt() };
    }
    RequestBound bound;
    QHash<QString, int> served;
    QHash<QHostAddress, QString> names;
    for (const Offer& o : list)
        names.insert(source(o.name), o.name);
    int dropped = 0;
    const qint64 start = 70000;
    for (qint64 ms = 0; ms < 1000; ++ms) {
        for (const Offer& o : list) {
            if (ms % o.every == 0) {
                for (int i = 0; i < o.count; ++i)
                    bound.add(request(o.name, i), start + ms);
            }
        }
        for (const RequestBound::Request& r : drain(bound, start + ms, dropped))
            ++served[names.value(r.source)];
    }
    for (const QString& a : answered.split(',')) {
        const QStringList parts = a.split(QRegularExpression("[:-]"));
        const int n = served.value(parts.at(0));
        QVERIFY2(n >= parts.at(1).toInt() && n <= parts.at(2).toInt(),
                 qPrintable(QString("%1 answered %2 times").arg(parts.at(0)).arg(n)));
    }
}

// With no token left: one address's requests wait, 32 at most, and are
// answered in the order they came; none waits more than a second; 2,000 wait
// in all at most, the address with the most waiting making room.
void TestRequestBound::queue_data()
{
    QTest::addColumn<int>("addresses"); // a, b, c ... each sending `each`
    QTest::addColumn<int>("each");
    QTest::addColumn<int>("laterMs");   // when the queue is served
    QTest::addColumn<int>("droppedAdding");
    QTest::addColumn<int>("droppedServing");
    QTest::addColumn<QString>("firstOfA"); // the ids of a answered, first and last

    QTest::newRow("five of one address") << 1 << 5 << 3 << 0 << 0 << "0-4";
    QTest::newRow("32 of one address wait, the rest dropped") << 1 << 40 << 16 << 8 << 0 << "0-31";
    QTest::newRow("a second's wait is answered") << 1 << 5 << 1000 << 0 << 0 << "0-4";
    QTest::newRow("longer is not") << 1 << 5 << 1001 << 0 << 5 << "";
    // 64 addresses of 32, 2,048: each of the last 48 makes room by dropping
    // the oldest of an address with the most waiting; a loses one, its
    // first. At two a millisecond, the last of the 2,000 has waited a second.
    QTest::newRow("2,000 in all") << 64 << 32 << 0 << 48 << 0 << "1-31";
}

void TestRequestBound::queue()
{
    QFETCH(int, addresses);
    QFETCH(int, each);
    QFETCH(int, laterMs);
    QFETCH(int, droppedAdding);
    QFETCH(int, droppedServing);
    QFETCH(QString, firstOfA);

    RequestBound bound;
    const qint64 now = 5000;
    spendTokens(bound, now);
    const qint64 at = now + 1;
    int dropped = 0;
    QStringList names;
    for (int k = 0; k < addresses; ++k)
        names << QString(QChar('a' + k % 26)).repeated(1 + k / 26);
    for (const QString& name : qAsConst(names)) {
        for (int i = 0; i < each; ++i)
            dropped += bound.add(request(name, i), at);
    }
    QCOMPARE(dropped, droppedAdding);
    QVERIFY(bound.wait(at) > 0);
    RequestBound::Request r;
    QVERIFY(!bound.next(at, r, dropped));

    // Served a millisecond at a time from then on.
    QList<int> ofA;
    int servedInAll = 0;
    int droppedLater = 0;
    for (qint64 t = at + laterMs; t <= at + laterMs + 1000 && bound.waiting() > 0; ++t) {
        for (const RequestBound::Request& s : drain(bound, t, droppedLater)) {
            ++servedInAll;
            if (s.source == source("a"))
                ofA << s.port;
        }
    }
    QCOMPARE(droppedLater, droppedServing);
    QCOMPARE(servedInAll + droppedAdding + droppedServing, addresses * each);
    if (firstOfA.isEmpty()) {
        QVERIFY(ofA.isEmpty());
    } else {
        const QStringList ends = firstOfA.split('-');
        QCOMPARE(ofA.value(0, -1), ends.at(0).toInt());
        QCOMPARE(ofA.value(ofA.size() - 1, -1), ends.at(1).toInt());
        for (int i = 1; i < ofA.size(); ++i)
            QVERIFY2(ofA.at(i) == ofA.at(i - 1) + 1, "answered out of order");
    }
}

QTEST_GUILESS_MAIN(TestRequestBound)
#include "tst_requestbound.moc"
