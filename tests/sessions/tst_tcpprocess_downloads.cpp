// The TCP sessions' downloads, with TCPprocess in its own thread and real
// clients on 127.0.0.1. The test plays the interpreter (logins, the download
// requests), the store (the database snapshot) and the card bus link (the
// configuration file, alarm lines): the pause around the snapshot only, the
// wire form with "\r\n" and the prompt behind it, the session's other output
// and lines held until then, and the snapshot's removal on every path.

#include "logcapture.h"
#include "operatorclient.h"
#include "platform.h"
#include "sandbox.h"
#include "tcpprocess.h"
#include "tcpworkertest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTest>
#include <QSignalSpy>

#include <memory>

using tcpworkertest::inWorker;
using tcpworkertest::prompt;

namespace {

// Drives a TCPprocess worker through its slots and compares what clients receive byte for byte.
// init() gives each test a new worker, Recorder and port, and logIn() yields a client with its
// session id. A database download starts at onGetFileCmd(); Recorder notes the worker's pause and
// snapshot signals, snapshotReady() writes the file at the expected path and calls back, and the
// client then reads what wireForm() predicts: for "first", "File size 5", a line end, the five
// bytes, then "File hash " and 32 hex digits with no line end behind them.
QByteArray wireForm(const QByteArray& bytes)
{
    return "File size " + QByteArray::number(bytes.size()) + "\r\n" + bytes + "File hash "
        + QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

} // namespace

// What the sessions ask of the other workers, in order, in the test thread.
class Recorder : public QObject {
    Q_OBJECT
public:
    // With this as context the lambdas run in the Recorder's thread, not the worker's, so the
    // lists need no lock. Signals reach them only when the test's event loop runs, which is why
    // the tests wait with QTRY_ macros before comparing.
    explicit Recorder(TCPprocess* tcp)
        : mTcp(tcp)
    {
        connect(tcp, &TCPprocess::sLogin, this, &Recorder::onLogin);
        connect(tcp, &TCPprocess::sPause, this, [this](bool isPause) { events << QString("pause %1").arg(isPause); });
        connect(tcp, &TCPprocess::sMakeDbSnapshot, this, [this](qintptr sockId, QString path) {
            events << QString("snapshot %1").arg(sockId);
            snapshots << path;
        });
        connect(tcp, &TCPprocess::sParseData, this, [this](QString cmdData) { lines << cmdData; });
    }

    QStringList events;
    QStringList snapshots;
    QStringList lines;
    QList<qintptr> ids;

public slots:
    // Every name and password is right.
    void onLogin(qintptr sockId, QString sData, QString, int status)
    {
        // Ids are added for status 0 only, and logIn() takes the last one as the session it has
        // just opened, so logins must run one after the other.
        if (status == 0)
            ids << sockId;
        // The lambda captures a local copy of the pointer instead of this, since it runs in the
        // worker's thread. The call is posted, and Qt drops it if the worker is destroyed first.
        TCPprocess* tcp = mTcp;
        QMetaObject::invokeMethod(
            tcp, [tcp, sockId, sData] { tcp->onLoginResult(sockId, sData, true, 0, 2); }, Qt::QueuedConnection);
    }

private:
    TCPprocess* mTcp;
};

class TestTcpProcessDownloads : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { delete mLog; }
    void init();
    void cleanup();

    void databaseDownload();
    void requestsThatSendNothing();
    void snapshotOfAnEndedSession();
    void overlappingSnapshotsPauseOnce();
    void pipelinedRequestsOneSnapshotAtATime();
    void failedSnapshotEndsWithThePrompt();
    void configurationDownload();
    void staleSnapshotsRemovedAtStart();

private:
    // A client logged in as `user`, and its session id.
    std::unique_ptr<OperatorClient> logIn(const QByteArray& user, qintptr& sockId);
    bool sandboxWrite(const QString& name, const QByteArray& bytes) const
    {
        return mSandbox.writeFile("app/" + name, bytes);
    }
    // The tests expect the number to start at 1 with every new worker and to grow by one per
    // snapshot, so n is also the place of the request within a test.
    QString snapshotFile(int n) const { return mSandbox.appDir() + "/ssu.db.snapshot." + QString::number(n); }
    // The store's answer: `bytes` at the snapshot path, then the ready call.
    void snapshotReady(qintptr sockId, const QString& path, const QByteArray& bytes);

    Sandbox mSandbox;
    LogCapture* mLog = nullptr;
    TCPprocess* mTcp = nullptr;
    Recorder* mRec = nullptr;
    quint16 mPort = 0;
};

void TestTcpProcessDownloads::initTestCase()
{
    QVERIFY(mSandbox.isValid());
    QVERIFY(QDir().mkpath(mSandbox.appDir()));
    mSandbox.applyToEnvironment();
    mLog = new LogCapture(false);
}

void TestTcpProcessDownloads::init()
{
    // The capture is shared by the tests: without this the wait for "Server started!" below could
    // be met by a line from the test before.
    mLog->clear();
    mTcp = new TCPprocess(false);
    mRec = new Recorder(mTcp);
    mPort = freeLocalPort();
    QVERIFY(mPort != 0);
    const QList<QVariantList> users { { "operator", "op1", 0, 0 }, { "security", "sec1", 2, 0 } };
    const QList<QVariantList> params { { 0, "SSU" }, { 3, int(mPort) } };
    inWorker(mTcp, [this, users, params] {
        // Users go in before Params: row 3 of Params brings the port and the server starts from
        // that table, so the accounts are known before a client can connect.
        mTcp->onTableReaded(users, "Users");
        mTcp->onTableReaded(params, "Params");
    });
    QVERIFY(mLog->waitFor("Server started!"));
}

void TestTcpProcessDownloads::cleanup()
{
    delete mTcp;
    mTcp = nullptr;
    delete mRec;
    mRec = nullptr;
    QDir(mSandbox.appDir()).removeRecursively();
    QVERIFY(QDir().mkpath(mSandbox.appDir()));
}

// Walks through the login dialogue and returns null as soon as a step fails, so callers must check
// the pointer before using it; sockId is set on success only.
std::unique_ptr<OperatorClient> TestTcpProcessDownloads::logIn(const QByteArray& user, qintptr& sockId)
{
    auto client = std::make_unique<OperatorClient>();
    if (!client->connectTo(mPort) || client->readUntil("Login: ").isEmpty())
        return nullptr;
    client->sendLine(user);
    if (client->readUntil("Password: ").isEmpty())
        return nullptr;
    client->sendLine("pw");
    // The Recorder stores the id before it posts the login result, so once the prompt has arrived
    // the id is in the list.
    if (client->readUntil(prompt(user)).isEmpty() || mRec->ids.isEmpty())
        return nullptr;
    sockId = mRec->ids.last();
    return client;
}

// A failed check in here returns from this helper only: the test is marked failed but its caller
// runs on.
void TestTcpProcessDownloads::snapshotReady(qintptr sockId, const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    // Closed, and so flushed, before the worker is told; otherwise it could find a file shorter
    // than the bytes expected.
    file.close();
    TCPprocess* tcp = mTcp;
    QMetaObject::invokeMethod(tcp, [tcp, sockId, path] { tcp->onDbSnapshotReady(sockId, path, true); });
}

void TestTcpProcessDownloads::databaseDownload()
{
    qintptr id = 0;
    auto sec = logIn("security", id);
    QVERIFY(sec);
    qintptr otherId = 0;
    auto other = logIn("operator", otherId);
    QVERIFY(other);

    const QString db = platform::appFile("ssu.db");
    inWorker(mTcp, [this, id, db] {
        // Opens the reply without a prompt, which has to come after the file.
        mTcp->onSendResult(id, "get ssuDB", "", true, false);
        mTcp->onGetFileCmd(id, "get ssuDB", db);
    });
    QTRY_COMPARE_WITH_TIMEOUT(mRec->events, (QStringList { "pause 1", QString("snapshot %1").arg(id) }), 10000);
    QCOMPARE(mRec->snapshots, QStringList { snapshotFile(1) });

    // While the snapshot is made: an alarm line and a reply wait, and so do
    // the lines the client sends; the other session is served at once.
    inWorker(mTcp, [this, id] {
        mTcp->onTcpAlarmMsgs({ "TRAP, A02, alarm" });
        mTcp->onSendResult(id, "late", "reply", true, true);
    });
    sec->sendLine("help");
    const QByteArray opening = sec->readUntil("SSU\r\n\r\n");
    QVERIFY2(opening.startsWith("get ssuDB\r\n"), opening.constData());
    QVERIFY(other->readUntil("TRAP, A02, alarm\r\n" + prompt("operator")).endsWith(prompt("operator")));
    other->sendLine("get inv");
    QTRY_COMPARE_WITH_TIMEOUT(mRec->lines, QStringList { "get inv" }, 10000);
    QCOMPARE(sec->readFor(100), QByteArray());
    QCOMPARE(mRec->lines, QStringList { "get inv" }); // "help" waits

    // 3145742 bytes: three times 1048576 and 14 more, for which the log is expected to show four
    // file parts. They hold no line end, so the read below cannot stop inside the file.
    const QByteArray bytes = QByteArray(3 * 1048576 + 11, 'x') + "end";
    snapshotReady(id, snapshotFile(1), bytes);
    const QByteArray closing = "\r\n" + prompt("security");
    QByteArray got = sec->readUntil(closing, 30000);
    // The wire form adds 61 bytes: 19 for "File size 3145742" with its line end and 42 for "File
    // hash " with the digest. Sizes are compared first because a mismatch there prints two
    // numbers.
    QCOMPARE(got.size(), wireForm(bytes).size() + closing.size());
    QVERIFY(got == wireForm(bytes) + closing);
    // Polling resumed before the first byte, once.
    QTRY_COMPARE_WITH_TIMEOUT(mRec->events, (QStringList { "pause 1", QString("snapshot %1").arg(id), "pause 0" }),
                              10000);
    // Then what waited, in order, and the held line is read.
    const QByteArray held = sec->readUntil("reply\r\n" + prompt("security"));
    QVERIFY2(held.contains("TRAP, A02, alarm\r\n" + prompt("security") + "late\r\n"), held.constData());
    QTRY_COMPARE_WITH_TIMEOUT(mRec->lines, (QStringList { "get inv", "help" }), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(snapshotFile(1)), 10000);
    QCOMPARE(mLog->count("before DB file send!"), 1);
    QCOMPARE(mLog->count("DB file sended!"), 1);
    QCOMPARE(mLog->count("Send new file part "), 4);
    // The live database was never created here, so the download was served from the snapshot alone
    // and nothing made the file by the way.
    QVERIFY(!QFile::exists(db));
}

void TestTcpProcessDownloads::requestsThatSendNothing()
{
    qintptr id = 0;
    auto sec = logIn("security", id);
    QVERIFY(sec);
    // The file is there, so the silence of the configuration answers below does not come from a
    // missing file.
    QVERIFY(sandboxWrite("currConfig.json", "[]"));
    inWorker(mTcp, [this, id] {
        // A console's id, another file, a session that does not exist.
        mTcp->onGetFileCmd(-8, "get ssuDB", platform::appFile("ssu.db"));
        mTcp->onGetFileCmd(id, "get ssuDB", platform::appFile("ssu_rec.db"));
        mTcp->onGetFileCmd(id, "get ssuDB", platform::appFile("ssu.db") + "/");
        mTcp->onGetFileCmd(id + 100, "get ssuDB", platform::appFile("ssu.db"));
        mTcp->onConfJsonReady(-16, "get ssuConfig", true);
        mTcp->onConfJsonReady(-8, "get ssuConfig", false);
        mTcp->onConfJsonReady(id + 100, "get ssuConfig", true);
    });
    QCOMPARE(sec->readFor(200), QByteArray());
    QCOMPARE(mRec->events, QStringList());
}

void TestTcpProcessDownloads::snapshotOfAnEndedSession()
{
    qintptr id = 0;
    auto sec = logIn("security", id);
    QVERIFY(sec);
    qintptr observer = 0;
    auto op = logIn("operator", observer);
    QVERIFY(op);
    inWorker(mTcp, [this, id] { mTcp->onGetFileCmd(id, "get ssuDB", platform::appFile("ssu.db")); });
    QTRY_COMPARE_WITH_TIMEOUT(mRec->events.size(), 2, 10000);
    // Reset: a peer that only ends its stream would still get its download.
    sec->reset();
    // The session has ended once the account list shows it disconnected.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // Each round of the wait asks for the list anew and reads up to the prompt, so no
            // answer is left over for the next round.
            inWorker(mTcp, [this, observer] { mTcp->onGetUsers(observer, "get users", 2); });
            return op->readUntil(prompt("operator")).contains("00:00:00, Disconnected");
        }(),
        10000);
    snapshotReady(id, snapshotFile(1), "snapshot bytes");
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(snapshotFile(1)), 10000);
    // The third entry is the resume: it must come even though nobody is left to receive the file,
    // or polling would stay paused.
    QTRY_COMPARE_WITH_TIMEOUT(mRec->events.size(), 3, 10000);
    QCOMPARE(mRec->events.last(), QString("pause 0"));
}

void TestTcpProcessDownloads::overlappingSnapshotsPauseOnce()
{
    qintptr a = 0;
    qintptr b = 0;
    auto first = logIn("security", a);
    auto second = logIn("security", b);
    QVERIFY(first && second);
    // Both requests go in within one worker call, so the second is there before the first snapshot
    // can be answered.
    inWorker(mTcp, [this, a, b] {
        mTcp->onGetFileCmd(a, "get ssuDB", platform::appFile("ssu.db"));
        mTcp->onGetFileCmd(b, "get ssuDB", platform::appFile("ssu.db"));
    });
    QTRY_COMPARE_WITH_TIMEOUT(
        mRec->events, (QStringList { "pause 1", QString("snapshot %1").arg(a), QString("snapshot %1").arg(b) }), 10000);
    QCOMPARE(mRec->snapshots, (QStringList { snapshotFile(1), snapshotFile(2) }));

    snapshotReady(a, snapshotFile(1), "first");
    const QByteArray closing = "\r\n" + prompt("security");
    QCOMPARE(first->readUntil(closing), wireForm("first") + closing);
    QTRY_COMPARE_WITH_TIMEOUT(mRec->events.size(), 3, 10000);
    // Three entries were there before a's snapshot was answered as well, so the check above passes
    // at once; this wait gives a premature resume time to show up.
    QTest::qWait(50);
    QCOMPARE(mRec->events.size(), 3); // b's snapshot is still in the making
    snapshotReady(b, snapshotFile(2), "second");
    QCOMPARE(second->readUntil(closing), wireForm("second") + closing);
    QTRY_COMPARE_WITH_TIMEOUT(mRec->events.size(), 4, 10000);
    QCOMPARE(mRec->events.last(), QString("pause 0"));
    QCOMPARE(mRec->events.count("pause 0"), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(snapshotFile(1)) && !QFile::exists(snapshotFile(2)), 10000);
}

// One session asks three times, whereas the overlapping test uses two sessions: here the next
// snapshot request must wait until the download before it is done.
void TestTcpProcessDownloads::pipelinedRequestsOneSnapshotAtATime()
{
    qintptr id = 0;
    auto sec = logIn("security", id);
    QVERIFY(sec);
    inWorker(mTcp, [this, id] {
        for (int i = 0; i < 3; ++i)
            mTcp->onGetFileCmd(id, "get ssuDB", platform::appFile("ssu.db"));
    });
    const QByteArray closing = "\r\n" + prompt("security");
    for (int i = 1; i <= 3; ++i) {
        // Only the download whose turn it is has its snapshot asked for.
        QTRY_COMPARE_WITH_TIMEOUT(mRec->snapshots.size(), i, 10000);
        QTest::qWait(50);
        QCOMPARE(mRec->snapshots.size(), i);
        QCOMPARE(mRec->snapshots.last(), snapshotFile(i));
        const QByteArray bytes = "snapshot " + QByteArray::number(i);
        snapshotReady(id, snapshotFile(i), bytes);
        QCOMPARE(sec->readUntil(closing), wireForm(bytes) + closing);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(snapshotFile(i)), 10000);
    }
    // Polling paused for each snapshot, resumed before each file.
    QTRY_COMPARE_WITH_TIMEOUT(mRec->events.count("pause 0"), 3, 10000);
    // Three pauses against one in the overlapping test, as no two snapshots are in the making
    // together.
    QCOMPARE(mRec->events.count("pause 1"), 3);
}

void TestTcpProcessDownloads::failedSnapshotEndsWithThePrompt()
{
    qintptr id = 0;
    auto sec = logIn("security", id);
    QVERIFY(sec);
    inWorker(mTcp, [this, id] { mTcp->onGetFileCmd(id, "get ssuDB", platform::appFile("ssu.db")); });
    const QString path = snapshotFile(1);
    // All three calls run in one go in the worker, so the alarm line is held when the failure
    // arrives, and the second answer comes when no request is open.
    inWorker(mTcp, [this, id, path] {
        mTcp->onTcpAlarmMsgs({ "TRAP, held" });
        mTcp->onDbSnapshotReady(id, path, false);
        // An answer nobody asked for changes nothing.
        mTcp->onDbSnapshotReady(id, path, true);
    });
    QCOMPARE(sec->readUntil("\r\n" + prompt("security")), "\r\n" + prompt("security"));
    QVERIFY(sec->readUntil("TRAP, held\r\n" + prompt("security")).endsWith("TRAP, held\r\n" + prompt("security")));
    QTRY_COMPARE_WITH_TIMEOUT(mRec->events.size(), 3, 10000);
    QCOMPARE(mRec->events.last(), QString("pause 0"));
    QCOMPARE(mLog->count("Error making the database snapshot"), 1);
    QCOMPARE(mLog->count("Database snapshot nobody asked for:"), 1);
    sec->sendLine("help");
    QTRY_COMPARE_WITH_TIMEOUT(mRec->lines, QStringList { "help" }, 10000);
}

void TestTcpProcessDownloads::configurationDownload()
{
    qintptr id = 0;
    auto sec = logIn("security", id);
    QVERIFY(sec);
    const QByteArray closing = "\r\n" + prompt("security");
    const QByteArray json = R"([{"slot":"A02","cardType":"CardInput"}])";
    QVERIFY(sandboxWrite("currConfig.json", json));
    inWorker(mTcp, [this, id] { mTcp->onConfJsonReady(id, "get ssuConfig", true); });
    QCOMPARE(sec->readUntil(closing), wireForm(json) + closing);
    QCOMPARE(mLog->count("before currConfig file send!"), 1);
    QCOMPARE(mLog->count("currConfig file sended!"), 1);

    // Not written: the prompt still comes.
    inWorker(mTcp, [this, id] { mTcp->onConfJsonReady(id, "get ssuConfig", false); });
    QCOMPARE(sec->readUntil(closing), closing);

    // Written but gone (a folder in its place): the prompt alone.
    QVERIFY(QFile::remove(mSandbox.appDir() + "/currConfig.json"));
    QVERIFY(QDir(mSandbox.appDir()).mkdir("currConfig.json"));
    inWorker(mTcp, [this, id] { mTcp->onConfJsonReady(id, "get ssuConfig", true); });
    QCOMPARE(sec->readUntil(closing), closing);
    QCOMPARE(mLog->count("Error open file " + mSandbox.appDir() + "/currConfig.json!"), 1);
    QCOMPARE(mRec->events, QStringList()); // never a pause
    QCOMPARE(sec->readFor(100), QByteArray());
}

void TestTcpProcessDownloads::staleSnapshotsRemovedAtStart()
{
    // Old snapshots are removed as a worker starts, so the one from init() has to go before the
    // file is put there. The null keeps cleanup() from deleting it twice if a check fails in
    // between.
    delete mTcp;
    mTcp = nullptr;
    QVERIFY(sandboxWrite("ssu.db.snapshot.7", "old"));
    QVERIFY(sandboxWrite("ssu.db", "live"));
    mTcp = new TCPprocess(false);
    // An empty call that the worker gets to only after its start, so the files can be checked
    // right behind it.
    inWorker(mTcp, [] {});
    QVERIFY(!QFile::exists(snapshotFile(7)));
    QVERIFY(QFile::exists(mSandbox.appDir() + "/ssu.db"));
}

QTEST_GUILESS_MAIN(TestTcpProcessDownloads)
#include "tst_tcpprocess_downloads.moc"
