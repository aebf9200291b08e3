// The get command through the interpreter's parse chain, without a thread:
// per line and level what is answered or requested, in order; and the
// rights count that decides which words a level may read.

#include "allowtext.h"
#include "chainrecorder.h"
#include "platform.h"
#include "sandbox.h"

#include <QTest>
#include <QSignalSpy>

#include <memory>

// One ChainRecorder, prepared once in initTestCase(), serves all rows. Its interpreter has no
// thread, so each line is worked off inside parse() and the result can be compared at once.
class TestGetCommand : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void lines_data();
    void lines();
    void occurrences_data();
    void occurrences();
    void allowTexts();

private:
    // Declared before mRec, so the sandbox outlives the interpreter that works in it.
    Sandbox mSandbox;
    std::unique_ptr<ChainRecorder> mRec;
};

// The sandbox is applied to the environment before the interpreter is made, so that nothing it
// does at its start sees the real one.
void TestGetCommand::initTestCase()
{
    QVERIFY(mSandbox.isValid());
    mSandbox.applyToEnvironment();
    mRec = std::make_unique<ChainRecorder>();
    CommandsManager& cm = mRec->manager();
    // Gives the A05 rows a present card; slot 7 stays absent for the address errors.
    cm.onCardsActualChanged(5, true);
    QList<QVariantList> chans, outputs, distrib2;
    // Each tag carries its own index, so an answer taken from the wrong place or table shows in
    // the text.
    for (int i = 0; i < 10; ++i)
        chans << QVariantList { i, QString("in%1").arg(i) };
    for (int i = 0; i < 20; ++i) {
        outputs << QVariantList { i, QString("out%1").arg(i) };
        distrib2 << QVariantList { i, QString("d2-%1").arg(i) };
    }
    // Direct calls, as there is no thread to queue them to. The table behind TagsDistr1 is left
    // unfilled on purpose of the last row in lines_data().
    cm.onTableReaded(chans, "TagsChans");
    cm.onTableReaded(outputs, "TagsOutput");
    cm.onTableReaded(distrib2, "TagsDistrib_2");
}

// Each row gives a line, the user who types it and the full list of signals expected, in the
// notation of chainrecorder.h.
void TestGetCommand::lines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("expected");

    const QString op = "operator", adm = "admin", sec = "security", ghost = "ghost";
    // The answer to a line that fits the grammar but whose keyword is not allowed: the text with
    // both flags off, then a separate closing reply.
    const QStringList unknownCmd { "reply(0,0) Unknown cmd!", "close" };
    // The answer when no parser takes the line: one reply that closes by itself with both flags
    // on.
    const QStringList unknownCommand { "reply(1,1) Unknown command!" };
    const QStringList address { "reply(1,1) Address error!" };
    // Unlike the single address reply above, this one comes from a keyword that accepts only the
    // controller's own address, and it is closed separately.
    const QStringList addressClose { "reply(1,0) Address error!", "close" };
    // A closing reply alone means that the keyword passed the rights check but nothing was
    // requested or answered for it.
    const QStringList close { "close" };
    const QStringList channel { "reply(1,1) Wrong channel!" };
    const QString allChans = "in0\r\nin1\r\nin2\r\nin3\r\nin4\r\nin5\r\nin6\r\nin7\r\nin8\r\nin9";

    // Address.
    QTest::newRow("get inv") << "get inv" << op << QStringList { "cmd 0 18 0 []" };
    // Reads as command code 0, slot 5, channel 0 and no arguments. Without an address the slot is
    // 18, as in the row above.
    QTest::newRow("A05 get inv, present") << "A05 get inv" << op << QStringList { "cmd 0 5 0 []" };
    QTest::newRow("a05 get inv, leading blanks") << "  a05  get   inv" << op << QStringList { "cmd 0 5 0 []" };
    // An absent card and a slot beyond the range get the same answer.
    QTest::newRow("A07 get inv, absent") << "A07 get inv" << op << address;
    QTest::newRow("A19 get inv") << "A19 get inv" << op << address;
    QTest::newRow("A18 get inv") << "A18 get inv" << op << QStringList { "cmd 0 18 0 []" };
    // Not the grammar: the chain ends unanswered by the get parser.
    QTest::newRow("GET inv") << "GET inv" << op << unknownCommand;
    // Extra blanks are accepted before and between the words but not at the end.
    QTest::newRow("trailing blank") << "get inv " << op << unknownCommand;
    QTest::newRow("A5 get inv") << "A5 get inv" << op << unknownCommand;
    QTest::newRow("two arguments") << "get inv 1 2" << op << unknownCommand;
    // At most two digits may follow a keyword as its channel: gnssport99 is accepted further down,
    // 123 is not.
    QTest::newRow("three channel digits") << "get gnssport123" << op << unknownCommand;

    // Rights: the keyword exactly once in the allow text.
    QTest::newRow("al") << "get al" << op << unknownCmd;
    QTest::newRow("net") << "get net" << adm << unknownCmd;
    QTest::newRow("port1") << "get port1" << op << unknownCmd;
    QTest::newRow("bootState") << "get bootState" << op << unknownCmd;
    QTest::newRow("no account") << "get inv" << ghost << unknownCmd;
    // Security is refused a word that the lower levels may read: "users" occurs once in the common
    // text and once more in the words added for Security, which makes two. The longer "userslist"
    // occurs once and passes.
    QTest::newRow("users, Security") << "get users" << sec << unknownCmd;
    QTest::newRow("users, User") << "get users" << op << QStringList { "users 0" };
    QTest::newRow("users, Administrator") << "get users" << adm << QStringList { "users 1" };
    QTest::newRow("userslist, Security") << "get userslist" << sec << QStringList { "users 2" };
    QTest::newRow("ip, User") << "get ip" << op << close;
    // The same effect for "ip": one occurrence in the common text lets User pass, the added word
    // makes it two for Security.
    QTest::newRow("ip, Security") << "get ip" << sec << unknownCmd;
    // "addr" is only among the words added for Security, so the count is 0 here and 1 in the next
    // row.
    QTest::newRow("addr, Administrator") << "get addr" << adm << unknownCmd;
    QTest::newRow("addr, Security") << "get addr" << sec << close;
    QTest::newRow("servers, Security") << "get servers" << sec << close;
    QTest::newRow("configuration") << "get configuration" << op << close;
    // A date without a time passes the rights check but starts no log request.
    QTest::newRow("date without time") << "get log 01.02.2020" << op << close;

    // Keyword table.
    QTest::newRow("ala") << "get ala" << op << QStringList { "cmd 1 18 0 []" };
    QTest::newRow("alarms at A05") << "A05 get alarms" << op << QStringList { "cmd 1 5 0 []" };
    QTest::newRow("fullalrms") << "get fullalrms" << op << QStringList { "cmd 16 18 0 []" };
    QTest::newRow("parameters") << "get parameters" << op << QStringList { "cmd 2 18 0 []" };
    QTest::newRow("prm") << "get prm" << op << QStringList { "cmd 3 18 0 []" };
    QTest::newRow("meas") << "get meas" << op << QStringList { "cmd 4 18 0 []" };
    // The card in slot 5 is present, so the general address check passes; it is the keyword that
    // refuses any slot but the controller's.
    QTest::newRow("meas at A05") << "A05 get meas" << op << addressClose;
    QTest::newRow("allev") << "get allev" << op << QStringList { "cmd 6 18 0 []" };
    QTest::newRow("allev at A05") << "A05 get allev" << op << addressClose;
    // Without a filter the argument list still holds one entry, an empty text, where keywords that
    // take no argument send an empty list.
    QTest::newRow("events") << "get events" << op << QStringList { "cmd 5 18 0 ['']" };
    QTest::newRow("eve CardInput") << "get eve CardInput" << op << QStringList { "cmd 5 18 0 ['CardInput']" };
    QTest::newRow("eve at A05") << "A05 get eve" << op << QStringList { "cmd 5 5 0 ['']" };
    QTest::newRow("userinfo") << "get userinfo" << op << QStringList { "userinfo" };
    // Unlike meas or allev, a foreign slot gets no address error here, only the closing reply.
    QTest::newRow("userinfo at A05") << "A05 get userinfo" << op << close;
    QTest::newRow("thresholds") << "get thresholds" << op << QStringList { "cmd 7 18 0 ['']" };
    QTest::newRow("thr 17") << "get thr 17" << adm << QStringList { "cmd 7 18 0 ['17']" };
    QTest::newRow("thre 18") << "get thre 18" << sec << QStringList { "cmd 7 18 0 ['18']" };
    QTest::newRow("thresholds at A05") << "A05 get thresholds" << op << addressClose;
    QTest::newRow("satellites") << "get satellites" << op << QStringList { "cmd 9 18 1 []" };
    QTest::newRow("stls at A05") << "A05 get stls" << op << QStringList { "cmd 9 5 0 []" };
    // The long keyword adds 'full' to the arguments, the short gnprt0 below does not.
    QTest::newRow("gnssport1") << "get gnssport1" << op << QStringList { "cmd 10 18 1 ['full']" };
    // A missing channel is an error and is not taken as channel 0, which gnprt0 shows to be a
    // valid one.
    QTest::newRow("gnssport") << "get gnssport" << op << channel;
    QTest::newRow("gnprt0") << "get gnprt0" << op << QStringList { "cmd 10 18 0 []" };
    // The channel is passed on as typed; 99 is not checked against a number of ports here.
    QTest::newRow("gnssport99 at A05") << "A05 get gnssport99" << op << QStringList { "cmd 10 5 99 ['full']" };
    QTest::newRow("portstat1") << "get portstat1" << op << QStringList { "cmd 11 18 1 ['full']" };
    QTest::newRow("prtstat0") << "get prtstat0" << op << QStringList { "cmd 11 18 0 []" };
    QTest::newRow("prtstat") << "get prtstat" << op << channel;
    // The typed argument comes first and 'full' behind it. In the short form without an argument
    // the first place is kept as an empty text.
    QTest::newRow("netconfig1 3") << "get netconfig1 3" << op << QStringList { "cmd 12 18 1 ['3','full']" };
    QTest::newRow("netcfg1") << "get netcfg1" << op << QStringList { "cmd 12 18 1 ['']" };
    // The channel has to be joined to the keyword: the separate 3 is an argument, so the channel
    // is missing.
    QTest::newRow("netcfg") << "get netcfg 3" << op << channel;
    QTest::newRow("noisestat") << "get noisestat" << op << QStringList { "cmd 13 18 0 ['full']" };
    QTest::newRow("nostat") << "get nostat" << op << QStringList { "cmd 13 18 0 []" };
    QTest::newRow("comb") << "get comb" << op << QStringList { "cmd 17 18 0 []" };
    QTest::newRow("combiner at A05") << "A05 get combiner" << op << QStringList { "cmd 17 5 0 []" };

    // Files: the controller's address, then Security.
    const QString db = platform::appFile("ssu.db");
    // Level 1 is not enough for the database file; the same text answers a user without an
    // account.
    QTest::newRow("ssuDB, Administrator") << "get ssuDB" << adm
                                          << QStringList { "reply(1,1) Not allowed to a user with this level!" };
    QTest::newRow("ssuDB, no account") << "get ssuDB" << ghost
                                       << QStringList { "reply(1,1) Not allowed to a user with this level!" };
    // An empty reply with only the first flag set opens the answer, and the file itself is
    // requested by a second signal. The interpreter sends no closing reply.
    QTest::newRow("ssuDB, Security") << "get ssuDB" << sec << QStringList { "reply(1,0) ", "file " + db };
    QTest::newRow("ssuDB at A05") << "A05 get ssuDB" << sec << address;
    QTest::newRow("ssuConfig, User") << "get ssuConfig" << op
                                     << QStringList { "reply(1,1) Not allowed to a user with this level!" };
    QTest::newRow("ssuConfig, Security") << "get ssuConfig" << sec << QStringList { "reply(1,0) ", "confjson" };
    QTest::newRow("cardsConfig, User") << "get cardsConfig" << op << QStringList { "reply(1,0) ", "cmd 8 18 0 []" };
    // The cards' configuration needs no level: even a user without an account gets it, although
    // the same user is refused "get inv".
    QTest::newRow("cardsConfig, no account") << "get cardsConfig" << ghost
                                             << QStringList { "reply(1,0) ", "cmd 8 18 0 []" };
    QTest::newRow("cardsConfig at A05") << "A05 get cardsConfig" << op << address;

    // Tags, at every level, on the controller's address.
    QTest::newRow("channelTags") << "get channelTags" << op << QStringList { "reply(1,1) " + allChans };
    // Tags are answered without the rights check, so a missing account does not matter.
    QTest::newRow("channelTags, no account") << "get channelTags" << ghost
                                             << QStringList { "reply(1,1) " + allChans };
    QTest::newRow("channelTags 9") << "get channelTags 9" << sec << QStringList { "reply(1,1) in9" };
    // With ten channel tags 9 is the last index; 10 and a text that is no number get the same
    // error.
    QTest::newRow("channelTags 10") << "get channelTags 10" << op << QStringList { "reply(1,1) Wrong tag index!" };
    QTest::newRow("channelTags x") << "get channelTags x" << op << QStringList { "reply(1,1) Wrong tag index!" };
    // Slot 5 holds a card, but the tags belong to the controller's address only.
    QTest::newRow("channelTags at A05") << "A05 get channelTags" << op << address;
    QTest::newRow("OutTags 19") << "get OutTags 19" << op << QStringList { "reply(1,1) out19" };
    QTest::newRow("OutTags 20") << "get OutTags 20" << op << QStringList { "reply(1,1) Wrong output tag index!" };
    // A minus sign reaches the index check and is refused there, so the line is not an unknown
    // command.
    QTest::newRow("OutTags -1") << "get OutTags -1" << op << QStringList { "reply(1,1) Wrong output tag index!" };
    QTest::newRow("OutTags y") << "get OutTags y" << op << QStringList { "reply(1,1) Wrong output tag index!" };
    // The table number must be joined to the keyword, so this line has none. Numbers 0 and 4 in
    // the next rows are refused with the same text.
    QTest::newRow("TagsDistr 0") << "get TagsDistr 0" << op << channel;
    QTest::newRow("TagsDistr4") << "get TagsDistr4" << op << channel;
    QTest::newRow("TagsDistr0") << "get TagsDistr0" << op << channel;
    // The two index errors differ in their text: this one is for an argument that is no number,
    // the next for a number past the last index, 19.
    QTest::newRow("TagsDistr2 x") << "get TagsDistr2 x" << op
                                  << QStringList { "reply(1,1) Wrong output tag distrib index!" };
    QTest::newRow("TagsDistr2 20") << "get TagsDistr2 20" << op
                                   << QStringList { "reply(1,1) Wrong tag distrib index!" };
    QTest::newRow("TagsDistr2 3") << "get TagsDistr2 3" << op << QStringList { "reply(1,1) d2-3" };
    // The index is valid but no tag was loaded for this table, so the answer is an empty text and
    // not an error.
    QTest::newRow("TagsDistr1, empty tags") << "get TagsDistr1 0" << op << QStringList { "reply(1,1) " };
}

// Compares the whole list, so a signal that is missing, added or out of order fails the row.
void TestGetCommand::lines()
{
    QFETCH(QString, line);
    QFETCH(QString, user);
    QFETCH(QStringList, expected);
    QCOMPARE(mRec->parse(line, user), expected);
}

// Counts are taken at each position of the text and inside longer words, and the rights check
// passes a word only when its count is exactly one.
void TestGetCommand::occurrences_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("count");
    // Matches may overlap: "aa" starts at 0, 1 and 2 in "aaaa", which makes 3.
    QTest::newRow("overlapping") << "aaaa" << "aa" << 3;
    // Only the lower-case word counts, so a keyword typed in another case does not pass.
    QTest::newRow("case") << "Inventory inventory" << "inv" << 1;
    // An empty word counts 0 and so cannot pass the rights check.
    QTest::newRow("empty word") << "abc" << "" << 0;
    QTest::newRow("empty text") << "" << "a" << 0;
    const QString security = rights::allowCmd(2);
    QTest::newRow("ip at Security") << security << "ip" << 2;
    // The words for Security are appended without a separator, so the common text's last word
    // "combiner" and the added "ip" run together.
    QTest::newRow("combinerip") << security << "combinerip" << 1;
    QTest::newRow("users at Security") << security << "users" << 2;
    // None of the words added for Security contains "port", so both occurrences lie in the common
    // text and the word is refused at all three levels.
    QTest::newRow("port") << security << "port" << 2;
    QTest::newRow("thre") << security << "thre" << 1;
}

void TestGetCommand::occurrences()
{
    QFETCH(QString, text);
    QFETCH(QString, word);
    QFETCH(int, count);
    QCOMPARE(rights::occurrences(text, word), count);
}

// Pins the allow texts themselves. A keyword added to them can raise the count of a shorter one it
// contains and so take that one away from a level.
void TestGetCommand::allowTexts()
{
    const QString common = rights::allowCmd(0);
    // The length guards the middle of the text, which the checks of its start and end below do not
    // see.
    QCOMPARE(common.size(), 273);
    QVERIFY(common.startsWith("inventory, configuration, "));
    QVERIFY(common.endsWith(", combiner"));
    QCOMPARE(rights::allowCmd(1), common);
    // The added part has 34 characters, so the text for Security is 307 long.
    QCOMPARE(rights::allowCmd(2), common + "ip, addr, connects, users, servers");
    // A level outside 0 to 2 gets an empty text, in which no word can occur once.
    QVERIFY(rights::allowCmd(-1).isEmpty());
    QVERIFY(rights::allowCmd(3).isEmpty());
    // Each log keyword occurs once at the three levels and so passes.
    for (int level : { 0, 1, 2 }) {
        // "log" passes together with "logs" because its single occurrence lies inside the longer
        // word; the same holds for mlg and ulg. Listing "log" as a word of its own would make its
        // count 2 and refuse it.
        for (const char* word : { "log", "logs", "mlg", "mlgs", "reclist", "ulg", "ulgs" })
            QVERIFY2(rights::allows(level, word), word);
    }
    QVERIFY(!rights::allows(-1, "log"));
}

QTEST_GUILESS_MAIN(TestGetCommand)
#include "tst_getcommand.moc"
