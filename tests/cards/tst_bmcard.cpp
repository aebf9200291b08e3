// The management block part: the power LED rule, the network parameters, the
// power and network listings, and the decoder of its status reply (5Dh).

#include "bmcard.h"
#include "cardtypes.h"

#include <QTest>
#include <QSignalSpy>

// Puts a BMCard through its setters and compares its listings, LED list and status decoder with
// literal expected values. Each test builds its own BMCard or BMStatus, so nothing carries over
// from one test or row to the next. A slot with a _data twin runs once per row: Qt Test calls the
// twin to fill the table, and QFETCH reads each cell back by column name, so names and types must
// match in both. Call order matters in the LED and network tests, where a later call is judged
// against what the earlier ones left.
class TestBMCard : public QObject {
    Q_OBJECT
private slots:
    void freshListings();
    void fullListings();
    void powerLeds_data();
    void powerLeds();
    void ledOverriddenUntilNextSetter();
    void serverParams_data();
    void serverParams();
    void decodeStatus_data();
    void decodeStatus();
};

void TestBMCard::freshListings()
{
    const BMCard bm;
    // The first flag picks the verbose form, the second adds the LEDs: 8 parameter lines plus 7
    // LED lines. Line order is part of the comparison.
    QCOMPARE(bm.getPowerParams(false, true),
             (QStringList { "enableThrs, ON", "pwr1, true", "pwr2, true", "fuse1, true", "fuse2, true",
                            "pwrBlock1, true", "pwrBlock2, true", "alarmSound, ON", "led0, GREEN", "led1, OFF",
                            "led2, OFF", "led3, OFF", "led4, OFF", "led5, GREEN", "led6, GREEN" }));
    QCOMPARE(bm.getPowerParams(false, false).size(), 8);
    QCOMPARE(bm.getNetParams(false), (QStringList { "name, ", "addr, ", "mask, ", "gateway, ", "port, 0" }));
}

void TestBMCard::fullListings()
{
    BMCard bm;
    // The setter takes a ban while the listing shows an enable, so true here must read as
    // "enableThrs, OFF".
    bm.setBanThrs(true);
    bm.setAlarmSound(false);
    bm.setPwr2(false);
    bm.setFuse1(false);
    // Input 2 is already bad here; taking its block out overrides that, so led6 is OFF below and
    // not RED.
    bm.setPwrBlock2(false);
    bm.setLed(LedRedBlink, 3);
    bm.setLed(42, 4); // no colour of that code: an empty value
    // Verbose lines hold key, title, value and access. This form has no LED lines even though the
    // second flag asks for them.
    QCOMPARE(bm.getPowerParams(true, true),
             (QStringList { "enableThrs, Enable thresholds, OFF, RW", "pwr1, Power 1, true, RO",
                            "pwr2, Power 2, false, RO", "fuse1, Fuse 1, false, RO", "fuse2, Fuse 2, true, RO",
                            "pwrBlock1, Power Block 1, true, RO", "pwrBlock2, Power Block 2, false, RO",
                            "alarmSound, Sound Alarm, OFF, RW" }));
    // Skips seven lines to start at the alarm sound. led5 stays GREEN with fuse 1 bad, because a
    // fuse has no part in the LED rule.
    QCOMPARE(bm.getPowerParams(false, true).mid(7),
             (QStringList { "alarmSound, OFF", "led0, GREEN", "led1, OFF", "led2, OFF", "led3, RED_BLINK", "led4, ",
                            "led5, GREEN", "led6, OFF" }));
    bm.setServerParams("SSU", "10.0.0.2", "255.255.255.0", 5000, 1, "10.0.0.1");
    QCOMPARE(bm.getNetParams(true),
             (QStringList { "name, Name block, SSU, RW", "addr, Address device, 10.0.0.2, RW",
                            "mask, Address mask, 255.255.255.0, RW", "gateway, Gateway device, 10.0.0.1, RW",
                            "port, Socket port, 5000, RW" }));
    QVERIFY(bm.getBanThrs()); // the argument of setServerParams is not taken
}

// LED 5 follows input 1 and block 1, LED 6 input 2 and block 2. A block that is out turns its LED
// off whatever the input; with the block in, a good input gives green and a bad one red.
void TestBMCard::powerLeds_data()
{
    // Calls in order: "pwr1 0" = setPwr1(false), "block2 1" = setPwrBlock2(true).
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("led5");
    QTest::addColumn<int>("led6");

    QTest::newRow("fresh") << QStringList {} << int(LedGreen) << int(LedGreen);
    QTest::newRow("input 1 bad") << QStringList { "pwr1 0" } << int(LedRed) << int(LedGreen);
    QTest::newRow("block 1 out over a bad input")
        << QStringList { "pwr1 0", "block1 0" } << int(LedOff) << int(LedGreen);
    // The input's state must survive while the block is out: LED 5 goes red, off, then red again
    // with no new call for the input.
    QTest::newRow("block 1 back, input still bad")
        << QStringList { "pwr1 0", "block1 0", "block1 1" } << int(LedRed) << int(LedGreen);
    QTest::newRow("input 1 good again")
        << QStringList { "pwr1 0", "block1 0", "block1 1", "pwr1 1" } << int(LedGreen) << int(LedGreen);
    QTest::newRow("block out over a good input") << QStringList { "block2 0" } << int(LedGreen) << int(LedOff);
    // Input changes under a block that is out must not light the LED, not even the return to good.
    QTest::newRow("input set while the block is out")
        << QStringList { "block2 0", "pwr2 0", "pwr2 1" } << int(LedGreen) << int(LedOff);
    QTest::newRow("input 2 bad") << QStringList { "pwr2 0" } << int(LedGreen) << int(LedRed);
}

void TestBMCard::powerLeds()
{
    QFETCH(QStringList, calls);
    QFETCH(int, led5);
    QFETCH(int, led6);
    BMCard bm;
    for (const QString& call : calls) {
        const QStringList words = call.split(' ');
        const bool value = words.at(1) == "1";
        // The last branch takes every name not matched before it, so a new kind of call needs its
        // own branch ahead of it.
        if (words.at(0) == "pwr1")
            bm.setPwr1(value);
        else if (words.at(0) == "pwr2")
            bm.setPwr2(value);
        else if (words.at(0) == "block1")
            bm.setPwrBlock1(value);
        else
            bm.setPwrBlock2(value);
    }
    // Comparing all seven LEDs also catches a power setter that touches LEDs 0 to 4.
    QCOMPARE(bm.getLeds(), (QVector<int> { LedGreen, LedOff, LedOff, LedOff, LedOff, led5, led6 }));
}

void TestBMCard::ledOverriddenUntilNextSetter()
{
    BMCard bm;
    QCOMPARE(bm.setLed(LedYellow, 6), 1);
    bm.setPwr1(true); // input 1's setter leaves LED 6 alone
    QCOMPARE(bm.getLeds().at(6), int(LedYellow));
    // The block was already in, yet setting the same value again works the LED out afresh and
    // replaces the yellow.
    bm.setPwrBlock2(true);
    QCOMPARE(bm.getLeds().at(6), int(LedGreen));
    QCOMPARE(bm.setLed(LedYellow, 5), 1);
    bm.setPwr1(false);
    QCOMPARE(bm.getLeds().at(5), int(LedRed));
}

// Rows describe a second call made over known values: an empty text, or a port of zero or below,
// keeps what was there.
void TestBMCard::serverParams_data()
{
    QTest::addColumn<QStringList>("texts"); // name, addr, netmask, gateway
    QTest::addColumn<int>("port");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("all") << QStringList { "B", "10.1.1.1", "255.0.0.0", "10.0.0.1" } << 6000
                         << QStringList { "name, B", "addr, 10.1.1.1", "mask, 255.0.0.0", "gateway, 10.0.0.1",
                                          "port, 6000" };
    QTest::newRow("address only") << QStringList { "", "10.1.1.1", "", "" } << 0
                                  << QStringList { "name, SSU", "addr, 10.1.1.1", "mask, 255.255.255.0",
                                                   "gateway, 192.168.1.1", "port, 5000" };
    QTest::newRow("negative port kept") << QStringList { "", "", "", "" } << -1
                                        << QStringList { "name, SSU", "addr, 192.168.1.2", "mask, 255.255.255.0",
                                                         "gateway, 192.168.1.1", "port, 5000" };
    QTest::newRow("port 1") << QStringList { "", "", "", "" } << 1
                            << QStringList { "name, SSU", "addr, 192.168.1.2", "mask, 255.255.255.0",
                                             "gateway, 192.168.1.1", "port, 1" };
}

void TestBMCard::serverParams()
{
    QFETCH(QStringList, texts);
    QFETCH(int, port);
    QFETCH(QStringList, lines);
    BMCard bm;
    bm.setServerParams("SSU", "192.168.1.2", "255.255.255.0", 5000, 0, "192.168.1.1");
    bm.setServerParams(texts.at(0), texts.at(1), texts.at(2), port, 1, texts.at(3));
    QCOMPARE(bm.getNetParams(false), lines);
    const ServerParams p = bm.getServerParams();
    // "port, " and "addr, " are both six characters, so mid(6) leaves the bare value: "port, 6000"
    // gives 6000.
    QCOMPARE(p.port, lines.at(4).mid(6).toInt());
    QCOMPARE(p.addr, lines.at(1).mid(6));
    // The second call passed 1 as its fifth argument, and the ban is still false.
    QVERIFY(!bm.getBanThrs());
}

void TestBMCard::decodeStatus_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("result");
    // pwr1 pwr2 fuse1 fuse2 block1 block2, then "s0"/"s1" for a sound read
    // or "-" for none.
    QTest::addColumn<QString>("values");

    // Bytes 4, 5 and 6 hold inputs, fuses and blocks, with number 1 in bit 0 and number 2 in bit
    // 1; bit 0 of byte 7 is the sound. 03 means both good.
    QTest::newRow("all good, sound off") << QByteArray::fromHex("77075D12030303008B") << 1
                                         << "111111 s0";
    QTest::newRow("input 1 bad") << QByteArray::fromHex("77075D12020303009D") << 1 << "011111 s0";
    QTest::newRow("input 2 bad, sound on") << QByteArray::fromHex("77075D120103030100") << 1 << "101111 s1";
    // Byte 7 is 09, whose bit 0 is set; taken as sound it would give "s1", so "-" shows that it
    // was not read.
    QTest::newRow("fuse 1 bad, 8 bytes: byte 7 is the CRC")
        << QByteArray::fromHex("77065D1203020309") << 1 << "110111 -";
    QTest::newRow("blocks out, other bits ignored")
        << QByteArray::fromHex("77075D12FFFFFCFEAA") << 1 << "111100 s0";
    // A refused frame returns 0 and leaves the status at its fresh values, all good and no sound.
    QTest::newRow("7 bytes refused") << QByteArray::fromHex("77055D12030303") << 0 << "111111 -";
    QTest::newRow("empty refused") << QByteArray() << 0 << "111111 -";
}

void TestBMCard::decodeStatus()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, result);
    QFETCH(QString, values);
    BMStatus status;
    QCOMPARE(BMCard::decodeStatus(frame, status), result);
    const QString bits = QString::number(status.pwr1) + QString::number(status.pwr2) + QString::number(status.fuse1)
        + QString::number(status.fuse2) + QString::number(status.pwrBlock1) + QString::number(status.pwrBlock2);
    const QString sound = status.hasSound ? QString("s%1").arg(int(status.alarmSound)) : QString("-");
    QCOMPARE(bits + " " + sound, values);
}

QTEST_GUILESS_MAIN(TestBMCard)
#include "tst_bmcard.moc"
