// The receiving side of an upload: chunk sequences in; the file, the
// trailer, the state and the completion out. The file appears only when the
// upload is complete; a refused size line leaves the receiver waiting.

#include "filereceiver.h"

#include <QtTest>

using namespace upload;

namespace {

using Chunks = QList<QByteArray>;

const QByteArray kNoFile = "<no file>";

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return kNoFile;
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

Q_DECLARE_METATYPE(upload::Completion)
Q_DECLARE_METATYPE(upload::FileReceiver::State)

class TestFileReceiver : public QObject {
    Q_OBJECT
private slots:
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
};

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
    const QByteArray old = "old";
    const QByteArray none;

    QTest::newRow("line and data in one chunk")
        << Chunks { "File size 5\nhello" } << QByteArray("hello") << none << idle << Completion::Saved << 1 << none;
    QTest::newRow("data in a later chunk")
        << Chunks { "File size 5\n", "hel", "lo" } << QByteArray("hello") << none << idle << Completion::Saved << 3
        << none;
    QTest::newRow("size line in two chunks")
        << Chunks { "File si", "ze 5\nhello" } << QByteArray("hello") << none << idle << Completion::Saved << 2
        << none;
    QTest::newRow("CR in one chunk, LF in the next")
        << Chunks { "File size 5\r", "\nhello" } << QByteArray("hello") << none << idle << Completion::Saved << 2
        << none;
    QTest::newRow("LF left of the command line's CR LF skipped")
        << Chunks { "\n", "File size 2\nok" } << QByteArray("ok") << none << idle << Completion::Saved << 2 << none;
    QTest::newRow("trailer behind the last byte")
        << Chunks { "File size 3\nabcHASH" } << QByteArray("abc") << QByteArray("HASH") << idle << Completion::Saved
        << 1 << none;
    QTest::newRow("trailer in the last data chunk")
        << Chunks { "File size 4\nab", "cdHASH" } << QByteArray("abcd") << QByteArray("HASH") << idle
        << Completion::Saved << 2 << none;
    QTest::newRow("size 0 completes at its line")
        << Chunks { "File size 0\n" } << QByteArray("") << none << idle << Completion::Saved << 1 << none;
    QTest::newRow("size 0, the rest of the chunk is trailer")
        << Chunks { "File size 0\nxyz" } << QByteArray("") << QByteArray("xyz") << idle << Completion::Saved << 1
        << none;
    QTest::newRow("text before the size line ignored")
        << Chunks { "junk\r\nmore File size 2\nok" } << QByteArray("ok") << none << idle << Completion::Saved << 1
        << none;
    QTest::newRow("fourth field accepted")
        << Chunks { "File size 2 extra\nok" } << QByteArray("ok") << none << idle << Completion::Saved << 1 << none;
    QTest::newRow("incomplete data keeps the old file")
        << Chunks { "File size 10\nabc" } << old << none << data << Completion::None << -1 << none;
    QTest::newRow("no line end yet: waits")
        << Chunks { "File size 1", "0" } << old << none << wait << Completion::None << -1 << none;
    // The MD5 of the file bytes in the trailer, as a download sends it.
    const QByteArray helloMd5 = "5d41402abc4b2a76b9719d911017c592";
    QTest::newRow("hash matches")
        << Chunks { "File size 5\nhelloFile hash " + helloMd5 } << QByteArray("hello") << "File hash " + helloMd5
        << idle << Completion::Saved << 0 << none;
    QTest::newRow("hash in upper case, line ends around it")
        << Chunks { "File size 5\nhello\r\nFile hash " + helloMd5.toUpper() + "\r\n" } << QByteArray("hello")
        << "\r\nFile hash " + helloMd5.toUpper() + "\r\n" << idle << Completion::Saved << 0 << none;
    QTest::newRow("hash behind data of two chunks")
        << Chunks { "File size 5\nhel", "loFile hash " + helloMd5 } << QByteArray("hello") << "File hash " + helloMd5
        << idle << Completion::Saved << 1 << none;
    QTest::newRow("hash of the empty file")
        << Chunks { "File size 0\nFile hash d41d8cd98f00b204e9800998ecf8427e" } << QByteArray("")
        << QByteArray("File hash d41d8cd98f00b204e9800998ecf8427e") << idle << Completion::Saved << 0 << none;
    QTest::newRow("hash differs: old file kept")
        << Chunks { "File size 5\nhellpFile hash " + helloMd5 } << old << "File hash " + helloMd5 << idle
        << Completion::WrongHash << 0 << none;
    QTest::newRow("hash one digit off")
        << Chunks { "File size 5\nhelloFile hash 5d41402abc4b2a76b9719d911017c593" } << old
        << QByteArray("File hash 5d41402abc4b2a76b9719d911017c593") << idle << Completion::WrongHash << 0 << none;
    QTest::newRow("hash that is not hexadecimal")
        << Chunks { "File size 5\nhelloFile hash " + QByteArray(32, 'z') } << old << "File hash " + QByteArray(32, 'z')
        << idle << Completion::WrongHash << 0 << none;
    QTest::newRow("hash cut short says nothing")
        << Chunks { "File size 5\nhelloFile hash 5d41" } << QByteArray("hello") << QByteArray("File hash 5d41")
        << idle << Completion::Saved << 1 << none;
    // The trailer in later chunks than the last file byte: taken until its
    // hash is whole or a line end follows other bytes.
    const QByteArray wrongMd5 = "5d41402abc4b2a76b9719d911017c593";
    QTest::newRow("wrong hash in its own chunk")
        << Chunks { "File size 5\nhello", "File hash " + wrongMd5 } << old << "File hash " + wrongMd5 << idle
        << Completion::WrongHash << 1 << none;
    QTest::newRow("wrong hash split in two chunks")
        << Chunks { "File size 5\nhello", "File ha", "sh " + wrongMd5 } << old << "File hash " + wrongMd5 << idle
        << Completion::WrongHash << 2 << none;
    QTest::newRow("wrong hash behind a line end in a later chunk")
        << Chunks { "File size 5\nhello\r\n", "File hash " + wrongMd5.left(7), wrongMd5.mid(7) + "\r\n" } << old
        << "\r\nFile hash " + wrongMd5 + "\r\n" << idle << Completion::WrongHash << 2 << none;
    QTest::newRow("right hash in its own chunk")
        << Chunks { "File size 5\nhel", "lo", "File hash " + helloMd5 } << QByteArray("hello")
        << "File hash " + helloMd5 << idle << Completion::Saved << 2 << none;
    QTest::newRow("no hash, a line end ends the wait")
        << Chunks { "File size 5\nhello", "HASH\r\n" } << QByteArray("hello") << QByteArray("HASH\r\n") << idle
        << Completion::Saved << 1 << none;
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
    QTest::newRow("two blanks, then a valid line too late")
        << Chunks { "File size  5\n", "File size 2\nok" } << old << none << idle << Completion::Refused << 0 << none;
    QTest::newRow("refused line, a valid one behind it handed back")
        << Chunks { "File size -1\nFile size 2\nok" } << old << none << idle << Completion::Refused << 0
        << QByteArray("File size 2\nok");
    QTest::newRow("CR alone ends and refuses the line")
        << Chunks { "File size 5\rhelp\r" } << old << none << idle << Completion::Refused << 0
        << QByteArray("help\r");
    QTest::newRow("CR alone, its next byte in a later chunk")
        << Chunks { "File size 5\r", "help\r" } << old << none << idle << Completion::Refused << 1
        << QByteArray("help\r");
    QTest::newRow("only CR LF") << Chunks { "\r\n" } << old << none << idle << Completion::Refused << 0 << none;
    QTest::newRow("no size tag") << Chunks { "hello\n", "world\n" } << old << none << idle << Completion::Refused
                                 << 0 << none;
    QTest::newRow("longer than the bound, with its end")
        << Chunks { "File size 5" + QByteArray(MaxSizeLineBytes, ' ') + "\nhelp\r" } << old << none << idle
        << Completion::Refused << 0 << QByteArray("help\r");
    QTest::newRow("NUL before the size")
        << Chunks { QByteArray("File size\0 5\n", 13) } << old << none << idle << Completion::Refused << 0 << none;
}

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
    const QString path = dir.filePath(QStringLiteral("ssuConfig.json"));
    writeFile(path, "old");

    FileReceiver receiver;
    receiver.start(path);
    QCOMPARE(receiver.state(), FileReceiver::SizeLineWait);
    QByteArray trailers;
    QByteArray rests;
    Completion last = Completion::None;
    int doneAt = -1;
    for (int i = 0; i <= chunks.size(); ++i) {
        // After the last chunk, the wait for a trailer ends.
        const bool atTheEnd = i == chunks.size();
        if (atTheEnd && receiver.state() != FileReceiver::Trailer)
            break;
        const Outcome out = atTheEnd ? receiver.expire() : receiver.feed(chunks.at(i));
        trailers += out.trailer;
        rests += out.rest;
        QVERIFY(!out.lineGoesOn);
        if (out.completion != Completion::None) {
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
    if (state == FileReceiver::Idle)
        QVERIFY(!QFile::exists(FileReceiver::tempPath(path)));
}

void TestFileReceiver::sizeLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("size");

    QTest::newRow("plain") << QByteArray("File size 5") << true << qint64(5);
    QTest::newRow("CR") << QByteArray("File size 5\r") << true << qint64(5);
    QTest::newRow("largest") << QByteArray("File size 2147483647") << true << qint64(2147483647);
    QTest::newRow("one beyond") << QByteArray("File size 2147483648") << false << qint64(-1);
    QTest::newRow("negative") << QByteArray("File size -1") << false << qint64(-1);
    QTest::newRow("two blanks") << QByteArray("File size  5") << false << qint64(-1);
    QTest::newRow("two fields") << QByteArray("File size") << false << qint64(-1);
    QTest::newRow("hex refused") << QByteArray("File size 0x10") << false << qint64(-1);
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
        FileReceiver receiver;
        receiver.start(path);
        receiver.feed("File size 100\n0123456789");
        QVERIFY(QFile::exists(FileReceiver::tempPath(path)));
    }
    QCOMPARE(readFile(path), QByteArray("old"));
    QVERIFY(!QFile::exists(FileReceiver::tempPath(path)));

    // The session's time limit passed, before or after the size line.
    FileReceiver receiver;
    for (const QByteArray& bytes : { QByteArray("File size 100\n0123456789"), QByteArray("File si") }) {
        receiver.start(path);
        QCOMPARE(receiver.feed(bytes).completion, Completion::None);
        const Outcome out = receiver.expire();
        QCOMPARE(out.completion, Completion::TimedOut);
        QCOMPARE(refusalText(out.completion), QString("Error, upload timeout!"));
        QCOMPARE(receiver.state(), FileReceiver::Idle);
        QCOMPARE(readFile(path), QByteArray("old"));
        QVERIFY(!QFile::exists(FileReceiver::tempPath(path)));
    }
}

void TestFileReceiver::targetThatCannotBeWritten()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ssuConfig.json"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("ssuConfig.json")));
    FileReceiver receiver;
    receiver.start(path);
    const Outcome out = receiver.feed("File size 5\nset xTAIL\r\n");
    QCOMPARE(out.completion, Completion::NotSaved);
    QCOMPARE(out.trailer, QByteArray("TAIL\r\n"));
    QCOMPARE(receiver.state(), FileReceiver::Idle);
    QVERIFY(QFileInfo(path).isDir());
    QVERIFY(!QFile::exists(FileReceiver::tempPath(path)));

    // A directory that cannot take the temporary file either.
    const QString inMissingDir = dir.filePath(QStringLiteral("missing/ssu_rec.db"));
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
    receiver.start(path, 4, true);
    QVERIFY(!QFile::exists(path)); // removed at the start
    QCOMPARE(receiver.feed("File size 5\nabc").completion, Completion::None);
    QVERIFY(!QFile::exists(FileReceiver::tempPath(path)));
    QCOMPARE(receiver.feed("de").completion, Completion::None);
    QCOMPARE(receiver.expire().completion, Completion::TooBig);
    QVERIFY(!QFile::exists(path));

    receiver.start(path, 4, true);
    QCOMPARE(receiver.feed("File size 4\nabcd\r\nFile hash e2fc714c4727ee9395f324cd2e7f331f").completion,
             Completion::Saved);
    QCOMPARE(readFile(path), QByteArray("abcd"));
}

void TestFileReceiver::loneCRIsRefusedAtOnce()
{
    QTemporaryDir dir;
    FileReceiver receiver;
    // No "File size" before the CR: refused whatever follows it.
    for (const QByteArray& bytes : { QByteArray("\r"), QByteArray("size 5\r") }) {
        receiver.start(dir.filePath(QStringLiteral("ssuConfig.json")));
        const Outcome out = receiver.feed(bytes);
        QCOMPARE(out.completion, Completion::Refused);
        QVERIFY(out.endedByCR);
        QVERIFY(!out.lineGoesOn);
        QCOMPARE(out.rest, QByteArray());
    }
    // With it, the CR may be the first half of CR LF: it waits.
    receiver.start(dir.filePath(QStringLiteral("ssuConfig.json")));
    QCOMPARE(receiver.feed("File size 5\r").completion, Completion::None);
    QCOMPARE(receiver.state(), FileReceiver::SizeLineWait);
}

void TestFileReceiver::longSizeLineIsRefusedAtOnce_data()
{
    QTest::addColumn<QByteArray>("head"); // the line's first bytes
    QTest::addColumn<int>("lastChunk");   // bytes of the chunk that passes the bound, behind MaxSizeLineBytes

    QTest::newRow("with the tag, one chunk") << QByteArray("File size 5") << MaxSizeLineBytes;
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
    QCOMPARE(receiver.feed(head).completion, Completion::None);
    // Up to the bound the line waits for its end.
    QCOMPARE(receiver.feed(QByteArray(MaxSizeLineBytes - head.size(), '7')).completion, Completion::None);
    QCOMPARE(receiver.state(), FileReceiver::SizeLineWait);
    const Outcome out = receiver.feed(QByteArray(lastChunk, '7'));
    QCOMPARE(out.completion, Completion::Refused);
    QVERIFY(out.lineGoesOn);
    QCOMPARE(out.rest, QByteArray());
    QCOMPARE(receiver.state(), FileReceiver::Idle);
    QVERIFY(!QFile::exists(path));
    QVERIFY(!QFile::exists(FileReceiver::tempPath(path)));
}

// In the application directory the two configuration files must be what
// their readers take, and the database a SQLite file, before they replace
// the old ones; other files are taken as they are.
void TestFileReceiver::configurationFilesAreRead_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Completion>("completion");

    const QByteArray plan = R"([{"slot":"A06","cardType":"CardClock"},{"slot":"A18","cardType":"CardBM"}])";
    QTest::newRow("card plan") << "cardsConfig.json" << plan << Completion::Saved;
    QTest::newRow("card plan cut short") << "cardsConfig.json" << plan.left(plan.size() - 2) << Completion::WrongFormat;
    QTest::newRow("card plan, empty array") << "cardsConfig.json" << QByteArray("[]") << Completion::WrongFormat;
    QTest::newRow("card plan, an object") << "cardsConfig.json" << QByteArray(R"({"slot":"A06"})")
                                          << Completion::WrongFormat;
    QTest::newRow("card plan, empty file") << "cardsConfig.json" << QByteArray() << Completion::WrongFormat;
    QTest::newRow("card plan, text after a NUL") << "cardsConfig.json" << plan + QByteArray("\0junk", 5)
                                                 << Completion::Saved;
    QTest::newRow("configuration") << "ssuConfig.json" << plan << Completion::Saved;
    QTest::newRow("configuration, empty array") << "ssuConfig.json" << QByteArray("[ ]") << Completion::Saved;
    QTest::newRow("configuration, not JSON") << "ssuConfig.json" << QByteArray("hello") << Completion::WrongFormat;
    QTest::newRow("configuration, a number") << "ssuConfig.json" << QByteArray("42") << Completion::WrongFormat;
    QTest::newRow("configuration cut short") << "ssuConfig.json" << QByteArray("[{\"slot\":") << Completion::WrongFormat;
    QTest::newRow("card plan without a slot") << "cardsConfig.json" << QByteArray(R"([{"foo":1}])")
                                              << Completion::WrongFormat;
    QTest::newRow("card plan, an unknown card kind")
        << "cardsConfig.json" << QByteArray(R"([{"slot":"A06","cardType":"CardClock"},{"slot":"A07","cardType":"X"}])")
        << Completion::WrongFormat;
    QTest::newRow("card plan, slot 21") << "cardsConfig.json" << QByteArray(R"([{"slot":"A21","cardType":"CardClock"}])")
                                        << Completion::WrongFormat;
    QTest::newRow("card plan, an element that is no object")
        << "cardsConfig.json" << QByteArray(R"([{"slot":"A06","cardType":"CardClock"},1])") << Completion::WrongFormat;
    QTest::newRow("card plan with power supplies")
        << "cardsConfig.json"
        << QByteArray(R"([{"slot":"A18","cardType":"CardBM"},{"slot":"A19","cardType":""},{"slot":"A20"}])")
        << Completion::Saved;
    QTest::newRow("configuration that clears") << "ssuConfig.json" << QByteArray("[]") << Completion::Saved;
    const QByteArray header("SQLite format 3\0", 16);
    QTest::newRow("database") << "ssu_rec.db" << header + QByteArray::fromHex("100001010040202000000001")
                              << Completion::Saved;
    QTest::newRow("database, the header alone") << "ssu_rec.db" << header << Completion::Saved;
    QTest::newRow("database, not SQLite") << "ssu_rec.db" << QByteArray("hello") << Completion::WrongFormat;
    QTest::newRow("database, empty") << "ssu_rec.db" << QByteArray() << Completion::WrongFormat;
    QTest::newRow("database, header without its NUL") << "ssu_rec.db" << QByteArray("SQLite format 3 and more")
                                                      << Completion::WrongFormat;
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
    const QByteArray before = qgetenv("SSU_APP_DIR");
    qputenv("SSU_APP_DIR", QFile::encodeName(dir.path()));
    const QString path = dir.filePath(name);
    writeFile(path, "old");
    FileReceiver receiver;
    receiver.start(path);
    QCOMPARE(receiver.feed("File size " + QByteArray::number(bytes.size()) + "\n" + bytes).completion,
             Completion::None);
    const Outcome out = receiver.expire();
    qputenv("SSU_APP_DIR", before);
    QCOMPARE(out.completion, completion);
    QCOMPARE(readFile(path), completion == Completion::Saved ? bytes : QByteArray("old"));
    QVERIFY(!QFile::exists(FileReceiver::tempPath(path)));
}

QTEST_GUILESS_MAIN(TestFileReceiver)
#include "tst_filereceiver.moc"
