// The write codes of the card bus worker on a pseudo-terminal bus in normal
// mode, seen as a session and the database store would see them (queued):
// the inventory plans A02 and A03 (input), A10 and A11 (output) and A18;
// slots 2, 10 and 11 announce themselves every second, slot 3 stays empty.
// After the first once-a-second pass each command's frames reach the bus
// with their CRC, and its answer, rows and lines leave in order.

#include "agentconfig.h"
#include "busframes.h"
#include "logcapture.h"
#include "portprocess.h"
#include "ptybus.h"
#include "rowtext.h"
#include "sandbox.h"

#include <QTimer>
#include <QTest>
#include <QSignalSpy>
#include <QRegularExpression>

#include <memory>

namespace {

const char* const Inventory = R"([{"slot":"A02","cardType":"CardInput"},{"slot":"A03","cardType":"CardInput"},)"
                              R"({"slot":"A10","cardType":"CardOutput"},{"slot":"A11","cardType":"CardOutput"},)"
                              R"({"slot":"A18","cardType":"CardBM"}])";
const qintptr Sock = 77;
const QString MajorOff = "77 06 08 12 03 01 00 28";
const QString SoundOn = "77 06 08 12 03 03 01 05";
const QString SoundOff = "77 06 08 12 03 03 00 02";

// The start-up tables of the store: card presence and the operator's notices.
QList<QVariantList> eventRows()
{
    return { { 0, "Card inserted" }, { 1, "Card removed" }, { 10, "Card announced" },
             { 510, "Cards configuration changed" }, { 512, "Tags changed" }, { 514, "Threshold changed" } };
}

QList<QVariantList> levelRows()
{
    QList<QVariantList> rows;
    for (int kind : { 1, 3, 5 }) {
        rows << QVariantList { 0, kind, 3, 0 } << QVariantList { 1, kind, 1, 0 } << QVariantList { 10, kind, 3, 0 }
             << QVariantList { 512, kind, 3, 0 } << QVariantList { 514, kind, 3, 0 };
    }
    rows << QVariantList { 510, 5, 3, 0 };
    return rows;
}

} // namespace

// Lives in the test thread: the worker's signals reach it queued.
class WriteRelay : public QObject {
    Q_OBJECT
signals:
    void result(qintptr sockId, QString strData, int slot, int command, QStringList lData);
    void lines(QStringList msgList);
    void rows(QList<QVariantList> lRecs, QString tableName);
};

class TestPortProcessWriteCodes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void writeCodes();

private:
    // Runs a command in the worker and serves the queued signals it sent:
    // what the relay received since the last call.
    QStringList run(int command, int slot, int chan, const QStringList& lArgs);
    // Frames up to and including `last`, keeping those that begin with one of
    // the command prefixes of the write codes.
    QStringList framesUntil(const QString& last);

    Sandbox mSandbox;
    dovav::AgentConfig mConfig;
    std::unique_ptr<LogCapture> mLog;
    std::unique_ptr<PtyBus> mBus;
    std::unique_ptr<BusFrames> mFrames;
    WriteRelay mRelay;
    QStringList mReceived;
    std::unique_ptr<QSignalSpy> mResultSpy;
    std::unique_ptr<QTimer> mKeepAlive;
    std::unique_ptr<PortProcess> mWorker;
};

void TestPortProcessWriteCodes::initTestCase()
{
    qRegisterMetaType<QList<QVariantList>>("QList<QVariantList>");
    qRegisterMetaType<qintptr>("qintptr");
    QVERIFY(mSandbox.isValid());
    mSandbox.applyToEnvironment();
    QVERIFY(mSandbox.writeFile("app/cardsConfig.json", Inventory));
    mLog = std::make_unique<LogCapture>(false);
    mBus = std::make_unique<PtyBus>(mSandbox);
    QVERIFY(mBus->start());
    mFrames = std::make_unique<BusFrames>(*mBus);

    connect(&mRelay, &WriteRelay::result, this, [this](qintptr sockId, QString strData, int slot, int command, QStringList lData) {
        mReceived << QString("answer %1 %2 %3 %4: %5").arg(sockId).arg(strData).arg(slot).arg(command).arg(lData.join(" | "));
    });
    connect(&mRelay, &WriteRelay::lines, this, [this](QStringList lines) { mReceived << "lines " + lines.join(" / "); });
    connect(&mRelay, &WriteRelay::rows, this, [this](QList<QVariantList> rows, QString table) {
        mReceived << "rows " + table + " " + rowsText(rows);
    });
    mResultSpy = std::make_unique<QSignalSpy>(&mRelay, &WriteRelay::result);
    QVERIFY(mResultSpy->isValid());

    mWorker = std::make_unique<PortProcess>("ttymxc1", &mConfig, false, 100);
    connect(mWorker.get(), &PortProcess::sCommandResult, &mRelay, &WriteRelay::result);
    connect(mWorker.get(), &PortProcess::sTcpAlrmMessages, &mRelay, &WriteRelay::lines);
    connect(mWorker.get(), &PortProcess::sSaveTable, &mRelay, &WriteRelay::rows);
    QVERIFY(mLog->waitFor("Port ttymxc1 opened!", 10000));
    PortProcess* worker = mWorker.get();
    QMetaObject::invokeMethod(
        worker,
        [worker] {
            worker->onTableReaded(eventRows(), "Events");
            worker->onTableReaded(levelRows(), "EventLevels");
        },
        Qt::BlockingQueuedConnection);

    // Slots 2, 10 and 11 announce themselves every second.
    mKeepAlive = std::make_unique<QTimer>();
    const auto announce = [this] {
        mBus->write(QByteArray::fromHex("77043F020063"));
        mBus->write(QByteArray::fromHex("77043F0A04D7"));
        mBus->write(QByteArray::fromHex("77043F0B04C2"));
    };
    connect(mKeepAlive.get(), &QTimer::timeout, announce);
    announce();
    mKeepAlive->start(1000);
}

void TestPortProcessWriteCodes::cleanupTestCase()
{
    mKeepAlive.reset();
    mWorker.reset();
    mFrames.reset();
    mBus.reset();
}

QStringList TestPortProcessWriteCodes::run(int command, int slot, int chan, const QStringList& lArgs)
{
    mReceived.clear();
    PortProcess* worker = mWorker.get();
    QMetaObject::invokeMethod(
        worker, [=] { worker->onCommand(Sock, "set", command, slot, chan, lArgs); }, Qt::BlockingQueuedConnection);
    // What the command emitted is queued here already.
    QCoreApplication::processEvents();
    return mReceived;
}

QStringList TestPortProcessWriteCodes::framesUntil(const QString& last)
{
    QStringList out;
    for (const QString& f : mFrames->readUntil(last)) {
        // The alarm indication (outputs and sound) follows any tick's
        // recount, whenever it comes: not a frame of the command.
        if (f.startsWith("77 06 08 12 03"))
            continue;
        for (const char* prefix : { "77 08 09", "77 05 08", "77 06 08", "77 07 08", "77 0A 08", "77 04 08" }) {
            if (f.startsWith(prefix))
                out << f;
        }
    }
    return out;
}

void TestPortProcessWriteCodes::writeCodes()
{
    // The first pass finds A03 missing; then the MAJOR output and the sound go on.
    QTRY_VERIFY_WITH_TIMEOUT(mReceived.contains("lines TRAP, A03, CardInput, Card removed, 1, MAJOR"), 15000);
    QVERIFY(!mFrames->readUntil(SoundOn).isEmpty());
    mFrames->readFor(300);
    const QString ok = "answer 77 set %1 %2: %3";

    // 100: the whole list; a value that does not fit a nibble, a word that is
    // no number and a wrong word count are answered and send nothing.
    QCOMPARE(run(100, 7, 0, { "1,2,3,4,5,6,7,8,9,10" }), QStringList { ok.arg(7).arg(100).arg("Command complete") });
    QCOMPARE(framesUntil("77 08 09 07 21 43 65 87 A9 A1"), QStringList { "77 08 09 07 21 43 65 87 A9 A1" });
    QCOMPARE(run(100, 7, 0, { "1,2,3,4,5,6,7,8,9,17" }),
             QStringList { ok.arg(7).arg(100).arg("Wrong priT val! | Error priT setNewPrior!") });
    QCOMPARE(run(100, 7, 0, { "x", "3" }), QStringList { ok.arg(7).arg(100).arg("Wrong priT val!") });
    QCOMPARE(run(100, 7, 0, { "1", "2", "3" }), QStringList { ok.arg(7).arg(100).arg("Wrong priT params!") });

    // 102: the first name the word holds; the frame after the refused ones.
    QCOMPARE(run(102, 10, 0, { "ssu_l" }), QStringList { ok.arg(10).arg(102).arg("Command complete") });
    QCOMPARE(framesUntil("77 05 08 0A 08 08 46"), QStringList { "77 05 08 0A 08 08 46" });

    // 103 on an output card, one channel: frame, row, line, answer.
    QStringList got = run(103, 10, 0, { "5", "TDEV", "3", "1000" });
    QCOMPARE(got.size(), 3);
    QVERIFY2(QRegularExpression("^rows EventLog (\\d+)\\|\\1\\|10\\|3\\|514\\|5\\|0, 3, 1000$").match(got.at(0)).hasMatch(),
             qPrintable(got.at(0)));
    QCOMPARE(got.at(1), QString("lines TRAP, A10, CardOutput, Threshold changed, 514, NOT_ALARM, chan 5, 0, 3, 1000"));
    QCOMPARE(got.at(2), ok.arg(10).arg(103).arg("Command complete"));
    QCOMPARE(framesUntil("77 0A 08 0A 06 05 03 E8 03 00 00 FE"), QStringList { "77 0A 08 0A 06 05 03 E8 03 00 00 FE" });
    QCOMPARE(run(7, 18, 0, { "5" }).value(0).section(": ", 1).split(" | ").value(0), QString("5, TDEV_thr, 0, 0, 0, 1000, 0"));
    // Every channel: 18 frames and an empty answer.
    got = run(103, 10, 0, { "MTIE", "2", "-500" });
    QCOMPARE(got.value(2), ok.arg(10).arg(103).arg(""));
    const QStringList all = framesUntil("77 0A 08 0A 06 31 02 F4 01 00 00 C4");
    QCOMPARE(all.size(), 18);
    QCOMPARE(all.first(), QString("77 0A 08 0A 06 20 02 F4 01 00 00 73"));
    QCOMPARE(run(103, 10, 0, { "x", "abc", "7", "y" }),
             QStringList { ok.arg(10).arg(103).arg(
                 "Wrong channel value! | Wrong measType value! | Wrong measTimeNum value! | Wrong Thr value!") });
    QCOMPARE(run(103, 10, 0, { "TDEV", "0", "-2147483648" }), QStringList { ok.arg(10).arg(103).arg("Wrong Thr value!") });
    // An input card: no frame, but the row and the line.
    got = run(103, 2, 0, { "5", "TDEV", "3", "1000" });
    QCOMPARE(got.size(), 3);
    QVERIFY2(got.at(0).endsWith("|2|1|514|5|0, 3, 1000"), qPrintable(got.at(0)));
    QCOMPARE(got.at(2), ok.arg(2).arg(103).arg("Threshold can be set only for Cards type OutputH!"));
    // The controller: both active output cards, the block's row, an empty answer.
    got = run(103, 18, 0, { "0", "df_F", "4", "100" });
    QCOMPARE(got.size(), 3);
    QVERIFY2(got.at(0).endsWith("|18|5|514|0|2, 4, 100"), qPrintable(got.at(0)));
    QCOMPARE(got.at(2), ok.arg(18).arg(103).arg(""));
    QCOMPARE(framesUntil("77 0A 08 0B 06 40 04 64 00 00 00 5B"),
             (QStringList { "77 0A 08 0A 06 40 04 64 00 00 00 48", "77 0A 08 0B 06 40 04 64 00 00 00 5B" }));

    // 104: a channel above one byte is refused before anything is sent.
    QCOMPARE(run(104, 10, 0, { "300" }), QStringList { ok.arg(10).arg(104).arg("Wrong set allchanthrs channel!") });
    QCOMPARE(run(104, 10, 0, { "17" }), QStringList { ok.arg(10).arg(104).arg("Command complete") });
    QCOMPARE(framesUntil("77 05 08 0A 0C 11 5D"), QStringList { "77 05 08 0A 0C 11 5D" });

    // 105: line, row, empty answer.
    got = run(105, 18, 0, {});
    QCOMPARE(got.size(), 3);
    QCOMPARE(got.at(0), QString("lines TRAP, A18, CardBM, Cards configuration changed, 510, NOT_ALARM"));
    QVERIFY2(got.at(1).endsWith("|18|5|510|-1|"), qPrintable(got.at(1)));
    QCOMPARE(got.at(2), ok.arg(18).arg(105).arg(""));

    // 106 and 107 on slot 2.
    QCOMPARE(run(106, 2, 1, { "sbECRC", "ON" }), QStringList { ok.arg(2).arg(106).arg("Wrong sensibility value!") });
    QCOMPARE(run(106, 2, 5, { "sbECRC", "2" }), QStringList { ok.arg(2).arg(106).arg("Error") });
    QCOMPARE(run(107, 2, 2, { "abc" }), QStringList { ok.arg(2).arg(107).arg("Wrong sensibility value!") });
    QCOMPARE(run(106, 2, 1, { "sbECRC", "2" }), QStringList { ok.arg(2).arg(106).arg("Command complete") });
    QCOMPARE(run(107, 2, 2, { "4660" }), QStringList { ok.arg(2).arg(107).arg("Command complete") });
    QCOMPARE(framesUntil("77 07 08 02 08 02 34 12 D1"),
             (QStringList { "77 07 08 02 08 01 10 00 E8", "77 07 08 02 08 02 34 12 D1" }));

    // 108: the first active output card.
    QCOMPARE(run(108, 18, 0, {}), QStringList { ok.arg(18).arg(108).arg("Command complete") });
    QCOMPARE(framesUntil("77 06 08 0A 05 00 00 97"), QStringList { "77 06 08 0A 05 00 00 97" });

    // 115 on the block confirms A03's card-missing alarm: the MAJOR output
    // and the sound go off. On an empty slot it is answered all the same.
    QCOMPARE(run(115, 18, 0, {}), QStringList { ok.arg(18).arg(115).arg("Command complete") });
    const QStringList indication = mFrames->readUntil(SoundOff);
    QVERIFY2(indication.contains(MajorOff) && indication.endsWith(SoundOff), qPrintable(indication.join(" | ")));
    QCOMPARE(run(115, 5, 0, {}), QStringList { ok.arg(5).arg(115).arg("Command complete") });

    // 114: the reset frame to the block.
    QCOMPARE(run(114, 18, 0, {}), QStringList { ok.arg(18).arg(114).arg("Command complete") });
    QCOMPARE(framesUntil("77 04 08 12 02 CD"), QStringList { "77 04 08 12 02 CD" });

    // 116: row and line, no answer.
    const int answers = mResultSpy->count();
    got = run(116, 18, 2, { "5", "Main", "2" });
    QCOMPARE(got.size(), 2);
    QVERIFY2(got.at(0).endsWith("|18|5|512|2|TagsDistr2, 5, Main, 2"), qPrintable(got.at(0)));
    QCOMPARE(got.at(1), QString("lines TRAP, A18, CardBM, Tags changed, 512, NOT_ALARM, chan 2, TagsDistr2, 5, Main, 2"));
    QCOMPARE(mResultSpy->count(), answers);
    for (const QVariant& arg : mResultSpy->first())
        QVERIFY(arg.isValid());

    // Nothing the refused commands would have sent came on the bus.
    const auto sent = [this](const QString& prefix) { return mFrames->seen().filter(QRegularExpression("^" + prefix)).size(); };
    QCOMPARE(sent("77 08 09 07"), 1);
    QCOMPARE(sent("77 05 08 0A 0C"), 1);
    QCOMPARE(sent("77 07 08 02 08"), 2);
}

QTEST_GUILESS_MAIN(TestPortProcessWriteCodes)
#include "tst_portprocess_writecodes.moc"
