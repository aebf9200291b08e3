// The set words of the management block (slot 18) through the interpreter's
// parse chain, without a thread: per line, user and network file what is
// sent, in order, starting with the user-log row; the debug text of a refused
// value; and the block's frames.

#include "chainrecorder.h"
#include "logcapture.h"
#include "sandbox.h"
#include "setbmcommand.h"

#include <QFile>
#include <QTest>
#include <QSignalSpy>

namespace {

// The board's file: an inet stanza with every key, an inet6 stanza after it.
const QByteArray Board = "auto eth0\niface eth0 inet static\n\thwaddress ether 02:00:00:00:00:01\n"
                         "\taddress 127.0.0.9\n\tnetmask 255.0.0.0\n\tgateway 127.0.0.254\n"
                         "iface eth0 inet6 static\n\taddress fd00::1\n";
// The stanza has no address, netmask or gateway line, so a value for one of these has no line to
// replace and the whole command must be refused.
const QByteArray Dhcp = "auto eth0\niface eth0 inet dhcp\n";
// Only the gateway line is absent. The same netw command is thus refused with four values and
// accepted with three, which shows that only the values given need a line of their own.
const QByteArray NoGateway = "auto eth0\niface eth0 inet static\n\taddress 127.0.0.9\n\tnetmask 255.0.0.0\n";
// Marks a row run without any network file.
const QByteArray NoFile = "<none>";

// The default argument is a null QString, which arg() formats as empty text. An expectation built
// with none() therefore equals one built with "".
QString none(const QString& field = QString())
{
    return field;
}

// The recorder's texts of the two network signals.
QString store(const QString& name, const QString& addr, const QString& mask, int port, const QString& gateway)
{
    // The three-argument arg() fills %1 to %3 in one pass; the later calls each fill the lowest
    // marker left, so the port must come before the gateway. For example store("", "", "", 2323,
    // "") gives "store '' '' '' 2323 ''".
    return QString("store '%1' '%2' '%3' %4 '%5'").arg(name, addr, mask).arg(port).arg(gateway);
}

QString announce(const QString& name, const QString& addr, const QString& mask, int port, const QString& gateway)
{
    // Same placeholders as in store(), plus a fixed -1 at the end that these rows expect in each
    // announcement. A port of -1 in the %4 place means that the line gave no port.
    return QString("announce '%1' '%2' '%3' %4 '%5' -1").arg(name, addr, mask).arg(port).arg(gateway);
}

} // namespace

// Qt Test runs initTestCase() first, then lines() once per row of lines_data(), then frames(), and
// cleanupTestCase() last. The rows share one sandbox, one log capture and one recorder, so lines()
// has to reset files and log itself before it parses.
class TestSetBmCommand : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void lines_data();
    void lines();
    void frames();

private:
    // Held by value, so it exists before initTestCase() and outlives both pointers below, which
    // are deleted in cleanupTestCase().
    Sandbox mSandbox;
    LogCapture* mLog = nullptr;
    ChainRecorder* mRec = nullptr;
};

void TestSetBmCommand::initTestCase()
{
    // A failing QVERIFY leaves the function at once. The two pointers then stay null, and deleting
    // them later does nothing.
    QVERIFY(mSandbox.isValid());
    // The environment is switched before the capture and the recorder are built, so anything they
    // read from it while being constructed already points into the sandbox.
    mSandbox.applyToEnvironment();
    mLog = new LogCapture(false);
    mRec = new ChainRecorder;
}

void TestSetBmCommand::cleanupTestCase()
{
    // Deleted in reverse order of creation, so the log capture is still there while the recorder
    // is torn down.
    delete mRec;
    delete mLog;
}

void TestSetBmCommand::lines_data()
{
    // The order of the columns must match the order of the << operands in the rows, and the names
    // must match the QFETCH calls in lines(). An empty debug column means that the log is not
    // checked.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("defaultDb");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("debug");

    const QString adm = "admin", sec = "security";
    const QStringList closed { "row 18", "close" };
    // The user-log row leaves first, before the line's frames and answers.
    const auto answered = [](const QString& text) { return QStringList { "reply(0,0) " + text, "close" }; };
    // Puts the row in front of the text and the closing reply. The answered() list has no row of
    // its own, so that a frame can be placed between the row and "Command complete".
    const auto replyR = [answered](const QString& text) { return QStringList { "row 18" } + answered(text); };
    const QStringList complete = answered("Command complete");
    const QStringList unknown = replyR("Unknown set param!");
    // An answer with (1,1) ends the list: no "close" follows it, unlike the (0,0) answers.
    const QStringList notChanged { "row 18", "reply(1,1) Error, network config file not changed!" };
    // Fixes the factory database as present; a row that needs it absent has to be written out with
    // newRow, as the last one is. Without further arguments a row runs on the Board file and
    // leaves the log unchecked.
    const auto row = [](const char* name, const QString& line, const QString& user, const QStringList& expected,
                        const QByteArray& file = Board, const QString& debug = QString()) {
        QTest::newRow(name) << line << user << file << true << expected << debug;
    };

    // The block's frames and its threshold and alarm words.
    row("reset all", "set reset all", adm, QStringList { "row 18", "frame 77 05 08 12 00 01 00" } + complete);
    // In the frame 77 05 08 12 00 00 00 the second byte counts the bytes after it, and 12 is slot
    // 18 in hex. Without the word "all" the byte before the placeholder is 00 instead of 01.
    row("reset", "set reset", adm, QStringList { "row 18", "frame 77 05 08 12 00 00 00" } + complete);
    // "ALL" in capitals does not count as "all", so this gives the frame of the plain reset. The
    // A18 prefix leads to the same slot as a line without one.
    row("reset ALL", "A18 set reset ALL", adm, QStringList { "row 18", "frame 77 05 08 12 00 00 00" } + complete);
    row("alarmSound on", "set alarmSound on", adm, QStringList { "row 18", "frame 77 05 08 12 01 01 00" } + complete);
    // Both words are matched by what they contain: alarmSoundX still selects the keyword, and
    // "xOnx" holds "on" in another case.
    row("alarmSound xOnx", "set alarmSoundX xOnx", adm,
        QStringList { "row 18", "frame 77 05 08 12 01 01 00" } + complete);
    row("alarmSound OFF", "set alarmSound OFF", adm, QStringList { "row 18", "frame 77 05 08 12 01 00 00" } + complete);
    // A value without "on" is taken as off and not refused, so "x" and "OFF" give the same frame.
    row("alarmSound x", "set alarmSound x", adm, QStringList { "row 18", "frame 77 05 08 12 01 00 00" } + complete);
    // The first number is inverted: ON gives 0 and OFF gives 1.
    row("enableT ON", "set enableT ON", adm, QStringList { "row 18", "ban 0 1" } + complete);
    row("enableT OFF", "set enableThrs OFF", sec, QStringList { "row 18", "ban 1 1" } + complete);
    // Here, unlike with alarmSound, lower case is refused. The debug text has two spaces before
    // the value, and the match needs both.
    row("enableT on", "set enableT on", adm, replyR("Wrong set banThrs param!"), Board, "Wrong set banThrs param  on");
    // No reply and no "close" are expected after the numbered command.
    row("allchanthrs 5", "set allchanthrs 5", adm, QStringList { "row 18", "cmd 104 18 0 ['5']" });
    // A missing value is handed on as one empty word, not as an empty list; resetAlarm, which
    // takes no value, shows the empty list.
    row("all", "set all", adm, QStringList { "row 18", "cmd 104 18 0 ['']" });
    row("resetAlarm", "set resetAlarm", adm, QStringList { "row 18", "cmd 114 18 0 []" });
    row("foo", "set foo", adm, unknown, Board, "Unknown set param  foo");
    row("Reset", "set Reset", adm, unknown);
    // The plain reset must match as a whole word and in lower case, otherwise "resets" and "Reset"
    // would reset the block.
    row("resets", "set resets", adm, unknown);
    row("EnableT", "set EnableT ON", adm, unknown);
    // The netmask keyword may have text after it, as in Netmaskx, but not before it; addr, port
    // and gateway are also found in the middle of a word.
    row("xnetmask", "set xnetmask 255.0.0.0", adm, unknown);

    // The name: any word, also none; it wins over every later word.
    const auto named = [](const QString& name) {
        return QStringList { "row 18", store(name, none(), none(), -1, none()),
            announce(name, none(), none(), -1, none()), "reply(0,0) Command complete", "close" };
    };
    row("name", "set name rack2", adm, named("rack2"));
    row("name, no word", "set name", adm, named(""));
    // The keyword contains both name and addr. The value is stored as a name, so the name is
    // tested first; in the other order this line would change the address.
    row("NAMEaddr", "set NAMEaddr 10.0.0.1", adm, named("10.0.0.1"));
    row("portname", "set portname 23", adm, named("23"));

    // One network field: stored, the closing reply, and announced once
    // stored.
    const auto field = [](const QString& addr, const QString& mask, int port, const QString& gateway) {
        // Fields not given stay empty, or -1 for the port. The closing reply stands between
        // storing and announcing, and there is no "Command complete", unlike with the name.
        return QStringList { "row 18", store("", addr, mask, port, gateway), "close",
            announce("", addr, mask, port, gateway) };
    };
    row("addr", "set addr 127.0.0.1", adm, field("127.0.0.1", "", -1, ""));
    row("ipADDRess", "set ipADDRess 10.0.0.5", adm, field("10.0.0.5", "", -1, ""));
    row("netmask", "set netmask 255.255.0.0", adm, field("", "255.255.0.0", -1, ""));
    row("Netmaskx", "set Netmaskx 255.255.255.255", adm, field("", "255.255.255.255", -1, ""));
    row("port", "set port 2323", adm, field("", "", 2323, ""));
    row("setPort", "set setPort 1", adm, field("", "", 1, ""));
    // The largest port; together with setPort 1 it marks both ends of the accepted range 1 to
    // 65535.
    row("PORT 65535", "set PORT 65535", adm, field("", "", 65535, ""));
    // The port has no line in the interfaces file, so a missing file does not stop it; the address
    // is refused in the same situation.
    row("port without a file", "set port 2323", adm, field("", "", 2323, ""), NoFile);
    row("gateway", "set gateway 127.0.0.1", adm, field("", "", -1, "127.0.0.1"));
    row("myGATEWAY", "set myGATEWAY 10.0.0.1", adm, field("", "", -1, "10.0.0.1"));

    // Refused values: the debug text and the closing reply only.
    for (const char* word : { "10.0.0.300", "10.1", "::1", "010.0.0.1", "1.2.3.4.5", "1.2.3.4x" })
        row(qPrintable(QString("addr ") + word), QString("set addr ") + word, adm, closed, Board,
            "Error, IP not correct!");
    row("addr, no word", "set addr", adm, closed, Board, "Error, IP not correct!");
    for (const char* word : { "255.255.0.255", "0.0.0.0", "255.0.0.1", "10.1" })
        row(qPrintable(QString("netmask ") + word), QString("set netmask ") + word, adm, closed, Board,
            "Error, netmask not correct!");
    // Just outside the range on both sides, a negative number, and digits with a trailing letter,
    // which must not be read as 23.
    for (const char* word : { "65536", "0", "-1", "23x", "70000" })
        row(qPrintable(QString("port ") + word), QString("set port ") + word, adm, closed, Board,
            "Error, port not correct!");
    row("gateway 10.1", "set gateway 10.1", adm, closed, Board, "Error, gateway not correct!");
    row("gateway ::1", "set gateway ::1", adm, closed, Board, "Error, gateway not correct!");

    // All at once: every value is checked before anything is sent.
    row("netw, four values", "set netw 127.0.0.1 2323 255.255.255.0 127.0.0.254", adm,
        QStringList { "row 18", store("", "127.0.0.1", "", -1, ""), store("", "", "", 2323, ""),
            store("", "", "255.255.255.0", -1, ""), store("", "", "", -1, "127.0.0.254"),
            "close", announce("", "127.0.0.1", "255.255.255.0", 2323, "127.0.0.254") });
    // Each value given gets its own store, and one announcement carries them together. The omitted
    // netmask and gateway are announced empty and not stored.
    row("netw, two values", "set NETWORK 127.0.0.1 2323", adm,
        QStringList { "row 18", store("", "127.0.0.1", "", -1, ""), store("", "", "", 2323, ""),
            "close", announce("", "127.0.0.1", "", 2323, "") });
    // The address is valid but must not be stored, since a later value fails.
    row("netw, bad port", "set netw 127.0.0.1 x", adm, closed, Board, "Error, port not correct!");
    // The port is required with netw, while netmask and gateway may be left out.
    row("netw, no port", "set netw 127.0.0.1", adm, closed, Board, "Error, port not correct!");
    row("netw, bad address", "set netw 10.1 2323", adm, closed, Board, "Error, IP not correct!");
    row("netw, bad netmask", "set netw 127.0.0.1 2323 255.0.255.0", adm, closed, Board, "Error, netmask not correct!");
    row("netw, bad gateway", "set netw 127.0.0.1 2323 255.0.0.0 10.1", adm, closed, Board,
        "Error, gateway not correct!");
    row("netwport: the port word", "set netwport 127.0.0.1 2323", adm, closed, Board, "Error, port not correct!");

    // A file that cannot take the value: the error answer, nothing stored.
    row("addr, dhcp", "set addr 127.0.0.1", adm, notChanged, Dhcp, "Error, network config file not changed!");
    row("addr, no file", "set addr 127.0.0.1", adm, notChanged, NoFile, "the file cannot be read");
    row("netmask, dhcp", "set netmask 255.255.0.0", adm, notChanged, Dhcp);
    row("gateway, no line", "set gateway 127.0.0.1", adm, notChanged, NoGateway, "no gateway line");
    // The address and netmask lines exist, yet nothing is stored: one missing line refuses the
    // whole command.
    row("netw, no gateway line", "set netw 127.0.0.1 2323 255.0.0.0 127.0.0.254", adm, notChanged, NoGateway);
    row("netw without gateway, no gateway line", "set netw 127.0.0.1 2323 255.0.0.0", adm,
        QStringList { "row 18", store("", "127.0.0.1", "", -1, ""), store("", "", "", 2323, ""),
            store("", "", "255.0.0.0", -1, ""), "close", announce("", "127.0.0.1", "255.0.0.0", 2323, "") },
        NoGateway);
    row("netw, dhcp", "set netw 127.0.0.1 2323", adm, notChanged, Dhcp);

    // The factory reset of the controller: Security only, and only with the
    // factory database.
    row("resdefault", "set resdefault", sec, QStringList { "row 18", "fcreset", "close" });
    // The level is checked before the user-log row is sent, so the refusal is the only entry.
    row("resdefault, Administrator", "set resdefault", adm,
        QStringList { "reply(1,1) Not allowed to a user with this level!" });
    // Written out because row() fixes the database as present. The level passes here, so the row
    // is sent before the missing file is reported.
    QTest::newRow("resdefault without the factory database")
        << "set resdefault" << sec << Board << false
        << QStringList { "row 18", "reply(1,1) Factory reset error! Default DB file didn't exists!!" }
        << "Factory reset error!";
}

void TestSetBmCommand::lines()
{
    QFETCH(QString, line);
    QFETCH(QString, user);
    QFETCH(QByteArray, file);
    QFETCH(bool, defaultDb);
    QFETCH(QStringList, expected);
    QFETCH(QString, debug);

    const QString interfaces = mSandbox.path("etc/network/interfaces");
    // Files of the previous row must go first, or a NoFile row would still find one. The result is
    // ignored because the file may not exist.
    QFile::remove(interfaces);
    if (file != NoFile)
        QVERIFY(mSandbox.writeFile("etc/network/interfaces", file));
    QFile::remove(mSandbox.appDir() + "/ssu_default.db");
    if (defaultDb)
        QVERIFY(mSandbox.writeFile("app/ssu_default.db", "db"));
    // Cleared right before parsing, so that a text logged by an earlier row cannot satisfy this
    // row's check.
    mLog->clear();

    QCOMPARE(mRec->parse(line, user), expected);
    if (!debug.isEmpty())
        QVERIFY2(mLog->contains(debug), qPrintable(mLog->lines().join('\n')));
    // The interpreter only reads the file.
    if (file != NoFile)
        QCOMPARE(mSandbox.readFile("etc/network/interfaces"), file);
    // Parsing must not run a system command; the change is only announced.
    QVERIFY(mSandbox.commandsLog().isEmpty());
}

void TestSetBmCommand::frames()
{
    // Calls the builder directly, without the recorder. The two results are the frames that "reset
    // all" and "alarmSound OFF" send above.
    QCOMPARE(setcmd::managementBlockFrame(0x00, true), QByteArray::fromHex("77050812000100"));
    QCOMPARE(setcmd::managementBlockFrame(0x01, false), QByteArray::fromHex("77050812010000"));
}

QTEST_GUILESS_MAIN(TestSetBmCommand)
#include "tst_setbmcommand.moc"
