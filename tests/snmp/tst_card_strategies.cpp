// The strategies of the timing cards over a card vector fixture: every
// column of each strategy, got and set, for a present card, an empty slot,
// a slot outside the vector and rows outside the strategy's count; the
// generator's edit with its pending fields; and no set changes the card
// model.

#include "card.h"
#include "generatorstrategy.h"
#include "inputcardstrategy.h"
#include "outchanneltablestrategy.h"
#include "outputcardstrategy.h"
#include "values.h"

#include <QTest>
#include <QSignalSpy>

#include <memory>

using dovav::Oid;
using dovav::RawData;

namespace {

// A 44h or 45h frame of slot 10, part `part`, the data bytes from byte 5, 16
// bytes in all (longer than any part needs).
QByteArray outputFrame(quint8 id, int part, const char* dataHex)
{
    QByteArray frame(16, '\0');
    frame[0] = char(0x77);
    frame[1] = char(frame.size() - 2);
    frame[2] = char(id);
    frame[3] = char(0x0A);
    frame[4] = char(part);
    const QByteArray data = QByteArray::fromHex(dataHex);
    for (int i = 0; i < data.size(); ++i)
        frame[5 + i] = data.at(i);
    return frame;
}

void place(QVector<Card>& cards, int slot, int type)
{
    Card& card = cards[slot];
    card.present = true;
    card.slot = slot;
    card.type = type;
}

// 19 records: input cards in slots 2 (channels filled) and 3 (defaults),
// generators in slot 6 (MANUAL on channel 4) and slot 7 (AUTO), output
// cards in slot 10 (filled through its status frames) and 12; slots 0, 8
// and 11 empty.
QVector<Card> fixture()
{
    QVector<Card> cards(SlotCount);
    place(cards, 2, CardInput);
    QVector<InputChannel>& inputs = cards[2].inputPart.channels;
    inputs[0].typ = 5;
    inputs[0].STS = 1;
    inputs[0].ssm = 2;
    inputs[0].wtRT = 1275;
    inputs[0].sti = 0x8002;
    inputs[3].typ = 4;
    inputs[3].STS = 2;
    inputs[3].ssm = 15;
    inputs[3].wtRT = 0;
    place(cards, 3, CardInput);

    place(cards, 6, CardClock);
    GeneratorCard& manual = cards[6].generatorPart;
    manual.gmode = GenModeManual;
    manual.manualChannel = 4;
    manual.state = GenStateTracking;
    manual.actC = 3;
    manual.channels[0] = GenChannel { 3, -2, false };
    manual.channels[17] = GenChannel { 9, 0, true };
    place(cards, 7, CardClock);
    cards[7].generatorPart.gmode = GenModeAuto;
    cards[7].generatorPart.manualChannel = 2;

    place(cards, 10, CardOutput);
    OutputCard& output = cards[10].outputPart;
    int kind = 0;
    bool taken = true;
    // Section 0: active and synchronized, homes 2 and 7, kind output.
    taken = output.parseStat1(outputFrame(0x44, 0, "03 02 07 02 04"), &kind) && taken;
    // Section 1: signals 1, 15, 16 and 18 banned.
    taken = output.parseStat1(outputFrame(0x44, 1, "02 80 11"), &kind) && taken;
    // Sections 3 to 5: current priorities, signal 0 -3, 15 5, 16 7.
    taken = output.parseStat1(outputFrame(0x44, 3, "fd"), &kind) && taken;
    taken = output.parseStat1(outputFrame(0x44, 5, "00 05 07"), &kind) && taken;
    // Section 6: output 0 E1, output 1 2048KHz, output 19 E1.
    taken = output.parseStat1(outputFrame(0x44, 6, "06 00 00 00 80"), &kind) && taken;
    // Bypass priorities: signal 0 4, 1 9, 15 6, 16 3, 17 8.
    taken = output.parseStat2(outputFrame(0x45, 0, "94")) && taken;
    taken = output.parseStat2(outputFrame(0x45, 1, "60 83")) && taken;
    output.setMode(true);
    if (!taken)
        qFatal("the output card fixture refuses its frames");
    place(cards, 12, CardOutput);
    return cards;
}

// Everything the strategies read, as text: a set must leave it as it was.
QString snapshot(const QVector<Card>& cards)
{
    QStringList items;
    for (const Card& card : cards) {
        QStringList values { QString::number(card.present), QString::number(card.type) };
        for (const InputChannel& c : card.inputPart.getChannels())
            values << QString("%1/%2/%3/%4/%5").arg(c.typ).arg(c.STS).arg(c.ssm).arg(c.wtRT).arg(c.sti);
        const GeneratorCard& g = card.generatorPart;
        values << QString("%1/%2/%3/%4").arg(g.getState()).arg(g.getGmode()).arg(g.getManualChannel()).arg(g.getActC());
        for (const GenChannel& c : g.getChannels())
            values << QString("%1/%2/%3").arg(c.priT).arg(c.priCurrT).arg(c.banT);
        const OutputCard& o = card.outputPart;
        values << QString("%1/%2/%3/%4").arg(o.getActH()).arg(o.getBkpH()).arg(o.getSync()).arg(o.getMode());
        for (const OutSignal& s : o.getSignals())
            values << QString("%1/%2/%3/%4").arg(s.priBypass).arg(s.priCurrS).arg(s.homeS).arg(s.banS);
        for (const OutChannel& c : o.getOutChannels())
            values << QString("%1/%2/%3").arg(c.typ).arg(c.enableOutAtHoldover).arg(c.stateOut);
        items << values.join(' ');
    }
    return items.join('\n');
}

std::unique_ptr<CardColumnStrategy> strategy(const QString& kind, int slot, QVector<Card>* cards)
{
    if (kind == "input")
        return std::unique_ptr<CardColumnStrategy>(new InputCardAgentStrategy(slot, cards));
    if (kind == "generator")
        return std::unique_ptr<CardColumnStrategy>(new GeneratorAgentStrategy(slot, cards));
    if (kind == "output")
        return std::unique_ptr<CardColumnStrategy>(new OutputCardAgentStrategy(slot, cards));
    return std::unique_ptr<CardColumnStrategy>(new OutputCardOutChannelTableStrategy(slot, cards));
}

QString hexOf(const RawData& element)
{
    return QString::fromLatin1(element.toByteArray().toHex());
}

const char* const Zero = "020100";
const char* const Null = "0500";
const char* const None = "8100"; // noSuchInstance

} // namespace

class TestCardStrategies : public QObject {
    Q_OBJECT
private slots:
    void get_data();
    void get();
    void set_data();
    void set();
    void rows();
    void generatorEdit();
    void pendingNeedsManualMode();
    void shortVector();
};

void TestCardStrategies::get_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("value");

    const auto row = [](const char* kind, int slot, int column, const char* index, const char* value) {
        QTest::addRow("%s %d column %d [%s]", kind, slot, column, index)
            << QString(kind) << slot << column << QString(index) << QString(value);
    };

    // Input card in slot 2: row r is channel r - 1.
    row("input", 2, 0, "", "020101");
    row("input", 2, 1, "1", "020101");
    row("input", 2, 1, "4", "020104");
    // The row number answers whatever arc it is given, before any test.
    row("input", 2, 1, "9", "020109");
    row("input", 2, 1, "4294967295", "0201ff");
    row("input", 2, 1, "", None);
    row("input", 2, 2, "1", "020105");
    row("input", 2, 2, "4", "020104");
    row("input", 2, 2, "2", Zero);
    row("input", 2, 2, "0", None);
    row("input", 2, 2, "5", None);
    row("input", 2, 2, "4294967295", None);
    row("input", 2, 2, "", None);
    row("input", 2, 3, "1", None);
    row("input", 2, 4, "1", "020101");
    row("input", 2, 4, "4", "020102");
    row("input", 2, 5, "1", "020102");
    row("input", 2, 5, "4", "02010f");
    row("input", 2, 6, "1", None);
    row("input", 2, 7, "1", "020204fb");
    row("input", 2, 7, "2", "020101");
    row("input", 2, 7, "4", Zero);
    row("input", 2, 8, "1", "0203008002");
    row("input", 2, 8, "5", None);
    row("input", 2, 9, "1", None);
    // Input card with default channels.
    row("input", 3, 0, "", "020101");
    row("input", 3, 2, "1", Zero);
    row("input", 3, 7, "3", "020101");
    // Empty slot 0: the kind reads 0, every other column NULL, the row
    // number its row.
    row("input", 0, 0, "", Zero);
    row("input", 0, 1, "3", "020103");
    row("input", 0, 2, "1", Null);
    row("input", 0, 2, "7", Null);
    row("input", 0, 3, "1", Null);
    row("input", 0, 8, "4", Null);
    row("input", 0, 9, "1", Null);
    // Outside the vector.
    row("input", 19, 0, "", None);
    row("input", 19, 1, "2", "020102");
    row("input", 19, 2, "1", None);
    row("input", -1, 0, "", None);

    // Generator in slot 6, MANUAL on channel 4.
    row("generator", 6, 0, "", "020104");
    row("generator", 6, 1, "", "020102");
    row("generator", 6, 2, "", None);
    row("generator", 6, 3, "", None);
    row("generator", 6, 4, "", "020101");
    row("generator", 6, 5, "", "020105");
    row("generator", 6, 6, "", "020104");
    row("generator", 6, 7, "18", "020112");
    row("generator", 6, 8, "1", "020101");
    row("generator", 6, 8, "18", Zero);
    row("generator", 6, 9, "1", "020103");
    row("generator", 6, 9, "18", "020109");
    row("generator", 6, 9, "19", None);
    row("generator", 6, 10, "1", "0201fe");
    row("generator", 6, 10, "0", None);
    row("generator", 6, 11, "", None);
    // AUTO: the manual channel has no value.
    row("generator", 7, 4, "", Zero);
    row("generator", 7, 5, "", Null);
    row("generator", 7, 6, "", "020101");
    // Empty slot 8.
    row("generator", 8, 0, "", Zero);
    row("generator", 8, 2, "", Null);
    row("generator", 8, 5, "", Null);
    row("generator", 8, 7, "2", "020102");
    row("generator", 8, 9, "1", Null);
    row("generator", 19, 7, "2", "020102");
    row("generator", 19, 1, "", None);

    // Output card in slot 10: row r is signal r - 1.
    row("output", 10, 0, "", "020103");
    row("output", 10, 1, "", "020102");
    row("output", 10, 2, "", "020107");
    row("output", 10, 3, "", "020101");
    row("output", 10, 4, "", "020101");
    row("output", 10, 5, "20", "020114");
    row("output", 10, 6, "1", "020101");
    row("output", 10, 6, "2", Zero);
    row("output", 10, 6, "16", Zero);
    row("output", 10, 6, "17", Zero);
    row("output", 10, 6, "20", "020101");
    row("output", 10, 6, "21", None);
    row("output", 10, 7, "1", "020104");
    row("output", 10, 7, "2", "020109");
    row("output", 10, 7, "16", "020106");
    row("output", 10, 7, "17", Null);
    row("output", 10, 7, "18", Null);
    row("output", 10, 7, "20", Null);
    row("output", 10, 7, "21", None);
    row("output", 10, 8, "1", "0201fd");
    row("output", 10, 8, "16", "020105");
    row("output", 10, 8, "17", Null);
    row("output", 10, 9, "1", None);
    row("output", 10, 10, "1", None);
    // A card that has not reported: homes unknown, passive on its own.
    row("output", 12, 1, "", "0201ff");
    row("output", 12, 3, "", Zero);
    // Empty slot 11.
    row("output", 11, 0, "", Zero);
    row("output", 11, 4, "", Null);
    row("output", 11, 5, "3", "020103");
    row("output", 11, 7, "1", Null);
    row("output", 11, 7, "20", Null);
    row("output", 19, 4, "", None);

    // Output channels of slot 10: row r is output r - 1.
    row("outchannel", 10, 5, "1", "020101");
    row("outchannel", 10, 10, "1", "020102");
    row("outchannel", 10, 10, "2", "020101");
    row("outchannel", 10, 10, "3", Zero);
    row("outchannel", 10, 10, "20", "020102");
    row("outchannel", 10, 10, "21", None);
    row("outchannel", 10, 11, "1", None);
    row("outchannel", 10, 12, "1", None);
    row("outchannel", 10, 0, "", None);
    row("outchannel", 10, 4, "", None);
    // Empty slot 11: no kind either, NULL but for the row number.
    row("outchannel", 11, 5, "2", "020102");
    row("outchannel", 11, 10, "1", Null);
    row("outchannel", 11, 11, "1", Null);
    row("outchannel", 11, 0, "", Null);
    row("outchannel", 19, 5, "1", "020101");
    row("outchannel", 19, 10, "1", None);
}

void TestCardStrategies::get()
{
    QFETCH(QString, kind);
    QFETCH(int, slot);
    QFETCH(int, column);
    QFETCH(QString, index);
    QFETCH(QString, value);

    QVector<Card> cards = fixture();
    const auto served = strategy(kind, slot, &cards);
    int status = 77; // a get leaves it alone
    QCOMPARE(hexOf(served->get(quint16(column), Oid(index), &status)), value);
    QCOMPARE(status, 77);
}

void TestCardStrategies::set_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("answer"); // compared when the status is 0

    const auto row = [](const char* kind, int slot, int column, const char* index, const char* written,
                        int status, const char* answer) {
        QTest::addRow("%s %d column %d [%s] = %s", kind, slot, column, index, written)
            << QString(kind) << slot << column << QString(index) << QByteArray::fromHex(written) << status
            << QString(answer);
    };

    // Input typ: 0, 2, 4 and 5; the answer is the present typ.
    row("input", 2, 2, "1", "020103", 3, "");
    row("input", 2, 2, "1", "0201ff", 3, "");
    row("input", 2, 2, "1", "020101", 3, "");
    row("input", 2, 2, "1", "020106", 3, "");
    row("input", 2, 2, "1", "020104", 0, "020105");
    row("input", 2, 2, "1", "020100", 0, "020105");
    row("input", 2, 2, "1", "020102", 0, "020105");
    row("input", 2, 2, "4", "020105", 0, "020104");
    // A value that does not decode reads as 0, which typ accepts.
    row("input", 2, 2, "1", "0500", 0, "020105");
    row("input", 2, 2, "1", "02050100000000", 0, "020105");
    row("input", 2, 4, "1", "020102", 0, "020101");
    row("input", 2, 4, "1", "020103", 3, "");
    row("input", 2, 4, "1", "0201ff", 3, "");
    row("input", 2, 7, "1", "020204fb", 0, "020204fb");
    row("input", 2, 7, "2", "020100", 0, "020101");
    row("input", 2, 7, "1", "020204fc", 3, "");
    row("input", 2, 7, "1", "0204ffffffff", 3, "");
    // Not writable here, and rows outside 1 to 4.
    for (int column : { 0, 1, 3, 5, 6, 8, 9 })
        row("input", 2, column, "1", "020101", 0, None);
    row("input", 2, 2, "5", "020100", 0, None);
    row("input", 2, 2, "0", "020100", 0, None);
    row("input", 2, 2, "", "020100", 0, None);
    // Empty slot, outside the vector.
    row("input", 0, 2, "1", "020104", 0, None);
    row("input", 0, 2, "1", "020103", 0, None);
    row("input", 19, 2, "1", "020104", 0, None);

    // Generator priority: 0 to 9.
    row("generator", 6, 9, "1", "020109", 0, "020103");
    row("generator", 6, 9, "18", "020100", 0, "020109");
    row("generator", 6, 9, "1", "02010a", 3, "");
    row("generator", 6, 9, "1", "0201ff", 3, "");
    row("generator", 6, 9, "19", "020101", 0, None);
    // The mode: 0 to 2, answered with gmode.
    row("generator", 6, 4, "", "020102", 0, "020101");
    row("generator", 6, 4, "", "020100", 0, "020101");
    row("generator", 6, 4, "", "020103", 3, "");
    row("generator", 6, 4, "", "0201ff", 3, "");
    // The manual channel in MANUAL mode: 0 to 18.
    row("generator", 6, 5, "", "020112", 0, "020105");
    row("generator", 6, 5, "", "020100", 0, "020105");
    row("generator", 6, 5, "", "020113", 3, "");
    row("generator", 6, 5, "", "0201ff", 3, "");
    // In AUTO mode: not writable, whatever the value.
    row("generator", 7, 5, "", "020101", 17, "");
    row("generator", 7, 5, "", "020113", 17, "");
    // Begin and end edit.
    row("generator", 6, 2, "", "020101", 0, "020101");
    row("generator", 6, 2, "", "020100", 0, Zero);
    row("generator", 6, 2, "", "020102", 3, "");
    row("generator", 6, 3, "", "020101", 0, "020101");
    row("generator", 6, 3, "", "020100", 0, "020101");
    row("generator", 6, 3, "", "0201ff", 3, "");
    for (int column : { 0, 1, 6, 7, 8, 10, 11 })
        row("generator", 6, column, "1", "020101", 0, None);
    row("generator", 8, 2, "", "020101", 0, None);
    row("generator", 8, 5, "", "020101", 0, None);
    row("generator", 8, 9, "1", "020101", 0, None);
    row("generator", 19, 4, "", "020101", 0, None);

    // Output mode: 0 and 1, answered with the present mode.
    row("output", 10, 4, "", "020100", 0, "020101");
    row("output", 10, 4, "", "0201ff", 3, "");
    row("output", 10, 4, "", "020102", 3, "");
    // Bypass priorities: 0 to 9 in rows 1 to 16; rows 17 to 20 refuse.
    row("output", 10, 7, "1", "020109", 0, "020104");
    row("output", 10, 7, "16", "020100", 0, "020106");
    row("output", 10, 7, "1", "02010a", 3, "");
    row("output", 10, 7, "17", "020101", 3, "");
    row("output", 10, 7, "20", "020100", 3, "");
    row("output", 10, 7, "21", "020100", 0, None);
    for (int column : { 0, 1, 2, 3, 5, 6, 8, 9 })
        row("output", 10, column, "1", "020101", 0, None);
    row("output", 11, 4, "", "020101", 0, None);
    row("output", 11, 7, "17", "020101", 0, None);
    row("output", -1, 4, "", "020101", 0, None);

    // Output channel type: 0, 2 and 5, answered with the present type.
    row("outchannel", 10, 10, "1", "020100", 0, "020102");
    row("outchannel", 10, 10, "2", "020102", 0, "020101");
    row("outchannel", 10, 10, "20", "020105", 0, "020102");
    row("outchannel", 10, 10, "1", "020101", 3, "");
    row("outchannel", 10, 10, "1", "020103", 3, "");
    row("outchannel", 10, 10, "1", "020104", 3, "");
    row("outchannel", 10, 10, "1", "0201ff", 3, "");
    row("outchannel", 10, 10, "21", "020100", 0, None);
    for (int column : { 0, 5, 11, 12 })
        row("outchannel", 10, column, "1", "020100", 0, None);
    row("outchannel", 11, 10, "1", "020100", 0, None);
    row("outchannel", 19, 10, "1", "020100", 0, None);
}

void TestCardStrategies::set()
{
    QFETCH(QString, kind);
    QFETCH(int, slot);
    QFETCH(int, column);
    QFETCH(QString, index);
    QFETCH(QByteArray, written);
    QFETCH(int, status);
    QFETCH(QString, answer);

    QVector<Card> cards = fixture();
    const QString before = snapshot(cards);
    const auto served = strategy(kind, slot, &cards);
    int got = 0;
    const RawData value = served->set(quint16(column), Oid(index), RawData::fromByteArray(written), &got);
    QCOMPARE(got, status);
    if (status == 0)
        QCOMPARE(hexOf(value), answer);
    // Nothing reaches the card model.
    QCOMPARE(snapshot(cards), before);
    // Without a status to fill, the same answer.
    if (status == 0)
        QCOMPARE(hexOf(served->set(quint16(column), Oid(index), RawData::fromByteArray(written), nullptr)), answer);
}

// Fixed row counts, the same with or without a card.
void TestCardStrategies::rows()
{
    QVector<Card> cards = fixture();
    const QVector<QPair<QString, int>> counts { { "input", 4 }, { "generator", 18 }, { "output", 20 },
                                                { "outchannel", 20 } };
    for (const auto& count : counts) {
        for (int slot : { 0, 2, 19 }) {
            const auto served = strategy(count.first, slot, &cards);
            QCOMPARE(served->firstIndex(1), Oid("1"));
            QCOMPARE(served->lastIndex(1), Oid(QString::number(count.second)));
            QVERIFY(served->nextIndex(1, Oid(QString::number(count.second)), false).isEmpty());
            QCOMPARE(served->slot(), slot);
        }
    }
}

// Begin edit, end edit and the pending fields, which nothing reads back and
// nothing applies.
void TestCardStrategies::generatorEdit()
{
    QVector<Card> cards = fixture();
    const QString before = snapshot(cards);
    const auto write = [](GeneratorAgentStrategy& generator, quint16 column, const char* hex, int* status) {
        *status = 0;
        return hexOf(generator.set(column, Oid(), RawData::fromByteArray(QByteArray::fromHex(hex)), status));
    };
    int status = 0;

    // AUTO: an edit begins without a manual channel.
    GeneratorAgentStrategy automatic(7, &cards);
    QVERIFY(!automatic.isEditing());
    QCOMPARE(write(automatic, GeneratorAgentStrategy::BeginEdit, "020101", &status), QString("020101"));
    QCOMPARE(status, 0);
    QVERIFY(automatic.isEditing());
    QCOMPARE(automatic.pendingChannel(), -1);
    QCOMPARE(automatic.pendingMode(), int(GenModeAuto));
    QCOMPARE(write(automatic, GeneratorAgentStrategy::BeginEdit, "020100", &status), QString("020101"));
    QCOMPARE(write(automatic, GeneratorAgentStrategy::EndEdit, "020101", &status), QString("020101"));
    QVERIFY(!automatic.isEditing());
    QCOMPARE(write(automatic, GeneratorAgentStrategy::BeginEdit, "020100", &status), QString("020100"));
    QCOMPARE(write(automatic, GeneratorAgentStrategy::BeginEdit, "020107", &status), QString("020100"));
    QCOMPARE(status, 3);
    QVERIFY(!automatic.isEditing());
    QCOMPARE(write(automatic, GeneratorAgentStrategy::Mode, "020102", &status), QString("020100"));
    QCOMPARE(automatic.pendingMode(), int(GenModeForceHoldover));
    // A get of the edit columns has nothing to show.
    QCOMPARE(hexOf(automatic.get(GeneratorAgentStrategy::BeginEdit, Oid(), &status)), QString(None));

    // MANUAL on channel 4: the edit starts from channel 5 of the object.
    GeneratorAgentStrategy manual(6, &cards);
    QCOMPARE(write(manual, GeneratorAgentStrategy::BeginEdit, "020101", &status), QString("020101"));
    QCOMPARE(manual.pendingChannel(), 5);
    QCOMPARE(manual.pendingMode(), int(GenModeManual));
    QCOMPARE(write(manual, GeneratorAgentStrategy::ManualChannel, "020112", &status), QString("020105"));
    QCOMPARE(manual.pendingChannel(), 18);
    QCOMPARE(write(manual, GeneratorAgentStrategy::ManualChannel, "020113", &status), QString("020105"));
    QCOMPARE(status, 3);
    QCOMPARE(manual.pendingChannel(), 18);
    QCOMPARE(write(manual, GeneratorAgentStrategy::Mode, "020102", &status), QString("020101"));
    QCOMPARE(write(manual, GeneratorAgentStrategy::Mode, "020103", &status), QString("020101"));
    QCOMPARE(status, 3);
    QCOMPARE(manual.pendingMode(), int(GenModeForceHoldover));
    // Ending the edit keeps the pending values; a bad end changes nothing.
    QCOMPARE(write(manual, GeneratorAgentStrategy::EndEdit, "020102", &status), QString("020101"));
    QCOMPARE(status, 3);
    QVERIFY(manual.isEditing());
    QCOMPARE(write(manual, GeneratorAgentStrategy::EndEdit, "020101", &status), QString("020101"));
    QCOMPARE(status, 0);
    QVERIFY(!manual.isEditing());
    QCOMPARE(manual.pendingChannel(), 18);
    QCOMPARE(manual.pendingMode(), int(GenModeForceHoldover));
    // The objects still read the card.
    QCOMPARE(hexOf(manual.get(GeneratorAgentStrategy::Mode, Oid(), &status)), QString("020101"));
    QCOMPARE(hexOf(manual.get(GeneratorAgentStrategy::ManualChannel, Oid(), &status)), QString("020105"));
    QCOMPARE(snapshot(cards), before);

    // Without a card, nothing is kept.
    GeneratorAgentStrategy empty(8, &cards);
    QCOMPARE(write(empty, GeneratorAgentStrategy::BeginEdit, "020101", &status), QString(None));
    QCOMPARE(status, 0);
    QVERIFY(!empty.isEditing());
}

// The manual channel follows the card's present mode, read at each set.
void TestCardStrategies::pendingNeedsManualMode()
{
    QVector<Card> cards = fixture();
    GeneratorAgentStrategy generator(7, &cards);
    int status = 0;
    generator.set(GeneratorAgentStrategy::ManualChannel, Oid(), RawData::fromByteArray(QByteArray::fromHex("020103")),
                  &status);
    QCOMPARE(status, 17);
    QCOMPARE(generator.pendingChannel(), -1);
    cards[7].generatorPart.gmode = GenModeManual;
    status = 0;
    const RawData answer = generator.set(GeneratorAgentStrategy::ManualChannel, Oid(),
                                         RawData::fromByteArray(QByteArray::fromHex("020103")), &status);
    QCOMPARE(status, 0);
    QCOMPARE(hexOf(answer), QString("020103"));
    QCOMPARE(generator.pendingChannel(), 3);
    QCOMPARE(hexOf(generator.get(GeneratorAgentStrategy::ManualChannel, Oid(), &status)), QString("020103"));
    // The card leaves: the slot is empty again.
    cards[7].reset();
    QCOMPARE(hexOf(generator.get(GeneratorAgentStrategy::ManualChannel, Oid(), &status)), QString(Null));
    QCOMPARE(hexOf(generator.get(GeneratorAgentStrategy::Kind, Oid(), &status)), QString(Zero));
}

// A vector shorter than the slot, or none: nothing is read past it.
void TestCardStrategies::shortVector()
{
    QVector<Card> cards = fixture();
    cards.resize(10);
    for (const char* kind : { "input", "generator", "output", "outchannel" }) {
        const auto served = strategy(kind, 10, &cards);
        int status = 0;
        for (quint16 column = 0; column <= 12; ++column) {
            const QString got = hexOf(served->get(column, Oid("1"), &status));
            const bool rowNumber = got == "020101";
            QVERIFY2(got == None || rowNumber, qPrintable(QString("%1 %2: %3").arg(kind).arg(column).arg(got)));
            QCOMPARE(hexOf(served->set(column, Oid("1"), RawData::fromByteArray(QByteArray::fromHex("020100")),
                                       &status)),
                     QString(None));
            QCOMPARE(status, 0);
        }
        const auto none = strategy(kind, 2, nullptr);
        QCOMPARE(hexOf(none->get(0, Oid(), &status)), QString(None));
        QCOMPARE(hexOf(none->set(0, Oid(), RawData::fromByteArray(QByteArray::fromHex("020100")), &status)),
                 QString(None));
    }
}

QTEST_GUILESS_MAIN(TestCardStrategies)
#include "tst_card_strategies.moc"
