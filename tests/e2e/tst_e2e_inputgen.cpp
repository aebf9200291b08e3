// The built controller in normal mode on a pseudo-terminal card bus, A02
// (input card), A06 (generator card) and A18 in its inventory, an operator
// logged in. After the first once-a-second pass a card sends its state
// replies: the session sees the arrival lines and then the events and alarm
// 106 in their order, "EventLog" gains their rows (read with the sqlite3
// shell), and "get prm", "get par" and "get comb" list the card. The card
// keeps answering its status cycle meanwhile, so it is never lost.

#include "busframes.h"
#include "e2eshelf.h"
#include "ptybus.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

const char* const Inventory = R"([{"slot":"A02","cardType":"CardInput"},{"slot":"A06","cardType":"CardClock"},)"
                              R"({"slot":"A18","cardType":"CardBM"}])";
const QByteArray Prompt = "operator@SSU-> ";
const QString StartFrame = "77 03 11 7F D5";
const QString Rows = "SELECT code, chan, text FROM EventLog WHERE slot = %1 ORDER BY rowid;";

// The lines of a card command's answer: between the reply header and the
// empty line before the prompt.
QStringList answerLines(const QByteArray& reply)
{
    const QStringList all = QString::fromUtf8(reply).split("\r\n");
    int i = 0;
    while (i < all.size() && !all.at(i).contains(", ZOR-003, SSU"))
        ++i;
    QStringList lines;
    for (++i; i < all.size() && !all.at(i).isEmpty(); ++i)
        lines << all.at(i);
    return lines;
}

// The positions of `texts` in `bytes`, which must come in this order.
bool inOrder(const QByteArray& bytes, const QList<QByteArray>& texts, QByteArray* missing)
{
    int from = 0;
    for (const QByteArray& text : texts) {
        const int at = bytes.indexOf(text, from);
        if (at < 0) {
            *missing = text;
            return false;
        }
        from = at + text.size();
    }
    return true;
}

} // namespace

class TestE2eInputGen : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void inputCard();
    void generatorCard();

private:
    // A fresh shelf, the operator logged in, the first pass over.
    bool startShelf();
    // Writes `frame` every half second from now on: the card's status cycle.
    void keepAnswering(const QByteArray& frame);
    void stopAnswering();
    QByteArray ask(const QByteArray& line);

    std::unique_ptr<Sandbox> mSandbox;
    std::unique_ptr<PtyBus> mBus;
    std::unique_ptr<ZorProcess> mZor;
    std::unique_ptr<OperatorClient> mOp;
    std::unique_ptr<e2e::CardBeat> mKeepAlive;
    QString mDb;
};

void TestE2eInputGen::init()
{
    mSandbox.reset(new Sandbox);
    mBus.reset(new PtyBus(*mSandbox));
    mZor.reset(new ZorProcess(*mSandbox));
    mOp.reset(new OperatorClient);
    mDb = mSandbox->appDir() + "/ssu.db";
}

void TestE2eInputGen::cleanup()
{
    mKeepAlive.reset();
    mOp.reset();
    mZor.reset();
    mBus.reset();
    mSandbox.reset();
}

bool TestE2eInputGen::startShelf()
{
    quint16 port = 0;
    if (!e2e::prepareShelf(*mSandbox, Inventory, port, loopback::E2eInputGen) || !mBus->start() || !mZor->start({}))
        return false;
    if (!e2e::logIn(*mZor, *mOp, port))
        return false;
    // Frames written after the start frame are read once the first pass,
    // which sends it, is over.
    BusFrames frames(*mBus);
    return frames.readUntil(StartFrame, 30000).contains(StartFrame);
}

void TestE2eInputGen::keepAnswering(const QByteArray& frame)
{
    mKeepAlive.reset(new e2e::CardBeat(*mBus, frame, 500));
}

void TestE2eInputGen::stopAnswering()
{
    mKeepAlive.reset();
}

QByteArray TestE2eInputGen::ask(const QByteArray& line)
{
    mOp->sendLine(line);
    return mOp->readUntil(Prompt, 15000);
}

void TestE2eInputGen::inputCard()
{
    QVERIFY(startShelf());
    const QByteArray state1 = QByteArray::fromHex("770C44022811254040151617220A");
    const QByteArray part3 = QByteArray::fromHex("770C450203010100010100001326");
    QVERIFY(mBus->write(state1 + part3));
    keepAnswering(part3);

    const QByteArray last = "TRAP, A02, CardInput, Input sensibility word changed, 120, NOT_ALARM, chan 3, 257";
    QByteArray seen = mOp->readUntil(last, 15000);
    QVERIFY2(!seen.isEmpty(), mOp->takeAll().constData());
    seen = seen.mid(seen.indexOf("TRAP, A02, CardInput, Card inserted, 0, NOT_ALARM\r\n"));
    const QByteArray in = "TRAP, A02, CardInput, Input signal present, 105, NOT_ALARM";
    const QByteArray ssm = "TRAP, A02, CardInput, Input SSM changed, 107, NOT_ALARM";
    const QByteArray typ = "TRAP, A02, CardInput, Input type changed, 108, NOT_ALARM";
    QByteArray missing;
    QVERIFY2(inOrder(seen,
                     { "TRAP, A02, CardInput, Card inserted, 0, NOT_ALARM\r\n",
                       "TRAP, A02, CardInput, END Card removed, 1, MAJOR\r\n", in + ", chan 0, E1\r\n",
                       ssm + ", chan 0, SSU_L\r\n", typ + ", chan 0, E1\r\n",
                       "TRAP, A02, CardInput, Input signal alarm, 106, MAJOR, chan 0\r\n",
                       in + ", chan 1, 2048Khz\r\n", ssm + ", chan 1, PRC\r\n", typ + ", chan 1, 2048Khz\r\n",
                       in + ", chan 3, 10Mhz\r\n", typ + ", chan 3, 10Mhz\r\n",
                       "TRAP, A02, CardInput, Input SSM bit changed, 121, NOT_ALARM, chan 2, 1\r\n",
                       "TRAP, A02, CardInput, Input sensibility ATE changed, 115, NOT_ALARM, chan 3, 255\r\n",
                       "TRAP, A02, CardInput, Input sensibility CRC changed, 116, NOT_ALARM, chan 3, 255\r\n",
                       "TRAP, A02, CardInput, Input sensibility frame sync changed, 118, NOT_ALARM, chan 3, 255\r\n",
                       last },
                     &missing),
             (missing + " in:\n" + seen).constData());
    QCOMPARE(seen.count("TRAP, A02"), 16);

    // The card-in row, the eight events of the 44h (none for the alarm), the
    // five of part 3.
    const QStringList expected { "0|-1|", "105|0|E1", "107|0|SSU_L", "108|0|E1", "105|1|2048Khz", "107|1|PRC",
                                 "108|1|2048Khz", "105|3|10Mhz", "108|3|10Mhz", "121|2|1", "115|3|255",
                                 "116|3|255", "118|3|255", "120|3|257" };
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(mDb, Rows.arg(2)), expected, 15000);

    const QStringList prm = answerLines(ask("A02 get prm"));
    QCOMPARE(prm.size(), 39);
    for (const char* line : { "typ1, E1", "STS4, HIGH", "ssm1, SSU_L", "wtRT1, 1", "Elsb4, 257", "ssmB3, sa5",
                              "led1, YELLOW", "led5, OFF" })
        QVERIFY2(prm.contains(line), qPrintable(line + QString(" in:\n") + prm.join('\n')));
    const QStringList par = answerLines(ask("A02 get par"));
    QCOMPARE(par.size(), 49);
    QVERIFY2(par.contains("sbATE4, Sensibility_AlarmTransmittingEnd4, OFF, RW"), qPrintable(par.join('\n')));

    // The card has answered all along; its alarm is listed.
    const QByteArray alarms = ask("A02 get ala");
    QVERIFY2(alarms.contains(", A02, CardInput, Input signal alarm, 106, MAJOR, chan 0"), alarms.constData());
    stopAnswering();
    QCOMPARE(mZor->countLines("No update card 2"), 0);
    mOp->close();
    QVERIFY_STOPS(*mZor);
}

void TestE2eInputGen::generatorCard()
{
    QVERIFY(startShelf());
    const QByteArray state1 = QByteArray::fromHex("770C4406280203400215161722CE");
    const QByteArray part0 = QByteArray::fromHex("770A4506000000001900007D");
    const QByteArray part6 = QByteArray::fromHex("770C450606040100010100001344");
    QVERIFY(mBus->write(state1 + part0 + part6));
    keepAnswering(part6);

    const QByteArray mode = "TRAP, A06, CardClock, Generator mode changed, 411, NOT_ALARM, MANUAL-3\r\n";
    QByteArray seen = mOp->readUntil(mode, 15000);
    QVERIFY2(!seen.isEmpty(), mOp->takeAll().constData());
    // The 44h brings the arrival lines only.
    seen = seen.mid(seen.indexOf("TRAP, A06, CardClock, Card inserted, 0, NOT_ALARM\r\n"));
    QByteArray missing;
    QVERIFY2(inOrder(seen, { "TRAP, A06, CardClock, Card inserted, 0, NOT_ALARM\r\n",
                             "TRAP, A06, CardClock, END Card removed, 1, MAJOR\r\n", mode },
                     &missing),
             (missing + " in:\n" + seen).constData());
    QCOMPARE(seen.count("TRAP"), 3);
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(mDb, Rows.arg(6)), (QStringList { "0|-1|", "411|-1|MANUAL-3" }),
                              15000);

    const QStringList prm = answerLines(ask("A06 get prm"));
    QCOMPARE(prm.size(), 17);
    for (const char* line : { "gmode, MANUAL-3", "state, Tracking", "actC, 64", "ssm, PRC", "stateTimerCounter, 260",
                              "typeUSS, SSU_B", "error, 3", "led2, RED", "led3, RED" })
        QVERIFY2(prm.contains(line), qPrintable(line + QString(" in:\n") + prm.join('\n')));
    QCOMPARE(answerLines(ask("A06 get comb")),
             (QStringList { "enableCombiner, OFF", "gnssSlotComb, 0", "genPllComb, ON", "actChanComb, 0",
                            "currTuneComb, 0", "combState, Warmup", "stateTimerComb, 0" }));
    QCOMPARE(answerLines(ask("A06 get par")).size(), 12);

    stopAnswering();
    QCOMPARE(mZor->countLines("No update card 6"), 0);
    mOp->close();
    QVERIFY_STOPS(*mZor);
}

QTEST_GUILESS_MAIN(TestE2eInputGen)
#include "tst_e2e_inputgen.moc"
