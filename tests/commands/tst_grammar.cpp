// The shared command grammar without a worker: the slot check, the
// masking of typed passwords and the help text of each level.

#include "grammar.h"
#include "helptext.h"

#include <QTest>
#include <QSignalSpy>

// Feeds command lines and level numbers to the grammar and help functions and compares what comes
// back with text spelled out here. Each slot ending in _data fills a table, and Qt Test runs the
// slot of the same name once per row; that slot fetches its columns by name, so names and types
// must agree in both. The slots share no state and may run in any order. The help text is pinned
// twice, by length and by wording, so a changed help line means new sizes in one slot and new text
// in the block constants.
class TestGrammar : public QObject {
    Q_OBJECT
private slots:
    void checkSlotNumber_data();
    void checkSlotNumber();
    void masking_data();
    void masking();
    void helpSizes();
    void helpBlocks_data();
    void helpBlocks();
};

void TestGrammar::checkSlotNumber_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("after");
    // An empty address is no error: it is filled in as slot 18. This is the one row where the text
    // afterwards differs from the text that went in.
    QTest::newRow("no address") << "" << true << "18";
    QTest::newRow("00") << "00" << true << "00";
    QTest::newRow("05") << "05" << true << "05";
    // The upper edge of the range: 18 is accepted and 19, in the next row, is refused. A refused
    // text must come back unchanged.
    QTest::newRow("18") << "18" << true << "18";
    QTest::newRow("19") << "19" << false << "19";
    QTest::newRow("99") << "99" << false << "99";
    QTest::newRow("-1") << "-1" << false << "-1";
}

void TestGrammar::checkSlotNumber()
{
    QFETCH(QString, digits);
    QFETCH(bool, ok);
    QFETCH(QString, after);
    // The call has to come before the comparison of the text, since it takes digits by reference
    // and may rewrite it: "" goes in and "18" is what the next check sees.
    QCOMPARE(grammar::checkSlotNumber(digits), ok);
    QCOMPARE(digits, after);
}

// Each line has two expected forms. The user-log form replaces the password alone and keeps what
// follows it, while the debug form ends at the mask: "user add bob s3cret Administrator" keeps its
// level in the first and loses it in the second.
void TestGrammar::masking_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("row");   // as stored in the user log
    QTest::addColumn<QString>("debug"); // as written to the debug channel
    QTest::newRow("add") << "user add bob s3cret Administrator" << "user add bob *** Administrator"
                         << "user add bob ***";
    QTest::newRow("add with address") << "A18 user add bob s3cret Security" << "A18 user add bob *** Security"
                                      << "A18 user add bob ***";
    QTest::newRow("setpass") << "user setpass bob n3w!pw" << "user setpass bob ***" << "user setpass bob ***";
    // The leading blanks must survive in both forms, so the masking may not trim the line or
    // rebuild it from its words.
    QTest::newRow("del with password word") << "  user del bob s3cret" << "  user del bob ***"
                                            << "  user del bob ***";
    // With nothing typed after the name there is nothing to hide, and no mask may be added.
    QTest::newRow("del without password") << "user del bob" << "user del bob" << "user del bob";
    // A single word after the name counts as the password even if it spells a level, so
    // "Administrator" is masked here, whereas in the first row it is the second word and stays.
    QTest::newRow("level name only") << "user add bob Administrator" << "user add bob ***"
                                     << "user add bob ***";
    // The grammar reads the second word as a level name: the password is "my".
    QTest::newRow("two words after the name") << "user setpass bob my secret" << "user setpass bob *** secret"
                                              << "user setpass bob ***";
    // The two forms differ in more than length: the user-log form follows the grammar's reading of
    // the line, and the debug form masks whatever stands after the name, accepted or not.
    QTest::newRow("password the grammar refuses") << "user setpass bob pa=ss" << "user setpass bob pa=ss"
                                                  << "user setpass bob ***";
    // The password here is the second "setpass". It has to be masked by its position: a search for
    // its text would hit the sub-command word first and give "user *** xAdr setpass xAd".
    QTest::newRow("sub-command word as name part") << "  user setpass xAdr setpass xAd"
                                                   << "  user setpass xAdr *** xAd" << "  user setpass xAdr ***";
    QTest::newRow("block keeps its date") << "user block bob 01.03.2024 12:00:00"
                                          << "user block bob 01.03.2024 12:00:00"
                                          << "user block bob 01.03.2024 12:00:00";
    QTest::newRow("other command") << "get inv" << "get inv" << "get inv";
}

void TestGrammar::masking()
{
    QFETCH(QString, line);
    QFETCH(QString, row);
    QFETCH(QString, debug);
    QCOMPARE(grammar::maskedForUserLog(line), row);
    QCOMPARE(grammar::maskedForDebug(line), debug);
}

void TestGrammar::helpSizes()
{
    QCOMPARE(helpText(0).size(), 532);
    QCOMPARE(helpText(1).size(), 802);
    QCOMPARE(helpText(2).size(), 1249);
    QVERIFY(helpText(2).endsWith(" restart - restart block\r\n"));
    QVERIFY(helpText(1).startsWith(helpText(0)));
    QVERIFY(helpText(2).startsWith(helpText(1)));
    QVERIFY(helpText(-1).isEmpty());
    QVERIFY(helpText(3).isEmpty());
    // Every line ends with CR LF; a block's first line has two blanks.
    for (const QString& line : helpText(2).split("\r\n", Qt::SkipEmptyParts))
        QVERIFY(line.startsWith(' '));
    // One term per block, user, administrator and security, each counting its heading: 37 lines in
    // all. A line added to a block changes its term here as well as the sizes above.
    QCOMPARE(helpText(2).count("\r\n"), 15 + 8 + 14);
}

namespace {

// The three fixed blocks of the help text, line by line as operators have
// always read them (misspellings included).
const QString UserBlock = "  User level:\r\n"
                          " help - show list of available commands\r\n"
                          " get inventory - show inventory of blocks\r\n"
                          " get configuration - get file configuration\r\n"
                          " get description - show block description\r\n"
                          " get events - show events status\r\n"
                          " get parameters - show parameters value\r\n"
                          " get alarms - show active alarms\r\n"
                          " get log - show log events\r\n"
                          " get tags - show tags of signals\r\n"
                          " get ban - show register BAN\r\n"
                          " get leds - show the status of the LEDs\r\n"
                          " test leds - switch on all LEDs for 5 sec.\r\n"
                          " del alarms - reset residual alarm\r\n"
                          " exit - close session\r\n";
// Holds only what this level adds; the data rows below join the blocks in rising order to get the
// full text of a level.
const QString AdministratorBlock = "  Administrator level:\r\n"
                                   " set name .. - set name of blok\r\n"
                                   " set date .. - set date of blok\r\n"
                                   " set time .. - set time of blok\r\n"
                                   " set GPStime .. - set time by GPS\r\n"
                                   " set 'nameParam' .. - set parameter value\r\n"
                                   " set 'event' .. - set event status\r\n"
                                   " set tag .. - set tag of signal\r\n";
const QString SecurityBlock = "  Security level:\r\n"
                              " get ip - get IP parametrs\r\n"
                              " set net ip [[mask] [port]] - set net config\r\n"
                              " save config - save configuration\r\n"
                              " get connects - show active connects\r\n"
                              " get users - show users\r\n"
                              " add user .. - create user\r\n"
                              " del user - remove user\r\n"
                              " disconnect users - close connect\r\n"
                              " get servers - show listen servers\r\n"
                              " add server .. - create listen server\r\n"
                              " del server .. - remove listen server\r\n"
                              " del log - delete Log file\r\n"
                              " restart - restart block\r\n";

} // namespace

void TestGrammar::helpBlocks_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("text");

    QTest::newRow("user") << 0 << UserBlock;
    QTest::newRow("administrator") << 1 << UserBlock + AdministratorBlock;
    QTest::newRow("security") << 2 << UserBlock + AdministratorBlock + SecurityBlock;
    // Qt compares a null and an empty string as equal, so this row and the next ask only that the
    // text has no characters.
    QTest::newRow("no account") << -1 << QString();
    QTest::newRow("level 3") << 3 << QString();
}

void TestGrammar::helpBlocks()
{
    QFETCH(int, level);
    QFETCH(QString, text);
    // Line by line first, so that a difference names its line.
    QCOMPARE(helpText(level).split("\r\n"), text.split("\r\n"));
    QCOMPARE(helpText(level), text);
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc include has to follow
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestGrammar)
#include "tst_grammar.moc"
