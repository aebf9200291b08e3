// The set command on GNSS cards through the interpreter's parse chain,
// without a thread: per line and level the frames (placeholder last), the
// numbered commands for the card bus worker, the replies and the user-log
// row, in the order they are sent. Both GNSS slots hold a card.

#include "chainrecorder.h"

#include <QTest>
#include <QSignalSpy>

#include <memory>

// Each test slot is paired with a _data function: the _data function lays out rows of a command
// line, an account name and the expected messages, and Qt Test then runs the slot once per row.
// The rows share one recorder, which is built before the first of them and told about cards in
// slots 4 and 5. The helpers in the unnamed namespace build the usual endings of a line, so a row
// states only what is special about it. The whole list is compared, so a missing, extra or
// reordered message fails the row.
class TestSetGnssCard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void receiver_data();
    void receiver();
    void requests_data();
    void requests();
    void channels_data();
    void channels();
    void ports_data();
    void ports();
    void networkConfigs_data();
    void networkConfigs();

private:
    void columns();
    void run();
    // Empty until initTestCase() fills it; Qt Test calls that before any test function, so run()
    // may use the pointer without a check.
    std::unique_ptr<ChainRecorder> mRec;
};

namespace {

// These are account names, not level names. Rows run as "admin" are refused words such as
// resdefault, which rows run as "security" may use.
const QString Adm = "admin", Sec = "security";

// A frame, then "Command complete" and the closing reply, and the row.
QStringList sent(const QString& frame, int slot = 4)
{
    // A frame holds 77, the count of the bytes after the count, 08, the slot, a code for the
    // keyword, the data and the placeholder. In "77 06 08 04 02 FF 0C 00" the count 06 covers 08
    // to the last 00, so a row with more data needs a higher count. The slot appears in the frame
    // and in the log row, so a line for A05 also needs the 5 as second argument.
    return { QString("row %1").arg(slot), "frame " + frame, "reply(0,0) Command complete", "close" };
}

// A text with the closing reply: no frame, a row.
QStringList replied(const QString& text, int slot = 4)
{
    // Used mostly for values that are turned down: the line is still logged and closed, but
    // nothing goes to the card.
    return { QString("row %1").arg(slot), "reply(0,0) " + text, "close" };
}

QStringList closedOnly(int slot = 4)
{
    // The line is logged, but no text says that it had no effect. A change that gives such a line
    // an error text fails the rows built with this helper.
    return { QString("row %1").arg(slot), "close" };
}

// A numbered command and the row: the card bus worker answers.
QStringList handedOn(const QString& command, int slot = 4)
{
    // The closing reply must not appear here; one from the interpreter would come on top of the
    // worker's answer. The command text holds the command number, the slot, one more number and
    // the parameter list, as in "111 4 0 ['GPS','Glonass']".
    return { QString("row %1").arg(slot), "cmd " + command };
}

// A numbered command, the closing reply at once, and the row.
QStringList handedOnAndClosed(const QString& command, int slot = 4)
{
    // The close follows the command, so the line ends without waiting for the worker's result.
    return { QString("row %1").arg(slot), "cmd " + command, "close" };
}

// A refusal by level comes before the logging: there is no row and no closing reply, and the reply
// carries 1,1 where the other replies in these rows carry 0,0.
const QStringList Refused { "reply(1,1) Not allowed to a user with this level!" };

} // namespace

void TestSetGnssCard::initTestCase()
{
    // Runs once, not per row, so the state of the recorder carries over from row to row. The lines
    // address only slots 4 and 5, as A04 and A05.
    mRec = std::make_unique<ChainRecorder>();
    mRec->manager().onCardsActualChanged(4, true);
    mRec->manager().onCardsActualChanged(5, true);
}

void TestSetGnssCard::columns()
{
    // Qt Test wants the columns before the first newRow(), so each _data function calls this
    // first. The values streamed into a row must follow this order and these types; a string
    // literal is stored as a QString, which is why the lines need no conversion.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("expected");
}

void TestSetGnssCard::run()
{
    // QFETCH reads the row that Qt Test is running, so it works from this helper too. A failed
    // QCOMPARE returns from run() only and not from its caller; the callers have no statement
    // after run(), so nothing goes on with a failed row.
    QFETCH(QString, line);
    QFETCH(QString, user);
    QFETCH(QStringList, expected);
    QCOMPARE(mRec->parse(line, user), expected);
}

void TestSetGnssCard::receiver_data()
{
    columns();
    // Only "all" in lower case sets the data byte to 01. "All" is no error but goes out with 00,
    // so the case of the word changes what the card receives.
    QTest::newRow("reset all") << "A04 set reset all" << Adm << sent("77 05 08 04 00 01 00");
    QTest::newRow("reset All") << "A05 set reset All" << Adm << sent("77 05 08 05 00 00 00", 5);

    // On/off words: "ON" contained, else "OFF" contained, else nothing.
    QTest::newRow("measMode ON") << "A04 set measMode ON" << Adm << sent("77 05 08 04 01 01 00");
    QTest::newRow("measMode xOFFx") << "A04 set measMode xOFFx" << Adm << sent("77 05 08 04 01 00 00");
    // Case counts in this search: "off" contains neither word, so the line ends like one without
    // an argument.
    QTest::newRow("measMode off") << "A04 set measMode off" << Adm << closedOnly();
    QTest::newRow("measMode no word") << "A04 set measMode" << Adm << closedOnly();
    QTest::newRow("enableSSM ON") << "A04 set enableSSM ON" << Adm << sent("77 05 08 04 43 01 00");
    QTest::newRow("enableSSM on") << "A04 set enableSSM on" << Adm << closedOnly();
    // Exact on/off words.
    QTest::newRow("antKomEnable ON") << "A04 set antKomEnable ON" << Adm << sent("77 05 08 04 50 01 00");
    // A word with extra letters, which measMode takes, is answered with "Error" here, and so is
    // the wrong case for NoiseThrBan.
    QTest::newRow("antKomEnable xONx") << "A04 set antKomEnable xONx" << Adm << replied("Error");
    QTest::newRow("NoiseThrBan OFF") << "A04 set NoiseThrBan OFF" << Adm << sent("77 05 08 04 51 00 00");
    QTest::newRow("NoiseThrBan off") << "A04 set NoiseThrBan off" << Adm << replied("Error");

    // Wait time in fifths, one byte; a fifth above 255 is refused.
    QTest::newRow("wtBan 60") << "A04 set wtBan 60" << Adm << sent("77 06 08 04 02 FF 0C 00");
    // The division drops the remainder: 1279 / 5 is 255 (FF), the largest value that fits, while
    // 1280 / 5 is 256 and is refused. The FF in front of the time stands where wtRT, under the
    // same code 02, puts its channel number.
    QTest::newRow("wtBan 1279") << "A04 set wtBan 1279" << Adm << sent("77 06 08 04 02 FF FF 00");
    QTest::newRow("wtBan 0") << "A04 set wtBan 0" << Adm << sent("77 06 08 04 02 FF 00 00");
    QTest::newRow("wtBan 1280") << "A04 set wtBan 1280" << Adm << replied("Wrong wtBan value!");
    QTest::newRow("wtBan -5") << "A04 set wtBan -5" << Adm << replied("Wrong wtBan value!");
    // A word or a missing argument must not be read as 0, because 0 is a valid time and would be
    // sent.
    QTest::newRow("wtBan abc") << "A04 set wtBan abc" << Adm << replied("Wrong wtBan value!");
    QTest::newRow("wtBan no word") << "A04 set wtBan" << Adm << replied("Wrong wtBan value!");
    QTest::newRow("reswtBan") << "A04 set reswtBan" << Adm << sent("77 06 08 04 04 FF 00 00");

    // Time constant: coefficient, speed and 32 bits; other words refused.
    QTest::newRow("tau kp quick 1000") << "A04 set tau kp quick 1000" << Adm
                                       << sent("77 0A 08 04 03 00 00 E8 03 00 00 00");
    // After the code 03 come the coefficient (kp 00, ki 01), the speed (quick 00, slow 01) and the
    // number, lowest byte first: 1000 is 3E8 hex and goes out as E8 03 00 00. 4294967295 fills the
    // four bytes completely.
    QTest::newRow("tau ki slow max") << "A04 set tau ki slow 4294967295" << Adm
                                     << sent("77 0A 08 04 03 01 01 FF FF FF FF 00");
    QTest::newRow("tau kx quick 1") << "A04 set tau kx quick 1" << Adm << replied("Wrong tau value!");
    QTest::newRow("tau kp fast 1") << "A04 set tau kp fast 1" << Adm << replied("Wrong tau value!");
    QTest::newRow("tau kp quick -1") << "A04 set tau kp quick -1" << Adm << replied("Wrong tau value!");
    // 2^32 needs a 33rd bit. Cut to 32 bits it would be sent as 0, so it has to be refused before
    // it is narrowed.
    QTest::newRow("tau kp quick 2^32") << "A04 set tau kp quick 4294967296" << Adm << replied("Wrong tau value!");
    QTest::newRow("tau kp quick") << "A04 set tau kp quick" << Adm << replied("Wrong tau value!");

    // Mode: MANUAL wins over AUTO, any case; channel 0 to 31.
    QTest::newRow("mode MANUAL 31") << "A04 set mode MANUAL 31" << Adm << sent("77 05 08 04 05 F9 00");
    // The data byte is the channel times 8, plus 1 for MANUAL: channel 2 gives 17 (11 hex) and
    // channel 31 gives 249 (F9). Channel 32 would give 257, which no longer fits the byte.
    QTest::newRow("mode manual 2") << "A04 set mode manual 2" << Adm << sent("77 05 08 04 05 11 00");
    QTest::newRow("mode auto") << "A04 set mode auto" << Adm << sent("77 05 08 04 05 00 00");
    // The argument contains both words. If AUTO were looked for first, the frame would carry 00
    // and the channel would be lost; 09 is 1 * 8 + 1.
    QTest::newRow("mode AUTOMANUAL 1") << "A04 set mode AUTOMANUAL 1" << Adm << sent("77 05 08 04 05 09 00");
    QTest::newRow("mode MANUAL 32") << "A04 set mode MANUAL 32" << Adm << replied("Wrong MANUAL channel value!");
    QTest::newRow("mode MANUAL -1") << "A04 set mode MANUAL -1" << Adm << replied("Wrong MANUAL channel value!");
    QTest::newRow("mode MANUAL") << "A04 set mode MANUAL" << Adm << replied("Wrong MANUAL channel value!");
    QTest::newRow("mode X") << "A04 set mode X" << Adm << replied("Wrong mode value!");

    // Three priorities of one byte each.
    QTest::newRow("priT 1,2,3") << "A04 set priT 1,2,3" << Adm << sent("77 07 08 04 07 01 02 03 00");
    QTest::newRow("priT 255,0,7") << "A04 set priT 255,0,7" << Adm << sent("77 07 08 04 07 FF 00 07 00");
    QTest::newRow("priT 1,2") << "A04 set priT 1,2" << Adm << replied("Wrong priT params!");
    QTest::newRow("priT 1,2,3,4") << "A04 set priT 1,2,3,4" << Adm << replied("Wrong priT params!");
    QTest::newRow("priT no word") << "A04 set priT" << Adm << replied("Wrong priT params!");
    // The count of parts and the parts themselves have texts of their own. The empty middle part
    // must survive the split: if it were dropped, two parts would be left and the answer would be
    // "Wrong priT params!".
    QTest::newRow("priT 1,,3") << "A04 set priT 1,,3" << Adm << replied("Wrong priT val!");
    QTest::newRow("priT 1,2,256") << "A04 set priT 1,2,256" << Adm << replied("Wrong priT val!");
    QTest::newRow("priT 1,2,-1") << "A04 set priT 1,2,-1" << Adm << replied("Wrong priT val!");

    // Ranges of one byte.
    QTest::newRow("elevationMask 90") << "A04 set elevationMask 90" << Adm << sent("77 05 08 04 08 5A 00");
    // The limit of 90 belongs to this keyword, not to the byte; SNR takes values up to 255.
    QTest::newRow("elevationMask 91") << "A04 set elevationMask 91" << Adm << replied("Wrong elevationMask value!");
    QTest::newRow("elevationMask -1") << "A04 set elevationMask -1" << Adm << replied("Wrong elevationMask value!");
    QTest::newRow("SNR 255") << "A04 set SNR 255" << Adm << sent("77 05 08 04 0A FF 00");
    QTest::newRow("SNR 256") << "A04 set SNR 256" << Adm << replied("Wrong SNR value!");
    QTest::newRow("SNRmask 0") << "A04 set SNRmask 0" << Adm << sent("77 05 08 04 0B 00 00");
    QTest::newRow("SNRmask x") << "A04 set SNRmask x" << Adm << replied("Wrong SNRmask value!");

    // Dilution mask in tenths, 16 bits; only finite values that fit.
    QTest::newRow("pdopMask 2.55") << "A04 set pdopMask 2.55" << Adm << sent("77 06 08 04 09 19 00 00");
    QTest::newRow("pdopMask 0") << "A04 set pdopMask 0" << Adm << sent("77 06 08 04 09 00 00 00");
    // In tenths this is 65535, the last value of 16 bits, while 6553.6 would be 65536. The row
    // with 2.55 expects 25 (19 hex), so the second decimal is dropped and not rounded up.
    QTest::newRow("pdopMask 6553.5") << "A04 set pdopMask 6553.5" << Adm << sent("77 06 08 04 09 FF FF 00");
    // A comparison such as < or > with NaN is false, so a check that only rejects values too small
    // or too large would let "nan" pass. Converting NaN, an infinity or 1e300 to an integer is
    // undefined in C++, so these have to be refused before the conversion.
    for (const char* bad : { "nan", "inf", "-inf", "-1", "6553.6", "1e300", "abc" })
        QTest::newRow(qPrintable(QString("pdopMask %1").arg(bad)))
            << QString("A04 set pdopMask %1").arg(bad) << Adm << replied("Wrong pdopMask value!");
    QTest::newRow("pdopMask no word") << "A04 set pdopMask" << Adm << replied("Wrong pdopMask value!");

    // Signed 16 and 32 bits, lowest byte first.
    QTest::newRow("antennaCableDelay -1") << "A04 set antennaCableDelay -1" << Adm << sent("77 06 08 04 10 FF FF 00");
    // The ends of the range are 8000 and 7FFF hex, sent as 00 80 and FF 7F. One step beyond either
    // end must be refused; cut to 16 bits it would change its sign.
    QTest::newRow("antennaCableDelay min") << "A04 set antennaCableDelay -32768" << Adm
                                           << sent("77 06 08 04 10 00 80 00");
    QTest::newRow("antennaCableDelay max") << "A04 set antennaCableDelay 32767" << Adm
                                           << sent("77 06 08 04 10 FF 7F 00");
    QTest::newRow("antennaCableDelay -32769") << "A04 set antennaCableDelay -32769" << Adm
                                              << replied("Wrong antennaCableDelay!");
    QTest::newRow("antennaCableDelay 32768") << "A04 set antennaCableDelay 32768" << Adm
                                             << replied("Wrong antennaCableDelay!");
    // The three coordinates have neighbouring codes, 13 to 15, so keywords mixed up in the
    // interpreter show in the fifth byte of the frame.
    QTest::newRow("XLatFix -1") << "A04 set XLatFix -1" << Adm << sent("77 08 08 04 13 FF FF FF FF 00");
    QTest::newRow("YLongFix max") << "A04 set YLongFix 2147483647" << Adm << sent("77 08 08 04 14 FF FF FF 7F 00");
    QTest::newRow("ZAltFix min") << "A04 set ZAltFix -2147483648" << Adm << sent("77 08 08 04 15 00 00 00 80 00");
    // One above the largest signed value; narrowed to 32 bits it would turn into -2147483648.
    QTest::newRow("precFP 2^31") << "A04 set precFP 2147483648" << Adm << replied("Wrong value!");
    QTest::newRow("minTAcc x") << "A04 set minTAcc x" << Adm << replied("Wrong value!");
    // 258 is 102 hex, so its two low bytes differ and the row fails if the byte order is turned
    // round. A value like -1 cannot show that.
    QTest::newRow("limLocPrec 258") << "A04 set limLocPrec 258" << Adm << sent("77 08 08 04 18 02 01 00 00 00");
    QTest::newRow("resAdvSet") << "A04 set resAdvSet" << Adm << sent("77 08 08 04 19 00 00 00 00 00");

    // Words and numbers that leave only the closing reply when unusable.
    QTest::newRow("SMAmode ppsPtp2") << "A04 set SMAmode ppsPtp2" << Adm << sent("77 05 08 04 38 04 00");
    QTest::newRow("SMAmode workMode") << "A04 set SMAmode workMode" << Adm << sent("77 05 08 04 38 00 00");
    QTest::newRow("SMAmode ppsptp2") << "A04 set SMAmode ppsptp2" << Adm << closedOnly();
    QTest::newRow("offsetTIE 255") << "A04 set offsetTIE 255" << Adm << sent("77 05 08 04 41 FF 00");
    // 256 would become 0 in one byte. It is dropped without an error text, unlike the thresholds
    // further down.
    QTest::newRow("offsetTIE 256") << "A04 set offsetTIE 256" << Adm << closedOnly();
    QTest::newRow("offsetTIE x") << "A04 set offsetTIE x" << Adm << closedOnly();
    QTest::newRow("clkClass 6") << "A04 set clkClass 6" << Adm << sent("77 05 08 04 42 06 00");
    QTest::newRow("clkClass 7") << "A04 set clkClass 7" << Adm << sent("77 05 08 04 42 07 00");
    QTest::newRow("clkClass 248") << "A04 set clkClass 248" << Adm << sent("77 05 08 04 42 F8 00");
    // 13 would fit the byte but is not among the accepted classes, so it is answered with "Error".
    // Text that is no number takes another way out and gets only the closing reply.
    QTest::newRow("clkClass 13") << "A04 set clkClass 13" << Adm << replied("Error");
    QTest::newRow("clkClass x") << "A04 set clkClass x" << Adm << closedOnly();

    // Thresholds reach the card branch past the threshold word.
    QTest::newRow("thrGlonass 255") << "A04 set thrGlonass 255" << Adm << sent("77 05 08 04 52 FF 00");
    QTest::newRow("thrGlonass 256") << "A04 set thrGlonass 256" << Adm << replied("Error");
    QTest::newRow("thrGPS 3") << "A05 set thrGPS 3" << Adm << sent("77 05 08 05 53 03 00", 5);
    QTest::newRow("thrGPS x") << "A04 set thrGPS x" << Adm << replied("Error");

    // Security's words.
    QTest::newRow("resdefault, Administrator") << "A04 set resdefault" << Adm << Refused;
    // Two zero bytes follow the code 0D, hence the count 06; resRST sends a single data byte.
    QTest::newRow("resdefault") << "A04 set resdefault" << Sec << sent("77 06 08 04 0D 00 00 00");
    QTest::newRow("resRST hot, Administrator") << "A04 set resRST hot" << Adm << Refused;
    QTest::newRow("resRST hot") << "A04 set resRST hot" << Sec << sent("77 05 08 04 11 04 00");
    // COLD is found with another letter in front of it and gives 05, where hot gives 04. With
    // "warm" no frame goes out.
    QTest::newRow("resRST xCOLD") << "A04 set resRST xCOLD" << Sec << sent("77 05 08 04 11 05 00");
    QTest::newRow("resRST warm") << "A04 set resRST warm" << Sec << closedOnly();

    // Keywords compare exactly; receiver words take no channel digits.
    QTest::newRow("foo 1") << "A04 set foo 1" << Adm << closedOnly();
    QTest::newRow("MEASMODE ON") << "A04 set MEASMODE ON" << Adm << closedOnly();
    QTest::newRow("measMode2 ON") << "A04 set measMode2 ON" << Adm << closedOnly();
    QTest::newRow("wtBan2 60") << "A04 set wtBan2 60" << Adm << closedOnly();
    // With a digit attached this is no longer Security's word, so an Administrator gets the same
    // ending as for "foo" instead of the refusal. The level check depends on the exact keyword.
    QTest::newRow("resdefault1, Administrator") << "A04 set resdefault1" << Adm << closedOnly();
}

void TestSetGnssCard::receiver()
{
    run();
}

void TestSetGnssCard::requests_data()
{
    columns();
    QTest::newRow("selSys GPS Glonass") << "A04 set selSys GPS Glonass" << Adm
                                        << handedOn("111 4 0 ['GPS','Glonass']");
    // The names are passed on as a list in the order typed, and the slot is the second number of
    // the command.
    QTest::newRow("selSys four") << "A05 set selSys GPS Glonass BeiDou Galileo" << Adm
                                 << handedOn("111 5 0 ['GPS','Glonass','BeiDou','Galileo']", 5);
    // The names are not checked here: "x" is handed on like a real one. Only a line without any
    // name is refused.
    QTest::newRow("selSys one") << "A04 set selSys x" << Adm << handedOn("111 4 0 ['x']");
    QTest::newRow("selSys") << "A04 set selSys" << Adm << replied("Wrong selSys parameters!");
    QTest::newRow("selSys1 GPS") << "A04 set selSys1 GPS" << Adm << closedOnly();
    // AdvSetMode, CoordSys and AltInval share command 117 and differ in the third number: 0, 1 and
    // 2. Changing one of these numbers would make the worker take the value for another setting.
    QTest::newRow("AdvSetMode FixPnt") << "A04 set AdvSetMode FixPnt" << Adm << handedOn("117 4 0 ['FixPnt']");
    QTest::newRow("CoordSys XYZ") << "A04 set CoordSys XYZ" << Adm << handedOn("117 4 1 ['XYZ']");
    QTest::newRow("AltInval ON") << "A04 set AltInval ON" << Adm << handedOn("117 4 2 ['ON']");
    // Unlike selSys, a missing argument is not refused; the command goes out with an empty list.
    QTest::newRow("AltInval") << "A04 set AltInval" << Adm << handedOn("117 4 2 []");
}

void TestSetGnssCard::requests()
{
    run();
}

void TestSetGnssCard::channels_data()
{
    columns();
    // The digits at the end of the keyword are the channel and come first in the data: 02, then 60
    // / 5 = 12 (0C).
    QTest::newRow("wtRT2 60") << "A04 set wtRT2 60" << Adm << sent("77 06 08 04 02 02 0C 00");
    QTest::newRow("wtRT99 5") << "A04 set wtRT99 5" << Adm << sent("77 06 08 04 02 63 01 00");
    QTest::newRow("wtRT2 1280") << "A04 set wtRT2 1280" << Adm << replied("Wrong wtRT value!");
    QTest::newRow("wtRT2 x") << "A04 set wtRT2 x" << Adm << replied("Wrong wtRT value!");
    QTest::newRow("reswtRT1") << "A04 set reswtRT1" << Adm << sent("77 06 08 04 04 01 00 00");
    QTest::newRow("power3 ON") << "A04 set power3 ON" << Adm << sent("77 06 08 04 06 03 01 00");
    // The digits are read as a number, so "03" and "3" name the same channel.
    QTest::newRow("power03 OFF") << "A04 set power03 OFF" << Adm << sent("77 06 08 04 06 03 00 00");
    QTest::newRow("power3 on") << "A04 set power3 on" << Adm << closedOnly();
    // Without digits the interpreter does not fall back to some default channel; nothing is sent.
    QTest::newRow("wtRT 60: no channel") << "A04 set wtRT 60" << Adm << closedOnly();
    QTest::newRow("power ON: no channel") << "A04 set power ON" << Adm << closedOnly();
}

void TestSetGnssCard::channels()
{
    run();
}

// With gnssport the port digit is the first data byte and the value follows. In the MAC address
// frame "01 5A 44 33 22 11 00 00" the port comes first, then the octets; the first of the two
// final zeros is still the address's leading group, the second is the placeholder.
void TestSetGnssCard::ports_data()
{
    columns();
    // The MAC address: Security only, octets last group first.
    QTest::newRow("macAddress") << "A04 set gnssport1 macAddress 00:11:22:33:44:5A" << Sec
                                << sent("77 0B 08 04 31 01 5A 44 33 22 11 00 00");
    QTest::newRow("macAddress, Administrator") << "A04 set gnssport1 macAddress 00:11:22:33:44:5A" << Adm << Refused;
    // A wrong number of groups ends with the closing reply alone. Six groups of which one is no
    // hexadecimal byte, such as GG, 1FF or an empty one, are answered with "Error".
    QTest::newRow("macAddress five groups") << "A04 set gnssport1 macAddress 00:11:22:33:44" << Sec << closedOnly();
    QTest::newRow("macAddress seven groups") << "A04 set gnssport1 macAddress 0:1:2:3:4:5:6" << Sec << closedOnly();
    QTest::newRow("macAddress GG") << "A04 set gnssport1 macAddress 00:11:22:33:44:GG" << Sec << replied("Error");
    QTest::newRow("macAddress 1FF") << "A04 set gnssport1 macAddress 00:11:22:33:44:1FF" << Sec << replied("Error");
    QTest::newRow("macAddress empty group") << "A04 set gnssport0 macAddress 00::22:33:44:55" << Sec
                                            << replied("Error");
    QTest::newRow("macAddress no port") << "A04 set gnssport macAddress 00:11:22:33:44:55" << Sec << closedOnly();

    // The names of clock modes and speeds are matched with their case: Slave gives 07 and 100M
    // gives 02, while "slave" and "100m" send nothing.
    QTest::newRow("ptpClock Slave") << "A04 set gnssport0 ptpClock Slave" << Adm << sent("77 06 08 04 32 00 07 00");
    QTest::newRow("ptpClock slave") << "A04 set gnssport0 ptpClock slave" << Adm << closedOnly();
    QTest::newRow("speedSet 100M") << "A04 set gnssport0 speedSet 100M" << Adm << sent("77 06 08 04 33 00 02 00");
    QTest::newRow("speedSet 100m") << "A04 set gnssport0 speedSet 100m" << Adm << closedOnly();
    QTest::newRow("syncE ON") << "A04 set gnssport0 syncE ON" << Adm << sent("77 06 08 04 34 00 01 00");
    QTest::newRow("swap OFF") << "A04 set gnssport1 swap OFF" << Adm << sent("77 06 08 04 36 01 00 00");
    // The on/off word only has to be contained in the argument here, as with measMode.
    QTest::newRow("loopback xONx") << "A04 set gnssport1 loopback xONx" << Adm << sent("77 06 08 04 37 01 01 00");
    QTest::newRow("qlMode maybe") << "A04 set gnssport1 qlMode maybe" << Adm << closedOnly();
    // The size's low byte is all the card takes.
    QTest::newRow("mtu 1500") << "A04 set gnssport0 mtu 1500" << Adm << sent("77 06 08 04 35 00 DC 00");
    QTest::newRow("mtu 64") << "A04 set gnssport0 mtu 64" << Adm << sent("77 06 08 04 35 00 40 00");
    // 9600 is 2580 hex, which leaves 80, as 1500 (5DC hex) leaves DC. The range of 64 to 9600 has
    // to be checked on the full number, since the low byte no longer shows whether the size was
    // valid.
    QTest::newRow("mtu 9600") << "A04 set gnssport0 mtu 9600" << Adm << sent("77 06 08 04 35 00 80 00");
    QTest::newRow("mtu 63") << "A04 set gnssport0 mtu 63" << Adm << closedOnly();
    QTest::newRow("mtu 9601") << "A04 set gnssport0 mtu 9601" << Adm << closedOnly();
    QTest::newRow("foo") << "A04 set gnssport0 foo 1" << Adm << closedOnly();
    // The port digit belongs to this keyword itself, not to a gnssport in front of it; without the
    // digit no frame goes out.
    QTest::newRow("resetportstat1") << "A04 set resetportstat1" << Adm << sent("77 05 08 04 39 01 00");
    QTest::newRow("resetportstat") << "A04 set resetportstat" << Adm << closedOnly();
    QTest::newRow("port 7 unchecked") << "A05 set gnssport7 syncE ON" << Adm << sent("77 06 08 05 34 07 01 00", 5);
}

void TestSetGnssCard::ports()
{
    run();
}

void TestSetGnssCard::networkConfigs_data()
{
    columns();
    QTest::newRow("netconfig0 3 NET") << "A04 set netconfig0 3 NET f1,f2" << Adm
                                      << handedOnAndClosed("112 4 0 ['3','0','f1,f2']");
    // The parameters are the config number, a digit for the type (NET 0, NTP 1, PTP 2) and the
    // fields. Fields left out are passed on as an empty string, so the list keeps its three
    // entries.
    QTest::newRow("netconfig1 15 PTP") << "A05 set netconfig1 15 PTP" << Adm
                                       << handedOnAndClosed("112 5 1 ['15','2','']", 5);
    QTest::newRow("netconfig0 0 NTP") << "A04 set netconfig0 0 NTP 1,2" << Adm
                                      << handedOnAndClosed("112 4 0 ['0','1','1,2']");
    QTest::newRow("netconfig3 unchecked port") << "A04 set netconfig3 1 NET x" << Adm
                                               << handedOnAndClosed("112 4 3 ['1','0','x']");
    QTest::newRow("netconfig0 16") << "A04 set netconfig0 16 NET f" << Adm << replied("Wrong config number!");
    QTest::newRow("netconfig0 -1") << "A04 set netconfig0 -1 NET f" << Adm << replied("Wrong config number!");
    // Valid numbers run from 0 to 15. A word or a missing number must not be read as 0, because 0
    // names a configuration and the command would go to that one.
    QTest::newRow("netconfig0 abc") << "A04 set netconfig0 abc NET f" << Adm << replied("Wrong config number!");
    QTest::newRow("netconfig0 no number") << "A04 set netconfig0" << Adm << replied("Wrong config number!");
    // An unknown type, or a known one in lower case, hands nothing on and gets no error text.
    QTest::newRow("netconfig0 XYZ") << "A04 set netconfig0 3 XYZ f" << Adm << closedOnly();
    QTest::newRow("netconfig0 net") << "A04 set netconfig0 3 net f" << Adm << closedOnly();
    QTest::newRow("netconfig no port") << "A04 set netconfig 3 NET f" << Adm << closedOnly();

    // Clearing needs no fields, so the list ends after the type: config 2 and PTP, which is also
    // 2.
    QTest::newRow("clearnetconfig1 2 PTP") << "A04 set clearnetconfig1 2 PTP" << Adm
                                           << handedOnAndClosed("113 4 1 ['2','2']");
    QTest::newRow("clearnetconfig0 0 NTP") << "A05 set clearnetconfig0 0 NTP" << Adm
                                           << handedOnAndClosed("113 5 0 ['0','1']", 5);
    QTest::newRow("clearnetconfig1 abc") << "A04 set clearnetconfig1 abc NET" << Adm << replied("Wrong config number!");
    QTest::newRow("clearnetconfig1 16") << "A04 set clearnetconfig1 16 NET" << Adm << replied("Wrong config number!");
    // A wrong or missing type is answered with "Error" here, while netconfig gives only the
    // closing reply for a wrong type.
    QTest::newRow("clearnetconfig1 2 XYZ") << "A04 set clearnetconfig1 2 XYZ" << Adm << replied("Error");
    QTest::newRow("clearnetconfig1 2") << "A04 set clearnetconfig1 2" << Adm << replied("Error");
}

void TestSetGnssCard::networkConfigs()
{
    run();
}

// Provides main() with a QCoreApplication, so the test needs no display. The .moc include after it
// is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestSetGnssCard)
#include "tst_setgnsscard.moc"
