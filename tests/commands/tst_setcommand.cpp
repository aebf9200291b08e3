// The set and register commands through the interpreter's parse chain,
// without a thread: per line, level and card presence what is sent, in
// order, starting with the user-log row when the chain writes one: it
// leaves before the answer, so that the row of the next line, which the
// session worker may write itself, cannot come before it.

#include "chainrecorder.h"
#include "sandbox.h"
#include "setcommand.h"

#include <QFile>
#include <QTest>
#include <QSignalSpy>

#include <memory>

// Runs command lines as given users through a ChainRecorder and compares the list of recorded
// steps with an expected list, so a step that is missing, added or out of order fails the row. The
// rows of lines() share one recorder, in which a few slots hold a card; tests about waiting for
// the store or about tag contents build their own, so that no earlier change is counted or shown.
// Those tests turn on the display of holds and marks, and some give the store's word by hand. The
// last two tests call the setcmd functions directly, without the chain.
class TestSetCommand : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void lines_data();
    void lines();
    void clockAndUpdate_data();
    void clockAndUpdate();
    void tagListsChangeAtOnce();
    void changesWaitForTheStore_data();
    void changesWaitForTheStore();
    void networkChangeMovesOnceStored();
    void changesPastTheUnstoredBound_data();
    void changesPastTheUnstoredBound();
    void frames();
    void uploadLines_data();
    void uploadLines();

private:
    Sandbox mSandbox;
    // Held by pointer because the recorder may be built only after the sandbox is applied to the
    // environment, which a plain member could not wait for. Declared after the sandbox, it is also
    // destroyed before it.
    std::unique_ptr<ChainRecorder> mRec;
};

// Runs once, before the first data function. The sandbox is checked and applied first, so that
// everything the recorder builds already finds the sandbox environment. If the check fails, mRec
// stays null and Qt Test runs none of the tests.
void TestSetCommand::initTestCase()
{
    QVERIFY(mSandbox.isValid());
    mSandbox.applyToEnvironment();
    mRec = std::make_unique<ChainRecorder>();
    // Only these slots hold a card in the shared recorder. The rows below rely on it: A02, A05,
    // A07 and A10 pass the presence check, while A00 and A03 are refused with an address error.
    for (int slot : { 2, 5, 7, 10 })
        mRec->manager().onCardsActualChanged(slot, true);
}

// Qt Test calls this before every data row. The row that tests a factory reset without its
// database deletes the file, and the plain freset row needs it, so it is written anew each time
// and the order of rows does not matter.
void TestSetCommand::init()
{
    QVERIFY(mSandbox.writeFile("app/ssu_default.db", "db"));
}

// Each row is a line, the user who sends it and the full list of steps. In those steps a line
// without an address counts as slot 18, the controller, just as one with A18 does. The operator is
// below the level of the set words, admin passes most of them, and some need security.
void TestSetCommand::lines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("expected");

    const QString op = "operator", adm = "admin", sec = "security", ghost = "ghost";
    const QString app = mSandbox.appDir();
    // A set line refused for its level leaves no user-log row, so the answer is the only step. A
    // refused register line differs: it does write a row, with slot -1.
    const QStringList refused { "reply(1,1) Not allowed to a user with this level!" };
    const QStringList unknown { "reply(1,1) Unknown command!" };
    // An address error is logged under the slot that was asked for, even one without a card or
    // outside the range: A19 gives "row 19" and then the answer.
    const auto address = [](int slot) {
        return QStringList { QString("row %1").arg(slot), "reply(1,1) Address error!" };
    };
    const QStringList complete { "row 18", "reply(1,1) Command complete" };
    const QStringList closed18 { "row 18", "close" };

    // Grammar.
    QTest::newRow("set alone") << "set" << sec << unknown;
    // A keyword takes at most four data words. The same word with four is accepted further down,
    // so the fifth alone makes the line unknown.
    QTest::newRow("five data words") << "set thr 1 2 3 4 5" << sec << unknown;
    QTest::newRow("trailing blank") << "set deb ON " << sec << unknown;
    QTest::newRow("Set") << "Set deb ON" << sec << unknown;
    QTest::newRow("A5 address") << "A5 set deb ON" << sec << unknown;

    // Level first, then address and presence.
    QTest::newRow("User") << "set freset" << op << refused;
    // Shows which check comes first: slot 19 does not exist, yet a user without an account gets
    // the level refusal and not the address error that admin gets in the next row.
    QTest::newRow("no account") << "A19 set deb ON" << ghost << refused;
    QTest::newRow("A19") << "A19 set deb ON" << adm << address(19);
    QTest::newRow("A03, no card") << "a03 set deb ON" << adm << address(3);
    QTest::newRow("A00, no card") << "A00 set thr 1" << adm << address(0);

    // Controller words bound to the controller address: address before level.
    QTest::newRow("set freset, Administrator") << "set freset" << adm << refused;
    // Slot 2 holds a card and the user's level is too low, so both checks would refuse. The
    // address error wins, which fixes their order for these words.
    QTest::newRow("A02 set freset, Administrator") << "A02 set freset" << adm << address(2);
    // A present card and a sufficient level are not enough here: the word belongs to the
    // controller, so any slot address with it is an address error.
    QTest::newRow("A05 set freset, present") << "A05 set freset" << sec << address(5);
    QTest::newRow("A02 set resthr") << "A02 set resthr" << sec << address(2);
    QTest::newRow("A02 set ssuDB") << "A02 set ssuDB" << sec << address(2);
    QTest::newRow("A10 set measreset") << "A10 set measreset" << sec << address(10);
    QTest::newRow("A07 set clearlog") << "A07 set clearlog Events" << sec << address(7);

    // Uploads and software replacement.
    QTest::newRow("ssuDB") << "set ssuDB" << sec
                           << QStringList { "row 18", "reply(1,0) ", "setfile " + app + "/ssu_rec.db" };
    // An upload word only as the whole keyword: a longer one is unknown.
    const QStringList unknownWord { "row 18", "reply(0,0) Unknown set param!", "close" };
    QTest::newRow("xssuDBy") << "A18 set xssuDBy" << sec << unknownWord;
    QTest::newRow("ssuConfigX") << "set ssuConfigX" << sec << unknownWord;
    QTest::newRow("ssuConfig") << "set ssuConfig" << sec
                               << QStringList { "row 18", "reply(1,0) ", "setfile " + app + "/ssuConfig.json" };
    QTest::newRow("cardsConfig") << "set cardsConfig" << sec
                                 << QStringList { "row 18", "reply(1,0) ", "setfile " + app + "/cardsConfig.json" };
    QTest::newRow("ssuDB, Administrator") << "set ssuDB" << adm << refused;
    // The keyword contains the letters "date", so it must be recognised before the clock word.
    // Otherwise this line would be answered with the wrong datetime format.
    QTest::newRow("updateBin holds date") << "set updateBin" << sec << complete;
    // Replacing the software needs the security level, although setting the clock is open to an
    // administrator, as the date rows further down show.
    QTest::newRow("updateBin, Administrator") << "set updateBin" << adm << refused;

    // Serial number.
    QTest::newRow("serialNum") << "A02 set serialNum 3 2024 17" << sec
                               << QStringList { "row 2", "frame 77 09 08 02 21 03 E8 07 11 00 00",
                                      "reply(1,1) Command complete" };
    // Number words left out count as 0 and the frame keeps its full length. Only the first word is
    // given here, so byte 03 is followed by zeros.
    QTest::newRow("serialNum, missing words")
        << "A02 set serialNum 3" << sec
        << QStringList { "row 2", "frame 77 09 08 02 21 03 00 00 00 00 00", "reply(1,1) Command complete" };
    // The largest values that fit: one byte for the first number and two for each of the others.
    // One more in the first or third (256, 65536) is a command error in the rows below, not a
    // value cut to its low bits.
    QTest::newRow("serialNum, limits") << "A02 set serialNum 255 65535 65535" << sec
                                       << QStringList { "row 2", "frame 77 09 08 02 21 FF FF FF FF FF 00",
                                              "reply(1,1) Command complete" };
    // The error is answered after the user-log row and no frame goes out, so a bad number never
    // reaches the card as a partly filled serial number.
    const QStringList commandError2 { "row 2", "reply(1,1) Command error" };
    QTest::newRow("serialNum w1 256") << "A02 set serialNum 256 1 1" << sec << commandError2;
    QTest::newRow("serialNum w2 70000") << "A02 set serialNum 1 70000 1" << sec << commandError2;
    QTest::newRow("serialNum w3 65536") << "A02 set serialNum 1 1 65536" << sec << commandError2;
    QTest::newRow("serialNum w2 -1") << "A02 set serialNum 1 -1 1" << sec << commandError2;
    QTest::newRow("serialNum w1 x") << "A02 set serialNum x" << sec << commandError2;
    // A leading plus sign is refused although +1 is in range: the words have to be plain digits,
    // which is stricter than an ordinary integer conversion.
    QTest::newRow("serialNum +1") << "A02 set serialNum +1" << sec << commandError2;
    QTest::newRow("serialNum, Administrator") << "A02 set serialNum 1" << adm << refused;

    // Tag words: list entry and row, code 116, the answer; errors answer
    // with a user-log row and send nothing else.
    const auto tag = [](const QString& table, int index, const QString& text, const QString& cmd, int slot) {
        return QStringList { QString("row %1").arg(slot),
            QString("save %1 [int:%2,QString:%3]").arg(table).arg(index).arg(text), cmd,
            "reply(1,1) Command complete" };
    };
    // The row is fixed to slot 18 because every line that uses this helper is sent without an
    // address.
    const auto tagError = [](const QString& text) { return QStringList { "row 18", "reply(1,1) " + text }; };
    QTest::newRow("A02 channelTags 9")
        << "A02 set channelTags 9 ClockIn" << adm << tag("TagsChans", 9, "ClockIn", "cmd 116 2 0 ['9','ClockIn']", 2);
    // A missing tag word is not an error: the empty text is stored and sent on, which is how a tag
    // is cleared.
    QTest::newRow("channelTags 3, no tag word")
        << "set channelTags 3" << sec << tag("TagsChans", 3, "", "cmd 116 18 0 ['3','']", 18);
    // Tag keywords are found inside a longer word, unlike the upload words above, which have to
    // match as a whole.
    QTest::newRow("xchannelTagsy") << "set xchannelTagsy 0 a" << adm
                                   << tag("TagsChans", 0, "a", "cmd 116 18 0 ['0','a']", 18);
    // Channel tags have the indices 0 to 9, so 10 is the first one refused. A missing or
    // non-numeric index gets the same answer as one out of range.
    QTest::newRow("channelTags 10") << "set channelTags 10 X" << adm << tagError("Wrong tag index!");
    QTest::newRow("channelTags -1") << "set channelTags -1 X" << adm << tagError("Wrong tag index!");
    QTest::newRow("channelTags x") << "set channelTags x X" << adm << tagError("Wrong tag index!");
    QTest::newRow("channelTags, no index") << "set channelTags" << adm << tagError("Wrong tag index!");
    QTest::newRow("OutTags 19") << "set OutTags 19 Out20" << adm
                                << tag("TagsOutput", 19, "Out20", "cmd 116 18 1 ['19','Out20']", 18);
    // Output tags run from 0 to 19, twice as many as channel tags, and have an error text of their
    // own.
    QTest::newRow("OutTags 20") << "set OutTags 20 x" << adm << tagError("Wrong output tag index!");
    QTest::newRow("OutTags -1") << "set OutTags -1 x" << adm << tagError("Wrong output tag index!");
    // The keyword contains both "mask" and "OutTags". The tag word has to be tried first, or the
    // line would be taken for an event mask.
    QTest::newRow("maskOutTags: OutTags first") << "set maskOutTags 1 x" << adm
                                                << tag("TagsOutput", 1, "x", "cmd 116 18 1 ['1','x']", 18);
    QTest::newRow("TagsDistr2") << "set TagsDistr2 5 West" << adm
                                << tag("TagsDistrib_2", 5, "West", "cmd 116 18 2 ['5','West','2']", 18);
    // The group is used in two forms: as a number it picks the table, so 03 leads to
    // TagsDistrib_3, while the command carries the text as typed, '03'.
    QTest::newRow("A07 TagsDistr03") << "A07 set TagsDistr03 19 East" << adm
                                     << tag("TagsDistrib_3", 19, "East", "cmd 116 7 2 ['19','East','03']", 7);
    // Three different errors: no group digits at all, a group outside 1 to 3, and an index outside
    // 0 to 19. When index and group are both wrong, the index is reported.
    QTest::newRow("TagsDistr, no group") << "set TagsDistr 5 West" << adm << tagError("Wrong channel!");
    QTest::newRow("TagsDistr4") << "set TagsDistr4 5 West" << adm << tagError("Wrong group tag distrib!");
    QTest::newRow("TagsDistr0") << "set TagsDistr0 5 West" << adm << tagError("Wrong group tag distrib!");
    QTest::newRow("TagsDistr1 20") << "set TagsDistr1 20 West" << adm << tagError("Wrong tag distrib index!");
    QTest::newRow("TagsDistr4 20: index first") << "set TagsDistr4 20 West" << adm
                                                << tagError("Wrong tag distrib index!");
    QTest::newRow("channelTags, User") << "set channelTags 1 x" << op << refused;
    QTest::newRow("A03 channelTags, no card") << "A03 set channelTags 1 x" << adm << address(3);

    // Event-level words: the store is asked and the card bus worker answers
    // once it is stored; errors answer without a user-log row.
    const auto level = [](const QString& request, int slot) {
        return QStringList { QString("row %1").arg(slot), "level " + request };
    };
    // A kind name is meant for lines to the controller. Together with a card address it gives an
    // empty answer, and neither a row nor a request.
    const QStringList emptyAnswer { "reply(1,1) " };
    QTest::newRow("A10 eve 12 MAJOR") << "A10 set eve 12 MAJOR" << adm << level("3 12 1 -1 0", 10);
    // Without a kind name the kind follows from the address, and the controller's own is 5. A name
    // in the line replaces it, as CardOutput does with 3 in the next row.
    QTest::newRow("eve 511 MAJOR") << "set eve 511 MAJOR" << sec << level("5 511 1 -1 0", 18);
    QTest::newRow("eve CardOutput 12 MINOR") << "set eve CardOutput 12 MINOR" << adm << level("3 12 2 -1 0", 18);
    // An unknown kind name is no error at this point: the request goes out with kind -1, and the
    // answer is left to the side that handles it.
    QTest::newRow("eve Foo 12 MAJOR") << "set eve Foo 12 MAJOR" << adm << level("-1 12 1 -1 0", 18);
    QTest::newRow("eveLevel 7 NOT_ALARM") << "A05 set eveLevel 7 NOT_ALARM" << adm << level("7 7 3 -1 0", 5);
    QTest::newRow("A10 eve CardOutput") << "A10 set eve CardOutput 12 MINOR" << adm << emptyAnswer;
    // Level names are case-sensitive. A wrong name and a missing one give the same answer.
    QTest::newRow("eve 12 major") << "set eve 12 major" << adm << QStringList { "reply(1,1) Wrong event level" };
    QTest::newRow("eve 12, no level") << "set eve 12" << adm << QStringList { "reply(1,1) Wrong event level" };
    QTest::newRow("eve x MAJOR") << "set eve x MAJOR" << adm << QStringList { "reply(1,1) Wrong event ID" };
    QTest::newRow("eve CardBM x MAJOR") << "set eve CardBM x MAJOR" << adm
                                         << QStringList { "reply(1,1) Wrong event ID" };
    // A mask request is the counterpart of a level request: the level stays -1 and the fourth
    // number carries the mask.
    QTest::newRow("mask 12 7") << "set mask 12 7" << adm << level("5 12 -1 7 0", 18);
    QTest::newRow("A05 mask 3 1") << "A05 set mask 3 1" << adm << level("7 3 -1 1 0", 5);
    QTest::newRow("mask CardGNSS 3 1") << "set mask CardGNSS 3 1" << adm << level("7 3 -1 1 0", 18);
    QTest::newRow("A05 mask CardGNSS") << "A05 set mask CardGNSS 3 1" << adm << emptyAnswer;
    QTest::newRow("mask 12 x") << "set mask 12 x" << adm << QStringList { "reply(1,1) Wrong mask value" };
    QTest::newRow("mask x 1") << "set mask x 1" << adm << QStringList { "reply(1,1) Wrong event ID" };
    // A reset names no single event, so event and level are both -1, the mask is 0 and the last
    // number is 1.
    QTest::newRow("resetMasks CardGNSS") << "set resetMasks CardGNSS" << adm << level("7 -1 -1 0 1", 18);
    QTest::newRow("resetMasks Foo") << "set resetMasks Foo" << adm << level("-1 -1 -1 0 1", 18);
    QTest::newRow("resetMasks, no kind") << "set resetMasks" << adm << level("-1 -1 -1 0 1", 18);
    QTest::newRow("A02 resetMasks") << "A02 set resetMasks CardInput" << adm << emptyAnswer;
    QTest::newRow("eve, User") << "set eve 12 MAJOR" << op << refused;

    // Thresholds.
    QTest::newRow("thr5") << "set thr5 1 2 3" << adm << QStringList { "row 18", "cmd 103 18 0 ['1','2','3']" };
    // The list is padded with empty text to three entries, so the receiver can read three
    // thresholds by position. A fourth is appended only when it is given.
    QTest::newRow("thr, two words") << "A07 set thr 1 2" << adm << QStringList { "row 7", "cmd 103 7 0 ['1','2','']" };
    QTest::newRow("threshold, four words")
        << "set threshold 1 2 3 4" << adm << QStringList { "row 18", "cmd 103 18 0 ['1','2','3','4']" };
    // The steps for a keyword that none of the controller's words takes: the line is logged,
    // answered as unknown and the session is closed.
    const QStringList unknownBm { "row 18", "reply(0,0) Unknown set param!", "close" };
    // thr5 and threshold are taken as threshold words, but these two longer words are not and fall
    // through to the dispatch by card kind, as does xeve.
    QTest::newRow("thrGPS: card kind") << "set thrGPS 1" << adm << unknownBm;
    QTest::newRow("thrresthr: card kind") << "set thrresthr" << sec << unknownBm;
    QTest::newRow("xeve: card kind") << "set xeve 12 MAJOR" << adm << unknownBm;
    QTest::newRow("resthr") << "set resthr" << sec << QStringList { "row 18", "cmd 108 18 0 []" };
    QTest::newRow("resthr, Administrator") << "set resthr" << adm << refused;

    // Clock: only a strict date and time reaches the shell.
    const QStringList wrongDate { "reply(1,1) Wrong datetime format! Use format yyyy.MM.dd-HH:mm:ss" };
    QTest::newRow("date day first") << "set date 15.03.2024" << adm << wrongDate;
    QTest::newRow("date empty") << "set date" << adm << wrongDate;
    // The form is right but February has no 30th day, so the value is checked as a real date and
    // not just against a pattern.
    QTest::newRow("date invalid day") << "set date 2024.02.30-10:00:00" << adm << wrongDate;
    // The value is placed between double quotes in a shell command. A quote inside it would end
    // the argument early and let the rest run as a command of its own, so the format check must
    // come before the shell.
    QTest::newRow("date with quote") << "set date 2024.03.15-10:00:00\";reboot" << adm << wrongDate;

    // Debug mode.
    QTest::newRow("deb ON") << "A07 set deb ON" << adm
                            << QStringList { "row 7", "frame 77 05 08 07 0E 01 00", "reply(1,1) Command complete" };
    QTest::newRow("deb OFF") << "A07 set deb OFF" << sec
                             << QStringList { "row 7", "frame 77 05 08 07 0E 00 00", "reply(1,1) Command complete" };
    QTest::newRow("deb on") << "A07 set deb on" << adm << QStringList { "row 7", "reply(1,1) Command error" };
    // The debug word is found inside a longer keyword, so this is a command error about the
    // missing ON or OFF and not an unknown parameter.
    QTest::newRow("begdebug") << "A07 set begdebug" << adm << QStringList { "row 7", "reply(1,1) Command error" };

    // Factory reset.
    QTest::newRow("freset") << "set freset" << sec << QStringList { "row 18", "frame 77 04 08 7F 0D 00", "fcreset" };

    // Measurement reset.
    const QStringList wrongChannel { "row 18", "reply(1,1) Wrong meas channel!" };
    // Without a channel word the value 255 is sent in place of a channel. Single channels run from
    // 0 to 19, so it cannot be confused with one.
    QTest::newRow("measreset") << "set measreset" << sec
                               << QStringList { "row 18", "measreset 255", "reply(1,1) Command complete" };
    QTest::newRow("measreset 19") << "set measreset 19" << sec
                                  << QStringList { "row 18", "measreset 19", "reply(1,1) Command complete" };
    QTest::newRow("measreset 0") << "set measreset 0" << sec
                                 << QStringList { "row 18", "measreset 0", "reply(1,1) Command complete" };
    QTest::newRow("measreset 20") << "set measreset 20" << sec << wrongChannel;
    QTest::newRow("measreset -1") << "set measreset -1" << sec << wrongChannel;
    QTest::newRow("measreset x") << "set measreset x" << sec << wrongChannel;
    QTest::newRow("measreset, Administrator") << "set measreset" << adm << refused;

    // Log clearing.
    QTest::newRow("clearlog Events") << "set clearlog Events" << sec
                                     << QStringList { "clear 'EventLog' -1", "row 18", "reply(1,1) Command complete" };
    // The date is read day first: 01.02.2024 is 1 February, and 1706745600 is its midnight in UTC.
    // Without a date the clear carries -1.
    QTest::newRow("clearlog Meas date") << "set clearlog Meas 01.02.2024" << sec
                                        << QStringList { "clear 'MeasLog' 1706745600", "row 18",
                                               "reply(1,1) Command complete" };
    // The clear goes out before the line's own user-log row. In the other order, clearing the user
    // log could take away the record of who cleared it.
    QTest::newRow("clearlog xUserx") << "set clearlog xUserx" << sec
                                     << QStringList { "clear 'UserLog' -1", "row 18", "reply(1,1) Command complete" };
    QTest::newRow("clearlog wrong date") << "set clearlog Meas 2024.02.01" << sec
                                         << QStringList { "reply(1,1) Wrong datetime format! Use format dd.MM.yyyy HH:mm:ss" };
    QTest::newRow("clearlog Foo") << "set clearlog Foo" << sec << QStringList { "row 18", "reply(1,1) Command error" };
    // The log name is checked before the date. With an unknown log the badly formed date is not
    // reported, while the same date after Meas is.
    QTest::newRow("clearlog Foo, date") << "set clearlog Foo 2024.02.01" << sec
                                        << QStringList { "row 18", "reply(1,1) Command error" };
    QTest::newRow("clearlog empty") << "set clearlog" << sec << QStringList { "row 18", "reply(1,1) Command error" };

    // Alarm confirmation and the card-kind dispatch.
    QTest::newRow("confirmAlarms") << "A10 set confirmAlarms" << adm << QStringList { "row 10", "cmd 115 10 0 []" };
    QTest::newRow("card word") << "A05 set mode 1" << adm
                               << QStringList { "row 5", "reply(0,0) Wrong mode value!", "close" };
    QTest::newRow("bootmode reaches the interpreter") << "A05 set bootmode" << sec << QStringList { "row 5", "close" };

    // Register access.
    QTest::newRow("R102") << "A05 R102" << adm
                          << QStringList { "row 5", "frame 77 07 02 05 00 01 02 00 00",
                                 "reply(1,1) Registry command sended" };
    // The first digit after W is the number of data bytes and the next two are the register, so
    // W20A is two bytes at 0A. The bytes are sent in reverse order: 12 34 goes out as 34 12.
    QTest::newRow("W20A 12 34") << "A05 W20A 12 34" << sec
                                << QStringList { "row 5", "frame 77 08 02 05 01 02 0A 34 12 00",
                                       "reply(1,1) Registry command sended" };
    // Written without a blank before the data, the same write gives a frame one zero byte longer,
    // and the length byte follows: 09 instead of 08.
    QTest::newRow("W20A1234") << "A05 W20A1234" << adm
                              << QStringList { "row 5", "frame 77 09 02 05 01 02 0A 34 12 00 00",
                                     "reply(1,1) Registry command sended" };
    // Five is the largest count: the line with count 6 below is an unknown command. The letters
    // for address and access may be lower case.
    QTest::newRow("a18 w531 five groups") << "a18 w531 01 02 03 04 05" << adm
                                          << QStringList { "row 18", "frame 77 0B 02 12 01 05 31 05 04 03 02 01 00",
                                                 "reply(1,1) Registry command sended" };
    // Register lines check the address range but not the presence of a card: the frame for slot 3
    // goes out although the slot is empty, whereas a set line to it is refused.
    QTest::newRow("register, absent card")
        << "A03 r1ff" << adm
        << QStringList { "row 3", "frame 77 07 02 03 00 01 FF 00 00", "reply(1,1) Registry command sended" };
    // A refused register line is logged with slot -1, not with the slot it named. The same holds
    // for an address out of range.
    QTest::newRow("register, User") << "A05 R102" << op
                                    << QStringList { "row -1", "reply(1,1) Not allowed to a user with this level!" };
    QTest::newRow("register, A19") << "A19 R102" << adm << QStringList { "row -1", "reply(1,1) Address error!" };
    QTest::newRow("register, blank inside") << "A05 R1 02" << adm << unknown;
    QTest::newRow("register, count 6") << "A05 R601" << adm << unknown;
    QTest::newRow("register, no address") << "R101" << adm << unknown;
    QTest::newRow("register, leading blank") << " A05 R102" << adm << unknown;
}

// All rows go through one recorder, so tags set by one row are still there in the next. The rows
// therefore compare only what a line sends; stored contents are tested with a fresh recorder.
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
    QTest::addColumn<QByteArray>("failing"); // commands the board refuses

    QTest::newRow("date") << "set date 2024.03.15-10:00:00" << true << QStringList { "row 18" }
                          << QStringList { "date -s \"2024.03.15-10:00:00\"", "hwclock -w -u",
                                           "/etc/init.d/S60zor restart" }
                          << QByteArray();
    // A clock the board does not take is not written to the hardware clock;
    // the service restarts all the same.
    QTest::newRow("date refused by the board")
        << "set date 2024.03.15-10:00:00" << true << QStringList { "row 18" }
        << QStringList { "date -s \"2024.03.15-10:00:00\"", "/etc/init.d/S60zor restart" } << QByteArray("date \n");
    // The answer is complete before the replacement runs. The clock line above has no answer at
    // all among its steps, only its row.
    QTest::newRow("updateBin") << "set updateBin" << true << QStringList { "row 18", "reply(1,1) Command complete" }
                               << QStringList { "/etc/init.d/S60zor replace" } << QByteArray();
    QTest::newRow("freset without the factory database")
        << "set freset" << false
        << QStringList { "row 18", "reply(1,1) Factory reset error! Default DB file didn't exists!!" } << QStringList()
        << QByteArray();
}

// Compares two records: the steps of the chain and the shell commands that the sandbox logged.
void TestSetCommand::clockAndUpdate()
{
    QFETCH(QString, line);
    QFETCH(bool, defaultDb);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, commands);
    QFETCH(QByteArray, failing);
    if (!defaultDb)
        QVERIFY(QFile::remove(mSandbox.appDir() + "/ssu_default.db"));
    // The command log also holds what earlier lines ran, so it is removed first and the comparison
    // sees this line's commands alone.
    QFile::remove(mSandbox.path("commands.log"));
    QFile::remove(mSandbox.path("failing-commands"));
    if (!failing.isEmpty())
        QVERIFY(mSandbox.writeFile("failing-commands", failing));
    QCOMPARE(mRec->parse(line, "security"), expected);
    QCOMPARE(mSandbox.commandsLog(), commands);
    // The list of failing commands would otherwise stay in the sandbox and make commands of a
    // later test fail.
    QFile::remove(mSandbox.path("failing-commands"));
}

// The answer to a line that changes what the store keeps waits for the
// store: it is held, and the change's mark follows every row of the line;
// a line whose only stored row is its user-log row waits for that row too;
// a line that stores nothing answers as before.
void TestSetCommand::changesWaitForTheStore_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("tag") << "set channelTags 3 North"
                         << "admin"
                         << QStringList { "row 18", "save TagsChans [int:3,QString:North]",
                                "cmd 116 18 0 ['3','North']", "held reply(1,1) Command complete", "mark" };
    QTest::newRow("clearlog") << "set clearlog User"
                              << "security"
                              << QStringList { "clear 'UserLog' -1", "row 18", "held reply(1,1) Command complete",
                                     "mark" };
    // There is no answer text yet, so an empty place is held for it. It is taken before the
    // request goes out, which keeps the answer in its turn however soon the other side has it.
    QTest::newRow("event level") << "set eve 511 MAJOR" << "security"
                                 << QStringList { "row 18", "held place", "level 5 511 1 -1 0", "mark" };
    QTest::newRow("account") << "user add carol Pw1 Administrator"
                             << "security"
                             << QStringList { "row 18", "save Users [QString:carol,QString:Pw1,int:1,int:0]",
                                    "logins add carol 'Pw1' 1 0", "held reply(1,1) Command complete", "mark" };
    QTest::newRow("tag refused") << "set channelTags 10 X"
                                 << "admin" << QStringList { "row 18", "held reply(1,1) Wrong tag index!", "mark" };
    // A read has no user-log row and nothing to store, so its answer is neither held nor followed
    // by a mark. It is empty because the fresh recorder knows no tags.
    QTest::newRow("get") << "get channelTags 3" << "operator" << QStringList { "reply(1,1) " };
    QTest::newRow("card setting") << "set measreset"
                                  << "security"
                                  << QStringList { "row 18", "measreset 255", "held reply(1,1) Command complete", "mark" };
}

void TestSetCommand::changesWaitForTheStore()
{
    QFETCH(QString, line);
    QFETCH(QString, user);
    QFETCH(QStringList, expected);
    // A recorder of its own, since showing holds changes the recorded text ("held reply" instead
    // of "reply") and would break the rows of lines(). No card is reported to it, so these lines
    // are addressed to the controller.
    ChainRecorder rec;
    rec.setShowHolds(true);
    QCOMPARE(rec.parse(line, user), expected);
}

// A network change (the port here) reaches the session worker, which moves
// the server, only once the store has stored it: not at the line, not on
// the word for an earlier change nor on a refusal; its answer's error line
// says that it takes effect once stored. A refusal (of the line's user-log
// row, at the store's cap) sends a mark of its own behind the change's
// parameter row, whose word moves the server; while it is not answered, a
// further refusal sends no other; a refused one is followed by another.
void TestSetCommand::networkChangeMovesOnceStored()
{
    ChainRecorder rec;
    // The test gives the store's word itself; otherwise the time between a change and its storing
    // could not be observed.
    rec.setAutoStore(false);
    rec.setShowHolds(true);
    QStringList held;
    // Only the last argument matters here: whether the held answer belongs to a change that takes
    // effect later. The list is not cleared, so it grows by one entry per line that is held.
    QObject::connect(&rec.manager(), &CommandsManager::sendStoredResult, &rec.manager(),
                     [&held](qintptr, qulonglong, QString, QString, bool, bool, bool effectWaits) {
                         held << (effectWaits ? "effect waits" : "in effect");
                     });
    QCOMPARE(rec.parse("set port 2323", "admin"),
             (QStringList { "row 18", "store '' '' '' 2323 ''", "held close", "mark" }));
    const qulonglong ticket = rec.lastMark();
    QVERIFY(ticket > 0);
    QCOMPARE(held, QStringList { "effect waits" });
    // The ticket before this one belongs to the time before the change. Neither its success nor
    // its refusal says anything about the port row, so nothing is sent.
    QCOMPARE(rec.stored(ticket - 1, true), QStringList());
    QCOMPARE(rec.stored(ticket - 1, false), QStringList());
    QCOMPARE(rec.stored(ticket, false), QStringList { "mark (other ticket)" });
    const qulonglong first = rec.lastMark();
    QVERIFY(first > ticket);
    // The refusal for the first ticket is repeated while the follow-up mark is still open, and it
    // must not send a second one.
    QCOMPARE(rec.stored(ticket, false), QStringList());
    QCOMPARE(rec.stored(first, false), QStringList { "mark (other ticket)" });
    const qulonglong second = rec.lastMark();
    QVERIFY(second > first);
    QCOMPARE(rec.stored(second, true), QStringList { "announce '' '' '' 2323 '' -1" });
    // The same word again gives nothing: the waiting change was used up by the announcement, so
    // the server is moved once.
    QCOMPARE(rec.stored(second, true), QStringList());

    // Refused, then a later change's word covers it.
    QCOMPARE(rec.parse("set port 2424", "admin"),
             (QStringList { "row 18", "store '' '' '' 2424 ''", "held close", "mark" }));
    QCOMPARE(rec.stored(rec.lastMark(), false), QStringList { "mark (other ticket)" });
    // The tag line's mark lies behind the port row, so its word covers both: 2424 is announced
    // although its own follow-up mark was never answered. The tag's answer is still "in effect",
    // because that flag describes the line itself and not what else is waiting.
    rec.parse("set channelTags 3 North", "admin");
    QCOMPARE(held, (QStringList { "effect waits", "effect waits", "in effect" }));
    QCOMPARE(rec.stored(rec.lastMark(), true), QStringList { "announce '' '' '' 2424 '' -1" });
    QCOMPARE(rec.stored(rec.lastMark(), true), QStringList());
    // A refused tag change is followed by a mark as well: its tag row waits.
    rec.parse("set channelTags 4 South", "admin");
    QCOMPARE(rec.stored(rec.lastMark(), false), QStringList { "mark (other ticket)" });
    QCOMPARE(rec.stored(rec.lastMark(), true), QStringList());
    // Nothing waits: a refusal sends no mark.
    QCOMPARE(rec.stored(rec.lastMark(), false), QStringList());
}

// In a storage outage a session may have 100 changes not stored, all
// sessions together 10,000: a further change is refused whole with a line
// that says so (nothing applied, no row, no mark), while reads are answered
// as always. A change gives its place back once the store has stored it.
void TestSetCommand::changesPastTheUnstoredBound_data()
{
    QTest::addColumn<int>("others"); // other sessions with 100 changes waiting each; 0: this one has 100
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("expected");
    const QStringList refused { "reply(1,1) Error, too many changes not stored yet, change not applied!" };
    QTest::newRow("tag") << 0 << "set channelTags 4 Late" << "admin" << refused;
    QTest::newRow("account") << 0 << "user add late Pw1 User" << "security" << refused;
    QTest::newRow("event level") << 0 << "set eve 511 MAJOR" << "security" << refused;
    QTest::newRow("network") << 0 << "set port 2323" << "admin" << refused;
    QTest::newRow("tag, whole bound") << 100 << "set channelTags 4 Late" << "admin" << refused;
    QTest::newRow("account, whole bound") << 100 << "user add late Pw1 User" << "security" << refused;
    // The read shows the text of the last accepted change to index 4: f4 when this session filled
    // the bound, o4 when the others did.
    QTest::newRow("read") << 0 << "get channelTags 4" << "operator" << QStringList { "reply(1,1) f4" };
    QTest::newRow("read, whole bound") << 100 << "get channelTags 4" << "operator" << QStringList { "reply(1,1) o4" };
    QTest::newRow("tag, 99 other sessions") << 99 << "set channelTags 4 Late" << "admin"
                                            << QStringList { "row 18", "save TagsChans [int:4,QString:Late]",
                                                   "cmd 116 18 0 ['4','Late']", "held reply(1,1) Command complete",
                                                   "mark" };
}

void TestSetCommand::changesPastTheUnstoredBound()
{
    QFETCH(int, others);
    QFETCH(QString, line);
    QFETCH(QString, user);
    QFETCH(QStringList, expected);
    ChainRecorder rec;
    // Without the store's word nothing gives a place back, so the waiting changes add up.
    rec.setAutoStore(false);
    rec.setShowHolds(true);
    CommandsManager& cm = rec.manager();
    // Session 9 (the recorder's) or the others: 100 tag changes each.
    qulonglong firstOfNine = 0;
    if (others == 0) {
        for (int i = 0; i < 100; ++i) {
            rec.parse(QString("set channelTags %1 f%1").arg(i % 10), "admin");
            if (i == 0)
                firstOfNine = rec.lastMark();
        }
    }
    // These lines go straight to the manager with session numbers from 100 on, since the
    // recorder's parse speaks only for session 9. With 100 others the whole bound is full while
    // session 9 itself has no change waiting.
    for (int session = 100; session < 100 + others; ++session) {
        for (int i = 0; i < 100; ++i)
            cm.onParseData(QString("set channelTags %1 o%1").arg(i % 10), session, "admin", "10.0.0.6");
    }
    // Taken after the filling and before the line, so that the comparison below shows a change
    // made by the refused line alone.
    const QString tagBefore = cm.tags(0).value(4);
    QCOMPARE(rec.parse(line, user), expected);
    if (expected.first().contains("not applied")) {
        // A last mark of 0 means that the line sent none. Together with the unchanged tag and the
        // missing account it shows that the refusal came before anything was applied.
        QCOMPARE(rec.lastMark(), qulonglong(0));
        QCOMPARE(cm.tags(0).value(4), tagBefore);
        QVERIFY(cm.account("late").name.isEmpty());
        // Its place comes back only once the store stores the waiting
        // ones: a change whose log row the store refused at its cap still
        // has its other rows waiting, and counts on.
        if (others == 0) {
            rec.stored(firstOfNine, false);
            QCOMPARE(rec.parse(line, user), expected);
        }
        // The highest possible ticket covers every mark sent so far, so all places come back at
        // once and the same line is now accepted.
        rec.stored(qulonglong(-1), true);
        QVERIFY(rec.parse(line, user) != expected);
    }
}

// A tag shows in the get command from the next line on; a refused one
// changes nothing.
void TestSetCommand::tagListsChangeAtOnce()
{
    ChainRecorder rec;
    // The table holds index 5 twice, and the later row wins: the get below answers Start, not
    // first.
    rec.manager().onTableReaded({ { 5, "first" }, { 5, "Start" } }, "TagsDistrib_2");
    QCOMPARE(rec.parse("get TagsDistr2 5", "operator"), QStringList { "reply(1,1) Start" });
    rec.parse("set TagsDistr2 5 West", "admin");
    // Index 20 is past the end and group 4 in the next line does not exist. Both are refused, and
    // the reads below show that West at index 5 is untouched.
    rec.parse("set TagsDistr2 20 East", "admin");
    rec.parse("set TagsDistr4 5 East", "admin");
    QCOMPARE(rec.parse("get TagsDistr2 5", "operator"), QStringList { "reply(1,1) West" });
    // Channel tags are list 0 and output tags list 1, so distribution group 2 is list 3. The
    // neighbouring lists, 2 and 4, are checked to stay empty, which would reveal a group number
    // off by one.
    QCOMPARE(rec.manager().tags(3).value(5), QString("West"));
    QCOMPARE(rec.manager().tags(2).value(5), QString());
    QCOMPARE(rec.manager().tags(4).value(5), QString());
    rec.parse("set channelTags 9 ClockIn", "admin");
    rec.parse("set channelTags 9", "admin");
    QCOMPARE(rec.parse("get channelTags 9", "operator"), QStringList { "reply(1,1) " });
    rec.parse("set OutTags 19 Out20", "admin");
    QCOMPARE(rec.parse("get OutTags 19", "operator"), QStringList { "reply(1,1) Out20" });
}

// Checks the frame bytes without the chain. The second byte counts the bytes after it, and fromHex
// skips blanks, so the expected text can be grouped by field.
void TestSetCommand::frames()
{
    // Two-byte numbers go low byte first: 2024 is 07E8 and is sent as e8 07, and 17 is sent as 11
    // 00. The byte 02 after 08 is the slot.
    QCOMPARE(setcmd::serialNumFrame(2, 3, 2024, 17), QByteArray::fromHex("7709080221 03e807 1100 00"));
    QCOMPARE(setcmd::debugFrame(7, true), QByteArray::fromHex("770508070e0100"));
    // Takes no slot: the place where the other two frames carry it always holds 7f.
    QCOMPARE(setcmd::factoryResetFrame(), QByteArray::fromHex("7704087f0d00"));
}

void TestSetCommand::uploadLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("file"); // empty: no upload

    QTest::newRow("ssuDB") << "set ssuDB" << "ssu_rec.db";
    QTest::newRow("ssuConfig, addressed") << "A18 set ssuConfig" << "ssuConfig.json";
    QTest::newRow("cardsConfig") << "set cardsConfig" << "cardsConfig.json";
    QTest::newRow("inside a keyword") << "set xssuDBy" << "";
    QTest::newRow("a longer keyword") << "set ssuConfigX" << "";
    // Two upload words joined together are one keyword that equals neither, so there is no upload,
    // although both names occur in it.
    QTest::newRow("two upload words") << "set ssuConfigssuDB" << "";
    // The name of an upload word in the data is ordinary text. Only the keyword decides, so such a
    // line must not be taken for the start of a file transfer.
    QTest::newRow("a tag text") << "set channelTags 1 ssuDB" << "";
    QTest::newRow("a GNSS setting") << "A04 set AdvSetMode ssuConfig" << "";
    QTest::newRow("a value") << "A04 set AdvSetMode Accum_cardsConfig" << "";
    // The trailing blank breaks the grammar of a set line, so the line is no upload although its
    // keyword would be one.
    QTest::newRow("no set grammar") << "set ssuConfig " << "";
    QTest::newRow("a get line") << "get ssuDB" << "";
}

void TestSetCommand::uploadLines()
{
    QFETCH(QString, line);
    QFETCH(QString, file);
    setcmd::SetLine set;
    QCOMPARE(setcmd::isUploadLine(line), !file.isEmpty());
    // Only a line that matches the grammar has a keyword to look up. For the others, the blank at
    // the end and the get line, the check of isUploadLine above is the whole test.
    if (setcmd::match(line, set))
        QCOMPARE(setcmd::uploadFile(set.keyword), file);
}

// Gives the test a main with a core application only, so it runs without a display. The moc file
// is included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestSetCommand)
#include "tst_setcommand.moc"
