// What a console holds of what is typed: every byte while under the bound
// (raw, as an upload needs it), then whole lines dropped and counted; a line
// begun under the bound held to its end (its bytes past what the framer
// takes before refusing it left out); CR LF one end, also across chunks.

#include "lineframer.h"
#include "typedinputbound.h"

#include <QTest>

namespace {

using Chunks = QList<QByteArray>;

} // namespace

class TestTypedInputBound : public QObject {
    Q_OBJECT
private slots:
    void admitted_data();
    void admitted();
    void heldStaysNearTheBound();
};

void TestTypedInputBound::admitted_data()
{
    QTest::addColumn<int>("bound");
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<QByteArray>("kept");
    QTest::addColumn<int>("dropped");

    QTest::newRow("under the bound: every byte") << 100 << Chunks { "help\r", QByteArray("\x00\x01\xff", 3), "set x" }
                                                 << QByteArray("help\r\x00\x01\xff" "set x", 13) << 0;
    QTest::newRow("a line begun at the bound is dropped")
        << 10 << Chunks { "get aaaa\r", "get bbbb\r", "get cccc\r" } << QByteArray("get aaaa\rget bbbb\r") << 1;
    QTest::newRow("the line under way at the bound is held to its end")
        << 8 << Chunks { "get a", "aaaaaa\r", "get b\r" } << QByteArray("get aaaaaaa\r") << 1;
    QTest::newRow("CR LF of a dropped line goes with it, in two chunks")
        << 4 << Chunks { "abcd\r\n", "efgh\r", "\nij\n" } << QByteArray("abcd\r\n") << 2;
    QTest::newRow("CR LF of a held line stays, in two chunks")
        << 5 << Chunks { "abcd\r", "\nxy\r\n" } << QByteArray("abcd\r\n") << 1;
    QTest::newRow("LF and CR each end a line") << 3 << Chunks { "a\nb\rc\nd" } << QByteArray("a\nb\r") << 1;
    QTest::newRow("a dropped line without its end is not counted yet")
        << 3 << Chunks { "abc\r", "defgh" } << QByteArray("abc\r") << 0;
    QTest::newRow("its end counts it") << 3 << Chunks { "abc\r", "defgh", "ij\r" } << QByteArray("abc\r") << 1;
    QTest::newRow("empty lines are lines") << 1 << Chunks { "a\r\r\r\n\n" } << QByteArray("a\r") << 3;
}

void TestTypedInputBound::admitted()
{
    QFETCH(int, bound);
    QFETCH(Chunks, chunks);
    QFETCH(QByteArray, kept);
    QFETCH(int, dropped);

    // Nothing held is served meanwhile (the output waits).
    TypedInputBound gate(bound);
    QByteArray held;
    for (const QByteArray& chunk : chunks)
        held += gate.admit(chunk, held.size());
    QCOMPARE(held, kept);
    QCOMPARE(gate.dropped(), qint64(dropped));
    QCOMPARE(gate.takeDropped(), qint64(dropped));
    QCOMPARE(gate.dropped(), qint64(0));
}

void TestTypedInputBound::heldStaysNearTheBound()
{
    // Past the bound, a line held to its end keeps no more bytes than the
    // framer takes before refusing it: it is refused all the same, and the
    // lines behind it are cut as they came.
    constexpr int Bound = 1000;
    TypedInputBound gate(Bound);
    QByteArray held = gate.admit(QByteArray(Bound - 10, 'a'), 0);
    for (int i = 0; i < 50; ++i)
        held += gate.admit(QByteArray(1000, 'b'), held.size());
    held += gate.admit("b\rnext\r", held.size());
    QVERIFY2(held.size() <= Bound + LineFramer::MaxLineBytes + 2, qPrintable(QString::number(held.size())));
    QCOMPARE(gate.dropped(), qint64(1));

    LineFramer framer;
    const QList<FramedLine> lines = framer.feed(held);
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().tooLong);

    // Served down under the bound, the next line is held again.
    QCOMPARE(gate.admit("help\r", 0), QByteArray("help\r"));
}

QTEST_GUILESS_MAIN(TestTypedInputBound)
#include "tst_typedinputbound.moc"
