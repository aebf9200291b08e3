// The built controller on a pseudo-terminal card bus, operators on TCP.
// Uploads: "set ssuConfig", "set cardsConfig" and "set ssuDB" take the size
// line and the raw bytes, in any cutting into writes, and answer "Command
// complete"; a command line behind the file is run; a refused size line is
// answered and ends the upload; an abandoned upload leaves the old file; a
// target that cannot be written is reported; a configuration that its
// reader refuses, a database that is no SQLite file or bytes whose MD5
// differs from the trailer's (also in a later write) are refused whole, the
// old file kept; an upload that stops ends after the time limit (shortened
// for the test); a second upload of a file while one is in progress is
// refused and the first installed whole; leftovers of a killed run go at
// start. The session's
// own "bootmode" and "firmware" words: the frames on the bus, the replies,
// the user-log rows, and the firmware size limit.

#include "busframes.h"
#include "e2eshelf.h"
#include "ptybus.h"
#include "uartframe.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QTimer>
#include <QTest>
#include <QSignalSpy>

namespace {

const char* const Inventory = R"([{"slot":"A06","cardType":"CardClock"},{"slot":"A18","cardType":"CardBM"}])";
const QByteArray HeaderEnd = "ZOR-003, SSU\r\n";
const QString StatusRequest = "77 03 5D 12 76";

using e2e::ask;
using e2e::cleaned;
using e2e::logInAs;
using e2e::Operator;
using e2e::readReply;

// Sends the line that starts an upload and waits for its open answer.
bool open(Operator& op, const QByteArray& line, const QByteArray& answerEnd = "\r\n")
{
    op.client.sendLine(line);
    const QByteArray got = op.client.readUntil(line + "\r\n", 10000);
    if (got.isEmpty())
        return false;
    return !op.client.readUntil(HeaderEnd + answerEnd, 10000).isEmpty();
}

// No temporary file of an upload into `name` is left in `dir`.
bool noTemps(const QString& dir, const QString& name)
{
    const QStringList temps = QDir(dir).entryList({ name + ".part*" }, QDir::Files | QDir::Hidden);
    if (temps.isEmpty())
        return true;
    qWarning() << "left:" << temps;
    return false;
}

// The file of bytes that may end with a trailer.
QByteArray fileOf(const QByteArray& bytes)
{
    const int trailer = bytes.indexOf("File hash");
    return trailer < 0 ? bytes : bytes.left(trailer);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

} // namespace

class TestE2eUpload : public QObject {
    Q_OBJECT
private slots:
    void uploads();
    void bootModeAndFirmware();
};

void TestE2eUpload::uploads()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, Inventory, port, loopback::E2eUpload));
    const QString app = sandbox.appDir();
    // What a controller killed in the middle of uploads left behind.
    const QStringList leftovers { "ssuConfig.json.part", "cardsConfig.json.part", "ssu_rec.db.part",
                                  "firmware.hex.part", "firmware.BM.part", "ssu_rec.db.part.4242.7",
                                  "cardsConfig.json.part.1.1" };
    for (const QString& name : leftovers) {
        QFile part(app + "/" + name);
        QVERIFY(part.open(QIODevice::WriteOnly) && part.write(QByteArray(1000, 'x')) == 1000);
    }
    // The time limit of an upload that receives nothing, shortened.
    constexpr int timeLimitMs = 5000;
    qputenv("SSU_UPLOAD_TIMEOUT_MS", QByteArray::number(timeLimitMs));
    ZorProcess zor(sandbox);
    qunsetenv("SSU_UPLOAD_TIMEOUT_MS");
    QVERIFY(zor.start({}));
    Operator sec { {}, "security" };
    QVERIFY(logInAs(zor, sec, port, "security1"));
    for (const QString& name : leftovers)
        QVERIFY2(!QFile::exists(app + "/" + name), qPrintable(name));
    PtyBus bus(sandbox);
    QVERIFY(bus.start());
    QVERIFY(zor.waitForLine("Port ttymxc1 opened!", 5000));
    const QByteArray complete = "Command complete\r\n" + sec.prompt();
    const QByteArray helpStart = "help\r\nH";

    // One write, then the size line in two writes; each upload has the
    // configuration read again.
    // The card plan is read once the bus is open; only an upload reads a
    // configuration after that.
    QVERIFY(zor.waitForLine("jsDoc", 10000));
    const int readsBefore = zor.countLines("jsDoc");
    QVERIFY(open(sec, "set ssuConfig"));
    sec.client.send("File size 5\n[{ }]");
    QCOMPARE(readReply(sec), complete);
    QCOMPARE(readFile(app + "/ssuConfig.json"), QByteArray("[{ }]"));
    QTRY_COMPARE_WITH_TIMEOUT(zor.countLines("jsDoc"), readsBefore + 1, 10000);

    QVERIFY(open(sec, "set ssuConfig"));
    sec.client.send("File si");
    QTest::qWait(200);
    sec.client.send("ze 5\n[ {}]");
    QCOMPARE(readReply(sec), complete);
    QCOMPARE(readFile(app + "/ssuConfig.json"), QByteArray("[ {}]"));
    QTRY_COMPARE_WITH_TIMEOUT(zor.countLines("jsDoc"), readsBefore + 2, 10000);

    // CR and LF in two writes.
    QVERIFY(open(sec, "set ssuConfig"));
    sec.client.send("File size 5\r");
    QTest::qWait(200);
    sec.client.send("\n[{} ]");
    QCOMPARE(readReply(sec), complete);
    QCOMPARE(readFile(app + "/ssuConfig.json"), QByteArray("[{} ]"));

    // A line behind a file without a trailer is a command, in the file's
    // last write or in a later one.
    QVERIFY(open(sec, "set ssuConfig"));
    sec.client.send("File size 3\n[ ]help\r\n");
    QCOMPARE(readReply(sec), complete);
    QVERIFY(readReply(sec).startsWith(helpStart));
    QCOMPARE(readFile(app + "/ssuConfig.json"), QByteArray("[ ]"));
    QVERIFY(open(sec, "set ssuConfig"));
    sec.client.send("File size 4\n[  ]");
    QVERIFY(zor.waitForLine("New file size 4"));
    sec.client.sendLine("help");
    QCOMPARE(readReply(sec), complete);
    QVERIFY(readReply(sec).startsWith(helpStart));
    QCOMPARE(readFile(app + "/ssuConfig.json"), QByteArray("[  ]"));

    // The size line and the file sent with the command line, before the
    // open answer: the session waits for the upload to start, and the bytes
    // are the file's as they came (line ends and a NUL among them).
    const QByteArray withLineEnds = QByteArray::fromHex("5b0d0a7b7d0d0a5d0a00");
    sec.client.send("set ssuConfig\r\nFile size 10\n" + withLineEnds);
    QCOMPARE(readReply(sec), "set ssuConfig\r\nH\r\n" + complete);
    QCOMPARE(readFile(app + "/ssuConfig.json"), withLineEnds);
    QVERIFY(ask(sec, "help").startsWith(helpStart));

    // A database must be a SQLite file: size 0 is refused.
    QVERIFY(open(sec, "set ssuDB"));
    sec.client.send("File size 0\n");
    QCOMPARE(readReply(sec), "Error, wrong file format!\r\n" + sec.prompt());
    QVERIFY(!QFile::exists(app + "/ssu_rec.db"));
    QVERIFY(ask(sec, "help").startsWith(helpStart));

    // A refused size line is answered and ends the upload: the old file
    // stays, the next line is a command again, and a new upload works.
    const QByteArray refusal = "Error, wrong file size!\r\n" + sec.prompt();
    const QByteArray kept = readFile(app + "/ssuConfig.json");
    for (const QByteArray& refused : { QByteArray("File size  5\n"), QByteArray("File size -1\n"),
                                      QByteArray("File size 2147483648\n"), QByteArray("\r\n"),
                                      QByteArray("File size 5\r"), "File size 5" + QByteArray(5000, '5') + "\n",
                                      QByteArray("size 5\n") }) {
        QVERIFY(open(sec, "set ssuConfig"));
        sec.client.send(refused);
        sec.client.sendLine("get inventory");
        QCOMPARE(readReply(sec), refusal);
        QVERIFY(readReply(sec).startsWith("get inventory\r\nH"));
        QCOMPARE(readFile(app + "/ssuConfig.json"), kept);
        QVERIFY(noTemps(app, "ssuConfig.json"));
    }
    QVERIFY(open(sec, "set ssuConfig"));
    sec.client.send("File size 2\n[]");
    QCOMPARE(readReply(sec), complete);
    QCOMPARE(readFile(app + "/ssuConfig.json"), QByteArray("[]"));

    // The MD5 in the trailer, as a download sends it, in either case.
    const QByteArray config = R"([{"slot":"A06","cardType":"CardClock"}])";
    const QByteArray md5 = QCryptographicHash::hash(config, QCryptographicHash::Md5).toHex();
    QVERIFY(open(sec, "set ssuConfig"));
    sec.client.send("File size " + QByteArray::number(config.size()) + "\n" + config + "File hash " + md5);
    QCOMPARE(readReply(sec), complete);
    QCOMPARE(readFile(app + "/ssuConfig.json"), config);
    QVERIFY(open(sec, "set ssuConfig"));
    sec.client.send("File size " + QByteArray::number(config.size()) + "\n" + config + "\r\nFile hash "
                    + md5.toUpper());
    QCOMPARE(readReply(sec), complete);
    QCOMPARE(readFile(app + "/ssuConfig.json"), config);
    // Every complete upload of it was read.
    QTRY_COMPARE_WITH_TIMEOUT(zor.countLines("jsDoc"), readsBefore + 9, 10000);
    const int readsNow = zor.countLines("jsDoc");

    // Refused whole: a wrong hash, a configuration that is not JSON or not
    // an array. The old file stays byte for byte, nothing is read again and
    // no temporary file is left.
    const QByteArray other = R"([{"slot":"A07","cardType":"CardClock"}])";
    const QList<QPair<QByteArray, QByteArray>> refusals {
        { other + "File hash " + md5, "Error, wrong file hash!" },
        { other + "File hash " + QByteArray(32, 'z'), "Error, wrong file hash!" },
        { "hello", "Error, wrong file format!" },
        { R"([{"slot":"A07","cardType":"Card)", "Error, wrong file format!" },
        { R"({"slot":"A07","cardType":"CardClock"})", "Error, wrong file format!" },
    };
    for (const auto& refusal : refusals) {
        const QByteArray body = fileOf(refusal.first);
        QVERIFY(open(sec, "set ssuConfig"));
        sec.client.send("File size " + QByteArray::number(body.size()) + "\n" + refusal.first);
        QCOMPARE(readReply(sec), refusal.second + "\r\n" + sec.prompt());
        QCOMPARE(readFile(app + "/ssuConfig.json"), config);
        QVERIFY(noTemps(app, "ssuConfig.json"));
        QVERIFY(ask(sec, "help").startsWith(helpStart));
    }
    QCOMPARE(zor.countLines("jsDoc"), readsNow);

    // A wrong hash in a write of its own, whole or in two parts, after the
    // last file byte: refused, and its words are no command. A size of its
    // own each time tells when the file is in.
    int blanks = 6;
    for (const QByteArrayList& trailer : { QByteArrayList { "File hash " + QByteArray(32, '0') },
                                           QByteArrayList { "File ha", "sh " + QByteArray(32, 'f') } }) {
        QVERIFY(open(sec, "set ssuConfig"));
        const QByteArray file = other + QByteArray(blanks++, ' ');
        const QByteArray size = QByteArray::number(file.size());
        sec.client.send("File size " + size + "\n" + file);
        QVERIFY(zor.waitForLine("New file size " + size));
        for (const QByteArray& part : trailer)
            sec.client.send(part);
        QCOMPARE(readReply(sec), "Error, wrong file hash!\r\n" + sec.prompt());
        QCOMPARE(readFile(app + "/ssuConfig.json"), config);
        QVERIFY(ask(sec, "help").startsWith(helpStart));
    }
    QCOMPARE(zor.countLines("jsDoc"), readsNow);

    // A target that cannot be written: the bytes are taken, not run.
    QVERIFY(QFile::remove(app + "/ssuConfig.json"));
    QVERIFY(QDir(app).mkdir("ssuConfig.json"));
    QVERIFY(open(sec, "set ssuConfig"));
    sec.client.send("File size 5\n[{ }]");
    QCOMPARE(readReply(sec), "Error, file not saved!\r\n" + sec.prompt());
    QVERIFY(ask(sec, "help").startsWith(helpStart));
    QVERIFY(noTemps(app, "ssuConfig.json"));

    // The database upload is stored beside the live database; bytes that
    // are no SQLite file are refused.
    const QByteArray database = QByteArray("SQLite format 3\0", 16) + "DBDBDBDB";
    QVERIFY(open(sec, "set ssuDB"));
    sec.client.send("File size 24\n" + database);
    QCOMPARE(readReply(sec), complete);
    QCOMPARE(readFile(app + "/ssu_rec.db"), database);
    QVERIFY(open(sec, "set ssuDB"));
    sec.client.send("File size 8\nDBDBDBDB");
    QCOMPARE(readReply(sec), "Error, wrong file format!\r\n" + sec.prompt());
    QCOMPARE(readFile(app + "/ssu_rec.db"), database);
    QVERIFY(readFile(app + "/ssu.db").startsWith(QByteArray("SQLite format 3\0", 16)));
    QCOMPARE(zor.countLines("jsDoc"), readsNow);

    // A card plan that is not one (a cut JSON array, an empty one, no JSON)
    // or whose hash differs: the old plan stays, no event, no restart.
    const QByteArray plan = readFile(app + "/cardsConfig.json");
    const auto withHash = [](const QByteArray& bytes) {
        return bytes + "File hash " + QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
    };
    const QList<QPair<QByteArray, QByteArray>> badPlans {
        { plan.left(plan.size() - 2), "Error, wrong file format!" },
        { "[]", "Error, wrong file format!" },
        { "A06 CardClock", "Error, wrong file format!" },
        { plan + "File hash " + QByteArray(32, '0'), "Error, wrong file hash!" },
        // Elements the controller's reader does not take: no slot, an
        // unknown card kind, a slot beyond the shelf.
        { withHash(R"([{"foo":1}])"), "Error, wrong file format!" },
        { withHash(R"([{"slot":"A06","cardType":"CardClock"},{"slot":"A07","cardType":"CardX"}])"),
          "Error, wrong file format!" },
        { withHash(R"([{"slot":"A21","cardType":"CardClock"}])"), "Error, wrong file format!" },
    };
    for (const auto& bad : badPlans) {
        const QByteArray body = fileOf(bad.first);
        QVERIFY(open(sec, "set cardsConfig"));
        sec.client.send("File size " + QByteArray::number(body.size()) + "\n" + bad.first);
        QCOMPARE(readReply(sec), bad.second + "\r\n" + sec.prompt());
        QCOMPARE(readFile(app + "/cardsConfig.json"), plan);
        QVERIFY(noTemps(app, "cardsConfig.json"));
    }
    QVERIFY(ask(sec, "help").startsWith(helpStart));
    QCOMPARE(zor.countLines("set cardsConfig cmd"), 0);
    QVERIFY(!sandbox.commandsLog().contains("S60zor restart"));

    // An upload that stops: no byte for the time limit ends it, the lines
    // sent meanwhile having been file bytes; the old plan stays.
    QVERIFY(open(sec, "set cardsConfig"));
    sec.client.send("File size " + QByteArray::number(plan.size() + 100) + "\n" + plan);
    sec.client.sendLine("help");
    sec.client.sendLine("get inventory");
    QByteArray stopped;
    QDeadlineTimer minutes(120000);
    while (!stopped.contains("upload timeout") && !minutes.hasExpired())
        stopped = cleaned(stopped + sec.client.readUntil(sec.prompt(), 5000), sec.prompt());
    QCOMPARE(stopped, "Error, upload timeout!\r\n" + sec.prompt());
    QCOMPARE(readFile(app + "/cardsConfig.json"), plan);
    QVERIFY(noTemps(app, "cardsConfig.json"));
    QVERIFY(ask(sec, "help").startsWith(helpStart));
    QCOMPARE(zor.countLines("set cardsConfig cmd"), 0);
    QTRY_COMPARE(zor.countLines("Upload timeout, abandoned"), 1);

    // An abandoned upload leaves the old card plan and no temporary file.
    QVERIFY(open(sec, "set cardsConfig"));
    sec.client.send("File size 100\n0123456789");
    QTest::qWait(300);
    sec.client.close();
    QTRY_VERIFY_WITH_TIMEOUT(noTemps(app, "cardsConfig.json"), 10000);
    QCOMPARE(readFile(app + "/cardsConfig.json"), plan);

    // A complete one restarts the service.
    Operator sec2 { {}, "security" };
    QVERIFY(logInAs(zor, sec2, port, "security1"));
    QVERIFY(open(sec2, "set cardsConfig"));
    sec2.client.send("File size " + QByteArray::number(plan.size()) + "\n" + plan);
    QCOMPARE(readReply(sec2), "Command complete\r\n" + sec2.prompt());
    QTRY_VERIFY_WITH_TIMEOUT(sandbox.commandsLog().contains("/etc/init.d/S60zor restart"), 10000);
    QVERIFY(noTemps(app, "cardsConfig.json"));

    // Two sessions upload the database at once, 1 MB each with its hash:
    // the second is refused at its start, its bytes are no commands, and the
    // first one's file is installed whole.
    Operator sec3 { {}, "security" };
    QVERIFY(logInAs(zor, sec3, port, "security1"));
    const QByteArray dbA = QByteArray("SQLite format 3\0", 16) + QByteArray(1000000 - 16, 'A');
    const QByteArray dbB = QByteArray("SQLite format 3\0", 16) + QByteArray(1000000 - 16, 'B');
    const auto hashLine = [](const QByteArray& bytes) {
        return "File hash " + QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex() + "\r\n";
    };
    QVERIFY(open(sec2, "set ssuDB"));
    sec2.client.send("File size 1000000\n" + dbA.left(500000));
    QVERIFY(zor.waitForLine("New file size 1000000"));
    QVERIFY(open(sec3, "set ssuDB"));
    QCOMPARE(readReply(sec3), "Error, another upload of this file is in progress!\r\n" + sec3.prompt());
    sec3.client.send("File size 1000000\n" + dbB + hashLine(dbB));
    QVERIFY(ask(sec3, "help").startsWith("help\r\nH"));
    sec2.client.send(dbA.mid(500000) + hashLine(dbA));
    QCOMPARE(readReply(sec2), "Command complete\r\n" + sec2.prompt());
    QCOMPARE(readFile(app + "/ssu_rec.db"), dbA);
    QVERIFY(noTemps(app, "ssu_rec.db"));
    // Once it is in, the other session's upload goes through.
    QVERIFY(open(sec3, "set ssuDB"));
    sec3.client.send("File size 1000000\n" + dbB + hashLine(dbB));
    QCOMPARE(readReply(sec3), "Command complete\r\n" + sec3.prompt());
    QCOMPARE(readFile(app + "/ssu_rec.db"), dbB);
}

void TestE2eUpload::bootModeAndFirmware()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, Inventory, port, loopback::E2eUpload));
    const QString app = sandbox.appDir();
    ZorProcess zor(sandbox);
    QVERIFY(zor.start({}));
    Operator admin { {}, "admin" }, sec { {}, "security" };
    QVERIFY(logInAs(zor, admin, port, "admin1"));
    QVERIFY(logInAs(zor, sec, port, "security1"));
    PtyBus bus(sandbox);
    QVERIFY(bus.start());
    BusFrames frames(bus);
    QVERIFY(zor.waitForLine("Port ttymxc1 opened!", 5000));

    // A generator card in slot 6, announced every second.
    const QByteArray announce = uart::withCrc(QByteArray::fromHex("77043F060200"));
    QTimer again;
    QObject::connect(&again, &QTimer::timeout, [&bus, &announce] { bus.write(announce); });
    again.start(1000);
    QVERIFY(bus.write(announce));
    QVERIFY(e2e::waitForTraps(sec.client, sec.prompt(), { "A06" }));
    QVERIFY(e2e::waitForTraps(admin.client, admin.prompt(), { "A06" }));

    const auto expectFrame = [&frames](const QString& frame) {
        const QStringList got = frames.readUntil(frame, 15000);
        if (got.value(got.size() - 1) == frame)
            return true;
        qWarning() << "no" << frame << "after" << frames.seen().mid(frames.seen().size() - 20);
        return false;
    };
    const auto refused = [&admin](const QByteArray& line) {
        return line + "\r\nHNot allowed to a user with this level!\r\n" + admin.prompt();
    };

    // Boot mode.
    QCOMPARE(ask(sec, "A06 set bootmode"), "A06 set bootmode\r\nHCommand complete\r\n" + sec.prompt());
    QVERIFY(expectFrame("77 03 20 06 51"));
    QCOMPARE(ask(admin, "A06 set bootmode"), refused("A06 set bootmode"));
    QCOMPARE(ask(sec, "set bootmode"), "set bootmode\r\nHAddress error!\r\n" + sec.prompt());
    QCOMPARE(ask(admin, "A06 set firmware"), refused("A06 set firmware"));

    // Firmware for the card: the start frame with its size in thousands.
    QVERIFY(open(sec, "A06 set firmware", QByteArray()));
    QByteArray image(1500, 'F');
    sec.client.send("File size 1500\n" + image);
    const QByteArray complete = "Command complete\r\n" + sec.prompt();
    QCOMPARE(readReply(sec, 2), complete + complete);
    QVERIFY(expectFrame("77 05 64 06 01 00 84"));
    QCOMPARE(readFile(app + "/firmware.hex"), image);

    // Too big for the size byte: taken, dropped, no image left to send.
    QVERIFY(open(sec, "A06 set firmware", QByteArray()));
    QVERIFY(!QFile::exists(app + "/firmware.hex"));
    sec.client.send("File size 256000\n");
    sec.client.send(QByteArray(256000, 'G'));
    QCOMPARE(readReply(sec), "Error, firmware file too big!\r\n" + sec.prompt());
    QVERIFY(ask(sec, "help").startsWith("help\r\nH"));
    QVERIFY(!QFile::exists(app + "/firmware.hex"));
    QVERIFY(bus.write(QByteArray::fromHex("7706060600 0F0129")));
    QVERIFY(zor.waitForLine("Card 6 ready to get firmware!"));
    const int until = frames.countSeen(StatusRequest) + 3;
    QStringList later;
    QDeadlineTimer deadline(30000);
    while (frames.countSeen(StatusRequest) < until && !deadline.hasExpired())
        later += frames.readFor(100);
    for (const QString& f : qAsConst(later))
        QVERIFY2(f.mid(6, 2) != "65", qPrintable(f));
    int starts = 0;
    for (const QString& f : frames.seen())
        starts += f.startsWith("77 05 64") ? 1 : 0;
    QCOMPARE(starts, 1);

    // The management block's firmware: stored, nothing on the bus, one answer.
    QVERIFY(open(sec, "set firmware", QByteArray()));
    sec.client.send("File size 10\n0123456789");
    QCOMPARE(readReply(sec), complete);
    QCOMPARE(ask(sec, "set bootmode"), "set bootmode\r\nHAddress error!\r\n" + sec.prompt());
    QCOMPARE(readFile(app + "/firmware.BM"), QByteArray("0123456789"));
    for (const QString& f : frames.seen())
        starts -= f.startsWith("77 05 64") ? 1 : 0;
    QCOMPARE(starts, 0);

    const QStringList rows { "6|security|A06 set bootmode", "18|security|set bootmode", "6|security|A06 set firmware",
                             "6|security|A06 set firmware", "18|security|set firmware", "18|security|set bootmode" };
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(app + "/ssu.db",
                                                 "SELECT slot, user, command FROM UserLog WHERE command LIKE "
                                                 "'%set bootmode%' OR command LIKE '%set firmware%' ORDER BY rowid;"),
                              rows, 10000);
}

QTEST_GUILESS_MAIN(TestE2eUpload)
#include "tst_e2e_upload.moc"
