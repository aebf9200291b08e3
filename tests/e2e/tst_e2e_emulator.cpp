// The built controller in emulator mode, in a sandbox whose card plan lists
// only the management block, with an operator logged in over TCP: the
// emulated cards answer "get inv" and "get prm", and over ten seconds no
// card is lost and no alarm line reaches the session.

#include "e2eshelf.h"

#include <QTest>
#include <QSignalSpy>

namespace {

const char* const SlotPlan = R"([{"slot":"A18","cardType":"CardBM"}])";
const QByteArray Prompt = "operator@SSU-> ";

// The answer lines of `line`: behind the echoed command and the header,
// before the empty line and the prompt.
QStringList ask(OperatorClient& op, const QByteArray& line)
{
    op.sendLine(line);
    const QByteArray reply = op.readUntil(Prompt, 15000);
    QStringList lines = QString::fromUtf8(reply.left(reply.size() - Prompt.size())).split("\r\n");
    if (lines.size() < 3 || lines.at(0) != line || !lines.at(1).endsWith(", ZOR-003, SSU"))
        return { "unexpected reply: " + QString::fromUtf8(reply) };
    lines = lines.mid(2);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TestE2eEmulator : public QObject {
    Q_OBJECT
private slots:
    void emulatedShelfAtRest();
};

void TestE2eEmulator::emulatedShelfAtRest()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, SlotPlan, port, loopback::E2eEmulator));
    ZorProcess zor(sandbox);
    QVERIFY(zor.start({ "emul" }));
    OperatorClient op;
    QVERIFY2(e2e::logIn(zor, op, port), qPrintable(zor.lines().join('\n')));

    const QString gnss = "A04, CardGNSS, SN 0, SW , HW , ptpNtpHW , receiverSW 29";
    QStringList inventory;
    QTRY_VERIFY_WITH_TIMEOUT((inventory = ask(op, "get inv")).contains(gnss), 15000);
    QCOMPARE(inventory, (QStringList { "A02, CardInput, SN 0, SW , HW ", gnss, "A06, CardClock, SN 0, SW , HW ",
                                       "A10, CardOutput, SN 0, SW , HW ", "A14, CardDistrib, SN 0, SW , HW ",
                                       "A18, CardBM, SN 0, SW , rackSN , pb1SN , pb2SN , bmSW 1.26.05.172" }));
    // The other emulated cards list as their own frames give them.
    QCOMPARE(ask(op, "A02 get prm").size(), 39);
    QCOMPARE(ask(op, "A06 get prm").size(), 17);
    QCOMPARE(ask(op, "A10 get prm").size(), 43);
    QCOMPARE(ask(op, "A14 get prm").size(), 29);
    // No status reply of the block in emulator mode: its start values.
    const QStringList block = ask(op, "get prm");
    QVERIFY2(block.contains("enableThrs, OFF") && block.contains("alarmSound, ON"), qPrintable(block.join('\n')));

    const QStringList params = ask(op, "A04 get prm");
    QCOMPARE(params.size(), 66);
    for (const char* line : { "actC, 255", "priT, 0 0 0 ", "SMAmode, ppsPtp1", "offsetTIE, 22", "dateTime, ",
                              "latitude, 0.00000 N", "longtitude, 0.00000 W", "stateTimerCounter, 773",
                              "refNumber, 6", "selSys, " })
        QVERIFY2(params.contains(line), qPrintable(line + QString("\nnot in\n") + params.join('\n')));

    // Ten seconds at rest: nothing reaches the session, no card is lost.
    QCOMPARE(op.readFor(10000), QByteArray());
    QCOMPARE(zor.countLines("No update card"), 0);
    QVERIFY(ask(op, "get inv").contains(gnss));
    QVERIFY_STOPS(zor);
}

QTEST_GUILESS_MAIN(TestE2eEmulator)
#include "tst_e2e_emulator.moc"
