// The full card configuration reader with no thread: JSON text in; the
// configuration records of the store and the debug lines out.

#include "slotsmodel.h"
#include "ssuconfig.h"

#include <QTemporaryDir>
#include <QTest>
#include <QSignalSpy>

namespace {

// Writes an array as its numbers with one space between them, so the element count shows in the
// text too: four zeros give "0 0 0 0", and an array one element short fails the comparison. It
// takes what a range loop accepts, as long as QString::number takes the elements.
template <typename Array>
QString join(const Array& values)
{
    QStringList words;
    for (const auto v : values)
        words << QString::number(v);
    return words.join(' ');
}

// Joins n copies of a word with single spaces and none at either end, so repeat("0", 3) is "0 0
// 0". Code that puts more words before or after it has to supply the space itself, or two words
// run together and the word count changes.
QString repeat(const QString& word, int n) { return QStringList(QVector<QString>(n, word).toList()).join(' '); }

// The block of one kind as text, the fields in declaration order.
QString block(const CommonCardData& r, int kind)
{
    // The numbers are the codes the reader stores in cardType. Just the block of the given kind is
    // printed, so a value left in another block of the same record does not show here;
    // otherBlocksStayDefault() looks for that by passing the other kinds.
    switch (kind) {
    case 1:
        return QString("ssm %1; STS %2; typ %3; wtRT %4; Elsb %5; ssmB %6")
            .arg(join(r.input.ssm), join(r.input.STS), join(r.input.typ), join(r.input.wtRT), join(r.input.Elsb),
                 join(r.input.ssmB));
    case 4:
        return QString("gmode %1 %2; priT %3; enableSSM %4; typeUSS %5")
            .arg(r.clock.gmode)
            .arg(r.clock.manualChannel)
            .arg(join(r.clock.priT))
            .arg(int(r.clock.enableSSM))
            .arg(r.clock.typeUSS);
    case 3:
        // An arg() call fills the lowest place marker still open, so the calls have to stay in
        // marker order. The four flags stand without spaces as ssmAuto, ssmRAI, enableSSM,
        // enableBypass: with enableSSM alone off the text ends in "flags 1101".
        return QString("mode %1; typ %2; priBypass %3; hold %4; ssm %5; flags %6%7%8%9")
            .arg(int(r.output.mode))
            .arg(join(r.output.typ), join(r.output.priBypass), join(r.output.enableOutAtHoldover))
            .arg(r.output.ssm)
            .arg(int(r.output.ssmAuto))
            .arg(int(r.output.ssmRAI))
            .arg(int(r.output.enableSSM))
            .arg(int(r.output.enableBypass));
    case 8:
        return QString("mode %1; typ %2; hold %3")
            .arg(int(r.distrib.mode))
            .arg(join(r.distrib.typ), join(r.distrib.enableOutAtHoldover));
    case 7:
        // Mode and manual channel stand side by side, so "MANUAL-3" reads as "mode 1 3". A change
        // to a GNSS value outside these four does not alter the text.
        return QString("mode %1 %2; wtBan %3; wtRT %4")
            .arg(r.gnss.mode)
            .arg(r.gnss.manualChannel)
            .arg(r.gnss.wtBan)
            .arg(join(r.gnss.wtRT));
    default:
        return QString();
    }
}

// "type serial | block", or "default" for a record the reader did not store.
QString describe(const CommonCardData& r, int slot)
{
    // All three marks have to be unset. A record that has lost its card type but kept its slot or
    // serial number is not "default" and so fails the tests that expect a cleared slot.
    if (r.slot == -1 && r.cardType == -1 && r.serialNum.isEmpty())
        return "default";
    // A record filed under one slot but naming another gives a text that no row expects, so a
    // mix-up of slots fails with both numbers in the message.
    if (r.slot != slot)
        return QString("slot %1 in the record of slot %2").arg(r.slot).arg(slot);
    // The block is chosen by the record's own type, so a wrong type changes the text twice. Serial
    // number and block go in with one arg() call, which keeps a percent sign in the serial number
    // from being taken for a place marker.
    return QString("%1 %2 | %3").arg(r.cardType).arg(r.serialNum, block(r, r.cardType));
}

// Builds one card object. The slot name is used twice, so slot "A02" has the serial number "SA02"
// and the expected records can be written down from the slot alone. The keys are raw JSON pairs
// without braces; the comma before them is added only when there are some, since a trailing comma
// would make the object invalid.
QString obj(const QString& slot, const QString& type, const QString& keys = QString())
{
    return QString(R"({"slot":"%1","cardType":"%2","serialNum":"S%1"%3})")
        .arg(slot, type, keys.isEmpty() ? QString() : "," + keys);
}

QString array(const QStringList& objects) { return "[" + objects.join(',') + "]"; }

const QString Zero4 = "0 0 0 0";
// What an input card shows when its keys are missing or have the wrong word count. An unknown word
// gives -1 instead, so the two cases can be told apart in most fields.
const QString DefaultInput = "ssm 0 0 0 0; STS 0 0 0 0; typ 0 0 0 0; wtRT 0 0 0 0; Elsb 0 0 0 0; ssmB 0 0 0 0";
const QString NoSsmTail = "; ssm -1; flags 0000"; // an output object without "ssm"
const QString Zero20 = repeat("0", 20);
const QString Zero10 = repeat("0", 10);
// The reader puts the refused word after the final space. With the key missing, the expected line
// is this text with nothing after it.
const QString NoUss = "Config JSON error! Wrong slot typeUss ";

} // namespace

// A test with a _data partner runs once per row of that table, and each run builds its own
// SlotsModel, so rows can be added or moved freely. read() checks one record and the error lines
// for a given text; traceLines() checks the complete line sequence; load() and fuzzFindings() go
// through a file.
class TestSsuConfig : public QObject {
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void otherBlocksStayDefault();
    void traceLines();
    void load_data();
    void load();
    void fuzzFindings_data();
    void fuzzFindings();
};

void TestSsuConfig::read_data()
{
    // The record column is compared with the text from describe(). The error lines must match in
    // number, order and wording, so an extra line fails a row just as a missing one does.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QStringList>("errors"); // the lines with "error", in order

    // Input card.
    QTest::newRow("input: every key")
        << array({ obj("A02", "CardInput",
                       R"("ssm":"PRC SSU_T SEC DNU","STS":"NONE LOW HIGH LOW","typ":"E1 2048Khz 10Mhz AUTO",)"
                       R"("wtRT":"5 300 0 -7","Elsb":"1 65535 300 0","ssmB":"sa4 sa5 sa7 sa8")") })
        << 2
        << "1 SA02 | ssm 2 4 11 15; STS 0 1 2 1; typ 5 2 4 6; wtRT 5 300 0 -7; Elsb 1 65535 300 0; ssmB 0 1 3 4"
        << QStringList {};
    // The text is split at each space, so the trailing one in "1 +2 3.0 " makes an empty fourth
    // word. "+2" counts as 2, while "3.0" and the empty word are not whole numbers and become 0,
    // which gives 1 2 0 0. The other channels keep their values.
    QTest::newRow("input: a word that is not a number gives 0 and a line")
        << array({ obj("A02", "CardInput", R"("wtRT":"7 -7 1280 x","Elsb":"1 +2 3.0 ")") }) << 2
        << "1 SA02 | ssm 0 0 0 0; STS 0 0 0 0; typ 0 0 0 0; wtRT 7 -7 1280 0; Elsb 1 2 0 0; ssmB 0 0 0 0"
        << QStringList { "JSON config error. Wrong wtRT value x", "JSON config error. Wrong Elsb value 3.0",
                         "JSON config error. Wrong Elsb value " };
    // None of the four texts has exactly four words: wtRT has 3, Elsb 5, and the double space in
    // ssm and the leading space in STS each add an empty fifth word. Such a key is skipped as a
    // whole and without an error line.
    QTest::newRow("input: another word count writes no channel")
        << array({ obj("A02", "CardInput",
                       R"("wtRT":"5 10 15","Elsb":"1 2 3 4 5","ssm":"PRC  PRC PRC PRC","STS":" LOW LOW LOW LOW")") })
        << 2 << "1 SA02 | " + DefaultInput << QStringList {};
    // The same splitting with the count right: "PRC  PRC PRC" is four words, the second empty. An
    // empty word matches no name and becomes -1 in its own channel, and the channels after it are
    // still read.
    QTest::newRow("input: empty words count")
        << array({ obj("A02", "CardInput", R"("ssm":"PRC  PRC PRC","typ":"E1 E1 E1 ")") }) << 2
        << "1 SA02 | ssm 2 -1 2 2; STS 0 0 0 0; typ 5 5 5 -1; wtRT 0 0 0 0; Elsb 0 0 0 0; ssmB 0 0 0 0"
        << QStringList {};
    // ssm, STS and ssmB match upper and lower case exactly, typ ignores it: "low" gives -1 but
    // "e1" gives 5. NONE is a known ssm word with the code 0, so it differs from the -1 of an
    // unknown one.
    QTest::newRow("input: case rules per key")
        << array({ obj("A02", "CardInput",
                       R"("ssm":"prc PRC Prc NONE","STS":"low LOW High HIGH","typ":"e1 auto off 1MHZ",)"
                       R"("ssmB":"SA4 sa4 sa9 sa6")") })
        << 2 << "1 SA02 | ssm -1 2 -1 0; STS -1 1 -1 2; typ 5 6 0 1; wtRT 0 0 0 0; Elsb 0 0 0 0; ssmB -1 0 -1 2"
        << QStringList {};
    // A number, an array, null and a boolean all behave like an empty text. That is not four
    // words, so the channels keep their defaults and no error line appears.
    QTest::newRow("input: leaves that are not strings read as empty")
        << array({ obj("A02", "CardInput", R"("wtRT":5,"ssm":["PRC","PRC","PRC","PRC"],"typ":null,"STS":true)") })
        << 2 << "1 SA02 | " + DefaultInput << QStringList {};

    // Generator card.
    QTest::newRow("clock: MANUAL with its channel")
        << array({ obj("A06", "CardClock",
                       R"("gmode":"MANUAL-2","priT":"1 2 3 4 5 6 7 8 9 10","enableSSM":"ON","typeUSS":"SSU_A")") })
        << 6 << "4 SA06 | gmode 1 2; priT 1 2 3 4 5 6 7 8 9 10; enableSSM 1; typeUSS 4" << QStringList {};
    // A mode without a manual channel leaves the channel at -1. The missing priT leaves ten zeros
    // without an error line, unlike a missing typeUSS, which is reported.
    QTest::newRow("clock: AUTO, SSU_B, flag not exactly ON")
        << array({ obj("A06", "CardClock", R"("gmode":"AUTO","enableSSM":"on","typeUSS":"SSU_B")") }) << 6
        << "4 SA06 | gmode 0 -1; priT " + Zero10 + "; enableSSM 0; typeUSS 8" << QStringList {};
    QTest::newRow("clock: FORCE_HOLDOVER, unknown type")
        << array({ obj("A06", "CardClock", R"("gmode":"FORCE_HOLDOVER","typeUSS":"ssu_a")") }) << 6
        << "4 SA06 | gmode 2 -1; priT " + Zero10 + "; enableSSM 0; typeUSS -1"
        << QStringList { NoUss + "ssu_a" };
    // The mode is still stored as 1 when the channel cannot be read. The channel then becomes 0,
    // not the -1 of the other modes, and the line quotes the complete word.
    QTest::newRow("clock: MANUAL alone")
        << array({ obj("A06", "CardClock", R"("gmode":"MANUAL","typeUSS":"SSU_A")") }) << 6
        << "4 SA06 | gmode 1 0; priT " + Zero10 + "; enableSSM 0; typeUSS 4"
        << QStringList { "JSON config error. Wrong gmode value MANUAL" };
    // The mode is found by looking for MANUAL inside the word. What follows the first dash is
    // "7-1", which is not a number, so the channel is 0 and not 7.
    QTest::newRow("clock: MANUAL anywhere, channel after the first dash")
        << array({ obj("A06", "CardClock", R"("gmode":"xMANUAL-7-1","typeUSS":"SSU_A")") }) << 6
        << "4 SA06 | gmode 1 0; priT " + Zero10 + "; enableSSM 0; typeUSS 4"
        << QStringList { "JSON config error. Wrong gmode value xMANUAL-7-1" };
    QTest::newRow("clock: MANUAL with a channel of 40 (the push checks it)")
        << array({ obj("A06", "CardClock", R"("gmode":"MANUAL-40","typeUSS":"SSU_A")") }) << 6
        << "4 SA06 | gmode 1 40; priT " + Zero10 + "; enableSSM 0; typeUSS 4" << QStringList {};
    // An unknown mode gives -1 for mode and channel and no gmode line. The priority 17 is stored
    // as it stands: the reader checks that a word is a number, not that it is in range.
    QTest::newRow("clock: case-sensitive modes, missing type")
        << array({ obj("A06", "CardClock", R"("gmode":"manual-2","priT":"1 2 3 4 5 6 7 8 9 17")") }) << 6
        << "4 SA06 | gmode -1 -1; priT 1 2 3 4 5 6 7 8 9 17; enableSSM 0; typeUSS -1" << QStringList { NoUss };
    // The second object has three priorities instead of ten and is there for the error list: no
    // line is expected for its count. Its own record is not compared, because read() passes over
    // slots that the text names.
    QTest::newRow("clock: priorities, bad word and count")
        << array({ obj("A06", "CardClock", R"("gmode":"auto","priT":"1 2 3 4 5 6 7 8 9 ten","typeUSS":"SSU_A")"),
                   obj("A07", "CardClock", R"("priT":"1 2 3","typeUSS":"SSU_A")") })
        << 6 << "4 SA06 | gmode -1 -1; priT 1 2 3 4 5 6 7 8 9 0; enableSSM 0; typeUSS 4"
        << QStringList { "JSON config error. Wrong priT value ten" };

    // Output card.
    const QString typ20 = "E1 " + repeat("OFF", 18) + " 2048khz";
    // Twenty words with different ends, so a list read backwards or shifted by one channel gives
    // another text.
    const QString hold20 = "1 " + repeat("0", 18) + " -3";
    // The output names have codes of their own: E1 is 2 and 2048khz is 1 here, where an input card
    // has 5 and 2. The expected flags 1101 follow from enableSSM being the one switch set to OFF.
    QTest::newRow("output: every key")
        << array({ obj("A10", "CardOutput",
                       QString(R"("mode":"Active","typ":"%1","priBypass":"1 2 3 4 5 6 7 8 9 15",)"
                               R"("enableOutAtHoldover":"%2","ssm":"SSU_L","ssmAuto":"ON","ssmRAI":"ON",)"
                               R"("enableSSM":"OFF","enableBypass":"ON")")
                           .arg(typ20, hold20)) })
        << 10
        << "3 SA10 | mode 1; typ 2 " + repeat("0", 18) + " 1; priBypass 1 2 3 4 5 6 7 8 9 15; hold 1 "
            + repeat("0", 18) + " -3; ssm 8; flags 1101"
        << QStringList {};
    // A wrong count is silent for typ but reported for priBypass and enableOutAtHoldover, with the
    // whole text quoted. The count is checked before the words, so the "x" in "1 x" gets no line
    // of its own.
    QTest::newRow("output: passive, word counts")
        << array({ obj("A11", "CardOutput",
                       R"("mode":"Passive","typ":"E1 E1","priBypass":"1 2","enableOutAtHoldover":"1 x","ssm":"prc")") })
        << 11 << "3 SA11 | mode 0; typ " + Zero20 + "; priBypass " + Zero10 + "; hold " + Zero20 + "; ssm -1; flags 0000"
        << QStringList { "readJSONconfig error, OutputCard priBypass 1 2",
                         "readJSONconfig error, OutputCard enableOutAtHoldover 1 x" };
    // Only "Active" sets the mode; "active" ends as 0 just as "Passive" does. AUTO is a type for
    // inputs but unknown here and gives -1. The two missing keys are reported as wrong counts with
    // an empty text.
    QTest::newRow("output: mode is case-sensitive, unknown output type")
        << array({ obj("A12", "CardOutput", R"("mode":"active","typ":"AUTO )" + repeat("e1", 19) + R"(")") })
        << 12 << "3 SA12 | mode 0; typ -1 " + repeat("2", 19) + "; priBypass " + Zero10 + "; hold " + Zero20
            + NoSsmTail
        << QStringList { "readJSONconfig error, OutputCard priBypass ",
                         "readJSONconfig error, OutputCard enableOutAtHoldover " };
    // With the right count the words are converted one by one. "-" and "on" become 0 with a line
    // each, and the words around them are kept.
    QTest::newRow("output: bad holdover and priority words")
        << array({ obj("A12", "CardOutput",
                       R"("mode":"Active","priBypass":"1 2 3 4 5 6 7 8 9 -","enableOutAtHoldover":")"
                           + repeat("1", 19) + R"( on")") })
        << 12 << "3 SA12 | mode 1; typ " + Zero20 + "; priBypass 1 2 3 4 5 6 7 8 9 0; hold " + repeat("1", 19)
            + " 0" + NoSsmTail
        << QStringList { "JSON config error. Wrong priBypass value -",
                         "JSON config error. Wrong enableOutAtHoldover value on" };

    // Distribution card.
    QTest::newRow("distribution: every key")
        << array({ obj("A14", "CardDistrib",
                       R"("mode":"Active","typ":"2048khz )" + repeat("E1", 19) + R"(","enableOutAtHoldover":")"
                           + repeat("1", 20) + R"(")") })
        << 14 << "8 SA14 | mode 1; typ 1 " + repeat("2", 19) + "; hold " + repeat("1", 20) << QStringList {};
    // The count line names CardDistrib where an output card's names OutputCard. The missing typ
    // leaves twenty zeros without a line.
    QTest::newRow("distribution: word count")
        << array({ obj("A14", "CardDistrib", R"("mode":"","enableOutAtHoldover":"1 1")") }) << 14
        << "8 SA14 | mode 0; typ " + Zero20 + "; hold " + Zero20
        << QStringList { "readJSONconfig error, CardDistrib enableOutAtHoldover 1 1" };

    // Elements.
    QTest::newRow("slot out of range") << array({ obj("A25", "CardInput", R"("wtRT":"5 5 5 5")") }) << 2
                                       << "default"
                                       << QStringList { "Config JSON error! Wrong slot number  25" };
    // The slot number comes from the digits after the first character, so "x02" is stored in slot
    // 2. The serial number keeps the text unchanged.
    QTest::newRow("first character of the slot not examined")
        << array({ obj("x02", "CardInput", R"("wtRT":"5 5 5 5")") }) << 2
        << "1 Sx02 | ssm 0 0 0 0; STS 0 0 0 0; typ 0 0 0 0; wtRT 5 5 5 5; Elsb 0 0 0 0; ssmB 0 0 0 0"
        << QStringList {};
    // The type goes from 4 to 1 with the second object. describe() prints the block of the final
    // type, so this row says nothing about what is left in the clock block.
    QTest::newRow("a later object for the same slot wins")
        << array({ obj("A06", "CardClock", R"("gmode":"AUTO","typeUSS":"SSU_A")"),
                   obj("A06", "CardInput", R"("wtRT":"5 5 5 5")") })
        << 6 << "1 SA06 | ssm 0 0 0 0; STS 0 0 0 0; typ 0 0 0 0; wtRT 5 5 5 5; Elsb 0 0 0 0; ssmB 0 0 0 0"
        << QStringList {};
    // Replacing an earlier record takes an object of a kind that is stored. CardBM is accepted
    // without an error line but leaves the input card's record in place.
    QTest::newRow("a later object of a kind without keys leaves the slot")
        << array({ obj("A06", "CardInput", R"("wtRT":"5 5 5 5")"), obj("A06", "CardBM") }) << 6
        << "1 SA06 | ssm 0 0 0 0; STS 0 0 0 0; typ 0 0 0 0; wtRT 5 5 5 5; Elsb 0 0 0 0; ssmB 0 0 0 0"
        << QStringList {};
    QTest::newRow("management block stores nothing") << array({ obj("A18", "CardBM") }) << 18 << "default"
                                                     << QStringList {};
    // The row below gives none of these keys, and each one missing is reported with an empty
    // value. The list must follow the order in which the reader takes the keys, and "mtu" is
    // expected twice.
    QStringList emptyGnss;
    for (const char* key : { "pdopMask", "antennaCableDelay", "SNR", "SNRmask", "elevationMask", "XLatFix",
                             "YLongFix", "ZAltFix", "precFP", "minTAcc", "limLocPrec", "mtu", "mtu" })
        emptyGnss << QString("JSON config error. Wrong %1 value ").arg(key);
    QTest::newRow("GNSS card is read")
        << array({ obj("A04", "CardGNSS", R"("mode":"MANUAL-3","wtBan":"60","offsetTIE":"0","wtRT":"5 5 5")") })
        << 4 << "7 SA04 | mode 1 3; wtBan 60; wtRT 5 5 5" << emptyGnss;
    QTest::newRow("unknown kind stores nothing") << array({ obj("A02", "cardinput", R"("wtRT":"5 5 5 5")") }) << 2
                                                 << "default" << QStringList {};
    // The closing bracket is left off on purpose. Text that does not parse stores nothing and
    // gives no line with "error" in it, and the same holds for a lone object in the next row.
    QTest::newRow("bad JSON") << "[" + obj("A02", "CardInput") << 2 << "default" << QStringList {};
    QTest::newRow("top level not an array") << obj("A02", "CardInput") << 2 << "default" << QStringList {};
    // A string and a number in the array are treated like objects without keys. With no slot text
    // the number is -1, which is refused once per element.
    QTest::newRow("element not an object") << R"(["A02",5])" << 2 << "default"
                                           << QStringList { "Config JSON error! Wrong slot number  -1",
                                                            "Config JSON error! Wrong slot number  -1" };
}

void TestSsuConfig::read()
{
    QFETCH(QString, text);
    QFETCH(int, slot);
    QFETCH(QString, record);
    QFETCH(QStringList, errors);

    SlotsModel store;
    QStringList lines;
    // The reader hands its lines to this callback as it goes, so their order in the list is the
    // order of reading.
    ssuconfig::read(text, store, [&lines](const QString& l) { lines << l; });
    QCOMPARE(describe(store.getCardData(slot), slot), record);
    QStringList got;
    for (const QString& l : lines) {
        // The trace lines are dropped here. Some of them echo the whole document, so a row whose
        // JSON contained the word "error" would catch those as well and fail.
        if (l.contains("error", Qt::CaseInsensitive))
            got << l;
    }
    QCOMPARE(got, errors);
    // Nothing else is stored.
    for (int other = 0; other < 19; ++other) {
        // Slots named in the text are left out, as an object may rightly have filled them. The
        // quotes and the two-digit padding match the slot as obj() writes it: 6 is looked up as
        // "A06".
        if (other != slot && !text.contains(QString("\"A%1\"").arg(other, 2, 10, QChar('0'))))
            QCOMPARE(describe(store.getCardData(other), other), QString("default"));
    }
}

void TestSsuConfig::otherBlocksStayDefault()
{
    SlotsModel store;
    // Each object carries keys that belong to other kinds, such as gmode in an output card. An
    // empty callback is passed because the lines do not matter here.
    ssuconfig::read(array({ obj("A02", "CardInput", R"("wtRT":"5 5 5 5","typ":"E1 E1 E1 E1","mode":"Passive")"),
                            obj("A06", "CardClock", R"("gmode":"AUTO","typ":"E1 E1 E1 E1")"),
                            obj("A10", "CardOutput", R"("mode":"Passive","gmode":"AUTO","wtRT":"5 5 5 5")"),
                            obj("A14", "CardDistrib", R"("mode":"Active","priBypass":"1 1 1 1 1 1 1 1 1 1")") }),
                    store, {});
    // The comparison is with a fresh record and not with zeros, since some fields start at -1.
    const CommonCardData def;
    for (int slot : { 2, 6, 10, 14 }) {
        const CommonCardData r = store.getCardData(slot);
        QCOMPARE(r.slot, slot);
        for (int kind : { 1, 3, 4, 8 }) {
            if (kind != r.cardType)
                QCOMPARE(block(r, kind), block(def, kind));
        }
        // GNSS is not among the kinds compared above; its mode stands in for the block.
        QCOMPARE(r.gnss.mode, -1);
    }
    // The loop shows that the list equals the default. This line also fixes that default as 0,
    // where the object offered ones.
    QCOMPARE(store.getCardData(14).output.priBypass[0], 0);
}

void TestSsuConfig::traceLines()
{
    SlotsModel store;
    QStringList lines;
    // The object mixes an unreadable channel, a value of the wrong type and an unknown key, and
    // the second one has a slot out of range, so one call covers the normal path and the early
    // stop.
    ssuconfig::read(
        R"([{"slot":"A06","cardType":"CardClock","serialNum":"7","gmode":"MANUAL","priT":5,"x":"y"},)"
        R"({"slot":"A25","cardType":"CardOutput"}])",
        store, [&lines](const QString& l) { lines << l; });
    // The echoed objects have their keys in alphabetical order, as QJsonObject keeps them, and not
    // in input order. The number 5 shows in the echo but "priT " is empty, because a value that is
    // not a string reads as empty. For slot 25 the lines stop at the refusal, before any key of
    // the kind.
    QCOMPARE(lines,
             (QStringList {
                 R"(jsDoc QJsonDocument([{"cardType":"CardClock","gmode":"MANUAL","priT":5,"serialNum":"7",)"
                 R"("slot":"A06","x":"y"},{"cardType":"CardOutput","slot":"A25"}]))",
                 R"(QJsonArray([{"cardType":"CardClock","gmode":"MANUAL","priT":5,"serialNum":"7","slot":"A06",)"
                 R"("x":"y"},{"cardType":"CardOutput","slot":"A25"}]))",
                 R"(cardObj  QJsonObject({"cardType":"CardClock","gmode":"MANUAL","priT":5,"serialNum":"7",)"
                 R"("slot":"A06","x":"y"}))",
                 "Slot  A06",
                 "Card type  CardClock",
                 "S/N  7",
                 "gmode MANUAL",
                 "JSON config error. Wrong gmode value MANUAL",
                 "priT ",
                 "enableSSM ",
                 "typeUSS ",
                 NoUss,
                 R"(cardObj  QJsonObject({"cardType":"CardOutput","slot":"A25"}))",
                 "Slot  A25",
                 "Card type  CardOutput",
                 "S/N  ",
                 "Config JSON error! Wrong slot number  25",
             }));
}

void TestSsuConfig::load_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: no file
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("slot2");

    QTest::newRow("no file: every record cleared") << QByteArray() << false << "default";
    QTest::newRow("empty array: every record cleared") << QByteArray("[]") << true << "default";
    // The opened column tells whether the file could be opened, not whether its content was
    // usable, so broken JSON still expects true.
    QTest::newRow("not JSON: every record cleared") << QByteArray("[{") << true << "default";
    // The NUL needs an ordinary literal of its own, since a raw string knows no escapes. The part
    // before it is a complete array, and the part after it would make the whole invalid.
    static const char withNul[] = R"([{"slot":"A02","cardType":"CardInput","wtRT":"5 5 5 5"}])"
                                  "\0" R"(,{"slot":"A03"}])";
    // The length is passed because a QByteArray built from the pointer alone would stop at the
    // first NUL. One is taken off for the terminator that sizeof counts. The object has no serial
    // number, hence the two spaces after the type.
    QTest::newRow("bytes after a NUL are ignored")
        << QByteArray(withNul, int(sizeof withNul) - 1)
        << true << "1  | ssm 0 0 0 0; STS 0 0 0 0; typ 0 0 0 0; wtRT 5 5 5 5; Elsb 0 0 0 0; ssmB 0 0 0 0";
}

void TestSsuConfig::load()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, opened);
    QFETCH(QString, slot2);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("ssuConfig.json");
    // The directory is new for each row, so when nothing is written the path really does not
    // exist. The QFile closes at the end of this block, which puts the bytes on disk before load()
    // opens the file.
    if (!file.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    // The store holds an earlier file's records.
    SlotsModel store;
    ssuconfig::read(array({ obj("A02", "CardInput", R"("wtRT":"10 10 10 10")"), obj("A06", "CardClock") }), store, {});
    // Makes sure that there is something to clear. Without it the last check would also pass if
    // the seeding had stored nothing.
    QCOMPARE(store.getCardData(6).cardType, 4);

    QCOMPARE(ssuconfig::load(path, store, {}), opened);
    QCOMPARE(describe(store.getCardData(2), 2), slot2);
    // No row's file mentions slot 6, so its earlier record must be gone even when the file could
    // not be opened.
    QCOMPARE(describe(store.getCardData(6), 6), QString("default"));
}

// Inputs the fuzzer kept (fuzz/cardbus/corpus/fuzz_ssuconfig), read as the
// worker reads a file.
void TestSsuConfig::fuzzFindings_data()
{
    QTest::addColumn<QString>("file");
    // Counts slots that hold a record afterwards, not objects in the file: two objects for one
    // slot count once.
    QTest::addColumn<int>("records");
    QTest::newRow("full configuration seed") << "shelf.json" << 8;
    QTest::newRow("GNSS card seed") << "gnss_card.json" << 1;
    QTest::newRow("GNSS card, nested values of other types") << "gnss_nested_wrong_types.json" << 1;
}

void TestSsuConfig::fuzzFindings()
{
    QFETCH(QString, file);
    QFETCH(int, records);
    SlotsModel store;
    // The environment variable has to name the source directory. If it is not set, the path begins
    // at the file system root, the file is not found and the test fails here.
    QVERIFY(ssuconfig::load(qEnvironmentVariable("ZOR_SOURCE_DIR") + "/fuzz/cardbus/corpus/fuzz_ssuconfig/" + file,
                            store, {}));
    int stored = 0;
    for (int slot = 0; slot < 19; ++slot) {
        const CommonCardData r = store.getCardData(slot);
        if (r.cardType != -1) {
            // A type other than -1 marks a stored record, and each one must name the slot it is
            // filed under, whatever odd values the input held.
            QCOMPARE(r.slot, slot);
            ++stored;
        }
    }
    QCOMPARE(stored, records);
}

QTEST_GUILESS_MAIN(TestSsuConfig)
#include "tst_ssuconfig.moc"
