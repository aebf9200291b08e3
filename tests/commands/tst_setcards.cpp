// The set command on input, output, distribution and generator cards
// through the interpreter's parse chain, without a thread: per line and
// level the user-log row, the frames (placeholder last), the numbered
// commands and the replies, in the order they are sent. Every slot of these
// kinds holds a card.

#include "chainrecorder.h"

#include <QTest>
#include <QSignalSpy>

#include <memory>

// Each data function calls columns() and adds its rows, and the slot of the same name calls run()
// once per row. The rows share one recorder, whose card slots are filled once in initTestCase()
// and not changed afterwards by the code here.
class TestSetCards : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void inputCards_data();
    void inputCards();
    void outputCards_data();
    void outputCards();
    void generatorCards_data();
    void generatorCards();

private:
    // Declared outside the slots section, because Qt Test would otherwise run these two helpers as
    // tests.
    void columns();
    void run();
    // Created in initTestCase() and freed with the test object, so no cleanup slot is needed.
    std::unique_ptr<ChainRecorder> mRec;
};

namespace {

const QString Adm = "admin", Sec = "security";

// A frame, then "Command complete" and the closing reply, and the row.
QStringList sent(const QString& frame, int slot)
{
    // The row comes first although the frame is what the command is about: the recorder lists
    // things in the order they are sent. A command that closes without "Command complete", such as
    // resdefault, cannot use this helper.
    return { QString("row %1").arg(slot), "frame " + frame, "reply(0,0) Command complete", "close" };
}

// A text with the closing reply: no frame, a row.
QStringList replied(const QString& text, int slot)
{
    return { QString("row %1").arg(slot), "reply(0,0) " + text, "close" };
}

// For values that are dropped without any text: the user sees only the end of the command.
QStringList closedOnly(int slot)
{
    return { QString("row %1").arg(slot), "close" };
}

// A numbered command and the row: the card bus worker answers.
QStringList handedOn(const QString& command, int slot)
{
    // The command text holds the number, the slot, the channel (0 where the keyword has none) and
    // the list of words, as in "106 1 2 ['sbECRC','ON']" for channel 2 of slot 1.
    return { QString("row %1").arg(slot), "cmd " + command };
}

// No row in front: the level is checked before the user-log row is sent.
const QStringList Refused { "reply(1,1) Not allowed to a user with this level!" };

} // namespace

void TestSetCards::initTestCase()
{
    mRec = std::make_unique<ChainRecorder>();
    // Marks slots 0 to 17 as holding a card, except 4 and 5, which no line here addresses. Slot 18
    // is the management block and is not part of the loop.
    for (int slot = 0; slot < 18; ++slot) {
        if (slot != 4 && slot != 5)
            mRec->manager().onCardsActualChanged(slot, true);
    }
}

void TestSetCards::columns()
{
    // The rows stream line, user and expected in this order, so a change here has to be made in
    // the rows and in run() as well.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("expected");
}

void TestSetCards::run()
{
    QFETCH(QString, line);
    QFETCH(QString, user);
    QFETCH(QStringList, expected);
    // Compares the complete list, so an extra entry or a changed order fails the row just as a
    // wrong text does.
    QCOMPARE(mRec->parse(line, user), expected);
}

void TestSetCards::inputCards_data()
{
    // The columns must exist before the first newRow, which needs them to hold its values.
    columns();
    // Signal type: the first word contained wins, any case.
    QTest::newRow("typ2 2048khz") << "A01 set typ2 2048khz" << Adm << sent("77 06 08 01 04 02 02 00", 1);
    // The text "10mhz" does not contain "1mhz" because of the 0 in between, so a search by
    // containment can tell the two apart: 04 here, 01 for 1MHZ. In the frame, 01 is the slot, the
    // next 04 the command, and 02 the channel.
    QTest::newRow("typ2 10Mhz is not 1Mhz") << "A01 set typ2 10Mhz" << Adm << sent("77 06 08 01 04 02 04 00", 1);
    QTest::newRow("typ1 1MHZ") << "A01 set typ1 1MHZ" << Adm << sent("77 06 08 01 04 01 01 00", 1);
    QTest::newRow("typ3 off") << "A01 set typ3 off" << Adm << sent("77 06 08 01 04 03 00 00", 1);
    QTest::newRow("typ3 5mhz") << "A01 set typ3 5mhz" << Adm << sent("77 06 08 01 04 03 03 00", 1);
    QTest::newRow("typ4 e1") << "A01 set typ4 e1" << Adm << sent("77 06 08 01 04 04 05 00", 1);
    // The channel digits are read as a number, so 04 is channel 4.
    QTest::newRow("typ04 Auto") << "A01 set typ04 Auto" << Adm << sent("77 06 08 01 04 04 06 00", 1);
    // Both off and e1 are contained. The result is the code of off, although e1 is written first,
    // so the order of the tests decides and not the order in the value.
    QTest::newRow("typ off-e1: first") << "A01 set typ2 e1-off" << Adm << sent("77 06 08 01 04 02 00 00", 1);
    QTest::newRow("typ T1") << "A01 set typ2 T1" << Adm << replied("Wrong typ value!", 1);
    // A missing value fails like an unknown word.
    QTest::newRow("typ no word") << "A01 set typ2" << Adm << replied("Wrong typ value!", 1);

    // Threshold, SSM bit and quality: a later word replaces an earlier one.
    QTest::newRow("STS1 none-low") << "A00 set STS1 none-low" << Adm << sent("77 06 08 00 03 01 02 00", 0);
    QTest::newRow("STS1 High") << "A00 set STS1 High" << Adm << sent("77 06 08 00 03 01 01 00", 0);
    // Two words in one value still give a single code and no error.
    QTest::newRow("STS1 ignore-none") << "A00 set STS1 ignore-none" << Adm << sent("77 06 08 00 03 01 03 00", 0);
    QTest::newRow("STS1 xyz") << "A00 set STS1 xyz" << Adm << replied("Wrong STS value!", 0);
    // Upper and lower case are both accepted, here and in the next row.
    QTest::newRow("ssmB2 SA8") << "A00 set ssmB2 SA8" << Adm << sent("77 06 08 00 05 02 04 00", 0);
    QTest::newRow("ssmB2 sa6sa4") << "A00 set ssmB2 sa6sa4" << Adm << sent("77 06 08 00 05 02 02 00", 0);
    QTest::newRow("ssmB2 sa9") << "A00 set ssmB2 sa9" << Adm << replied("Wrong ssmBit value!", 0);
    QTest::newRow("ssm3 SSU_L") << "A00 set ssm3 SSU_L" << Adm << sent("77 06 08 00 07 03 08 00", 0);
    // 0F is the code of dnu. It is sent although prc stands last in the value, so the place in the
    // table decides.
    QTest::newRow("ssm3 dnu-prc: table order") << "A00 set ssm3 dnu-prc" << Adm << sent("77 06 08 00 07 03 0F 00", 0);
    // "none" is a real quality word with code 00, and must not be confused with a word that was
    // not found.
    QTest::newRow("ssm3 none") << "A00 set ssm3 none" << Adm << sent("77 06 08 00 07 03 00 00", 0);
    QTest::newRow("ssm3 xyz") << "A00 set ssm3 xyz" << Adm << replied("Wrong SSM value!", 0);

    // Wait-to-restore time in units of 5, one byte.
    QTest::newRow("wtRT1 300") << "A02 set wtRT1 300" << Adm << sent("77 06 08 02 02 01 3C 00", 2);
    QTest::newRow("wtRT1 0") << "A02 set wtRT1 0" << Adm << sent("77 06 08 02 02 01 00 00", 2);
    // The highest time that fits: 1279 / 5 is 255 (FF) with the remainder dropped. In the same way
    // 300 gives 60, which is 3C.
    QTest::newRow("wtRT1 1279") << "A02 set wtRT1 1279" << Adm << sent("77 06 08 02 02 01 FF 00", 2);
    // 1280 / 5 is 256, which no longer fits the byte. It is refused, since cutting it to one byte
    // would send 0.
    QTest::newRow("wtRT1 1280") << "A02 set wtRT1 1280" << Adm << replied("Wrong wtRT value!", 2);
    QTest::newRow("wtRT1 -5") << "A02 set wtRT1 -5" << Adm << replied("Wrong wtRT value!", 2);
    QTest::newRow("wtRT1 abc") << "A02 set wtRT1 abc" << Adm << replied("Wrong wtRT value!", 2);
    QTest::newRow("wtRT1 no word") << "A02 set wtRT1" << Adm << replied("Wrong wtRT value!", 2);
    // The word contains wtRT but has a command byte of its own, 09 instead of 02, and needs no
    // value; 00 is sent in its place.
    QTest::newRow("reswtRT4") << "A02 set reswtRT4" << Adm << sent("77 06 08 02 09 04 00 00", 2);

    // Measurement mode: ON or OFF as written, else the closing reply alone.
    QTest::newRow("meaM4 ON") << "A03 set meaM4 ON" << Adm << sent("77 06 08 03 01 04 01 00", 3);
    QTest::newRow("meaM4 OFF") << "A03 set meaM4 OFF" << Adm << sent("77 06 08 03 01 04 00 00", 3);
    // Lower case is not accepted here, and unlike a wrong wtRT value it brings no error text.
    QTest::newRow("meaM4 on") << "A03 set meaM4 on" << Adm << closedOnly(3);
    QTest::newRow("meaM4 maybe") << "A03 set meaM4 maybe" << Adm << closedOnly(3);

    // E1 sensibilities and Elsb go to the card bus worker with the channel.
    QTest::newRow("sbECRC2 ON") << "A01 set sbECRC2 ON" << Adm << handedOn("106 1 2 ['sbECRC','ON']", 1);
    // The keyword is handed on without its digits, and the channel goes into its own field. One
    // command number, 106, thus serves the different sb words, and the worker tells them apart by
    // the first list entry.
    QTest::newRow("sbATE1 3") << "A01 set sbATE1 3" << Adm << handedOn("106 1 1 ['sbATE','3']", 1);
    QTest::newRow("sbEMC3 OFF") << "A01 set sbEMC3 OFF" << Adm << handedOn("106 1 3 ['sbEMC','OFF']", 1);
    QTest::newRow("sbECS4 1") << "A01 set sbECS4 1" << Adm << handedOn("106 1 4 ['sbECS','1']", 1);
    // The leading zero is dropped from the channel as with typ04.
    QTest::newRow("sbEHDB02 0") << "A01 set sbEHDB02 0" << Adm << handedOn("106 1 2 ['sbEHDB','0']", 1);
    // Elsb has its own number, 107, so the list holds the value alone.
    QTest::newRow("Elsb3 255") << "A01 set Elsb3 255" << Adm << handedOn("107 1 3 ['255']", 1);
    // The parse chain does not refuse a missing value here; it passes an empty word to the worker.
    QTest::newRow("Elsb1 no word") << "A01 set Elsb1" << Adm << handedOn("107 1 1 ['']", 1);

    // Keywords: a piece of the word list that is no entry is unknown; a
    // keyword outside the list is refused with the same text, unlogged.
    QTest::newRow("ss2") << "A01 set ss2 1" << Adm << replied("Unknown set param!", 1);
    QTest::newRow("mode2") << "A01 set mode2 1" << Adm << replied("Unknown set param!", 1);
    QTest::newRow("ssmThr2") << "A01 set ssmThr2 1" << Adm << replied("Unknown set param!", 1);
    // With channel digits the word is no longer the factory reset, even for a user with the
    // Security level.
    QTest::newRow("resdefault2") << "A01 set resdefault2" << Sec << replied("Unknown set param!", 1);
    // The text equals that of the rows above, but no row is sent, so replied() cannot be used.
    QTest::newRow("TYP2: case counts") << "A01 set TYP2 E1" << Adm
                                       << QStringList { "reply(0,0) Unknown set param!", "close" };
    QTest::newRow("xyz2") << "A01 set xyz2 1" << Adm << QStringList { "reply(0,0) Unknown set param!", "close" };

    // Channels 1 to 4, checked after the keyword and the value.
    QTest::newRow("typ9 E1") << "A01 set typ9 E1" << Adm << replied("Wrong channel!", 1);
    QTest::newRow("typ0 E1") << "A01 set typ0 E1" << Adm << replied("Wrong channel!", 1);
    // Two zeros are read as channel 0, below the first valid one.
    QTest::newRow("typ00 E1") << "A01 set typ00 E1" << Adm << replied("Wrong channel!", 1);
    // 300 is a valid time, so the channel is what gets reported.
    QTest::newRow("wtRT5 300") << "A02 set wtRT5 300" << Adm << replied("Wrong channel!", 2);
    QTest::newRow("reswtRT99") << "A02 set reswtRT99" << Adm << replied("Wrong channel!", 2);
    // The channel is also checked for the commands of the worker, before anything is handed on.
    QTest::newRow("sbATE5 1") << "A01 set sbATE5 1" << Adm << replied("Wrong channel!", 1);
    QTest::newRow("Elsb0 1") << "A01 set Elsb0 1" << Adm << replied("Wrong channel!", 1);
    // Value and channel are both wrong, and only the value is reported.
    QTest::newRow("typ9 T1: the value first") << "A01 set typ9 T1" << Adm << replied("Wrong typ value!", 1);
    // The wrong value closes the command silently, so the bad channel never gets mentioned.
    QTest::newRow("meaM9 on: the value first") << "A03 set meaM9 on" << Adm << closedOnly(3);
    // An unknown keyword ends the line before value and channel are looked at, and without a row.
    QTest::newRow("xyz9: the keyword first") << "A01 set xyz9 1" << Adm
                                             << QStringList { "reply(0,0) Unknown set param!", "close" };

    // Without channel digits: reset and defaults, Security only.
    QTest::newRow("typ") << "A01 set typ E1" << Adm << replied("Unknown set param!", 1);
    QTest::newRow("reset all, Administrator") << "A01 set reset all" << Adm << Refused;
    // The frame is one byte longer than that of an output card (06 instead of 05), with an extra
    // 00 before the placeholder. The two forms cannot be swapped.
    QTest::newRow("reset all") << "A01 set reset all" << Sec << sent("77 06 08 01 00 01 00 00", 1);
    QTest::newRow("reset") << "A01 set reset" << Sec << sent("77 06 08 01 00 00 00 00", 1);
    // Only "all" in lower case selects the variant with 01; "All" is treated like a plain reset.
    QTest::newRow("reset All") << "A01 set reset All" << Sec << sent("77 06 08 01 00 00 00 00", 1);
    QTest::newRow("resdefault, Administrator") << "A01 set resdefault" << Adm << Refused;
    // Closes without "Command complete", hence the list written out by hand.
    QTest::newRow("resdefault") << "A01 set resdefault" << Sec
                                << QStringList { "row 1", "frame 77 06 08 01 0D 00 00 00", "close" };
    // The word is known, but not for this slot, so the answer is an address error and not "Unknown
    // set param!". The row has already been sent by then.
    QTest::newRow("resthr stays a controller word")
        << "A01 set resthr" << Sec << QStringList { "row 1", "reply(1,1) Address error!" };
}

void TestSetCards::inputCards()
{
    run();
}

void TestSetCards::outputCards_data()
{
    columns();
    // An Administrator may reset an output card, while an input card demands Security. The slot is
    // sent in hex, so 10 appears as 0A.
    QTest::newRow("reset all") << "A10 set reset all" << Adm << sent("77 05 08 0A 00 01 00", 10);
    QTest::newRow("A12 reset") << "A12 set reset" << Adm << sent("77 05 08 0C 00 00 00", 12);
    // Takes no value, so the frame has only the slot, the command byte and the placeholder after
    // 08, and the length is 04.
    QTest::newRow("swAct") << "A14 set swAct" << Adm << sent("77 04 08 0E 03 00", 14);
    QTest::newRow("mode passive") << "A11 set mode passive" << Adm << sent("77 04 08 0B 01 00", 11);
    // The word is searched for inside the value and in any case.
    QTest::newRow("mode toPASSIVE") << "A11 set mode toPASSIVE" << Adm << sent("77 04 08 0B 01 00", 11);
    // A mode other than passive sends no frame and no error text.
    QTest::newRow("mode Active") << "A11 set mode Active" << Adm << closedOnly(11);

    // Signal type of one output: the type word first, then the output.
    QTest::newRow("typ1 E1") << "A10 set typ1 E1" << Adm << sent("77 05 08 0A 02 40 00", 10);
    // Type and output share one byte: the type times 32 plus the output counted from 0. Here that
    // is 1 * 32 + 19 = 51, or 33 in hex; E1 on output 1 gives 2 * 32 + 0 = 64, or 40.
    QTest::newRow("typ20 2048khz") << "A10 set typ20 2048khz" << Adm << sent("77 05 08 0A 02 33 00", 10);
    // Off has type 0, so only the output remains: 3 - 1 = 2.
    QTest::newRow("typ3 Off") << "A17 set typ3 Off" << Adm << sent("77 05 08 11 02 02 00", 17);
    QTest::newRow("typ0 E1") << "A10 set typ0 E1" << Adm << replied("Wrong channel!", 10);
    // Outputs are written 1 to 20 here, so 0 and 21 are the first values outside.
    QTest::newRow("typ21 E1") << "A10 set typ21 E1" << Adm << replied("Wrong channel!", 10);
    QTest::newRow("typ5 T1") << "A10 set typ5 T1" << Adm << replied("Wrong typ value!", 10);
    // As on the input cards, the wrong value is reported before the wrong channel.
    QTest::newRow("typ99 T1") << "A10 set typ99 T1" << Adm << replied("Wrong typ value!", 10);
    QTest::newRow("mode2 Passive") << "A10 set mode2 Passive" << Adm << replied("Unknown set param!", 10);
    // Digits after a word that takes no channel make it unknown, even for a user with the Security
    // level.
    QTest::newRow("reset1") << "A10 set reset1" << Sec << replied("Unknown set param!", 10);

    // Outputs at holdover: output 0 to 19, +32 when enabled; the two
    // errors are answers that end the line unlogged.
    QTest::newRow("enableOutAtHoldover 19 1") << "A10 set enableOutAtHoldover 19 1" << Adm
                                              << sent("77 06 08 0A 04 33 00 00", 10);
    // Enabled adds 32 to the output: 19 with 1 gives 51, or 33 in hex, while 3 with 0 stays 03.
    QTest::newRow("enableOut 3 0") << "A10 set enableOut 3 0" << Adm << sent("77 06 08 0A 04 03 00 00", 10);
    // Any positive number enables, so 7 has the effect of 1 and the byte is 32, or 20 in hex.
    QTest::newRow("enableOut 0 7") << "A13 set enableOut 0 7" << Adm << sent("77 06 08 0D 04 20 00 00", 13);
    // The keyword is found inside a longer word. The byte is 1 + 32 = 33, or 21 in hex.
    QTest::newRow("xenableOuty 1 1") << "A10 set xenableOuty 1 1" << Adm << sent("77 06 08 0A 04 21 00 00", 10);
    // Outputs count from 0 here, so 20 is already too high, although typ20 above is valid.
    QTest::newRow("enableOut 20 1") << "A10 set enableOut 20 1" << Adm
                                    << QStringList { "reply(1,1) Wrong out number!" };
    QTest::newRow("enableOut -1 1") << "A10 set enableOut -1 1" << Adm
                                    << QStringList { "reply(1,1) Wrong out number!" };
    QTest::newRow("enableOut x 1") << "A10 set enableOut x 1" << Adm << QStringList { "reply(1,1) Wrong out number!" };
    // A negative number is refused and not taken as "not zero".
    QTest::newRow("enableOut 3 -1") << "A10 set enableOut 3 -1" << Adm
                                    << QStringList { "reply(1,1) Wrong enable number!" };
    // A missing second word fails with the same text as a wrong one.
    QTest::newRow("enableOut 3") << "A10 set enableOut 3" << Adm << QStringList { "reply(1,1) Wrong enable number!" };

    // On/off words: "ON" as written, anything else is off.
    QTest::newRow("ssmRAI on") << "A10 set ssmRAI on" << Adm << sent("77 06 08 0A 07 00 00 00", 10);
    QTest::newRow("ssmRAI ON") << "A10 set ssmRAI ON" << Adm << sent("77 06 08 0A 07 01 00 00", 10);
    QTest::newRow("enableBypass ON") << "A10 set enableBypass ON" << Adm << sent("77 06 08 0A 11 01 00 00", 10);
    // "ON" only has to be contained in the value.
    QTest::newRow("enableSSM xONx") << "A15 set enableSSM xONx" << Adm << sent("77 06 08 0F 12 01 00 00", 15);
    QTest::newRow("ssmAuto OFF") << "A16 set ssmAuto OFF" << Adm << sent("77 06 08 10 14 00 00 00", 16);
    // The frame is one byte shorter than those of the other on/off words, with length 05.
    QTest::newRow("enableThrs ON") << "A10 set enableThrs ON" << Adm << sent("77 05 08 0A 0B 01 00", 10);
    QTest::newRow("enableThrs OFF") << "A10 set enableThrs OFF" << Adm << sent("77 05 08 0A 0B 00 00", 10);
    QTest::newRow("enableThrs on") << "A10 set enableThrs on" << Adm << replied("Wrong set banThrs param!", 10);
    // Unlike ssmRAI, this word compares the whole value, so "ONE" is refused although it contains
    // "ON".
    QTest::newRow("enableThrs ONE") << "A10 set enableThrs ONE" << Adm << replied("Wrong set banThrs param!", 10);

    // Numbered commands.
    QTest::newRow("priBypass 3 5") << "A10 set priBypass 3 5" << Adm << handedOn("101 10 0 ['3','5']", 10);
    // Ten values separated by commas set the whole list at once. They are handed on as one word
    // and not split into ten.
    QTest::newRow("priBypass ten") << "A10 set priBypass 1,2,3,4,5,6,7,8,9,10" << Adm
                                   << handedOn("101 10 0 ['1,2,3,4,5,6,7,8,9,10']", 10);
    // Nine commas make ten empty pieces. Only their number is checked here, so the empty list is
    // handed on.
    QTest::newRow("priBypass ten empty") << "A12 set priBypass ,,,,,,,,," << Adm
                                         << handedOn("101 12 0 [',,,,,,,,,']", 12);
    // One word with fewer than ten pieces is neither a full list nor a pair of index and priority.
    QTest::newRow("priBypass 1,2,3") << "A10 set priBypass 1,2,3" << Adm << replied("Wrong priS params!", 10);
    QTest::newRow("priBypass alone") << "A10 set priBypass" << Adm << replied("Wrong priS params!", 10);
    // In the two-word form both words must be numbers, and each has its own error text.
    QTest::newRow("priBypass x 5") << "A10 set priBypass x 5" << Adm << replied("Wrong priS index!", 10);
    QTest::newRow("priBypass 3 y") << "A10 set priBypass 3 y" << Adm << replied("Wrong priS priority!", 10);
    // The quality word is handed on as written and is not turned into a code here.
    QTest::newRow("ssm SSU_T") << "A10 set ssm SSU_T" << Adm << handedOn("102 10 0 ['SSU_T']", 10);
    QTest::newRow("allchanthrs 7") << "A10 set allchanthrs 7" << Adm << handedOn("104 10 0 ['7']", 10);
    // "all" is a short form of allchanthrs: the same number 104 with the same list.
    QTest::newRow("A12 all 7") << "A12 set all 7" << Adm << handedOn("104 12 0 ['7']", 12);

    // The factory defaults need Security, although the plain reset of this card does not.
    QTest::newRow("resdefault, Administrator") << "A10 set resdefault" << Adm << Refused;
    QTest::newRow("resdefault") << "A11 set resdefault" << Sec
                                << QStringList { "row 11", "frame 77 06 08 0B 0D 00 00 00", "close" };
    QTest::newRow("unknown") << "A10 set foo 1" << Adm << replied("Unknown set param!", 10);
}

void TestSetCards::outputCards()
{
    run();
}

void TestSetCards::generatorCards_data()
{
    columns();
    QTest::newRow("reset all") << "A06 set reset all" << Adm << sent("77 05 08 06 00 01 00", 6);
    QTest::newRow("reset, Administrator") << "A06 set reset" << Adm << sent("77 05 08 06 00 00 00", 6);
    // Has a command byte and a frame length of its own, so it is not taken for one of the reset
    // words.
    QTest::newRow("resReg") << "A07 set resReg" << Adm << sent("77 04 08 07 01 00", 7);
    QTest::newRow("swActSlot") << "A09 set swActSlot" << Adm << sent("77 04 08 09 03 00", 9);

    // Generator mode: AUTO 0, MANUAL n*8+1, FORCE 2; a later test wins.
    QTest::newRow("gmode auto") << "A06 set gmode auto" << Adm << sent("77 05 08 06 02 00 00", 6);
    // The digit after the keyword is ignored; the channel for MANUAL comes as a separate word.
    QTest::newRow("gmode3 AUTO: no channel") << "A06 set gmode3 AUTO" << Adm << sent("77 05 08 06 02 00 00", 6);
    QTest::newRow("gmode MANUAL 3") << "A06 set gmode MANUAL 3" << Adm << sent("77 05 08 06 02 19 00", 6);
    // The highest channel that fits one byte: 31 * 8 + 1 = 249, or F9. Channel 3 gives 25, or 19
    // in hex.
    QTest::newRow("gmode manual 31") << "A06 set gmode manual 31" << Adm << sent("77 05 08 06 02 F9 00", 6);
    // 32 * 8 + 1 = 257 would not fit the byte, so the channel is refused.
    QTest::newRow("gmode MANUAL 32") << "A06 set gmode MANUAL 32" << Adm
                                     << replied("Wrong MANUAL channel value!", 6);
    QTest::newRow("gmode MANUAL x") << "A06 set gmode MANUAL x" << Adm << replied("Wrong MANUAL channel value!", 6);
    QTest::newRow("gmode MANUAL -1") << "A06 set gmode MANUAL -1" << Adm
                                     << replied("Wrong MANUAL channel value!", 6);
    QTest::newRow("gmode MANUAL") << "A06 set gmode MANUAL" << Adm << replied("Wrong MANUAL channel value!", 6);
    QTest::newRow("gmode FORCE_HOLDOVER") << "A06 set gmode FORCE_HOLDOVER" << Adm << sent("77 05 08 06 02 02 00", 6);
    // Both words are contained; FORCE is tested after AUTO and replaces its 0 with 2.
    QTest::newRow("gmode auto-force") << "A06 set gmode auto-force" << Adm << sent("77 05 08 06 02 02 00", 6);
    QTest::newRow("gmode HOLD") << "A06 set gmode HOLD" << Adm << replied("Wrong gmode value!", 6);

    // Synthesizer: two frames, the low half first.
    QTest::newRow("dds 4294967297") << "A08 set dds 4294967297" << Adm
                                    << QStringList { "row 8", "frame 77 09 08 08 04 00 01 00 00 00 00",
                                           "frame 77 09 08 08 04 01 01 00 00 00 00", "reply(0,0) Command complete",
                                           "close" };
    // The largest 64-bit value fills both halves. The byte after the command tells them apart: 00
    // for the low one, 01 for the high one.
    QTest::newRow("dds max") << "A08 set dds 18446744073709551615" << Adm
                             << QStringList { "row 8", "frame 77 09 08 08 04 00 FF FF FF FF 00",
                                    "frame 77 09 08 08 04 01 FF FF FF FF 00", "reply(0,0) Command complete", "close" };
    // 305419896 is 12345678 in hex, which shows the byte order: the lowest byte, 78, goes first.
    // The high half is sent even when it is zero.
    QTest::newRow("dds 0x1234") << "A08 set dds 305419896" << Adm
                                << QStringList { "row 8", "frame 77 09 08 08 04 00 78 56 34 12 00",
                                       "frame 77 09 08 08 04 01 00 00 00 00 00", "reply(0,0) Command complete",
                                       "close" };
    QTest::newRow("dds abc") << "A08 set dds abc" << Adm << replied("Wrong dds value!", 8);
    QTest::newRow("dds -1") << "A08 set dds -1" << Adm << replied("Wrong dds value!", 8);
    // One more than the largest 64-bit value. It must be refused and not wrap round to 0.
    QTest::newRow("dds 2^64") << "A08 set dds 18446744073709551616" << Adm << replied("Wrong dds value!", 8);

    // Time constants: tauT in tenths, one byte each.
    QTest::newRow("tauT 2 155") << "A06 set tauT 2 155" << Adm << sent("77 06 08 06 05 02 0F 00", 6);
    // Both bytes at their limit: the channel 255, and 2559 / 10 = 255 with the remainder dropped.
    QTest::newRow("tauT 255 2559") << "A06 set tauT 255 2559" << Adm << sent("77 06 08 06 05 FF FF 00", 6);
    // Division truncates towards zero, so -9 / 10 is 0 and passes the range check. From -10 on the
    // result is negative, as the row with -15 shows.
    QTest::newRow("tauT 0 -9") << "A06 set tauT 0 -9" << Adm << sent("77 06 08 06 05 00 00 00", 6);
    // 2560 / 10 is 256, one more than the byte can hold.
    QTest::newRow("tauT 2 2560") << "A06 set tauT 2 2560" << Adm << replied("Wrong tauT value!", 6);
    QTest::newRow("tauT 2 -15") << "A06 set tauT 2 -15" << Adm << replied("Wrong tauT value!", 6);
    QTest::newRow("tauT 2 x") << "A06 set tauT 2 x" << Adm << replied("Wrong tauT value!", 6);
    // The channel is sent as one byte too, so 256 is the first number refused.
    QTest::newRow("tauT 256 1") << "A06 set tauT 256 1" << Adm << replied("Wrong tauT channel!", 6);
    QTest::newRow("tauT -1 1") << "A06 set tauT -1 1" << Adm << replied("Wrong tauT channel!", 6);
    QTest::newRow("tauT x 1") << "A06 set tauT x 1" << Adm << replied("Wrong tauT channel!", 6);
    // 1000 is 3E8 in hex, sent as four bytes with the lowest first: E8 03 00 00. The bytes 01 01
    // before it stand for ki and slow; kp and quick give 00 00.
    QTest::newRow("tau ki slow 1000") << "A06 set tau ki slow 1000" << Adm
                                      << sent("77 0A 08 06 05 01 01 E8 03 00 00 00", 6);
    QTest::newRow("tau kp quick max") << "A06 set tau kp quick 4294967295" << Adm
                                      << sent("77 0A 08 06 05 00 00 FF FF FF FF 00", 6);
    QTest::newRow("tau kp quick x") << "A06 set tau kp quick x" << Adm << replied("Wrong tau value!", 6);
    QTest::newRow("tau kp quick -1") << "A06 set tau kp quick -1" << Adm << replied("Wrong tau value!", 6);
    // One more than four bytes can hold, so it is refused and not cut to 0.
    QTest::newRow("tau kp quick 2^32") << "A06 set tau kp quick 4294967296" << Adm << replied("Wrong tau value!", 6);
    QTest::newRow("tau kp fast 10") << "A06 set tau kp fast 10" << Adm << replied("Wrong tau value!", 6);
    // The words kp, ki, quick and slow must be written as they are, in lower case. Wrong words and
    // wrong numbers share one error text.
    QTest::newRow("tau KP quick 10") << "A06 set tau KP quick 10" << Adm << replied("Wrong tau value!", 6);
    QTest::newRow("tau alone") << "A06 set tau" << Adm << replied("Wrong tau value!", 6);

    // SSM, USS type, combiner and its GNSS slot.
    QTest::newRow("enableSSM ON") << "A06 set enableSSM ON" << Adm << sent("77 05 08 06 06 01 00", 6);
    // As with ssmRAI, a value without "ON" switches off and still reports completion. The frame is
    // one byte shorter than the one enableSSM sends to an output card.
    QTest::newRow("enableSSM on") << "A06 set enableSSM on" << Adm << sent("77 05 08 06 06 00 00", 6);
    QTest::newRow("typeUSS SSU_B") << "A06 set typeUSS SSU_B" << Adm << sent("77 05 08 06 07 08 00", 6);
    QTest::newRow("typeUSS SSU_A") << "A06 set typeUSS SSU_A" << Adm << sent("77 05 08 06 07 04 00", 6);
    // Case counts here, and an unknown type closes without a text, unlike the ssm words of the
    // input cards.
    QTest::newRow("typeUSS ssu_a") << "A06 set typeUSS ssu_a" << Adm << closedOnly(6);
    QTest::newRow("enableCombiner OFF") << "A06 set enableCombiner OFF" << Adm << sent("77 05 08 06 09 00 00", 6);
    QTest::newRow("enableCombiner ON") << "A06 set enableCombiner ON" << Adm << sent("77 05 08 06 09 01 00", 6);
    // Neither ON nor OFF: nothing is sent, where enableSSM would take the same word as off.
    QTest::newRow("enableCombiner maybe") << "A06 set enableCombiner maybe" << Adm << closedOnly(6);
    QTest::newRow("gnssSlotComb 5") << "A06 set gnssSlotComb 5" << Adm << sent("77 05 08 06 26 05 00", 6);
    // Only slots 4 and 5 are accepted; the number itself is sent.
    QTest::newRow("gnssSlotComb 4") << "A06 set gnssSlotComb 4" << Adm << sent("77 05 08 06 26 04 00", 6);
    QTest::newRow("gnssSlotComb 3") << "A06 set gnssSlotComb 3" << Adm << closedOnly(6);
    // 260 is 256 + 4, so cutting it to a byte before the check would turn it into the valid slot
    // 4. The check has to see the whole number.
    QTest::newRow("gnssSlotComb 260") << "A06 set gnssSlotComb 260" << Adm << closedOnly(6);
    QTest::newRow("gnssSlotComb x") << "A06 set gnssSlotComb x" << Adm << closedOnly(6);

    // Priorities.
    QTest::newRow("priT 2 1") << "A06 set priT 2 1" << Adm << handedOn("100 6 0 ['2','1']", 6);
    // Same two forms as priBypass on the output cards: one word with ten pieces, or an index and a
    // priority. The command number is 100 instead of 101.
    QTest::newRow("priT ten") << "A06 set priT 1,2,3,4,5,6,7,8,9,10" << Adm
                              << handedOn("100 6 0 ['1,2,3,4,5,6,7,8,9,10']", 6);
    QTest::newRow("priT 1,2") << "A06 set priT 1,2" << Adm << replied("Wrong priT params!", 6);
    // Index and priority are checked separately, so the text names the word that is wrong.
    QTest::newRow("priT x 1") << "A06 set priT x 1" << Adm << replied("Wrong priT index!", 6);
    QTest::newRow("priT 1 y") << "A06 set priT 1 y" << Adm << replied("Wrong priT priority!", 6);

    QTest::newRow("resdefault, Administrator") << "A06 set resdefault" << Adm << Refused;
    QTest::newRow("resdefault") << "A06 set resdefault" << Sec
                                << QStringList { "row 6", "frame 77 06 08 06 0D 00 00 00", "close" };
    // The keyword lists differ by card kind: typ1 is valid on an output card and unknown on a
    // generator.
    QTest::newRow("unknown") << "A06 set typ1 E1" << Adm << replied("Unknown set param!", 6);
}

void TestSetCards::generatorCards()
{
    run();
}

// Runs the class with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestSetCards)
#include "tst_setcards.moc"
