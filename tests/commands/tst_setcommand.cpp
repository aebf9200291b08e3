// The set and register commands through the interpreter's parse chain,
// without a thread: per line, level and card presence what is sent, in
// order, ending with the user-log row when the chain writes one.

#include "chainrecorder.h"
#include "sandbox.h"
#include "setcommand.h"

#include <QFile>
#include <QtTest>

class TestSetCommand : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void lines_data();
    void lines();
    void clockAndUpdate_data();
    void clockAndUpdate();
    void frames();

private:
    Sandbox mSandbox;
    ChainRecorder* mRec = nullptr;
};

void TestSetCommand::initTestCase()
{
    QVERIFY(mSandbox.isValid());
    mSandbox.applyToEnvironment();
    mRec = new ChainRecorder;
    for (int slot : { 2, 5, 7, 10 })
        mRec->manager().onCardsActualChanged(slot, true);
}

void TestSetCommand::init()
{
    QVERIFY(mSandbox.writeFile("app/ssu_default.db", "db"));
}

void TestSetCommand::lines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("expected");

    const QString op = "operator", adm = "admin", sec = "security", ghost = "ghost";
    const QString app = mSandbox.appDir();
    const QStringList refused { "reply(1,1) Not allowed to a user with this level!" };
    const QStringList unknown { "reply(1,1) Unknown command!" };
    const auto address = [](int slot) { return QStringList { "reply(1,1) Address error!", QString("row %1").arg(slot) }; };
    const QStringList complete { "reply(1,1) Command complete", "row 18" };
    const QStringList closed18 { "close", "row 18" };

    // Grammar.
    QTest::newRow("set alone") << "set" << sec << unknown;
    QTest::newRow("five data words") << "set thr 1 2 3 4 5" << sec << unknown;
    QTest::newRow("trailing blank") << "set deb ON " << sec << unknown;
    QTest::newRow("Set") << "Set deb ON" << sec << unknown;
    QTest::newRow("A5 address") << "A5 set deb ON" << sec << unknown;

    // Level first, then address and presence.
    QTest::newRow("User") << "set freset" << op << refused;
    QTest::newRow("no account") << "A19 set deb ON" << ghost << refused;
    QTest::newRow("A19") << "A19 set deb ON" << adm << address(19);
    QTest::newRow("A03, no card") << "a03 set deb ON" << adm << address(3);
    QTest::newRow("A00, no card") << "A00 set thr 1" << adm << address(0);

    // Controller words bound to the controller address: address before level.
    QTest::newRow("set freset, Administrator") << "set freset" << adm << refused;
    QTest::newRow("A02 set freset, Administrator") << "A02 set freset" << adm << address(2);
    QTest::newRow("A05 set freset, present") << "A05 set freset" << sec << address(5);
    QTest::newRow("A02 set resthr") << "A02 set resthr" << sec << address(2);
    QTest::newRow("A02 set ssuDB") << "A02 set ssuDB" << sec << address(2);
    QTest::newRow("A10 set measreset") << "A10 set measreset" << sec << address(10);
    QTest::newRow("A07 set clearlog") << "A07 set clearlog Events" << sec << address(7);

    // Uploads and software replacement.
    QTest::newRow("ssuDB") << "set ssuDB" << sec
                           << QStringList { "reply(1,0) ", "setfile " + app + "/ssu_rec.db", "row 18" };
    QTest::newRow("xssuDBy") << "A18 set xssuDBy" << sec
                             << QStringList { "reply(1,0) ", "setfile " + app + "/ssu_rec.db", "row 18" };
    QTest::newRow("ssuConfig") << "set ssuConfig" << sec
                               << QStringList { "reply(1,0) ", "setfile " + app + "/ssuConfig.json", "row 18" };
    QTest::newRow("cardsConfig") << "set cardsConfig" << sec
                                 << QStringList { "reply(1,0) ", "setfile " + app + "/cardsConfig.json", "row 18" };
    QTest::newRow("ssuDB, Administrator") << "set ssuDB" << adm << refused;
    QTest::newRow("updateBin holds date") << "set updateBin" << sec << complete;
    QTest::newRow("updateBin, Administrator") << "set updateBin" << adm << refused;

    // Serial number.
    QTest::newRow("serialNum") << "A02 set serialNum 3 2024 17" << sec
                               << QStringList { "frame 77 09 08 02 21 03 E8 07 11 00 00", "reply(1,1) Command complete",
                                                "row 2" };
    QTest::newRow("serialNum, missing words") << "A02 set serialNum 3" << sec
                                              << QStringList { "frame 77 09 08 02 21 03 00 00 00 00 00",
                                                               "reply(1,1) Command complete", "row 2" };
    QTest::newRow("serialNum, limits") << "A02 set serialNum 255 65535 65535" << sec
                                       << QStringList { "frame 77 09 08 02 21 FF FF FF FF FF 00",
                                                        "reply(1,1) Command complete", "row 2" };
    const QStringList commandError2 { "reply(1,1) Command error", "row 2" };
    QTest::newRow("serialNum w1 256") << "A02 set serialNum 256 1 1" << sec << commandError2;
    QTest::newRow("serialNum w2 70000") << "A02 set serialNum 1 70000 1" << sec << commandError2;
    QTest::newRow("serialNum w3 65536") << "A02 set serialNum 1 1 65536" << sec << commandError2;
    QTest::newRow("serialNum w2 -1") << "A02 set serialNum 1 -1 1" << sec << commandError2;
    QTest::newRow("serialNum w1 x") << "A02 set serialNum x" << sec << commandError2;
    QTest::newRow("serialNum +1") << "A02 set serialNum +1" << sec << commandError2;
    QTest::newRow("serialNum, Administrator") << "A02 set serialNum 1" << adm << refused;

    // Tag and event-level words: the closing reply for now.
    QTest::newRow("channelTags") << "set channelTags 1 x" << adm << closed18;
    QTest::newRow("eventLevel") << "A05 set eveLev 1 2" << adm << QStringList { "close", "row 5" };
    QTest::newRow("resetMasks") << "set resetMasks" << adm << closed18;

    // Thresholds.
    QTest::newRow("thr5") << "set thr5 1 2 3" << adm << QStringList { "cmd 103 18 0 ['1','2','3']", "row 18" };
    QTest::newRow("thr, two words") << "A07 set thr 1 2" << adm << QStringList { "cmd 103 7 0 ['1','2','']", "row 7" };
    QTest::newRow("threshold, four words") << "set threshold 1 2 3 4" << adm
                                           << QStringList { "cmd 103 18 0 ['1','2','3','4']", "row 18" };
    const QStringList unknownBm { "reply(0,0) Unknown set param!", "close", "row 18" };
    QTest::newRow("thrGPS: card kind") << "set thrGPS 1" << adm << unknownBm;
    QTest::newRow("thrresthr: card kind") << "set thrresthr" << sec << unknownBm;
    QTest::newRow("resthr") << "set resthr" << sec << QStringList { "cmd 108 18 0 []", "row 18" };
    QTest::newRow("resthr, Administrator") << "set resthr" << adm << refused;

    // Clock: only a strict date and time reaches the shell.
    const QStringList wrongDate { "reply(1,1) Wrong datetime format! Use format yyyy.MM.dd-HH:mm:ss" };
    QTest::newRow("date day first") << "set date 15.03.2024" << adm << wrongDate;
    QTest::newRow("date empty") << "set date" << adm << wrongDate;
    QTest::newRow("date invalid day") << "set date 2024.02.30-10:00:00" << adm << wrongDate;
    QTest::newRow("date with quote") << "set date 2024.03.15-10:00:00\";reboot" << adm << wrongDate;

    // Debug mode.
    QTest::newRow("deb ON") << "A07 set deb ON" << adm
                            << QStringList { "frame 77 05 08 07 0E 01 00", "reply(1,1) Command complete", "row 7" };
    QTest::newRow("deb OFF") << "A07 set deb OFF" << sec
                             << QStringList { "frame 77 05 08 07 0E 00 00", "reply(1,1) Command complete", "row 7" };
    QTest::newRow("deb on") << "A07 set deb on" << adm << QStringList { "reply(1,1) Command error", "row 7" };
    QTest::newRow("begdebug") << "A07 set begdebug" << adm << QStringList { "reply(1,1) Command error", "row 7" };

    // Factory reset.
    QTest::newRow("freset") << "set freset" << sec << QStringList { "frame 77 04 08 7F 0D 00", "fcreset", "row 18" };

    // Measurement reset.
    const QStringList wrongChannel { "reply(1,1) Wrong meas channel!", "row 18" };
    QTest::newRow("measreset") << "set measreset" << sec
                               << QStringList { "measreset 255", "reply(1,1) Command complete", "row 18" };
    QTest::newRow("measreset 19") << "set measreset 19" << sec
                                  << QStringList { "measreset 19", "reply(1,1) Command complete", "row 18" };
    QTest::newRow("measreset 0") << "set measreset 0" << sec
                                 << QStringList { "measreset 0", "reply(1,1) Command complete", "row 18" };
    QTest::newRow("measreset 20") << "set measreset 20" << sec << wrongChannel;
    QTest::newRow("measreset -1") << "set measreset -1" << sec << wrongChannel;
    QTest::newRow("measreset x") << "set measreset x" << sec << wrongChannel;
    QTest::newRow("measreset, Administrator") << "set measreset" << adm << refused;

    // Log clearing.
    QTest::newRow("clearlog Events") << "set clearlog Events" << sec
                                     << QStringList { "clear 'EventLog' -1", "reply(1,1) Command complete", "row 18" };
    QTest::newRow("clearlog Meas date") << "set clearlog Meas 01.02.2024" << sec
                                        << QStringList { "clear 'MeasLog' 1706745600", "reply(1,1) Command complete",
                                                         "row 18" };
    QTest::newRow("clearlog xUserx") << "set clearlog xUserx" << sec
                                     << QStringList { "clear 'UserLog' -1", "reply(1,1) Command complete", "row 18" };
    QTest::newRow("clearlog wrong date") << "set clearlog Meas 2024.02.01" << sec
                                         << QStringList { "reply(1,1) Wrong datetime format! Use format dd.MM.yyyy HH:mm:ss" };
    QTest::newRow("clearlog Foo") << "set clearlog Foo" << sec << QStringList { "reply(1,1) Command error", "row 18" };
    QTest::newRow("clearlog Foo, date") << "set clearlog Foo 2024.02.01" << sec
                                        << QStringList { "reply(1,1) Command error", "row 18" };
    QTest::newRow("clearlog empty") << "set clearlog" << sec << QStringList { "reply(1,1) Command error", "row 18" };

    // Alarm confirmation and the card-kind dispatch.
    QTest::newRow("confirmAlarms") << "A10 set confirmAlarms" << adm << QStringList { "cmd 115 10 0 []", "row 10" };
    QTest::newRow("card word") << "A05 set mode 1" << adm << QStringList { "close", "row 5" };
    QTest::newRow("bootmode reaches the interpreter") << "A05 set bootmode" << sec << QStringList { "close", "row 5" };

    // Register access.
    QTest::newRow("R102") << "A05 R102" << adm
                          << QStringList { "frame 77 07 02 05 00 01 02 00 00", "reply(1,1) Registry command sended",
                                           "row 5" };
    QTest::newRow("W20A 12 34") << "A05 W20A 12 34" << sec
                                << QStringList { "frame 77 08 02 05 01 02 0A 34 12 00",
                                                 "reply(1,1) Registry command sended", "row 5" };
    QTest::newRow("W20A1234") << "A05 W20A1234" << adm
                              << QStringList { "frame 77 09 02 05 01 02 0A 34 12 00 00",
                                               "reply(1,1) Registry command sended", "row 5" };
    QTest::newRow("a18 w531 five groups") << "a18 w531 01 02 03 04 05" << adm
                                          << QStringList { "frame 77 0B 02 12 01 05 31 05 04 03 02 01 00",
                                                           "reply(1,1) Registry command sended", "row 18" };
    QTest::newRow("register, absent card") << "A03 r1ff" << adm
                                           << QStringList { "frame 77 07 02 03 00 01 FF 00 00",
                                                            "reply(1,1) Registry command sended", "row 3" };
    QTest::newRow("register, User") << "A05 R102" << op << QStringList { "reply(1,1) Not allowed to a user with this level!", "row -1" };
    QTest::newRow("register, A19") << "A19 R102" << adm << QStringList { "reply(1,1) Address error!", "row -1" };
    QTest::newRow("register, blank inside") << "A05 R1 02" << adm << unknown;
    QTest::newRow("register, count 6") << "A05 R601" << adm << unknown;
    QTest::newRow("register, no address") << "R101" << adm << unknown;
    QTest::newRow("register, leading blank") << " A05 R102" << adm << unknown;
}

void TestSetCommand::lines()
{
    QFETCH(QString, line);
    QFETCH(QString, user);
    QFETCH(QStringList, expected);
    QCOMPARE(mRec->parse(line, user), expected);
}

// The shell commands: the clock with the service restart, the software
// replacement after its answer; and the factory reset refused without the
// factory database.
void TestSetCommand::clockAndUpdate_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("defaultDb");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("commands");

    QTest::newRow("date") << "set date 2024.03.15-10:00:00" << true << QStringList { "row 18" }
                          << QStringList { "date -s \"2024.03.15-10:00:00\"", "hwclock -w -u",
                                           "/etc/init.d/S60zor restart" };
    QTest::newRow("updateBin") << "set updateBin" << true << QStringList { "reply(1,1) Command complete", "row 18" }
                               << QStringList { "/etc/init.d/S60zor replace" };
    QTest::newRow("freset without the factory database")
        << "set freset" << false
        << QStringList { "reply(1,1) Factory reset error! Default DB file didn't exists!!", "row 18" } << QStringList();
}

void TestSetCommand::clockAndUpdate()
{
    QFETCH(QString, line);
    QFETCH(bool, defaultDb);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, commands);
    if (!defaultDb)
        QVERIFY(QFile::remove(mSandbox.appDir() + "/ssu_default.db"));
    QFile::remove(mSandbox.path("commands.log"));
    QCOMPARE(mRec->parse(line, "security"), expected);
    QCOMPARE(mSandbox.commandsLog(), commands);
}

void TestSetCommand::frames()
{
    QCOMPARE(setcmd::serialNumFrame(2, 3, 2024, 17), QByteArray::fromHex("7709080221 03e807 1100 00"));
    QCOMPARE(setcmd::debugFrame(7, true), QByteArray::fromHex("770508070e0100"));
    QCOMPARE(setcmd::factoryResetFrame(), QByteArray::fromHex("7704087f0d00"));
}

QTEST_GUILESS_MAIN(TestSetCommand)
#include "tst_setcommand.moc"
