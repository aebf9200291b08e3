// The built controller in normal mode on a pseudo-terminal card bus, with
// input cards announced in slots 1 to 3, generator cards in 6 and 8, output
// cards in 10 and 11 and a distribution card in 12, announced again every
// second. An Administrator and a Security user set card parameters over TCP:
// the frames on the bus (with their CRC-8), the replies with their header
// and prompt, the answers of the card bus worker for the numbered commands,
// and the user-log rows of the lines that are logged.

#include "busframes.h"
#include "e2eshelf.h"
#include "ptybus.h"
#include "uartframe.h"

#include <QRegularExpression>
#include <QTimer>
#include <QTest>
#include <QSignalSpy>

namespace {

const char* const Inventory =
    R"([{"slot":"A01","cardType":"CardInput"},{"slot":"A02","cardType":"CardInput"},)"
    R"({"slot":"A03","cardType":"CardInput"},{"slot":"A06","cardType":"CardClock"},)"
    R"({"slot":"A08","cardType":"CardClock"},{"slot":"A10","cardType":"CardOutput"},)"
    R"({"slot":"A11","cardType":"CardOutput"},{"slot":"A12","cardType":"CardDistrib"},)"
    R"({"slot":"A18","cardType":"CardBM"}])";

// Slot and hardware identifier of each card: 0 input, 2 generator, 4
// output, 5 distribution.
const int Cards[][2] = { { 1, 0 }, { 2, 0 }, { 3, 0 }, { 6, 2 }, { 8, 2 }, { 10, 4 }, { 11, 4 }, { 12, 5 } };

QByteArray announcements()
{
    QByteArray all;
    for (const auto& card : Cards) {
        QByteArray f = QByteArray::fromHex("77043F000000");
        f[3] = char(card[0]);
        f[4] = char(card[1]);
        all += uart::withCrc(f);
    }
    return all;
}

using e2e::ask;
using e2e::logInAs;
using e2e::Operator;

} // namespace

class TestE2eSetCards : public QObject {
    Q_OBJECT
private slots:
    void cardSettings();
};

void TestE2eSetCards::cardSettings()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, Inventory, port, loopback::E2eSetCards));
    ZorProcess zor(sandbox);
    QVERIFY(zor.start({}));
    Operator admin { {}, "admin" }, sec { {}, "security" };
    QVERIFY(logInAs(zor, admin, port, "admin1"));
    QVERIFY(logInAs(zor, sec, port, "security1"));
    PtyBus bus(sandbox);
    QVERIFY(bus.start());
    BusFrames frames(bus);
    QVERIFY(zor.waitForLine("Port ttymxc1 opened!", 5000));

    const QByteArray announce = announcements();
    QTimer again;
    QObject::connect(&again, &QTimer::timeout, [&bus, &announce] { bus.write(announce); });
    again.start(1000);
    QVERIFY(bus.write(announce));
    // Both sessions hear of every card before the first line.
    const QList<QByteArray> announced { "A01", "A02", "A03", "A06", "A08", "A10", "A11", "A12" };
    QVERIFY(e2e::waitForTraps(sec.client, sec.prompt(), announced));
    QVERIFY(e2e::waitForTraps(admin.client, admin.prompt(), announced));

    QStringList rows;
    // The reply to `line`, and the user-log row it leaves.
    const auto check = [&rows](Operator& op, const QByteArray& line, const QByteArray& expected, int rowSlot) {
        const QByteArray reply = ask(op, line);
        if (rowSlot >= 0)
            rows << QString("%1|%2|%3").arg(rowSlot).arg(QString(op.user), QString(line));
        if (reply == expected)
            return true;
        qWarning() << line << "answered" << reply << "instead of" << expected;
        return false;
    };
    const auto expectFrame = [&frames](const QString& frame) {
        const QStringList got = frames.readUntil(frame, 10000);
        if (got.value(got.size() - 1) == frame)
            return true;
        qWarning() << "no" << frame << "after" << frames.seen().mid(frames.seen().size() - 20);
        return false;
    };
    const auto rh = [](const QByteArray& line) { return line + "\r\nH"; };
    const QByteArray PA = admin.prompt(), PS = sec.prompt();
    const QByteArray done = "Command complete\r\n";
    const QByteArray refused = "Not allowed to a user with this level!\r\n";

    // Input cards.
    QByteArray line = "A01 set typ2 2048khz";
    QVERIFY(check(admin, line, rh(line) + done + PA, 1));
    QVERIFY(expectFrame("77 06 08 01 04 02 02 52"));
    line = "A02 set wtRT1 300";
    QVERIFY(check(admin, line, rh(line) + done + PA, 2));
    QVERIFY(expectFrame("77 06 08 02 02 01 3C 90"));
    line = "A02 set wtRT1 1279";
    QVERIFY(check(admin, line, rh(line) + done + PA, 2));
    QVERIFY(expectFrame("77 06 08 02 02 01 FF D7"));
    for (const QByteArray l : { "A02 set wtRT1 1280", "A02 set wtRT1 -5" })
        QVERIFY(check(admin, l, rh(l) + "Wrong wtRT value!\r\n" + PA, 2));
    QVERIFY(check(admin, "A03 set meaM4 on", "\r\n" + PA, 3));
    line = "A01 set typ9 E1";
    QVERIFY(check(admin, line, rh(line) + "Wrong channel!\r\n" + PA, 1));
    line = "A01 set xyz2 1";
    QVERIFY(check(admin, line, rh(line) + "Unknown set param!\r\n" + PA, -1));
    line = "A01 set sbECRC2 ON";
    QVERIFY(check(admin, line, rh(line) + "Wrong sensibility value!\r\n\r\n" + PA, 1));
    line = "A01 set sbECRC2 2";
    QVERIFY(check(admin, line, rh(line) + "Command complete\r\n\r\n" + PA, 1));
    QVERIFY(expectFrame("77 07 08 01 08 02 10 00 F3"));

    // Rights: reset and defaults of an input card, defaults of every card,
    // are Security's; a reset of the other cards is not.
    for (const QByteArray l : { "A01 set reset all", "A01 set resdefault", "A10 set resdefault", "A06 set resdefault" })
        QVERIFY(check(admin, l, rh(l) + refused + PA, -1));
    line = "A06 set reset";
    QVERIFY(check(admin, line, rh(line) + done + PA, 6));
    QVERIFY(expectFrame("77 05 08 06 00 00 2C"));
    line = "A12 set reset";
    QVERIFY(check(admin, line, rh(line) + done + PA, 12));
    QVERIFY(expectFrame("77 05 08 0C 00 00 AB"));
    line = "A01 set reset all";
    QVERIFY(check(sec, line, rh(line) + done + PS, 1));
    QVERIFY(expectFrame("77 06 08 01 00 01 00 C8"));
    QVERIFY(check(sec, "A01 set resdefault", "\r\n" + PS, 1));
    QVERIFY(expectFrame("77 06 08 01 0D 00 00 4C"));

    // Output and distribution cards.
    line = "A10 set typ1 E1";
    QVERIFY(check(admin, line, rh(line) + done + PA, 10));
    QVERIFY(expectFrame("77 05 08 0A 02 40 3B"));
    line = "A10 set typ21 E1";
    QVERIFY(check(admin, line, rh(line) + "Wrong channel!\r\n" + PA, 10));
    line = "A10 set enableOutAtHoldover 19 1";
    QVERIFY(check(admin, line, rh(line) + done + PA, 10));
    QVERIFY(expectFrame("77 06 08 0A 04 33 00 3A"));
    line = "A10 set enableOut 20 1";
    QVERIFY(check(admin, line, rh(line) + "Wrong out number!\r\n" + PA, -1));
    line = "A11 set mode passive";
    QVERIFY(check(admin, line, rh(line) + done + PA, 11));
    QVERIFY(expectFrame("77 04 08 0B 01 2E"));
    line = "A10 set ssm SSU_T";
    QVERIFY(check(admin, line, rh(line) + "Command complete\r\n\r\n" + PA, 10));
    QVERIFY(expectFrame("77 05 08 0A 08 04 62"));

    // Generator cards.
    line = "A06 set gmode MANUAL 3";
    QVERIFY(check(admin, line, rh(line) + done + PA, 6));
    QVERIFY(expectFrame("77 05 08 06 02 19 49"));
    line = "A06 set gmode MANUAL 32";
    QVERIFY(check(admin, line, rh(line) + "Wrong MANUAL channel value!\r\n" + PA, 6));
    line = "A06 set gmode HOLD";
    QVERIFY(check(admin, line, rh(line) + "Wrong gmode value!\r\n" + PA, 6));
    line = "A08 set dds 4294967297";
    QVERIFY(check(admin, line, rh(line) + done + PA, 8));
    QVERIFY(expectFrame("77 09 08 08 04 00 01 00 00 00 90"));
    QVERIFY(expectFrame("77 09 08 08 04 01 01 00 00 00 F2"));
    line = "A06 set tau ki slow 1000";
    QVERIFY(check(admin, line, rh(line) + done + PA, 6));
    QVERIFY(expectFrame("77 0A 08 06 05 01 01 E8 03 00 00 2C"));
    line = "A06 set tau kp fast 10";
    QVERIFY(check(admin, line, rh(line) + "Wrong tau value!\r\n" + PA, 6));
    line = "A06 set tauT 2 155";
    QVERIFY(check(admin, line, rh(line) + done + PA, 6));
    QVERIFY(expectFrame("77 06 08 06 05 02 0F 78"));
    line = "A06 set tauT 2 -15";
    QVERIFY(check(admin, line, rh(line) + "Wrong tauT value!\r\n" + PA, 6));
    QVERIFY(check(admin, "A06 set gnssSlotComb 260", "\r\n" + PA, 6));
    QVERIFY(check(admin, "A06 set typeUSS ssu_a", "\r\n" + PA, 6));
    // The last answer came after every frame of the lines before it.
    line = "A06 set swActSlot";
    QVERIFY(check(admin, line, rh(line) + done + PA, 6));
    QVERIFY(expectFrame("77 04 08 06 03 C9"));

    // The refused and unusable lines sent nothing.
    const auto count = [&frames](const QString& start) {
        int n = 0;
        for (const QString& f : frames.seen())
            n += f.startsWith(start) ? 1 : 0;
        return n;
    };
    QCOMPARE(count("77 06 08 01 04"), 1); // typ9
    QCOMPARE(count("77 06 08 02 02"), 2); // wtRT 1280, -5
    QCOMPARE(count("77 06 08 03 01"), 0); // meaM on
    QCOMPARE(count("77 06 08 01 00"), 1); // reset all from an Administrator
    QCOMPARE(count("77 06 08 01 0D"), 1);
    QCOMPARE(count("77 06 08 0A 0D"), 0);
    QCOMPARE(count("77 06 08 06 0D"), 0);
    QCOMPARE(count("77 05 08 0A 02"), 1); // typ21
    QCOMPARE(count("77 06 08 0A 04"), 1); // out 20
    QCOMPARE(count("77 05 08 06 02"), 1); // MANUAL 32, HOLD
    QCOMPARE(count("77 0A 08 06 05"), 1); // tau kp fast
    QCOMPARE(count("77 06 08 06 05"), 1); // tauT -15
    QCOMPARE(count("77 05 08 06 26"), 0);
    QCOMPARE(count("77 05 08 06 07"), 0);

    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(sandbox.appDir() + "/ssu.db",
                                                 "SELECT slot, user, command FROM UserLog WHERE command LIKE '% set %' "
                                                 "ORDER BY rowid;"),
                              rows, 10000);
}

QTEST_GUILESS_MAIN(TestE2eSetCards)
#include "tst_e2e_setcards.moc"
