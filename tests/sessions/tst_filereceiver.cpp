// The receiving side of an upload: chunk sequences in; the file, the
// trailer, the state and the completion out. The file appears only when the
// upload is complete; the bytes behind the file are told by what they are
// (a trailer, or the session's input again); one upload of a file at a time
// in the whole program, each in a temporary file of its own.

#include "filereceiver.h"

#include <QTest>
#include <QSignalSpy>

#include <atomic>
#include <memory>
#include <vector>

using namespace upload;

namespace {

using Chunks = QList<QByteArray>;

// What readFile() returns for a file that cannot be opened. An existing file of size 0 gives an
// empty array instead, so the rows for "size 0" can tell an empty installed file from none at all.
const QByteArray kNoFile = "<no file>";

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing file is a result here and no test failure, so QCOMPARE shows it as the marker
    // beside the bytes that were expected.
    if (!file.open(QIODevice::ReadOnly))
        return kNoFile;
    return file.readAll();
}

// Replaces whatever is at `path`. The QFile closes at the end of the function, so the bytes are on
// disk before the receiver looks at the path.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // QVERIFY leaves only the function it stands in: on a failure the test is marked as failed,
    // but the calling test function runs on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The temporary files of uploads into `path` that are there.
QStringList temps(const QString& path)
{
    const QFileInfo target(path);
    // The star also matches nothing, so a file named exactly "<name>.part" is listed too, which
    // temporaryFileOfItsOwn() relies on. Hidden files are included, so a temporary file cannot
    // escape the check by its attributes. A directory that does not exist gives an empty list.
    return target.dir().entryList({ target.fileName() + ".part*" }, QDir::Files | QDir::Hidden);
}

} // namespace

// QTest::addColumn and QFETCH carry the values in a QVariant, which needs these types known to the
// meta-type system. The declarations must stand outside any namespace and before the first use as
// a column. `Chunks` needs none, since Qt knows QList<QByteArray> itself.
Q_DECLARE_METATYPE(upload::Completion)
Q_DECLARE_METATYPE(upload::FileReceiver::State)
Q_DECLARE_METATYPE(upload::TrailerRead::Kind)

class TestFileReceiver : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the private slots in the order of their declaration. A slot ending in _data is
    // no test: it fills the table for the slot of the same name, which then runs once for each
    // row.
    void chunkSequences_data();
    void chunkSequences();
    void sizeLine_data();
    void sizeLine();
    void abandonedUploadKeepsTheOldFile();
    void targetThatCannotBeWritten();
    void tooBigIsTakenAndDropped();
    void configurationFilesAreRead_data();
    void configurationFilesAreRead();
    void loneCRIsRefusedAtOnce();
    void longSizeLineIsRefusedAtOnce_data();
    void longSizeLineIsRefusedAtOnce();
    void readTrailer_data();
    void readTrailer();
    void oneUploadOfAFileAtATime_data();
    void oneUploadOfAFileAtATime();
    void oneUploadOfAFileAcrossThreads();
    void temporaryFileOfItsOwn();
};

// Each row is one upload over an existing file with the content "old". `trailer` and `rest` are
// the bytes of all chunks joined together, so a row says what comes out in total, and
// `completedAt` says when.
void TestFileReceiver::chunkSequences_data()
{
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("trailer");
    QTest::addColumn<FileReceiver::State>("state");
    QTest::addColumn<Completion>("completion");
    // The index of the chunk that completes, -1 none; the number of chunks
    // when the end of the wait for a trailer completes it.
    QTest::addColumn<int>("completedAt");
    QTest::addColumn<QByteArray>("rest");  // handed back behind a refused line

    const auto idle = FileReceiver::Idle;
    const auto wait = FileReceiver::SizeLineWait;
    const auto data = FileReceiver::Data;
    // The content chunkSequences() writes before the upload starts. A row that expects it as
    // `file` asserts that the target was not touched.
    const QByteArray old = "old";
    const QByteArray none;

    // The five bytes are all there in chunk 0, yet a trailer could still follow, so feed() reports
    // None and the state becomes Trailer. The loop then calls expire() at index 1, which is the
    // number of chunks, and that saves the file.
    QTest::newRow("line and data in one chunk")
        << Chunks { "File size 5\nhello" } << QByteArray("hello") << none << idle << Completion::Saved << 1 << none;
    QTest::newRow("data in a later chunk")
        << Chunks { "File size 5\n", "hel", "lo" } << QByteArray("hello") << none << idle << Completion::Saved << 3
        << none;
    QTest::newRow("size line in two chunks")
        << Chunks { "File si", "ze 5\nhello" } << QByteArray("hello") << none << idle << Completion::Saved << 2
        << none;
    // A CR at the end of a chunk is held back, because the LF that makes it a valid line end may
    // open the next chunk. Treating it as a CR alone would refuse this upload.
    QTest::newRow("CR in one chunk, LF in the next")
        << Chunks { "File size 5\r", "\nhello" } << QByteArray("hello") << none << idle << Completion::Saved << 2
        << none;
    // Only a leading LF is skipped. A leading CR LF counts as an empty size line and is refused,
    // as the row "only CR LF" shows.
    QTest::newRow("LF left of the command line's CR LF skipped")
        << Chunks { "\n", "File size 2\nok" } << QByteArray("ok") << none << idle << Completion::Saved << 2 << none;
    // Bytes behind the file that cannot begin "File hash " are input.
    QTest::newRow("bytes behind the last byte that are no trailer")
        << Chunks { "File size 3\nabcHASH" } << QByteArray("abc") << none << idle << Completion::Saved << 0
        << QByteArray("HASH");
    QTest::newRow("no trailer in the last data chunk")
        << Chunks { "File size 4\nab", "cdHASH" } << QByteArray("abcd") << none << idle << Completion::Saved << 1
        << QByteArray("HASH");
    // No data has to come, but a trailer still may, so completion comes from expire() at index 1
    // and not from the feed of the line.
    QTest::newRow("size 0 completes at its line")
        << Chunks { "File size 0\n" } << QByteArray("") << none << idle << Completion::Saved << 1 << none;
    QTest::newRow("size 0, the rest of the chunk is input")
        << Chunks { "File size 0\nxyz" } << QByteArray("") << none << idle << Completion::Saved << 0
        << QByteArray("xyz");
    // 3 of 10 bytes arrive, so the receiver stays in Data. chunkSequences() calls expire() only in
    // the state Trailer, so nothing completes and -1 stands.
    QTest::newRow("incomplete data keeps the old file")
        << Chunks { "File size 10\nabc" } << old << none << data << Completion::None << -1 << none;
    // The number itself is split. Reading it at the end of chunk 0 would give size 1 instead of
    // 10, so without a line end no size is taken.
    QTest::newRow("no line end yet: waits")
        << Chunks { "File size 1", "0" } << old << none << wait << Completion::None << -1 << none;
    // The MD5 of the file bytes in the trailer, as a download sends it:
    // without a line end, it is whole when the wait for more ends.
    const QByteArray helloMd5 = "5d41402abc4b2a76b9719d911017c592";
    // Differs from the right hash in its last digit only, so a comparison of less than all 32
    // digits would let it pass.
    const QByteArray wrongMd5 = "5d41402abc4b2a76b9719d911017c593";
    // All 32 digits are there, but a 33rd could follow and make the trailer malformed. Without a
    // line end the decision therefore falls in expire(), at index 1.
    QTest::newRow("hash matches")
        << Chunks { "File size 5\nhelloFile hash " + helloMd5 } << QByteArray("hello") << "File hash " + helloMd5
        << idle << Completion::Saved << 1 << none;
    // The line end behind the hash settles the trailer at once, in chunk 0. The CR LF in front of
    // the tag is in the same chunk and is reported as part of the trailer.
    QTest::newRow("hash in upper case, line ends around it")
        << Chunks { "File size 5\nhello\r\nFile hash " + helloMd5.toUpper() + "\r\n" } << QByteArray("hello")
        << "\r\nFile hash " + helloMd5.toUpper() + "\r\n" << idle << Completion::Saved << 0 << none;
    QTest::newRow("hash behind data of two chunks")
        << Chunks { "File size 5\nhel", "loFile hash " + helloMd5 } << QByteArray("hello") << "File hash " + helloMd5
        << idle << Completion::Saved << 2 << none;
    QTest::newRow("hash of the empty file")
        << Chunks { "File size 0\nFile hash d41d8cd98f00b204e9800998ecf8427e\n" } << QByteArray("")
        << QByteArray("File hash d41d8cd98f00b204e9800998ecf8427e\n") << idle << Completion::Saved << 0 << none;
    // The trailer takes its own CR LF with it. Left in the rest, it would reach the session as an
    // empty line before "help".
    QTest::newRow("hash and a command line behind it")
        << Chunks { "File size 5\nhelloFile hash " + helloMd5 + "\r\nhelp\r\n" } << QByteArray("hello")
        << "File hash " + helloMd5 + "\r\n" << idle << Completion::Saved << 0 << QByteArray("help\r\n");
    // Chunk 0 holds the size line and the data. The trailer then has 10 bytes of tag, 32 digits
    // and the LF, one per chunk, so the LF is chunk 43 and completes the upload by feed(), before
    // the loop gets to expire() at index 44.
    QTest::newRow("right hash a byte at a time") << [&] {
        Chunks chunks { "File size 5\nhello" };
        for (const char c : "File hash " + helloMd5 + "\n")
            chunks << QByteArray(1, c);
        return chunks;
    }() << QByteArray("hello") << "File hash " + helloMd5 + "\n" << idle << Completion::Saved << 43 << none;
    // The data is "hellp" and the hash that of "hello". The bytes are complete, but the target is
    // replaced only after the hash has been compared.
    QTest::newRow("hash differs: old file kept")
        << Chunks { "File size 5\nhellpFile hash " + helloMd5 + "\n" } << old << "File hash " + helloMd5 + "\n"
        << idle << Completion::WrongHash << 0 << none;
    QTest::newRow("hash one digit off")
        << Chunks { "File size 5\nhelloFile hash " + wrongMd5 } << old << "File hash " + wrongMd5 << idle
        << Completion::WrongHash << 1 << none;
    // The length is right and only the digits are not. Such a trailer counts as a wrong hash and
    // not as input, since the complete tag stands before it.
    QTest::newRow("hash that is not hexadecimal")
        << Chunks { "File size 5\nhelloFile hash " + QByteArray(32, 'z') } << old << "File hash " + QByteArray(32, 'z')
        << idle << Completion::WrongHash << 1 << none;
    // Malformed trailers refuse the file.
    QTest::newRow("hash cut short, nothing more") << Chunks { "File size 5\nhelloFile hash 0000" } << old
                                                  << QByteArray("File hash 0000") << idle << Completion::WrongHash
                                                  << 1 << none;
    // The line end makes the short hash final in chunk 1, without the wait. The trailer reaches up
    // to and including its CR LF, and the command behind it is still handed back although the file
    // is refused.
    QTest::newRow("hash cut short, its line ended, a command behind it")
        << Chunks { "File size 5\nhello", "File hash 0000\r\nhelp\r\n" } << old
        << QByteArray("File hash 0000\r\n") << idle << Completion::WrongHash << 1 << QByteArray("help\r\n");
    // The first 32 digits are the right hash. The file is refused all the same, so the digits are
    // not simply cut at 32.
    QTest::newRow("a 33rd digit") << Chunks { "File size 5\nhelloFile hash " + helloMd5 + "0\r\n" } << old
                                  << "File hash " + helloMd5 + "0\r\n" << idle << Completion::WrongHash << 0
                                  << none;
    // Seven bytes that can only be the start of a trailer, and then silence: the end of the wait
    // makes them a malformed trailer. The same bytes followed by "x" are input, and the file is
    // saved, in a row further down.
    QTest::newRow("the tag cut short") << Chunks { "File size 5\nhello", "File ha" } << old
                                       << QByteArray("File ha") << idle << Completion::WrongHash << 2 << none;
    // The trailer in later chunks than the last file byte, as late as the
    // session waits.
    QTest::newRow("wrong hash in its own chunk")
        << Chunks { "File size 5\nhello", "File hash " + wrongMd5 } << old << "File hash " + wrongMd5 << idle
        << Completion::WrongHash << 2 << none;
    QTest::newRow("wrong hash split in two chunks")
        << Chunks { "File size 5\nhello", "File ha", "sh " + wrongMd5 + "\r\n" } << old
        << "File hash " + wrongMd5 + "\r\n" << idle << Completion::WrongHash << 2 << none;
    // The CR LF behind the data arrives in an earlier chunk than the tag and is missing from the
    // expected trailer. In the row with both in one chunk it is part of it.
    QTest::newRow("wrong hash behind a line end in a later chunk")
        << Chunks { "File size 5\nhello\r\n", "File hash " + wrongMd5.left(7), wrongMd5.mid(7) + "\r\n" } << old
        << "File hash " + wrongMd5 + "\r\n" << idle << Completion::WrongHash << 2 << none;
    QTest::newRow("right hash in its own chunk")
        << Chunks { "File size 5\nhel", "lo", "File hash " + helloMd5 } << QByteArray("hello")
        << "File hash " + helloMd5 << idle << Completion::Saved << 3 << none;
    // A command line behind a file without a trailer.
    QTest::newRow("a line behind the file is input")
        << Chunks { "File size 5\nhello", "help\r\n" } << QByteArray("hello") << none << idle << Completion::Saved
        << 1 << QByteArray("help\r\n");
    // The CR LF behind the data shows up neither in the trailer nor in the rest: line ends between
    // the file and the next command are swallowed.
    QTest::newRow("a line behind line ends is input")
        << Chunks { "File size 5\nhello", "\r\n", "help\r\n" } << QByteArray("hello") << none << idle
        << Completion::Saved << 2 << QByteArray("help\r\n");
    // "File ha" is held back in chunk 1. When the "x" shows that it is no tag, the held bytes must
    // be handed back together with the new ones, or the session would see only "x".
    QTest::newRow("a beginning of the tag, then other bytes: input")
        << Chunks { "File size 5\nhello", "File ha", "x\r\n" } << QByteArray("hello") << none << idle
        << Completion::Saved << 2 << QByteArray("File hax\r\n");
    // The length is given because the array would otherwise end at the NUL. Inside the data no
    // byte has a meaning of its own: the last CR is byte 6 of 6 and is neither a line end nor the
    // start of a trailer.
    QTest::newRow("binary data with line ends and NUL")
        << Chunks { "File size 6\n", QByteArray("\r\n\0\nx\r", 6) } << QByteArray("\r\n\0\nx\r", 6) << none << idle
        << Completion::Saved << 2 << none;

    // Refused: the upload ends there, what follows the line is handed back,
    // and later chunks are no upload's.
    QTest::newRow("negative, a command behind it")
        << Chunks { "File size -1\nget inventory\r\n" } << old << none << idle << Completion::Refused << 0
        << QByteArray("get inventory\r\n");
    QTest::newRow("no number") << Chunks { "File size five\n" } << old << none << idle << Completion::Refused << 0
                               << none;
    QTest::newRow("one beyond 2^31-1")
        << Chunks { "File size 2147483648\n" } << old << none << idle << Completion::Refused << 0 << none;
    // The refusal puts the receiver back to Idle. The second chunk then yields no completion, no
    // trailer and no rest, and it does not start an upload although its line is valid.
    QTest::newRow("two blanks, then a valid line too late")
        << Chunks { "File size  5\n", "File size 2\nok" } << old << none << idle << Completion::Refused << 0 << none;
    // The valid line is handed back untouched. Whether it means anything is up to the session,
    // since a new upload needs a new start().
    QTest::newRow("refused line, a valid one behind it handed back")
        << Chunks { "File size -1\nFile size 2\nok" } << old << none << idle << Completion::Refused << 0
        << QByteArray("File size 2\nok");
    // The size is well formed, but the CR is followed by "h" and not by LF, which is enough to
    // refuse the line. "help\r" goes back without the CR that ended the size line.
    QTest::newRow("CR alone ends and refuses the line")
        << Chunks { "File size 5\rhelp\r" } << old << none << idle << Completion::Refused << 0
        << QByteArray("help\r");
    // The same bytes as in the row before, split behind the CR. The refusal has to wait for chunk
    // 1, because only its first byte shows that no LF follows.
    QTest::newRow("CR alone, its next byte in a later chunk")
        << Chunks { "File size 5\r", "help\r" } << old << none << idle << Completion::Refused << 1
        << QByteArray("help\r");
    QTest::newRow("only CR LF") << Chunks { "\r\n" } << old << none << idle << Completion::Refused << 0 << none;
    QTest::newRow("no size tag") << Chunks { "hello\n", "world\n" } << old << none << idle << Completion::Refused
                                 << 0 << none;
    // The line is 11 bytes longer than the bound, but its LF is in the chunk. The receiver
    // therefore knows where the line ends and can hand back what follows, so lineGoesOn stays
    // false here, unlike in longSizeLineIsRefusedAtOnce().
    QTest::newRow("longer than the bound, with its end")
        << Chunks { "File size 5" + QByteArray(MaxSizeLineBytes, ' ') + "\nhelp\r" } << old << none << idle
        << Completion::Refused << 0 << QByteArray("help\r");
    // 13 bytes: "File size" is 9, the NUL 1, " 5" 2 and the LF 1. Given without the length, the
    // array would end before the NUL and hold no line end at all.
    QTest::newRow("NUL before the size")
        << Chunks { QByteArray("File size\0 5\n", 13) } << old << none << idle << Completion::Refused << 0 << none;
}

// Feeds one row's chunks to a fresh receiver and collects everything it gives out. The checks come
// after the loop, so that a completion at the wrong index, or a second one, is seen as well as a
// missing one.
void TestFileReceiver::chunkSequences()
{
    QFETCH(Chunks, chunks);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, trailer);
    QFETCH(FileReceiver::State, state);
    QFETCH(Completion, completion);
    QFETCH(int, completedAt);
    QFETCH(QByteArray, rest);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // In the application directory a file of this name must be JSON, see
    // configurationFilesAreRead(). The temporary directory is not that directory, so "hello" can
    // be saved under the name.
    const QString path = dir.filePath(QStringLiteral("ssuConfig.json"));
    writeFile(path, "old");

    FileReceiver receiver;
    receiver.start(path);
    QCOMPARE(receiver.state(), FileReceiver::SizeLineWait);
    QByteArray trailers;
    QByteArray rests;
    Completion last = Completion::None;
    int doneAt = -1;
    // Runs one step beyond the chunks: the index chunks.size() stands for the end of the wait, so
    // that `completedAt` can name it like a chunk.
    for (int i = 0; i <= chunks.size(); ++i) {
        // After the last chunk, the wait for a trailer ends.
        const bool atTheEnd = i == chunks.size();
        // Only an upload that has all its data waits for a trailer. In the other states expire()
        // would end the upload as TimedOut, and the rows for unfinished uploads could not check
        // the state they are left in.
        if (atTheEnd && receiver.state() != FileReceiver::Trailer)
            break;
        const Outcome out = atTheEnd ? receiver.expire() : receiver.feed(chunks.at(i));
        trailers += out.trailer;
        rests += out.rest;
        QVERIFY(!out.lineGoesOn);
        if (out.completion != Completion::None) {
            // An upload completes once. Another completion from a later chunk fails here, even if
            // it has the same value.
            QCOMPARE(doneAt, -1);
            doneAt = i;
            last = out.completion;
        }
    }
    QCOMPARE(doneAt, completedAt);
    QCOMPARE(last, completion);
    QCOMPARE(receiver.state(), state);
    QCOMPARE(trailers, trailer);
    QCOMPARE(rests, rest);
    QCOMPARE(readFile(path), file);
    // A row that ends in Data still has its temporary file at this point, because `receiver` is
    // alive. Once the receiver is Idle there must be none, whether the file was saved or refused.
    if (state == FileReceiver::Idle)
        QCOMPARE(temps(path), QStringList());
}

// parseSizeLine() gets the line without its LF, and a CR at its end is accepted. An invalid line
// gives size -1, which is also the number in the row "negative", so `valid` is what tells the two
// apart.
void TestFileReceiver::sizeLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("size");

    QTest::newRow("plain") << QByteArray("File size 5") << true << qint64(5);
    QTest::newRow("CR") << QByteArray("File size 5\r") << true << qint64(5);
    QTest::newRow("largest") << QByteArray("File size 2147483647") << true << qint64(2147483647);
    // 2^31 fits a qint64 without trouble, so it is the limit on the size that refuses it and not
    // the conversion.
    QTest::newRow("one beyond") << QByteArray("File size 2147483648") << false << qint64(-1);
    QTest::newRow("negative") << QByteArray("File size -1") << false << qint64(-1);
    QTest::newRow("two blanks") << QByteArray("File size  5") << false << qint64(-1);
    QTest::newRow("two fields") << QByteArray("File size") << false << qint64(-1);
    // Read with automatic detection of the base this would be 16. Only decimal digits are taken.
    QTest::newRow("hex refused") << QByteArray("File size 0x10") << false << qint64(-1);
    // Twenty digits overflow a qint64. The line must come out as invalid, and not as a wrapped
    // number that might fall into the permitted range.
    QTest::newRow("beyond 64 bits") << QByteArray("File size 99999999999999999999") << false << qint64(-1);
}

void TestFileReceiver::sizeLine()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);
    QFETCH(qint64, size);
    const SizeLine parsed = parseSizeLine(line);
    QCOMPARE(parsed.valid, valid);
    QCOMPARE(parsed.size, size);
}

void TestFileReceiver::abandonedUploadKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cardsConfig.json"));
    writeFile(path, "old");
    {
        // The block ends the receiver's life in the middle of the upload, with 10 of 100 bytes
        // received. Its destructor has to remove the temporary file that the check inside the
        // block still finds.
        FileReceiver receiver;
        receiver.start(path);
        receiver.feed("File size 100\n0123456789");
        QCOMPARE(temps(path).size(), 1);
    }
    QCOMPARE(readFile(path), QByteArray("old"));
    QCOMPARE(temps(path), QStringList());

    // The session's time limit passed, before or after the size line.
    FileReceiver receiver;
    // The first input leaves the receiver in Data, the second in SizeLineWait. In both states
    // expire() means a timeout, while in Trailer it completes the upload. One receiver serves both
    // rounds, so an expired upload must not hinder the next start().
    for (const QByteArray& bytes : { QByteArray("File size 100\n0123456789"), QByteArray("File si") }) {
        receiver.start(path);
        QCOMPARE(receiver.feed(bytes).completion, Completion::None);
        const Outcome out = receiver.expire();
        QCOMPARE(out.completion, Completion::TimedOut);
        QCOMPARE(refusalText(out.completion), QString("Error, upload timeout!"));
        QCOMPARE(receiver.state(), FileReceiver::Idle);
        QCOMPARE(readFile(path), QByteArray("old"));
        QCOMPARE(temps(path), QStringList());
    }
}

void TestFileReceiver::targetThatCannotBeWritten()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ssuConfig.json"));
    // A directory of the target's name: the data can be received in full, but no file can be put
    // in its place, so the failure comes at the very end.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("ssuConfig.json")));
    FileReceiver receiver;
    receiver.start(path);
    // "set x" is the five bytes of data, although it looks like a command. "TAIL" cannot begin a
    // trailer, so the upload completes in this feed, and the rest is handed back even though
    // saving failed.
    const Outcome out = receiver.feed("File size 5\nset xTAIL\r\n");
    QCOMPARE(out.completion, Completion::NotSaved);
    QCOMPARE(out.rest, QByteArray("TAIL\r\n"));
    QCOMPARE(receiver.state(), FileReceiver::Idle);
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(temps(path), QStringList());

    // A directory that cannot take the temporary file either.
    const QString inMissingDir = dir.filePath(QStringLiteral("missing/ssu_rec.db"));
    // Neither the size line nor the data reports the failure. The bytes are consumed as usual, and
    // NotSaved comes once, when the wait is over, so the sender's data does not end up as input of
    // the session.
    receiver.start(inMissingDir);
    QCOMPARE(receiver.feed("File size 3\n").completion, Completion::None);
    QCOMPARE(receiver.feed("abc").completion, Completion::None);
    QCOMPARE(receiver.expire().completion, Completion::NotSaved);
}

void TestFileReceiver::tooBigIsTakenAndDropped()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("firmware.hex"));
    writeFile(path, "stale image");
    FileReceiver receiver;
    // At most 4 bytes are accepted, and the old file is removed by start() itself, before any size
    // line has come.
    receiver.start(path, 4, true);
    QVERIFY(!QFile::exists(path)); // removed at the start
    // Size 5 is over the limit, yet the line is not refused. A refused line would hand "abc" back
    // as input, so the receiver goes on counting the data and drops it, without creating a
    // temporary file.
    QCOMPARE(receiver.feed("File size 5\nabc").completion, Completion::None);
    QCOMPARE(temps(path), QStringList());
    QCOMPARE(receiver.feed("de").completion, Completion::None);
    // The verdict comes where a normal upload would complete. The old file was removed at the
    // start and does not come back.
    QCOMPARE(receiver.expire().completion, Completion::TooBig);
    QVERIFY(!QFile::exists(path));

    receiver.start(path, 4, true);
    // Exactly 4 bytes are within the limit. The trailer has its line end, so this feed alone
    // completes the upload, and the same receiver is usable again after TooBig.
    QCOMPARE(receiver.feed("File size 4\nabcd\r\nFile hash e2fc714c4727ee9395f324cd2e7f331f\r\n").completion,
             Completion::Saved);
    QCOMPARE(readFile(path), QByteArray("abcd"));
}

void TestFileReceiver::loneCRIsRefusedAtOnce()
{
    QTemporaryDir dir;
    FileReceiver receiver;
    // No "File size" before the CR: refused whatever follows it.
    for (const QByteArray& bytes : { QByteArray("\r"), QByteArray("size 5\r") }) {
        // No chunk with more bytes is needed: without the tag the line is wrong whether LF follows
        // or not, so there is no reason to hold the CR back.
        receiver.start(dir.filePath(QStringLiteral("ssuConfig.json")));
        const Outcome out = receiver.feed(bytes);
        QCOMPARE(out.completion, Completion::Refused);
        // The CR was the last byte received. An LF that comes next still belongs to the refused
        // line, and this flag is how the caller can know.
        QVERIFY(out.endedByCR);
        QVERIFY(!out.lineGoesOn);
        QCOMPARE(out.rest, QByteArray());
    }
    // With it, the CR may be the first half of CR LF: it waits.
    receiver.start(dir.filePath(QStringLiteral("ssuConfig.json")));
    QCOMPARE(receiver.feed("File size 5\r").completion, Completion::None);
    QCOMPARE(receiver.state(), FileReceiver::SizeLineWait);
}

// The line is built in three feeds: `head`, then sevens up to exactly MaxSizeLineBytes, then
// `lastChunk` more. The rows vary how far the last feed goes beyond the bound and whether the line
// has the tag.
void TestFileReceiver::longSizeLineIsRefusedAtOnce_data()
{
    QTest::addColumn<QByteArray>("head"); // the line's first bytes
    QTest::addColumn<int>("lastChunk");   // bytes of the chunk that passes the bound, behind MaxSizeLineBytes

    QTest::newRow("with the tag, one chunk") << QByteArray("File size 5") << MaxSizeLineBytes;
    // The smallest step over the bound: MaxSizeLineBytes bytes still wait, one more is refused.
    QTest::newRow("with the tag, a byte at a time") << QByteArray("File size 5") << 1;
    QTest::newRow("without the tag") << QByteArray("x") << MaxSizeLineBytes;
}

void TestFileReceiver::longSizeLineIsRefusedAtOnce()
{
    QFETCH(QByteArray, head);
    QFETCH(int, lastChunk);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ssu_rec.db"));
    FileReceiver receiver;
    receiver.start(path);
    // Even "x", which cannot become a size line, is not refused yet. Without a line end it waits
    // until the bound is passed.
    QCOMPARE(receiver.feed(head).completion, Completion::None);
    // Up to the bound the line waits for its end.
    QCOMPARE(receiver.feed(QByteArray(MaxSizeLineBytes - head.size(), '7')).completion, Completion::None);
    QCOMPARE(receiver.state(), FileReceiver::SizeLineWait);
    const Outcome out = receiver.feed(QByteArray(lastChunk, '7'));
    QCOMPARE(out.completion, Completion::Refused);
    // The end of the line has not been seen, so more of it may arrive. The caller learns this here
    // and can tell the bytes that follow from a new command, while `rest` stays empty because none
    // of the long line is input.
    QVERIFY(out.lineGoesOn);
    QCOMPARE(out.rest, QByteArray());
    QCOMPARE(receiver.state(), FileReceiver::Idle);
    QVERIFY(!QFile::exists(path));
    QCOMPARE(temps(path), QStringList());
}

// In the application directory the two configuration files must be what
// their readers take, and the database a SQLite file, before they replace
// the old ones; other files are taken as they are.
void TestFileReceiver::configurationFilesAreRead_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Completion>("completion");

    // Two slots with known card kinds, a valid plan from which the other rows are derived. The
    // same bytes are also valid as the configuration.
    const QByteArray plan = R"([{"slot":"A06","cardType":"CardClock"},{"slot":"A18","cardType":"CardBM"}])";
    QTest::newRow("card plan") << "cardsConfig.json" << plan << Completion::Saved;
    // Without the last two characters, "}]", the second object and the array stay open. An upload
    // with a matching size can still carry a file that was cut before it was sent.
    QTest::newRow("card plan cut short") << "cardsConfig.json" << plan.left(plan.size() - 2) << Completion::WrongFormat;
    QTest::newRow("card plan, empty array") << "cardsConfig.json" << QByteArray("[]") << Completion::WrongFormat;
    QTest::newRow("card plan, an object") << "cardsConfig.json" << QByteArray(R"({"slot":"A06"})")
                                          << Completion::WrongFormat;
    QTest::newRow("card plan, empty file") << "cardsConfig.json" << QByteArray() << Completion::WrongFormat;
    // What stands behind the NUL does not count for the check, but the file is installed with all
    // its bytes, the NUL and "junk" included.
    QTest::newRow("card plan, text after a NUL") << "cardsConfig.json" << plan + QByteArray("\0junk", 5)
                                                 << Completion::Saved;
    QTest::newRow("configuration") << "ssuConfig.json" << plan << Completion::Saved;
    // An empty array is a valid configuration but not a valid card plan, so the two names are
    // checked by different rules.
    QTest::newRow("configuration, empty array") << "ssuConfig.json" << QByteArray("[ ]") << Completion::Saved;
    QTest::newRow("configuration, not JSON") << "ssuConfig.json" << QByteArray("hello") << Completion::WrongFormat;
    // 42 is a JSON value by itself, but neither an array nor an object, so being JSON is not
    // enough.
    QTest::newRow("configuration, a number") << "ssuConfig.json" << QByteArray("42") << Completion::WrongFormat;
    QTest::newRow("configuration cut short") << "ssuConfig.json" << QByteArray("[{\"slot\":") << Completion::WrongFormat;
    QTest::newRow("card plan without a slot") << "cardsConfig.json" << QByteArray(R"([{"foo":1}])")
                                              << Completion::WrongFormat;
    // One bad element refuses the whole plan, although the first one is valid.
    QTest::newRow("card plan, an unknown card kind")
        << "cardsConfig.json" << QByteArray(R"([{"slot":"A06","cardType":"CardClock"},{"slot":"A07","cardType":"X"}])")
        << Completion::WrongFormat;
    QTest::newRow("card plan, slot 21") << "cardsConfig.json" << QByteArray(R"([{"slot":"A21","cardType":"CardClock"}])")
                                        << Completion::WrongFormat;
    QTest::newRow("card plan, an element that is no object")
        << "cardsConfig.json" << QByteArray(R"([{"slot":"A06","cardType":"CardClock"},1])") << Completion::WrongFormat;
    // A20 is still a slot, while A21 in the row above is not. For A19 and A20 the card kind may be
    // empty or missing.
    QTest::newRow("card plan with power supplies")
        << "cardsConfig.json"
        << QByteArray(R"([{"slot":"A18","cardType":"CardBM"},{"slot":"A19","cardType":""},{"slot":"A20"}])")
        << Completion::Saved;
    QTest::newRow("configuration that clears") << "ssuConfig.json" << QByteArray("[]") << Completion::Saved;
    // 15 characters and the NUL. The length 16 keeps the NUL that belongs to the header and leaves
    // out the one the compiler adds to the literal.
    const QByteArray header("SQLite format 3\0", 16);
    QTest::newRow("database") << "ssu_rec.db" << header + QByteArray::fromHex("100001010040202000000001")
                              << Completion::Saved;
    // The check looks at the first 16 bytes and asks for nothing behind them.
    QTest::newRow("database, the header alone") << "ssu_rec.db" << header << Completion::Saved;
    QTest::newRow("database, not SQLite") << "ssu_rec.db" << QByteArray("hello") << Completion::WrongFormat;
    QTest::newRow("database, empty") << "ssu_rec.db" << QByteArray() << Completion::WrongFormat;
    // Long enough and with the right text, but byte 16 is a blank where the header has its NUL.
    QTest::newRow("database, header without its NUL") << "ssu_rec.db" << QByteArray("SQLite format 3 and more")
                                                      << Completion::WrongFormat;
    // The names are compared with their case, so this one is no card plan and "hello" is installed
    // unchecked.
    QTest::newRow("other case of the name taken as it is") << "cardsconfig.json" << QByteArray("hello")
                                                           << Completion::Saved;
}

void TestFileReceiver::configurationFilesAreRead()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(Completion, completion);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // SSU_APP_DIR makes the temporary directory the application directory, without which the files
    // would be taken as they are. The old value is put back so that later tests run outside of it.
    const QByteArray before = qgetenv("SSU_APP_DIR");
    qputenv("SSU_APP_DIR", QFile::encodeName(dir.path()));
    const QString path = dir.filePath(name);
    writeFile(path, "old");
    FileReceiver receiver;
    receiver.start(path);
    // The size is computed from the row's bytes, so it matches, and only the content can refuse
    // the file. None is expected for bad content too, as the wait for a trailer comes first.
    QCOMPARE(receiver.feed("File size " + QByteArray::number(bytes.size()) + "\n" + bytes).completion,
             Completion::None);
    // This call completes the upload and gives the verdict on the content, so the environment
    // variable has to stay set until it has returned.
    const Outcome out = receiver.expire();
    qputenv("SSU_APP_DIR", before);
    QCOMPARE(out.completion, completion);
    // A refused file leaves the old content in place. A saved one is there byte for byte, not
    // rewritten by the reader that checked it.
    QCOMPARE(readFile(path), completion == Completion::Saved ? bytes : QByteArray("old"));
    QCOMPARE(temps(path), QStringList());
}

// `used` counts the bytes that belong to the trailer or are swallowed line ends, and the caller's
// input begins behind them. While the kind is Waiting it is 0, since nothing is decided. `hash` is
// filled only for the kind Hash.
void TestFileReceiver::readTrailer_data()
{
    QTest::addColumn<QByteArray>("bytes"); // received behind the last file byte
    QTest::addColumn<bool>("waitOver");
    QTest::addColumn<TrailerRead::Kind>("kind");
    QTest::addColumn<int>("used");
    QTest::addColumn<QByteArray>("hash");
    QTest::addColumn<bool>("lineGoesOn");
    QTest::addColumn<bool>("endedByCR");

    const QByteArray md5 = "5d41402abc4b2a76b9719d911017c592";
    const QByteArray none;
    const auto waiting = TrailerRead::Waiting;
    const auto input = TrailerRead::None;
    const auto hash = TrailerRead::Hash;
    const auto bad = TrailerRead::Malformed;

    QTest::newRow("nothing yet") << none << false << waiting << 0 << none << false << false;
    QTest::newRow("nothing, the wait over") << none << true << input << 0 << none << false << false;
    QTest::newRow("line ends only") << QByteArray("\r\n") << false << waiting << 0 << none << false << false;
    // With the wait over, the two line-end bytes are used up although no trailer came, so they do
    // not become an empty command.
    QTest::newRow("line ends only, the wait over") << QByteArray("\r\n") << true << input << 2 << none << false
                                                   << false;
    QTest::newRow("a command") << QByteArray("help\r\n") << false << input << 0 << none << false << false;
    QTest::newRow("a command behind line ends") << QByteArray("\r\nhelp") << false << input << 2 << none << false
                                                << false;
    QTest::newRow("a beginning of the tag") << QByteArray("File h") << false << waiting << 0 << none << false << false;
    // The same six bytes wait in the row above. Once nothing more can come they are a broken
    // trailer, and all six are used.
    QTest::newRow("a beginning of the tag, the wait over")
        << QByteArray("File h") << true << bad << 6 << none << false << false;
    QTest::newRow("the tag, then another byte") << QByteArray("File hax") << false << input << 0 << none << false
                                                << false;
    // The blank is part of the tag. A CR in its place means that this is no trailer, so the whole
    // line is input and nothing of it is used.
    QTest::newRow("the tag without its blank") << QByteArray("File hash\r\n") << false << input << 0 << none
                                               << false << false;
    // 10 bytes of tag, 32 digits and the LF make 43.
    QTest::newRow("hash and LF") << "File hash " + md5 + "\n" << false << hash << 43 << md5 << false << false;
    // 2 bytes of CR LF, 42 of tag and hash and 2 of CR LF make 46. "help" is left, and the hash
    // comes out in lower case, ready for a comparison with a computed one.
    QTest::newRow("hash in upper case, CR LF, a command")
        << "\r\nFile hash " + md5.toUpper() + "\r\nhelp" << false << hash << 46 << md5 << false << false;
    // An LF may still follow in the next chunk. The trailer does not wait for it but sets
    // endedByCR. In the next row the byte behind the CR is known to be no LF, so the flag stays
    // false.
    QTest::newRow("hash and a CR, the last byte") << "File hash " + md5 + "\r" << false << hash << 43 << md5
                                                  << false << true;
    QTest::newRow("hash and a CR alone, a command") << "File hash " + md5 + "\rhelp" << false << hash << 43 << md5
                                                    << false << false;
    QTest::newRow("hash without a line end") << "File hash " + md5 << false << waiting << 0 << none << false
                                             << false;
    // 42 bytes, as there is no line end to count.
    QTest::newRow("hash without a line end, the wait over")
        << "File hash " + md5 << true << hash << 42 << md5 << false << false;
    // 10 + 31 + 1 = 42 bytes used, the same number as for a whole hash without a line end, so
    // `used` alone does not tell a good trailer from a bad one.
    QTest::newRow("31 digits") << "File hash " + md5.left(31) + "\n" << false << bad << 42 << none << false << false;
    QTest::newRow("31 digits, the wait over") << "File hash " + md5.left(31) << true << bad << 41 << none << false
                                              << false;
    QTest::newRow("33 digits") << "File hash " + md5 + "0\n" << false << bad << 44 << none << false << false;
    QTest::newRow("a digit that is no hexadecimal one")
        << "File hash " + md5.left(31) + "g\n" << false << bad << 43 << none << false << false;
    // The tag ends with its one blank, so the second blank counts as the first character of the
    // hash: 33 characters and the LF behind 10 bytes make 44.
    QTest::newRow("two blanks") << "File hash  " + md5 + "\n" << false << bad << 44 << none << false << false;
    QTest::newRow("a malformed line, a command behind it")
        << QByteArray("File hash 0000\r\nhelp\r\n") << false << bad << 16 << none << false << false;
    // Too long to be a hash, so it is malformed without waiting for a line end. All bytes are
    // used, and lineGoesOn says that the rest of this line may still come.
    QTest::newRow("longer than the bound") << "File hash " + QByteArray(MaxSizeLineBytes, '0') << false << bad
                                           << 10 + MaxSizeLineBytes << none << true << false;
}

void TestFileReceiver::readTrailer()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, waitOver);
    QFETCH(TrailerRead::Kind, kind);
    QFETCH(int, used);
    QFETCH(QByteArray, hash);
    QFETCH(bool, lineGoesOn);
    QFETCH(bool, endedByCR);
    // The namespace is needed: inside this class the plain name means the test slot readTrailer(),
    // which hides the function under test.
    const TrailerRead read = upload::readTrailer(bytes, waitOver);
    QCOMPARE(read.kind, kind);
    QCOMPARE(read.used, used);
    QCOMPARE(read.hash, hash);
    QCOMPARE(read.lineGoesOn, lineGoesOn);
    QCOMPARE(read.endedByCR, endedByCR);
}

// A second upload of a file started while one is in progress is refused at
// its start: its bytes go nowhere, what cannot be its size line is input,
// and the first one is installed whole.
void TestFileReceiver::oneUploadOfAFileAtATime_data()
{
    QTest::addColumn<Chunks>("chunks"); // the second upload's
    // Counted as `completedAt` in chunkSequences_data(), but the completion expected here is
    // Dropped in every row.
    QTest::addColumn<int>("droppedAt"); // the chunk that ends it; the number of chunks: the end of the wait
    QTest::addColumn<QByteArray>("rest");

    const QByteArray none;
    QTest::newRow("its whole file") << Chunks { "File size 3\nabc" } << 1 << none;
    // The refused upload is still followed through its size line, its data and its trailer, so
    // that none of these is taken for commands. Only "help" behind the hash line is input.
    QTest::newRow("its file in parts, a hash and a command")
        << Chunks { "File size 6\nabc", "def", "File hash e80b5017098950fc58aad83c8c14978e\r\nhelp\r\n" } << 2
        << QByteArray("help\r\n");
    // An upload that was granted would refuse this line and swallow it. Here the sender may have
    // read the refusal and gone on with a command, so the whole line is handed back.
    QTest::newRow("a command instead of a size line") << Chunks { "help\r\n" } << 0 << QByteArray("help\r\n");
    // "he" could be no size line either, but it is held until the line ends, and then comes back
    // in one piece with the second chunk.
    QTest::newRow("a command in two chunks") << Chunks { "he", "lp\r\nget\r\n" } << 1 << QByteArray("help\r\nget\r\n");
    // This line has the tag, so it is dropped as a bad size line and not given to the session.
    // Only what is behind it is input.
    QTest::newRow("a refused size line") << Chunks { "File size -1\nhelp\r\n" } << 0 << QByteArray("help\r\n");
    QTest::newRow("nothing") << Chunks {} << 0 << none;
    QTest::newRow("a beginning of a command, then nothing") << Chunks { "hel" } << 1 << QByteArray("hel");
}

void TestFileReceiver::oneUploadOfAFileAtATime()
{
    QFETCH(Chunks, chunks);
    QFETCH(int, droppedAt);
    QFETCH(QByteArray, rest);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("firmware.hex"));
    writeFile(path, "old");
    FileReceiver first;
    QCOMPARE(first.start(path), Completion::None);
    // Half of the data is in, so the first upload has its temporary file and is in progress when
    // the second one starts.
    QCOMPARE(first.feed("File size 10\n01234").completion, Completion::None);

    FileReceiver second;
    // Nothing removed for it either.
    QCOMPARE(second.start(path, -1, true), Completion::Busy);
    QCOMPARE(refusalText(Completion::Busy), QString("Error, another upload of this file is in progress!"));
    QCOMPARE(readFile(path), QByteArray("old"));
    int doneAt = -1;
    QByteArray rests;
    for (int i = 0; i <= chunks.size() && doneAt < 0; ++i) {
        // Unlike in chunkSequences(), expire() is called in whatever state the receiver is: a
        // refused upload has to end when nothing more comes, even before its size line.
        const Outcome out = i < chunks.size() ? second.feed(chunks.at(i)) : second.expire();
        rests += out.rest;
        if (out.completion != Completion::None) {
            QCOMPARE(out.completion, Completion::Dropped);
            // No text for Dropped: the refusal was already told by Busy at the start, and a second
            // message would answer the same upload twice.
            QCOMPARE(refusalText(out.completion), QString());
            doneAt = i;
        }
    }
    QCOMPARE(doneAt, droppedAt);
    QCOMPARE(rests, rest);
    QCOMPARE(second.state(), FileReceiver::Idle);
    QCOMPARE(temps(path).size(), 1); // the first one's
    QCOMPARE(readFile(path), QByteArray("old"));

    // The first upload goes on from byte 5 as if the second had not been there, and its ten bytes
    // must not contain any of the second one's.
    QCOMPARE(first.feed("56789").completion, Completion::None);
    QCOMPARE(first.expire().completion, Completion::Saved);
    QCOMPARE(readFile(path), QByteArray("0123456789"));
    QCOMPARE(temps(path), QStringList());
    // Once it is over, the next one may start.
    QCOMPARE(second.start(path), Completion::None);
    QCOMPARE(second.feed("File size 2\nok\r\nhelp\r\n").completion, Completion::Saved);
    QCOMPARE(readFile(path), QByteArray("ok"));
}

// Sessions and consoles start uploads in threads of their own: of those
// that start one of the same file at the same moment, one only goes on.
void TestFileReceiver::oneUploadOfAFileAcrossThreads()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ssu_rec.db"));
    constexpr int kThreads = 4;
    // A race between two starts shows only under some timings, so the attempt is repeated many
    // times.
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        std::atomic<int> ready { 0 };
        std::atomic<int> started { 0 };
        QList<QThread*> threads;
        // The receivers live until the end of the round, beyond their threads. The one that won
        // thus holds the file until `started` is checked. If each were local to its thread, it
        // would release the file when the thread ends, and a late thread could rightly start too.
        // Their destruction frees the file for the next round.
        std::vector<std::unique_ptr<FileReceiver>> receivers;
        for (int t = 0; t < kThreads; ++t)
            receivers.emplace_back(new FileReceiver);
        for (int t = 0; t < kThreads; ++t) {
            // A copy of the pointer is captured, since this variable ends with each turn of the
            // loop. `ready` and `started` can be captured by reference because the threads are
            // waited for below.
            FileReceiver* receiver = receivers[t].get();
            threads << QThread::create([receiver, path, &ready, &started] {
                ++ready;
                // Holds each thread until all have arrived, so that the calls of start() fall as
                // close together as possible. Without it the first thread might be done before the
                // last one exists.
                while (ready.load() < kThreads)
                    QThread::yieldCurrentThread();
                if (receiver->start(path) == Completion::None)
                    ++started;
            });
            threads.last()->start();
        }
        for (QThread* thread : qAsConst(threads)) {
            // The limit turns a deadlock in start() into a failed test instead of a hanging one. A
            // QThread must not be deleted while it runs, so the delete comes only after a
            // successful wait.
            QVERIFY(thread->wait(30000));
            delete thread;
        }
        // Exactly one: 0 would mean that the threads had locked each other out, more than 1 that
        // two uploads write the same file.
        QCOMPARE(started.load(), 1);
    }
}

// The bytes go to a file made for this upload alone: a file already there
// under the temporary name's stem (an older run's, another program's) is
// neither written nor removed.
void TestFileReceiver::temporaryFileOfItsOwn()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ssuConfig.json"));
    const QString stem = FileReceiver::tempPrefix(path);
    // Occupies the very name that the temporary names begin with, so a receiver using the stem
    // itself would overwrite this file.
    writeFile(stem, "someone else's");
    FileReceiver receiver;
    QCOMPARE(receiver.start(path), Completion::None);
    // The temporary file is made only once the size line is accepted, so after start() alone its
    // path is empty.
    QCOMPARE(receiver.tempFilePath(), QString());
    QCOMPARE(receiver.feed("File size 5\nhel").completion, Completion::None);
    const QString temp = receiver.tempFilePath();
    // The name begins with the stem and has something added, which keeps it apart from the foreign
    // file.
    QVERIFY2(temp.startsWith(stem) && temp != stem, qPrintable(temp));
    QVERIFY(QFile::exists(temp));
    // Ends the upload without destroying the receiver. Only the file of this upload goes, and the
    // receiver can start again below.
    receiver.abandon();
    QVERIFY(!QFile::exists(temp));
    QCOMPARE(readFile(stem), QByteArray("someone else's"));

    QCOMPARE(receiver.start(path), Completion::None);
    QCOMPARE(receiver.feed("File size 5\nhello").completion, Completion::None);
    QCOMPARE(receiver.expire().completion, Completion::Saved);
    QCOMPARE(readFile(path), QByteArray("hello"));
    QCOMPARE(readFile(stem), QByteArray("someone else's"));
    // The foreign file matches the pattern in temps() too, so it is the one entry expected.
    // Anything more would be left over from the two uploads.
    QCOMPARE(temps(path), QStringList { QFileInfo(stem).fileName() });
}

// Supplies main() with a QCoreApplication, so the test needs no display. The moc output is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestFileReceiver)
#include "tst_filereceiver.moc"
