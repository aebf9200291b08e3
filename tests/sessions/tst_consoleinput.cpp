// What a console receives, cut into lines one at a time: the reads a terminal
// makes (a line over several reads, several lines in one, CR and LF in two
// reads), a line above 4096 bytes, the NUL rule, and the bytes behind a line
// taken raw for an upload.

#include "consoleinput.h"

#include <QTest>
#include <QSignalSpy>

namespace {

using Reads = QList<QByteArray>;
using Lines = QList<QByteArray>;

// Stands for a refused line in the compared lists, so a row checks the refusal and its place among
// the lines but not the bytes that came with it.
const QByteArray kTooLong = "<too long>";

// Every line the reads complete, taken as they come.
Lines split(ConsoleInput& input, const Reads& reads)
{
    Lines lines;
    for (const QByteArray& read : reads) {
        // Each read is drained before the next one is added, so whatever must carry over between
        // reads (a CR whose LF is still to come, a line being dropped) has to live in the input
        // itself.
        input.append(read);
        FramedLine line;
        // tooLong is looked at before the bytes, since a refused line also makes takeLine return
        // true.
        while (input.takeLine(line))
            lines << (line.tooLong ? kTooLong : line.bytes);
    }
    return lines;
}

} // namespace

// Drives ConsoleInput through its whole cycle: append adds received bytes, takeLine cuts one line
// on demand, takeRaw hands over the uncut rest, and putBack returns bytes to the front. Each test
// builds its own input, so no cutting state leaks from one row to the next.
class TestConsoleInput : public QObject {
    Q_OBJECT
private slots:
    void reads_data();
    void reads();
    void linesWaitUntilTaken();
    void rawBehindALine_data();
    void rawBehindALine();
    void putBackGoesFirst_data();
    void putBackGoesFirst();
    void pendingBytes_data();
    void pendingBytes();
};

void TestConsoleInput::reads_data()
{
    QTest::addColumn<Reads>("reads");
    QTest::addColumn<Lines>("lines");

    QTest::newRow("nothing") << Reads {} << Lines {};
    QTest::newRow("CR") << Reads { "help\r" } << Lines { "help" };
    QTest::newRow("LF") << Reads { "help\n" } << Lines { "help" };
    QTest::newRow("CR LF") << Reads { "help\r\n" } << Lines { "help" };
    // The CR already completes the line; an LF right behind it belongs to the same end, even in a
    // later read, and must not produce an empty line.
    QTest::newRow("CR and LF in two reads: one line") << Reads { "help\r", "\n" } << Lines { "help" };
    QTest::newRow("CR, LF and a line in two reads") << Reads { "usr\r", "\npw\r\n" } << Lines { "usr", "pw" };
    QTest::newRow("two lines in one read") << Reads { "help\rhelp\r" } << Lines { "help", "help" };
    QTest::newRow("name and password in one read") << Reads { "usr\rpw\r" } << Lines { "usr", "pw" };
    QTest::newRow("a line over three reads") << Reads { "ge", "t user", "info\r" } << Lines { "get userinfo" };
    QTest::newRow("an empty line") << Reads { "\r" } << Lines { "" };
    // Only CR followed by LF counts as one end. Here the LF ends "a" and the CR then ends an empty
    // line.
    QTest::newRow("LF CR: two ends") << Reads { "a\n\r" } << Lines { "a", "" };
    QTest::newRow("no line end yet") << Reads { "hel" } << Lines {};
    // The bytes are "ab", NUL, "c": the text stops at the NUL and the "c" is dropped with the rest
    // of the line.
    QTest::newRow("NUL ends its line's text")
        << Reads { QByteArray::fromHex("61620063") + "\r\n", "d\r" } << Lines { "ab", "d" };
    // The NUL is added through fromHex because a zero byte inside a plain literal would cut the
    // QByteArray short there.
    QTest::newRow("NUL does not join two commands")
        << Reads { QByteArray("set channelTags 1 x") + QByteArray::fromHex("00") + "...\rset OutTags -1\r" }
        << Lines { "set channelTags 1 x", "set OutTags -1" };
    // "b" in the first read and "c" in the second both belong to the line cut by the NUL; the CR
    // ends the dropping, so "d" is a line again.
    QTest::newRow("after a NUL the next read is dropped up to the line end")
        << Reads { QByteArray::fromHex("610062"), "c\rd\r" } << Lines { "a", "d" };
    QTest::newRow("NUL first") << Reads { QByteArray::fromHex("000d"), "x\r" } << Lines { "", "x" };
    // The limit counts the text without its line end: 4096 bytes plus the CR still pass.
    QTest::newRow("4096 bytes are a line") << Reads { QByteArray(4096, 'a') + '\r' } << Lines { QByteArray(4096, 'a') };
    QTest::newRow("4097 bytes are refused") << Reads { QByteArray(4097, 'a') + '\r' } << Lines { kTooLong };
    QTest::newRow("5000 bytes without end: refused at once") << Reads { QByteArray(5000, 'a') } << Lines { kTooLong };
    // 3000 bytes wait, 5000 exceed the limit and are refused once. The 100 bytes of the third read
    // are dropped without a second refusal, and the CR lets "help" through.
    QTest::newRow("refused line dropped up to its end, then help")
        << Reads { QByteArray(3000, 'a'), QByteArray(2000, 'a'), QByteArray(100, 'a') + "\rhelp\r" }
        << Lines { kTooLong, "help" };
    // The literal is split because the compiler would otherwise read the "e" as a further hex
    // digit of \x7f.
    QTest::newRow("backspace stays in the line") << Reads { QByteArray("hx\x7f" "elp\r") } << Lines { "hx\x7f" "elp" };
}

void TestConsoleInput::reads()
{
    QFETCH(Reads, reads);
    QFETCH(Lines, lines);
    ConsoleInput input;
    QCOMPARE(split(input, reads), lines);
}

void TestConsoleInput::linesWaitUntilTaken()
{
    // Lines behind a login step wait in the input until the console asks.
    ConsoleInput input;
    input.append("usr\rpw\rhe");
    FramedLine line;
    QVERIFY(input.takeLine(line));
    QCOMPARE(line.bytes, QByteArray("usr"));
    // Completes the "he" from the first read while "pw" is still waiting, so new bytes must queue
    // behind it.
    input.append("lp\r");
    QVERIFY(input.takeLine(line));
    QCOMPARE(line.bytes, QByteArray("pw"));
    QVERIFY(input.takeLine(line));
    QCOMPARE(line.bytes, QByteArray("help"));
    QVERIFY(!input.takeLine(line));
    QVERIFY(!input.hasBytes());

    input.append("ab");
    // A part line is not handed out, yet hasBytes still reports it.
    QVERIFY(!input.takeLine(line));
    QVERIFY(input.hasBytes());
    input.clear();
    QVERIFY(!input.hasBytes());
    // After clear() the CR ends an empty line; had "ab" survived, it would come out here.
    input.append("\r");
    QVERIFY(input.takeLine(line));
    QCOMPARE(line.bytes, QByteArray());
}

void TestConsoleInput::rawBehindALine_data()
{
    QTest::addColumn<Reads>("reads");
    QTest::addColumn<QByteArray>("firstLine");
    QTest::addColumn<QByteArray>("raw");

    // The upload's bytes stay as they came: CR, NUL and all.
    QTest::newRow("size line and data in the command's read")
        << Reads { QByteArray("set ssuConfig\rFile size 4\n") + QByteArray::fromHex("0d00ff0a") }
        << QByteArray("set ssuConfig") << QByteArray("File size 4\n") + QByteArray::fromHex("0d00ff0a");
    // The LF is not swallowed when the rest is taken raw, so whoever reads the size line must
    // expect it in front.
    QTest::newRow("the LF of a CR LF comes along")
        << Reads { "set ssuDB\r\nFile size 1\nx" } << QByteArray("set ssuDB") << QByteArray("\nFile size 1\nx");
    QTest::newRow("later reads follow")
        << Reads { "set ssuDB\rFile si", "ze 2\n", "ab" } << QByteArray("set ssuDB") << QByteArray("File size 2\nab");
    // This works only if takeLine cuts no further than the line it returns: cutting ahead would
    // apply the NUL rule to the upload and lose "cd".
    QTest::newRow("NUL in the command's read")
        << Reads { QByteArray("set ssuDB\rab") + QByteArray::fromHex("00") + "cd" } << QByteArray("set ssuDB")
        << QByteArray("ab") + QByteArray::fromHex("00") + "cd";
}

void TestConsoleInput::rawBehindALine()
{
    QFETCH(Reads, reads);
    QFETCH(QByteArray, firstLine);
    QFETCH(QByteArray, raw);
    ConsoleInput input;
    for (const QByteArray& read : reads)
        input.append(read);
    FramedLine line;
    QVERIFY(input.takeLine(line));
    QCOMPARE(line.bytes, firstLine);
    QCOMPARE(input.takeRaw(), raw);
    // takeRaw must leave nothing behind, or the "help" below would join leftover bytes.
    QVERIFY(!input.hasBytes());
    // Cutting starts afresh.
    input.append("help\r");
    QVERIFY(input.takeLine(line));
    QCOMPARE(line.bytes, QByteArray("help"));
}

void TestConsoleInput::putBackGoesFirst_data()
{
    QTest::addColumn<Reads>("before"); // received before the bytes go back
    QTest::addColumn<QByteArray>("back");
    QTest::addColumn<bool>("skipLine");
    // Appended after putBack, and after the lines that were already complete have been taken.
    QTest::addColumn<Reads>("after");
    QTest::addColumn<Lines>("lines");

    QTest::newRow("bytes behind a refused line")
        << Reads {} << QByteArray("help\r") << false << Reads { "get x\r" } << Lines { "help", "get x" };
    QTest::newRow("ahead of what waits") << Reads { "tail\r" } << QByteArray("head\r") << false << Reads {}
                                         << Lines { "head", "tail" };
    QTest::newRow("a part line joins the next read")
        << Reads {} << QByteArray("he") << false << Reads { "lp\r" } << Lines { "help" };
    // With skipLine set, everything up to the next line end is dropped without being reported:
    // "7777" and "777" vanish and only "help" comes out.
    QTest::newRow("the refused line goes on up to its end")
        << Reads {} << QByteArray() << true << Reads { "7777", "777\rhelp\r" } << Lines { "help" };
    // The skipped line's CR LF counts as one end here too; otherwise an empty line would precede
    // "help".
    QTest::newRow("its end already waiting")
        << Reads { "77\r\nhelp\r" } << QByteArray() << true << Reads {} << Lines { "help" };
}

void TestConsoleInput::putBackGoesFirst()
{
    QFETCH(Reads, before);
    QFETCH(QByteArray, back);
    QFETCH(bool, skipLine);
    QFETCH(Reads, after);
    QFETCH(Lines, lines);
    ConsoleInput input;
    for (const QByteArray& read : before)
        input.append(read);
    // Comes after the first appends on purpose, to show that the returned bytes go ahead of those
    // already waiting.
    input.putBack(back, skipLine);
    Lines got;
    FramedLine line;
    while (input.takeLine(line))
        got << (line.tooLong ? kTooLong : line.bytes);
    got += split(input, after);
    QCOMPARE(got, lines);
}

// The bytes received and not yet cut into lines, after each step: what
// bounds a console's reading while its lines wait.
void TestConsoleInput::pendingBytes_data()
{
    QTest::addColumn<Reads>("reads");
    QTest::addColumn<int>("lines"); // lines taken after the reads
    QTest::addColumn<bool>("raw"); // then everything taken raw
    QTest::addColumn<QList<qint64>>("pending"); // after the reads, the lines, the raw take

    QTest::newRow("nothing") << Reads {} << 0 << false << QList<qint64> { 0, 0, 0 };
    QTest::newRow("three lines, none taken") << Reads { "help\rhelp\r", "help\r" } << 0 << false
                                             << QList<qint64> { 15, 15, 15 };
    // Each "help\r" is 5 bytes with its CR, so taking one of three lines lowers the count from 15
    // to 10.
    QTest::newRow("one of three taken") << Reads { "help\rhelp\r", "help\r" } << 1 << false
                                        << QList<qint64> { 15, 10, 10 };
    QTest::newRow("two of three taken") << Reads { "help\rhelp\r", "help\r" } << 2 << false
                                        << QList<qint64> { 15, 5, 5 };
    // The second take finds no line end but still moves "hel" out of the uncut bytes, so the count
    // falls from 8 to 0 although no second line was returned.
    QTest::newRow("all taken, a line without its end left") << Reads { "help\r", "hel" } << 2 << false
                                                              << QList<qint64> { 8, 0, 0 };
    QTest::newRow("taken raw") << Reads { "help\rhelp\r", "help\r" } << 1 << true << QList<qint64> { 15, 10, 0 };
}

void TestConsoleInput::pendingBytes()
{
    QFETCH(Reads, reads);
    QFETCH(int, lines);
    QFETCH(bool, raw);
    QFETCH(QList<qint64>, pending);

    ConsoleInput input;
    for (const QByteArray& read : reads)
        input.append(read);
    QCOMPARE(input.pendingBytes(), pending.at(0));
    for (int i = 0; i < lines; ++i) {
        FramedLine line;
        // The result is ignored because a row may ask for more lines than are complete; the call
        // still cuts the bytes it finds.
        input.takeLine(line);
    }
    QCOMPARE(input.pendingBytes(), pending.at(1));
    if (raw)
        input.takeRaw();
    QCOMPARE(input.pendingBytes(), pending.at(2));
    input.clear();
    QCOMPARE(input.pendingBytes(), qint64(0));
    // Given back, bytes count again.
    input.putBack("help\r");
    QCOMPARE(input.pendingBytes(), qint64(5));
}

QTEST_GUILESS_MAIN(TestConsoleInput)
#include "tst_consoleinput.moc"
