// The line framer: lines end at CR, LF or CR LF (also split between chunks),
// a partial line waits, a NUL ends its line's text (not the line ends after
// it), and a line over
// 4096 bytes is refused at once and dropped up to its end.

#include "lineframer.h"

#include <QTest>
#include <QSignalSpy>

namespace {

using Chunks = QList<QByteArray>;
using Lines = QList<QByteArray>;

// A refused line as the table writes it.
const QByteArray kTooLong = "<too long>";

// Feeds the chunks in order to the caller's framer and joins the lines of each feed into one list.
// The framer belongs to the caller, so a second call goes on from the bytes and state the first
// one left. Of a refused line only the marker is kept; whatever bytes it carries are not compared.
Lines run(LineFramer& framer, const Chunks& chunks)
{
    Lines lines;
    for (const QByteArray& chunk : chunks) {
        for (const FramedLine& line : framer.feed(chunk))
            lines << (line.tooLong ? kTooLong : line.bytes);
    }
    return lines;
}

// The filler must hold no CR, LF or NUL, so that n is exactly the length the framer counts.
QByteArray bytes(int n, char c = 'x')
{
    return QByteArray(n, c);
}

} // namespace

// The table fixes what the framer must give for chosen chunks. The split test compares the framer
// only with itself, so it finds a dependence on chunk borders but not a result that is wrong for
// every split; that is left to the table.
class TestLineFramer : public QObject {
    Q_OBJECT
private slots:
    void chunkings_data();
    void chunkings();
    void everySplitGivesTheSameLines_data();
    void everySplitGivesTheSameLines();
    void waitingBytesStayBounded();
};

void TestLineFramer::chunkings_data()
{
    // Chunks and Lines name the same type, so a row with the two swapped still compiles and shows
    // only as a failed comparison.
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<QByteArray>("rest");

    QTest::newRow("LF") << Chunks { "help\n" } << Lines { "help" } << QByteArray();
    // The CR gives the line at once; the framer does not wait to see whether an LF follows.
    QTest::newRow("CR") << Chunks { "help\r" } << Lines { "help" } << QByteArray();
    QTest::newRow("CR LF is one end") << Chunks { "help\r\n" } << Lines { "help" } << QByteArray();
    // "help" is already out when the second chunk comes. Its LF must be taken as the rest of that
    // line end, or an empty line would stand before "get x".
    QTest::newRow("CR LF split between chunks") << Chunks { "help\r", "\nget x\r\n" } << Lines { "help", "get x" }
                                                << QByteArray();
    QTest::newRow("line over two chunks") << Chunks { "ad", "min\r\n" } << Lines { "admin" } << QByteArray();
    QTest::newRow("two lines in one chunk") << Chunks { "a\r\nb\r\n" } << Lines { "a", "b" } << QByteArray();
    QTest::newRow("name, password and command in one chunk")
        << Chunks { "admin\r\nadmin1\r\nhelp\r\n" } << Lines { "admin", "admin1", "help" } << QByteArray();
    QTest::newRow("LF CR is two ends") << Chunks { "a\n\rb\n" } << Lines { "a", "", "b" } << QByteArray();
    QTest::newRow("CR CR is two ends") << Chunks { "a\r\r" } << Lines { "a", "" } << QByteArray();
    QTest::newRow("CR LF CR LF") << Chunks { "a\r\n\r\n" } << Lines { "a", "" } << QByteArray();
    QTest::newRow("empty line") << Chunks { "\r\n" } << Lines { "" } << QByteArray();
    QTest::newRow("LF after a CR chunk, then text") << Chunks { "a\r", "\n", "b\n" } << Lines { "a", "b" }
                                                    << QByteArray();
    // After a CR only an LF may be swallowed; the "b" that opens this chunk has to be kept.
    QTest::newRow("CR chunk, text chunk") << Chunks { "a\r", "b\n" } << Lines { "a", "b" } << QByteArray();
    QTest::newRow("partial line waits") << Chunks { "a\r\nhel" } << Lines { "a" } << QByteArray("hel");
    QTest::newRow("UTF-8 bytes pass") << Chunks { "get \xc3\xa4\xe2\x82\xac\r\n" }
                                      << Lines { "get \xc3\xa4\xe2\x82\xac" } << QByteArray();
    // The length is passed because QByteArray would otherwise stop at the first NUL. It must be
    // changed along with the literal: a, b, NUL, c, CR and LF make 6.
    QTest::newRow("NUL ends its line's text") << Chunks { QByteArray("ab\0c\r\n", 6) } << Lines { "ab" }
                                              << QByteArray();
    QTest::newRow("NUL does not join two commands")
        << Chunks { QByteArray("set channelTags 1 x\0...\r\nset OutTags -1\r\n", 41) }
        << Lines { "set channelTags 1 x", "set OutTags -1" } << QByteArray();
    QTest::newRow("after a NUL the next chunk is dropped up to the line end")
        << Chunks { QByteArray("ab\0c", 4), "d\r\n", "e\r\n" } << Lines { "ab", "e" } << QByteArray();
    QTest::newRow("NUL first") << Chunks { QByteArray("\0help\r\n", 7) } << Lines { "" } << QByteArray();
    QTest::newRow("NUL after a line end") << Chunks { QByteArray("a\r\n\0b\r\n", 7) } << Lines { "a", "" }
                                          << QByteArray();
    QTest::newRow("NUL, CR then LF in the next chunk")
        << Chunks { QByteArray("a\0b\r", 4), "\nc\n" } << Lines { "a", "c" } << QByteArray();
    QTest::newRow("two NULs in a line") << Chunks { QByteArray("a\0b\0c\nd\n", 8) } << Lines { "a", "d" }
                                        << QByteArray();
    // rest() already leaves out what follows the NUL, before any line end has come.
    QTest::newRow("NUL in a line that waits") << Chunks { QByteArray("a\0b", 3) } << Lines {} << QByteArray("a");
    // The limit applies to the text before the NUL, so the NUL does not save a line that is
    // already at 4097.
    QTest::newRow("4097 bytes before a NUL refused")
        << Chunks { bytes(4097) + QByteArray(1, '\0') + "x\nhelp\n" } << Lines { kTooLong, "help" }
        << QByteArray();
    QTest::newRow("many bytes after a NUL are not counted")
        << Chunks { "a" + QByteArray(1, '\0') + bytes(6000) + "\n" } << Lines { "a" } << QByteArray();
    // The limit is inclusive and the line end does not count: this chunk holds 4098 bytes and its
    // line passes.
    QTest::newRow("4096 bytes pass") << Chunks { bytes(4096) + "\r\n" } << Lines { bytes(4096) } << QByteArray();
    QTest::newRow("4096 bytes in two chunks pass") << Chunks { bytes(4000), bytes(96) + "\n" }
                                                   << Lines { bytes(4096) } << QByteArray();
    QTest::newRow("4096 bytes wait") << Chunks { bytes(4096) } << Lines {} << bytes(4096);
    QTest::newRow("4097 bytes refused") << Chunks { bytes(4097) + "\r\nhelp\r\n" } << Lines { kTooLong, "help" }
                                        << QByteArray();
    QTest::newRow("5000 bytes without end: refused at once") << Chunks { bytes(5000) } << Lines { kTooLong }
                                                             << QByteArray();
    QTest::newRow("refused line dropped up to its end")
        << Chunks { bytes(5000), "more", "\r\nhelp\r\n" } << Lines { kTooLong, "help" } << QByteArray();
    // The second chunk brings the line to 6000 bytes and has it refused; the third adds 3000 more
    // and must not report it again.
    QTest::newRow("refused over chunks, reported once")
        << Chunks { bytes(3000), bytes(3000), bytes(3000), "\nhelp\n" } << Lines { kTooLong, "help" }
        << QByteArray();
    // A dropped line also ends at its CR, and the LF in the next chunk still belongs to that end.
    // Otherwise an empty line would come before "help".
    QTest::newRow("refused line, CR then LF in the next chunk")
        << Chunks { bytes(5000) + "\r", "\nhelp\r\n" } << Lines { kTooLong, "help" } << QByteArray();
    QTest::newRow("two refused lines") << Chunks { bytes(4097) + "\n" + bytes(4097) + "\n" }
                                       << Lines { kTooLong, kTooLong } << QByteArray();
}

void TestLineFramer::chunkings()
{
    QFETCH(Chunks, chunks);
    QFETCH(Lines, lines);
    QFETCH(QByteArray, rest);

    LineFramer framer;
    QCOMPARE(run(framer, chunks), lines);
    QCOMPARE(framer.rest(), rest);
}

void TestLineFramer::everySplitGivesTheSameLines_data()
{
    QTest::addColumn<QByteArray>("stream");
    // 40 bytes, so this stream gets the three-way cuts as well. Whole, it gives admin, admin1,
    // help, an empty line, "A05 get inv" and two more empty lines, with "tail" waiting.
    QTest::newRow("mixed ends") << QByteArray("admin\r\nadmin1\rhelp\n\r\nA05 get inv\r\n\n\rtail");
    // One line just under the limit, one just over and one exactly on it, so that cuts fall on
    // both sides of the border.
    QTest::newRow("around the limit") << bytes(4095) + "\r\n" + bytes(4097) + "\r\nhelp\r" + bytes(4096) + "\n";
    QTest::newRow("NULs") << QByteArray("set x 1\0ab\r\nhelp\0\r\0\n\0\0\rget\0y\n", 29);
}

void TestLineFramer::everySplitGivesTheSameLines()
{
    QFETCH(QByteArray, stream);
    LineFramer whole;
    // The stream fed in one piece is the reference. `whole` stays alive because its waiting bytes
    // are compared too.
    const Lines expected = run(whole, { stream });
    // Every cut into two chunks, and every cut into three for short streams.
    for (int a = 0; a <= stream.size(); ++a) {
        LineFramer framer;
        // At a = 0 and a = size one chunk is empty, so an empty feed must change nothing, not even
        // between a CR and its LF.
        QCOMPARE(run(framer, { stream.left(a), stream.mid(a) }), expected);
        QCOMPARE(framer.rest(), whole.rest());
        // The number of three-way cuts grows with the square of the length: 861 for the 40 byte
        // stream, but over 75 million for the one around the limit.
        if (stream.size() > 64)
            continue;
        for (int b = a; b <= stream.size(); ++b) {
            LineFramer three;
            QCOMPARE(run(three, { stream.left(a), stream.mid(a, b - a), stream.mid(b) }), expected);
        }
    }
    // Byte by byte.
    LineFramer single;
    // One framer takes the whole stream here, and each run() returns only the lines its byte
    // completed, so they are gathered.
    Lines lines;
    for (char c : stream)
        lines += run(single, { QByteArray(1, c) });
    QCOMPARE(lines, expected);
}

void TestLineFramer::waitingBytesStayBounded()
{
    LineFramer framer;
    int refused = 0;
    // A million bytes without a line end. Four chunks wait as 4000 bytes; the fifth passes 4096
    // and is the one refusal counted below.
    for (int i = 0; i < 1000; ++i) {
        for (const FramedLine& line : framer.feed(bytes(1000)))
            refused += line.tooLong ? 1 : 0;
        QVERIFY(framer.rest().size() <= LineFramer::MaxLineBytes);
    }
    QCOMPARE(refused, 1);
    QVERIFY(framer.isDropping());
    // The first LF only closes the dropped line and gives nothing; an empty line for it would make
    // the size 2.
    const QList<FramedLine> after = framer.feed("\nok\n");
    QCOMPARE(after.size(), 1);
    QCOMPARE(after.first().bytes, QByteArray("ok"));
}

QTEST_APPLESS_MAIN(TestLineFramer)
#include "tst_lineframer.moc"
