// The card inventory reader with no thread: texts in; the slot plan in the
// store and the card vector, the power supply flags and the trace lines out.

#include "card.h"
#include "cardsconfig.h"
#include "slotsmodel.h"

#include <QTest>
#include <QSignalSpy>

namespace {

// Ends in two spaces and takes the slot number straight after them. The lines are compared
// exactly, so the spaces matter.
const QString WrongSlot = QStringLiteral("Config JSON error! Wrong slot number  ");

// Writes all three keys, so a serial left out gives an empty text, not a missing key. Values go in
// unescaped: a quote or backslash in one would break the JSON.
QString obj(const QString& slot, const QString& type, const QString& serial = QString())
{
    return QStringLiteral("{\"slot\":\"%1\",\"cardType\":\"%2\",\"serialNum\":\"%3\"}").arg(slot, type, serial);
}

QString array(const QStringList& objects) { return "[" + objects.join(',') + "]"; }

// The state the reader works on, as a worker holds it after its start.
struct Target {
    SlotsModel store;
    // Slots 0 to 18. Numbers 19 and 20 therefore have no card and can only show in the power
    // flags.
    QVector<Card> cards = QVector<Card>(19);
    bool power1 = false;
    bool power2 = false;
    QStringList lines; // of the last text

    // Parses, then applies. The trace callback goes to parse alone. Only the lines are cleared
    // here; store, cards and flags carry over, so a second call shows what a later text does to an
    // earlier plan.
    void read(const QString& text, bool powerSlots = true)
    {
        lines.clear();
        const cardsconfig::Inventory inv = cardsconfig::parse(text, [this](const QString& l) { lines << l; });
        cardsconfig::apply(inv, store, cards, powerSlots, power1, power2);
    }

    // "slot=kind" for every configured slot of the store.
    QStringList plan() const
    {
        QStringList items;
        const QVector<bool> flags = store.getConfFlags();
        const QVector<int> types = store.getConfTypes();
        for (int slot = 0; slot < 19; ++slot) {
            // The second branch catches a kind left behind when a slot is cleared. A slot 2 that
            // lost its flag but kept kind 1 gives "2 unconfigured with kind 1", which no expected
            // plan contains.
            if (flags.at(slot))
                items << QStringLiteral("%1=%2").arg(slot).arg(types.at(slot));
            else if (types.at(slot) != 0)
                items << QStringLiteral("%1 unconfigured with kind %2").arg(slot).arg(types.at(slot));
        }
        return items;
    }

    // Ascending by slot, whatever the order in the text, so the expected lists must be sorted too.
    QList<int> configuredCards() const
    {
        QList<int> result;
        for (int slot = 0; slot < cards.size(); ++slot) {
            if (cards.at(slot).configured)
                result << slot;
        }
        return result;
    }
};

} // namespace

// Qt Test runs each private slot and feeds it the rows of the slot with the same name plus _data.
// Each row starts from a new Target.
class TestCardsConfig : public QObject {
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void fuzzFindings_data();
    void fuzzFindings();
    void traceLines();
    void configListOfTheWorkersInventory();
};

void TestCardsConfig::read_data()
{
    QTest::addColumn<QStringList>("texts"); // read one after the other
    QTest::addColumn<QStringList>("plan");
    QTest::addColumn<QList<int>>("cards");
    QTest::addColumn<bool>("power1");
    QTest::addColumn<bool>("power2");
    QTest::addColumn<QStringList>("errors"); // wrong-slot lines of the last text
    QTest::addColumn<bool>("powerSlots");

    const QString inventory = array({ obj("A02", "CardInput"), obj("A18", "CardBM") });
    // The digits after the first character are the slot: "A18" gives 18, the last valid one.
    // CardInput is stored as kind 1 and CardBM as 5.
    QTest::newRow("inventory") << QStringList { inventory } << QStringList { "2=1", "18=5" } << QList<int> { 2, 18 }
                               << false << false << QStringList {} << true;
    // A19 and A20 raise their flags and are still traced as wrong slots. The card type plays no
    // part: one is empty, the other a valid kind.
    QTest::newRow("power supplies") << QStringList { array({ obj("A19", ""), obj("A20", "CardBM") }) }
                                    << QStringList {} << QList<int> {} << true << true
                                    << QStringList { WrongSlot + "19", WrongSlot + "20" } << true;
    // With powerSlots false the flags stay down, but the wrong-slot lines are the same.
    QTest::newRow("power switch off") << QStringList { array({ obj("A19", ""), obj("A20", "") }) }
                                      << QStringList {} << QList<int> {} << false << false
                                      << QStringList { WrongSlot + "19", WrongSlot + "20" } << false;
    // "a19" and "B20" still read as numbers 19 and 20, yet raise no flag because the whole text
    // must match. "A19 " has four characters and so gives -1.
    QTest::newRow("power supplies by exact text only")
        << QStringList { array({ obj("a19", ""), obj("B20", ""), obj("A19 ", "") }) } << QStringList {}
        << QList<int> {} << false << false << QStringList { WrongSlot + "19", WrongSlot + "20", WrongSlot + "-1" } << true;
    // Only a text of three characters gives a number. "A5" is not slot 5 and "A123" is not cut to
    // slot 12.
    QTest::newRow("slot texts of other lengths")
        << QStringList { array({ obj("A5", "CardInput"), obj("A123", "CardInput"), obj("", "CardInput") }) }
        << QStringList {} << QList<int> {} << false << false
        << QStringList { WrongSlot + "-1", WrongSlot + "-1", WrongSlot + "-1" } << true;
    QTest::newRow("slot not a decimal pair") << QStringList { array({ obj("Axy", "CardInput"), obj("A-1", "") }) }
                                             << QStringList {} << QList<int> {} << false << false
                                             << QStringList { WrongSlot + "-1", WrongSlot + "-1" } << true;
    // "007" is slot 7. The plan lists it before 12 although the text has them the other way round.
    QTest::newRow("first character not examined")
        << QStringList { array({ obj("B12", "CardDistrib"), obj("007", "CardClock") }) }
        << QStringList { "7=4", "12=8" } << QList<int> { 7, 12 } << false << false << QStringList {} << true;
    // A number is not converted: slot 5 gives -1, and cardType 3 gives the unknown kind -1 while
    // slot 3 is still configured. A numeric serial does not stop slot 4. The three errors come
    // from the slots 5, null and the array.
    QTest::newRow("values that are not strings")
        << QStringList { R"([{"slot":5,"cardType":"CardInput"},{"slot":"A03","cardType":3},)"
                         R"({"slot":"A04","cardType":"CardGNSS","serialNum":17},{"slot":null},{"slot":["A06"]}])" }
        << QStringList { "3=-1", "4=7" } << QList<int> { 3, 4 } << false << false
        << QStringList { WrongSlot + "-1", WrongSlot + "-1", WrongSlot + "-1" } << true;
    // Each such element costs one -1 line. The inner array is not searched, so its A02 is not
    // configured.
    QTest::newRow("elements that are not objects")
        << QStringList { R"([5,"A02",null,[{"slot":"A02"}]])" } << QStringList {} << QList<int> {} << false << false
        << QStringList { WrongSlot + "-1", WrongSlot + "-1", WrongSlot + "-1", WrongSlot + "-1" } << true;
    // Kind names are case-sensitive. An unknown or empty one configures the slot with kind -1 and
    // traces no wrong slot.
    QTest::newRow("unknown kind") << QStringList { array({ obj("A03", "cardinput"), obj("A04", "") }) }
                                  << QStringList { "3=-1", "4=-1" } << QList<int> { 3, 4 } << false << false
                                  << QStringList {} << true;
    // The later entry wins: kind 1 is overwritten by CardClock, kind 4, without an error line.
    QTest::newRow("slot listed twice") << QStringList { array({ obj("A04", "CardInput"), obj("A04", "CardClock") }) }
                                       << QStringList { "4=4" } << QList<int> { 4 } << false << false
                                       << QStringList {} << true;
    QTest::newRow("other keys ignored")
        << QStringList { R"([{"typ":"E1 E1 E1 E1","slot":"A01","cardType":"CardInput","extra":{"slot":"A09"}}])" }
        << QStringList { "1=1" } << QList<int> { 1 } << false << false << QStringList {} << true;
    // The closing bracket is missing. The complete object before it is not used either.
    QTest::newRow("bad JSON") << QStringList { "[{\"slot\":\"A02\",\"cardType\":\"CardInput\"}" } << QStringList {}
                              << QList<int> {} << false << false << QStringList {} << true;
    QTest::newRow("top-level object") << QStringList { obj("A02", "CardInput") } << QStringList {} << QList<int> {}
                                      << false << false << QStringList {} << true;
    QTest::newRow("empty text") << QStringList { "" } << QStringList {} << QList<int> {} << false << false
                                << QStringList {} << true;
    // An empty array changes nothing: slot 2 stays. No error is expected because the line for A19
    // belonged to the first text and was cleared by the second read.
    QTest::newRow("empty array after a non-empty one")
        << QStringList { array({ obj("A02", "CardInput"), obj("A19", "") }), "[]" } << QStringList { "2=1" }
        << QList<int> { 2 } << true << false << QStringList {} << true;
    QTest::newRow("bad JSON after a non-empty one")
        << QStringList { inventory, "[{" } << QStringList { "2=1", "18=5" } << QList<int> { 2, 18 } << false << false
        << QStringList {} << true;
    QTest::newRow("object after a non-empty one")
        << QStringList { inventory, obj("A05", "CardOutput") } << QStringList { "2=1", "18=5" }
        << QList<int> { 2, 18 } << false << false << QStringList {} << true;
    // Slot 2 goes and slot 5 comes with kind 3, but power1 stays true although the second text has
    // no A19. A flag once raised is not lowered by a later array.
    QTest::newRow("second non-empty array replaces the first")
        << QStringList { array({ obj("A02", "CardInput"), obj("A19", "") }), array({ obj("A05", "CardOutput") }) }
        << QStringList { "5=3" } << QList<int> { 5 } << true << false << QStringList {} << true;
    // What clears the old plan is that the array has elements, not that one of them names a valid
    // slot. Slots 2 and 18 go here and nothing replaces them.
    QTest::newRow("array of power supplies only still clears")
        << QStringList { inventory, array({ obj("A20", "") }) } << QStringList {} << QList<int> {} << false << true
        << QStringList { WrongSlot + "20" } << true;
    QTest::newRow("array of bad slots only still clears")
        << QStringList { inventory, R"([7])" } << QStringList {} << QList<int> {} << false << false
        << QStringList { WrongSlot + "-1" } << true;
}

void TestCardsConfig::read()
{
    QFETCH(QStringList, texts);
    QFETCH(QStringList, plan);
    QFETCH(QList<int>, cards);
    QFETCH(bool, power1);
    QFETCH(bool, power2);
    QFETCH(QStringList, errors);
    QFETCH(bool, powerSlots);

    Target t;
    // One Target takes all texts in turn, so the checks below see the combined result.
    for (const QString& text : texts)
        t.read(text, powerSlots);
    QCOMPARE(t.plan(), plan);
    QCOMPARE(t.configuredCards(), cards);
    QCOMPARE(t.power1, power1);
    QCOMPARE(t.power2, power2);
    QStringList got;
    for (const QString& l : t.lines) {
        if (l.startsWith("Config JSON error!"))
            got << l;
    }
    QCOMPARE(got, errors);
    // Only the slot plan changes: the cards keep everything else.
    for (const Card& c : t.cards) {
        // The kind read from the text goes to the store only: in the row "inventory" slot 2 has
        // kind 1 there, while its card keeps type 0.
        QVERIFY(!c.present);
        QCOMPARE(c.type, 0);
    }
}

// Inputs the fuzzer kept (fuzz/cardbus/corpus/fuzz_cardsconfig), read as
// the worker reads a file, with the plan and errors they give.
void TestCardsConfig::fuzzFindings_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("plan");
    QTest::addColumn<int>("errors");
    QTest::addColumn<QStringList>("firstLines");

    // Not JSON: nothing is listed, the plan stays empty.
    QTest::newRow("broken JSON that leaked inside the JSON parser")
        << "qt-json-leak.json" << QStringList {} << 0 << QStringList { "jsDoc QJsonDocument()", "QJsonArray()" };
}

void TestCardsConfig::fuzzFindings()
{
    QFETCH(QString, file);
    QFETCH(QStringList, plan);
    QFETCH(int, errors);
    QFETCH(QStringList, firstLines);

    // Needs ZOR_SOURCE_DIR in the environment. Without it the path starts at /fuzz, and the failed
    // open reports that path.
    QFile f(qEnvironmentVariable("ZOR_SOURCE_DIR") + "/fuzz/cardbus/corpus/fuzz_cardsconfig/" + file);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
    Target t;
    t.read(QString::fromUtf8(f.readAll()));
    QCOMPARE(t.plan(), plan);
    QCOMPARE(t.lines.filter("Config JSON error!").size(), errors);
    // Compares only as many lines as the row gives. If fewer were traced, mid returns a shorter
    // list and the comparison fails without reading past the end.
    QCOMPARE(t.lines.mid(0, firstLines.size()), firstLines);
    // Fixed for all rows, as are the power flags: an input that configures a card would need
    // columns of its own.
    QCOMPARE(t.configuredCards(), QList<int> {});
    QCOMPARE(t.power1 || t.power2, false);
}

void TestCardsConfig::traceLines()
{
    Target t;
    // The second object lacks cardType and serialNum, which must be traced as empty values.
    t.read(QString::fromUtf8(R"([{"slot":"A02","cardType":"CardInput","serialNum":"Ä-1"},{"slot":"A19"}])"));
    // QJsonObject keeps its keys sorted, so cardType comes first although the text starts with
    // slot. The document and the array are traced once, then four lines per element, with the
    // wrong-slot line after those of its element.
    QCOMPARE(t.lines,
             (QStringList {
                 QString::fromUtf8(R"(jsDoc QJsonDocument([{"cardType":"CardInput","serialNum":"Ä-1","slot":"A02"},)"
                                   R"({"slot":"A19"}]))"),
                 QString::fromUtf8(R"(QJsonArray([{"cardType":"CardInput","serialNum":"Ä-1","slot":"A02"},)"
                                   R"({"slot":"A19"}]))"),
                 QString::fromUtf8(R"(cardObj  QJsonObject({"cardType":"CardInput","serialNum":"Ä-1","slot":"A02"}))"),
                 "Slot  A02",
                 "Card type  CardInput",
                 QString::fromUtf8("S/N  Ä-1"),
                 R"(cardObj  QJsonObject({"slot":"A19"}))",
                 "Slot  A19",
                 "Card type  ",
                 "S/N  ",
                 WrongSlot + "19",
             }));

    t.read("not json");
    QCOMPARE(t.lines, (QStringList { "jsDoc QJsonDocument()", "QJsonArray()" }));
}

void TestCardsConfig::configListOfTheWorkersInventory()
{
    Target t;
    t.read(array({ obj("A02", "CardInput"), obj("A18", "CardBM"), obj("A19", ""), obj("A20", ""), obj("A5", "") }));
    // The list joins the slot text and the kind name. A19, A20 and the unreadable A5 leave no
    // entry.
    QCOMPARE(t.store.getConfigList(), (QStringList { "A02, CardInput", "A18, CardBM" }));
    QVERIFY(t.store.isConfigured(18));
    // 19 is one past the last slot, and the store must answer false for it.
    QVERIFY(!t.store.isConfigured(19));
}

// Runs with a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCardsConfig)
#include "tst_cardsconfig.moc"
