// The device MIB as a manager sees it: requests encoded, decoded, processed
// against the built tree with the controller's communities over a card
// vector fixture, and read back. The walk order of the whole tree, every
// object's value, syntax and access, the power objects' columns, the
// inventory rows while cards come and go, the card modules and the
// positions without a module, and GetNext from every name near an instance
// against a brute-force listing of the tree's instances.

#include "card.h"
#include "controllerconfig.h"
#include "devicemib.h"
#include "mib.h"
#include "snmpmessage.h"
#include "values.h"

#include <QTest>
#include <QSignalSpy>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

using namespace dovav;

namespace {

const Oid R = devicemib::rootOid();

// "R.1.5" is R followed by 1.5; anything else is dotted text.
Oid named(const QString& name)
{
    if (name == "R")
        return R;
    return name.startsWith("R.") ? Oid(R, name.mid(2)) : Oid(name);
}

QString shortName(const Oid& oid)
{
    if (oid == R)
        return "R";
    return R.isParentOf(oid) ? "R." + oid.mid(R.size()).toString() : oid.toString();
}

// 19 records with present cards of the given kinds, each with serial number
// "SN<slot>", and the management block's record: name "rack1",
// 192.168.1.2/24, thresholds not banned.
QVector<Card> shelf(const QVector<QPair<int, int>>& filled)
{
    QVector<Card> cards(SlotCount);
    for (const auto& entry : filled) {
        Card& card = cards[entry.first];
        card.present = true;
        card.slot = entry.first;
        card.type = entry.second;
        card.SN = QString("SN%1").arg(entry.first);
        card.SW = QString("SW%1").arg(entry.first);
        card.HW = QString("HW%1").arg(entry.first);
    }
    cards[BMSlot].bmPart.setServerParams("rack1", "192.168.1.2", "255.255.255.0", 5000, 0, "192.168.1.1");
    return cards;
}

const QVector<QPair<int, int>> Slots018 { { 0, CardInput }, { 18, CardBM } };

// The tree over `cards`, with the controller's communities.
struct Agent {
    QVector<Card> cards;
    AgentConfig config;
    std::unique_ptr<MibModule> root;

    explicit Agent(const QVector<Card>& shelfCards) : cards(shelfCards)
    {
        fillControllerConfig(config);
        root.reset(devicemib::build(&cards, &config));
    }

    // The answer PDU of one request, through the octets both ways; a
    // Response of type GetRequest (never one) when nothing is answered.
    Pdu ask(int version, const QString& community, quint64 type, const QVector<VarBind>& bindings,
            int nonRepeaters = 0, int maxRepetitions = 0)
    {
        Pdu pdu(type);
        pdu.setRequestId(42);
        pdu.addVarBinds(bindings);
        if (type == PduType::GetBulkRequest) {
            pdu.setNonRepeaters(nonRepeaters);
            pdu.setMaxRepetitions(maxRepetitions);
        }
        RawData request;
        if (version == 0) {
            SnmpV1Message message;
            message.setCommunity(community);
            message.setPdu(pdu);
            request = message.toRawData();
        } else {
            SnmpV2Message message;
            message.setCommunity(community);
            message.setPdu(pdu);
            request = message.toRawData();
        }
        const std::unique_ptr<SnmpMessage> message(
            SnmpMessage::fromRawData(RawData::fromByteArray(request.toByteArray())));
        if (!message || !message->process(&config, root.get()))
            return Pdu(PduType::GetRequest);
        const std::unique_ptr<SnmpMessage> answer(
            SnmpMessage::fromRawData(RawData::fromByteArray(message->toRawData().toByteArray())));
        return answer ? answer->pdu() : Pdu(PduType::GetRequest);
    }

    // "name value-hex" of the one binding a v2c request of `type` answers;
    // "error s at i" when the answer carries an error.
    QString one(const QString& community, quint64 type, const QString& name, const QByteArray& value = QByteArray(),
                int version = 1)
    {
        const VarBind binding = value.isEmpty() ? VarBind(named(name))
                                                : VarBind(named(name), RawData::fromByteArray(value));
        const Pdu answer = ask(version, community, type, { binding });
        if (answer.type() != PduType::Response)
            return "no answer";
        if (answer.errorStatus() != 0)
            return QString("error %1 at %2").arg(answer.errorStatus()).arg(answer.errorIndex());
        if (answer.varBinds().size() != 1)
            return "bindings: " + QString::number(answer.varBinds().size());
        const VarBind& got = answer.varBinds().first();
        return shortName(got.name()) + " " + QString::fromLatin1(got.value().toByteArray().toHex());
    }

    QString get(const QString& name, const QString& community = "qiv") { return one(community, PduType::GetRequest, name); }
    QString next(const QString& name, const QString& community = "qiv")
    {
        return one(community, PduType::GetNextRequest, name);
    }
    QString set(const QString& name, const char* valueHex, const QString& community = "qiv", int version = 1)
    {
        return one(community, PduType::SetRequest, name, QByteArray::fromHex(valueHex), version);
    }

    // The names a GetNext walk from `from` visits, the end of the view last.
    QStringList walk(const QString& from, const QString& community = "qiv")
    {
        QStringList names;
        Oid name = named(from);
        for (int i = 0; i < 2000; ++i) {
            const Pdu answer = ask(1, community, PduType::GetNextRequest, { VarBind(name) });
            if (answer.type() != PduType::Response || answer.varBinds().size() != 1)
                return names << "bad answer";
            const VarBind& got = answer.varBinds().first();
            if (isEndOfMibView(got.value()))
                return names << "end " + shortName(got.name());
            names << shortName(got.name());
            name = got.name();
        }
        return names << "no end";
    }
};

QStringList column(int n, const QStringList& rows)
{
    QStringList names;
    for (const QString& row : rows)
        names << QString("R.2.1.%1.%2").arg(n).arg(row);
    return names;
}

// Slots 2, 4, 6, 10 and 14 and the management block, as in emulator mode.
const QVector<QPair<int, int>> EmulatorSlots { { 2, CardInput },   { 4, CardGNSS },     { 6, CardClock },
                                               { 10, CardOutput }, { 14, CardDistrib }, { 18, CardBM } };

const QStringList ControllerWalk { "R.1.1.0",     "R.1.2.0",     "R.1.5.1.0",   "R.1.5.2.0",   "R.1.5.5.1.0",
                                   "R.1.5.5.2.0", "R.1.5.5.3.0", "R.1.5.100.0", "R.1.5.101.0", "R.1.6.1.1.0",
                                   "R.1.6.1.2.0", "R.1.6.2.1.0", "R.1.6.2.2.0" };

// Every instance of the device tree, written down from its layout, in SNMP
// order, each with whether it has a value over `cards`: the controller's
// objects need the 19 records; a card module's row number always answers;
// its other objects answer (NULL while the slot is empty) unless the slot is
// outside the vector; the columns without instances answer NULL while the
// slot is empty and nothing for a card.
QVector<QPair<Oid, bool>> listing(const QVector<Card>& cards)
{
    QVector<QPair<Oid, bool>> all;
    const auto add = [&all](const QString& name, bool value) { all.append({ named(name), value }); };
    const bool controller = cards.size() >= SlotCount;
    for (const QString& name : ControllerWalk)
        add(name, controller);
    for (const Card& card : cards) {
        for (int column = 1; column <= 5 && card.present; ++column)
            add(QString("R.2.1.%1.%2").arg(column).arg(card.slot + 1), true);
    }
    const auto inVector = [&cards](int slot) { return slot < cards.size(); };
    const auto empty = [&cards](int slot) { return slot < cards.size() && !cards.at(slot).present; };
    const auto table = [&add](const QString& prefix, int columns, int rows, const std::function<bool(int)>& has) {
        for (int column = 1; column <= columns; ++column) {
            for (int row = 1; row <= rows; ++row)
                add(QString("%1.%2.%3").arg(prefix).arg(column).arg(row), has(column));
        }
    };
    for (int slot : { 0, 1, 2, 3 }) {
        const QString module = QString("R.3.%1").arg(slot + 1);
        add(module + ".100.0", inVector(slot));
        table(module + ".1.200.1", 8, 4, [&](int column) {
            if (column == 1)
                return true;
            return column == 3 || column == 6 ? empty(slot) : inVector(slot);
        });
    }
    for (int slot : { 6, 8 }) {
        const QString module = QString("R.3.%1").arg(slot + 1);
        add(module + ".100.0", inVector(slot));
        for (const char* scalar : { ".4.1.0", ".4.4.0", ".4.2.1.0", ".4.2.2.0" })
            add(module + scalar, inVector(slot));
        for (const char* scalar : { ".4.2.100.0", ".4.2.101.0" })
            add(module + scalar, empty(slot));
        table(module + ".4.200.1", 4, 18, [&](int column) { return column == 1 || inVector(slot); });
    }
    for (int slot : { 10, 11 }) {
        const QString module = QString("R.3.%1").arg(slot + 1);
        add(module + ".100.0", inVector(slot));
        for (const char* scalar : { ".3.1.0", ".3.2.0", ".3.3.0", ".3.4.0" })
            add(module + scalar, inVector(slot));
        table(module + ".3.200.1", 4, 20, [&](int column) { return column == 1 || inVector(slot); });
        table(module + ".3.201.1", 4, 20, [&](int column) {
            if (column == 1)
                return true;
            return column == 2 ? inVector(slot) : empty(slot);
        });
    }
    add("R.3.19.100.0", controller);
    std::sort(all.begin(), all.end(),
              [](const QPair<Oid, bool>& a, const QPair<Oid, bool>& b) { return a.first < b.first; });
    return all;
}

// The instances with a value that `view` shows, as short names.
QStringList reference(const QVector<Card>& cards, const MibView& view)
{
    QStringList names;
    for (const auto& instance : listing(cards)) {
        if (instance.second && view.contains(instance.first))
            names << shortName(instance.first);
    }
    return names;
}

// Every object node of the tree (scalars, tables and their columns) by its
// short name: "column syntax access", the syntax as class and tag (U for
// universal, A for application).
QMap<QString, QString> objectNodes(const Mib* node)
{
    QMap<QString, QString> nodes;
    const auto children = [&nodes](const MibContainer& container) {
        for (const Mib* child : container.nodes()) {
            const QMap<QString, QString> below = objectNodes(child);
            for (auto it = below.cbegin(); it != below.cend(); ++it)
                nodes.insert(it.key(), it.value());
        }
    };
    if (const auto* table = dynamic_cast<const MibTableObject*>(node))
        children(table->columns());
    else if (const auto* module = dynamic_cast<const MibModule*>(node))
        children(module->children());
    if (const auto* object = dynamic_cast<const MibObject*>(node)) {
        const quint64 syntax = object->syntax();
        const QString klass = (syntax >> 62) == 0 ? "U" : (syntax >> 62) == 1 ? "A" : "?";
        nodes.insert(shortName(node->fullOid()), QString("%1 %2%3 %4")
                                                     .arg(object->column())
                                                     .arg(klass)
                                                     .arg(syntax & ~(quint64(3) << 62))
                                                     .arg(object->access()));
    }
    return nodes;
}

} // namespace

class TestDeviceMib : public QObject {
    Q_OBJECT
private slots:
    void walkOrder();
    void walkWithoutCards();
    void objects_data();
    void objects();
    void nodeAccess_data();
    void nodeAccess();
    void powerObjects_data();
    void powerObjects();
    void inventoryWhileCardsChange();
    void views();
    void bulk();
    void editThroughTheTree();
    void cardModules();
    void bruteForce_data();
    void bruteForce();
};

// The whole tree for a community that sees it all: R.1 in OID order, the
// inventory column by column, then the card modules, each module's objects
// before its card kind (R.3.n.1 < R.3.n.100), and the controller's card.
void TestDeviceMib::walkOrder()
{
    Agent agent(shelf(Slots018));
    QStringList expected = ControllerWalk;
    for (int n = 1; n <= 5; ++n)
        expected += column(n, { "1", "19" });
    const QStringList walked = agent.walk("R");
    QCOMPARE(walked.mid(0, expected.size()), expected);
    QCOMPARE(walked, reference(agent.cards, MibView(MibView::ReadWrite, {})) << "end R.3.19.100.0");

    // Leaving R.1 for the table, and the table for R.3.
    QCOMPARE(agent.walk("R.1.6.2.2.0").mid(0, 2), (QStringList { "R.2.1.1.1", "R.2.1.1.19" }));
    QCOMPARE(agent.walk("R.2.1.5.19").mid(0, 2), (QStringList { "R.3.1.1.200.1.1.1", "R.3.1.1.200.1.1.2" }));
    // An input module: the card in slot 0 has no instances in columns 3
    // and 6; the empty slot 1 reads NULL there.
    QCOMPARE(agent.walk("R.3.1.1.200.1.2.4").mid(0, 1), QStringList { "R.3.1.1.200.1.4.1" });
    QCOMPARE(agent.walk("R.3.1.1.200.1.8.4").mid(0, 2), (QStringList { "R.3.1.100.0", "R.3.2.1.200.1.1.1" }));
    QCOMPARE(agent.next("R.3.2.1.200.1.2.4"), QString("R.3.2.1.200.1.3.1 0500"));
    // Slots 4 and 5 have no module; a generator module in OID order.
    QCOMPARE(agent.walk("R.3.4.100.0").mid(0, 8),
             (QStringList { "R.3.7.4.1.0", "R.3.7.4.2.1.0", "R.3.7.4.2.2.0", "R.3.7.4.2.100.0", "R.3.7.4.2.101.0",
                            "R.3.7.4.4.0", "R.3.7.4.200.1.1.1", "R.3.7.4.200.1.1.2" }));
    QCOMPARE(agent.walk("R.3.7.4.200.1.4.18").mid(0, 2), (QStringList { "R.3.7.100.0", "R.3.9.4.1.0" }));
    // An output module: its scalars, the signal table, the output table.
    QCOMPARE(agent.walk("R.3.9.100.0").mid(0, 6),
             (QStringList { "R.3.11.3.1.0", "R.3.11.3.2.0", "R.3.11.3.3.0", "R.3.11.3.4.0", "R.3.11.3.200.1.1.1",
                            "R.3.11.3.200.1.1.2" }));
    QCOMPARE(agent.walk("R.3.11.3.200.1.4.20").mid(0, 1), QStringList { "R.3.11.3.201.1.1.1" });
    QCOMPARE(agent.walk("R.3.12.3.201.1.4.20"),
             (QStringList { "R.3.12.100.0", "R.3.19.100.0", "end R.3.19.100.0" }));
    QCOMPARE(agent.walk("1.3.6.1.4.1.4731"), agent.walk("R"));
}

// The inventory has no rows without a present card; the card modules read
// NULL and their row numbers; the controller's objects answer nothing
// without the management block's record, and a card module nothing but its
// row numbers for a slot outside the vector.
void TestDeviceMib::walkWithoutCards()
{
    QVector<Card> cards(SlotCount);
    Agent agent(cards);
    const MibView all(MibView::ReadWrite, {});
    const QStringList walked = agent.walk("R");
    QCOMPARE(walked, reference(agent.cards, all) << "end R.3.19.100.0");
    QCOMPARE(walked.mid(0, ControllerWalk.size() + 1), ControllerWalk + QStringList { "R.3.1.1.200.1.1.1" });
    QCOMPARE(agent.get("R.3.19.100.0"), QString("R.3.19.100.0 020100"));
    QCOMPARE(agent.get("R.3.11.100.0"), QString("R.3.11.100.0 020100"));

    Agent noRecords { QVector<Card>(BMSlot) };
    QCOMPARE(noRecords.walk("R"), reference(noRecords.cards, all) << "end R.3.19.100.0");
    QCOMPARE(noRecords.get("R.1.1.0"), QString("R.1.1.0 8100"));
    QCOMPARE(noRecords.get("R.3.12.100.0"), QString("R.3.12.100.0 020100"));

    Agent shortShelf { QVector<Card>(11) };
    QCOMPARE(shortShelf.walk("R"), reference(shortShelf.cards, all) << "end R.3.19.100.0");
    QCOMPARE(shortShelf.get("R.3.12.100.0"), QString("R.3.12.100.0 8100"));
    QCOMPARE(shortShelf.get("R.3.12.3.201.1.1.7"), QString("R.3.12.3.201.1.1.7 020107"));
    QCOMPARE(shortShelf.walk("R.3.11.100.0").mid(0, 2), (QStringList { "R.3.12.3.200.1.1.1", "R.3.12.3.200.1.1.2" }));
}

void TestDeviceMib::objects_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("setAnswer");

    // Every object with its get; a set of a value of its syntax (a new tree
    // for each row), answered or refused as the object's access and its
    // strategy say.
    const auto row = [](const char* name, const char* value, const char* written, const char* setAnswer) {
        QTest::newRow(name) << QString(name) << QString(value) << QByteArray(written) << QString(setAnswer);
    };
    row("R.1.1.0", "04057261636b31", "040178", "error 17 at 1");
    row("R.1.2.0", "020101", "020100", "R.1.2.0 020101");
    row("R.1.5.1.0", "4004c0a80102", "40040a000005", "error 3 at 1");
    row("R.1.5.2.0", "4004ffffff00", "4004ffff0000", "error 3 at 1");
    row("R.1.5.100.0", "020100", "020101", "R.1.5.100.0 020101");
    row("R.1.5.101.0", "020100", "020100", "R.1.5.101.0 020101");
    row("R.1.5.5.1.0", "020101", "020100", "R.1.5.5.1.0 020100");
    row("R.1.5.5.2.0", "400400000000", "40040a000005", "R.1.5.5.2.0 40040a000005");
    row("R.1.5.5.3.0", "400400000000", "40040a000005", "R.1.5.5.3.0 400400000000");
    row("R.1.6.1.1.0", "020101", "020100", "error 17 at 1");
    row("R.1.6.2.2.0", "020101", "020100", "error 17 at 1");
    // The inventory: read-only columns, row slot + 1.
    row("R.2.1.1.19", "020113", "020101", "error 17 at 1");
    row("R.2.1.2.19", "020105", "020101", "error 17 at 1");
    row("R.2.1.2.1", "020101", "020101", "error 17 at 1");
    row("R.2.1.3.1", "0403534e30", "040178", "error 17 at 1");
    row("R.2.1.4.19", "040453573138", "040178", "error 17 at 1");
    row("R.2.1.5.19", "040448573138", "040178", "error 17 at 1");
    row("R.3.19.100.0", "020105", "020101", "error 17 at 1");
    // Card modules: the input card in slot 0 (channels as after a reset),
    // the empty slots 1, 6, 10 and 11.
    row("R.3.1.100.0", "020101", "020101", "error 17 at 1");
    row("R.3.1.1.200.1.1.4", "020104", "020101", "error 17 at 1");
    row("R.3.1.1.200.1.2.1", "020100", "020104", "R.3.1.1.200.1.2.1 020100");
    row("R.3.1.1.200.1.2.4", "020100", "020103", "error 3 at 1");
    row("R.3.1.1.200.1.4.1", "020100", "020102", "R.3.1.1.200.1.4.1 020100");
    row("R.3.1.1.200.1.3.1", "8100", "020101", "error 17 at 1");
    row("R.3.1.1.200.1.6.1", "8100", "020100", "error 17 at 1");
    row("R.3.1.1.200.1.7.1", "020101", "020101", "error 17 at 1");
    row("R.3.1.1.200.1.2.5", "8100", "020100", "error 17 at 1");
    row("R.3.2.100.0", "020100", "020101", "error 17 at 1");
    row("R.3.2.1.200.1.2.1", "0500", "020100", "error 17 at 1");
    row("R.3.2.1.200.1.1.2", "020102", "020101", "error 17 at 1");
    row("R.3.7.100.0", "020100", "020101", "error 17 at 1");
    row("R.3.7.4.2.2.0", "0500", "020101", "error 17 at 1");
    row("R.3.7.4.2.100.0", "0500", "020101", "error 17 at 1");
    row("R.3.7.4.200.1.3.18", "0500", "020101", "error 17 at 1");
    row("R.3.7.4.200.1.1.19", "8100", "020101", "error 17 at 1");
    row("R.3.9.4.4.0", "0500", "020101", "error 17 at 1");
    row("R.3.11.3.4.0", "0500", "020101", "error 17 at 1");
    row("R.3.11.3.200.1.3.17", "0500", "020101", "error 17 at 1");
    row("R.3.11.3.201.1.1.20", "020114", "020101", "error 17 at 1");
    row("R.3.11.3.201.1.2.1", "0500", "020100", "error 17 at 1");
    row("R.3.11.3.201.1.4.1", "0500", "020100", "error 17 at 1");
    row("R.3.12.100.0", "020100", "020101", "error 17 at 1");
    row("R.3.1.1.200.1.2.1 written as text", "", "040131", "error 7 at 1");
    // No instance: a row without a card, a column or module without index,
    // positions without a module.
    row("R.2.1.2.2", "8100", "020101", "error 17 at 1");
    row("R.2.1.2", "8100", "020101", "error 17 at 1");
    row("R.2.1.6.1", "8100", "020101", "error 17 at 1");
    row("R.1.1", "8100", "040178", "error 17 at 1");
    row("R.1.5.5.1", "8100", "020101", "error 17 at 1");
    row("R.3.5.100.0", "8100", "020101", "error 17 at 1");
    row("R.3.13.100.0", "8100", "020101", "error 17 at 1");
    row("R.3.8.100.0", "8100", "020101", "error 17 at 1");
    row("R.3.10.4.1.0", "8100", "020101", "error 17 at 1");
    row("R.3.18.100.0", "8100", "020101", "error 17 at 1");
    row("R.3.1.1.200.1.9.1", "8100", "020101", "error 17 at 1");
    row("R.3.19.100", "8100", "020101", "error 17 at 1");
    row("R.4.1.0", "8100", "020101", "error 17 at 1");
    // The syntax decides before the strategy.
    row("R.1.2.0 written as text", "", "040131", "error 7 at 1");
    row("R.1.5.1.0 written as INTEGER", "", "020101", "error 7 at 1");
    row("R.1.1.0 written as INTEGER", "", "020101", "error 7 at 1");
}

void TestDeviceMib::objects()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QByteArray, written);
    QFETCH(QString, setAnswer);

    const QString oid = name.section(' ', 0, 0);
    Agent agent(shelf(Slots018));
    if (!value.isEmpty())
        QCOMPARE(agent.get(oid), oid + " " + value);
    QCOMPARE(agent.set(oid, written.constData()), setAnswer);
    // Nothing a set does reaches the card model.
    const ServerParams params = agent.cards.at(BMSlot).bmPart.getServerParams();
    QCOMPARE(params.name, QString("rack1"));
    QCOMPARE(params.addr, QString("192.168.1.2"));
    QVERIFY(!agent.cards.at(BMSlot).bmPart.getBanThrs());
}

void TestDeviceMib::nodeAccess_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("syntax");
    QTest::addColumn<int>("access"); // 0 not accessible, 1 read-only, 2 read-write

    // The whole tree, node by node: a set reaches a strategy only through
    // an object of access 2.
    const auto row = [](const QString& name, int column, const char* syntax, int access) {
        QTest::newRow(qPrintable(name)) << name << column << QString(syntax) << access;
    };
    const char* const Int = "U2";
    const char* const Text = "U4";
    const char* const Ip = "A0";
    const char* const Table = "U16";
    row("R.1.1.0", 1, Text, 2);
    row("R.1.2.0", 2, Int, 2);
    row("R.1.5.1.0", 3, Ip, 2);
    row("R.1.5.2.0", 4, Ip, 2);
    row("R.1.5.100.0", 5, Int, 2);
    row("R.1.5.101.0", 6, Int, 2);
    row("R.1.5.5.1.0", 7, Int, 2);
    row("R.1.5.5.2.0", 8, Ip, 2);
    row("R.1.5.5.3.0", 9, Ip, 2);
    row("R.1.6.1.1.0", 10, Int, 1);
    row("R.1.6.2.1.0", 11, Int, 1);
    row("R.1.6.1.2.0", 12, Int, 1);
    row("R.1.6.2.2.0", 13, Int, 1);
    row("R.2.1", 0, Table, 0);
    row("R.2.1.1", 0, Int, 1);
    row("R.2.1.2", 1, Int, 1);
    row("R.2.1.3", 2, Text, 1);
    row("R.2.1.4", 3, Text, 1);
    row("R.2.1.5", 4, Text, 1);
    for (int n : { 1, 2, 3, 4 }) {
        const QString m = QString("R.3.%1").arg(n);
        row(m + ".100.0", 0, Int, 1);
        row(m + ".1.200.1", 0, Table, 0);
        const int access[] = { 1, 2, 1, 2, 1, 2, 1, 1 };
        for (int column = 1; column <= 8; ++column)
            row(m + ".1.200.1." + QString::number(column), column, Int, access[column - 1]);
    }
    for (int n : { 7, 9 }) {
        const QString m = QString("R.3.%1").arg(n);
        row(m + ".100.0", 0, Int, 1);
        row(m + ".4.1.0", 1, Int, 1);
        row(m + ".4.4.0", 6, Int, 1);
        row(m + ".4.2.100.0", 2, Int, 2);
        row(m + ".4.2.101.0", 3, Int, 2);
        row(m + ".4.2.1.0", 4, Int, 2);
        row(m + ".4.2.2.0", 5, Int, 2);
        row(m + ".4.200.1", 0, Table, 0);
        row(m + ".4.200.1.1", 7, Int, 1);
        row(m + ".4.200.1.2", 8, Int, 1);
        row(m + ".4.200.1.3", 9, Int, 2);
        row(m + ".4.200.1.4", 10, Int, 1);
    }
    for (int n : { 11, 12 }) {
        const QString m = QString("R.3.%1").arg(n);
        row(m + ".100.0", 0, Int, 1);
        row(m + ".3.1.0", 1, Int, 1);
        row(m + ".3.2.0", 2, Int, 1);
        row(m + ".3.3.0", 3, Int, 1);
        row(m + ".3.4.0", 4, Int, 2);
        row(m + ".3.200.1", 0, Table, 0);
        row(m + ".3.200.1.1", 5, Int, 1);
        row(m + ".3.200.1.2", 6, Int, 1);
        row(m + ".3.200.1.3", 7, Int, 2);
        row(m + ".3.200.1.4", 8, Int, 1);
        row(m + ".3.201.1", 0, Table, 0);
        row(m + ".3.201.1.1", 5, Int, 1);
        row(m + ".3.201.1.2", 10, Int, 2);
        row(m + ".3.201.1.3", 11, Int, 2);
        row(m + ".3.201.1.4", 12, Int, 2);
    }
    row("R.3.19.100.0", 0, Int, 1);
}

void TestDeviceMib::nodeAccess()
{
    QFETCH(QString, name);
    QFETCH(int, column);
    QFETCH(QString, syntax);
    QFETCH(int, access);

    Agent agent(shelf(Slots018));
    const QMap<QString, QString> nodes = objectNodes(agent.root.get());
    // No object beyond the rows of this table.
    QCOMPARE(nodes.size(), 19 + 4 * 10 + 2 * 12 + 2 * 15 + 1);
    QCOMPARE(nodes.value(name, "no such node"), QString("%1 %2 %3").arg(column).arg(syntax).arg(access));
}

void TestDeviceMib::powerObjects_data()
{
    QTest::addColumn<int>("failed");
    QTest::addColumn<QStringList>("values");

    // One item failed at a time; R.1.6.n.1 is power input n, R.1.6.n.2
    // fuse n; the walk lists 1.1, 1.2, 2.1, 2.2.
    QTest::newRow("power input 1") << 0 << QStringList { "020100", "020101", "020101", "020101" };
    QTest::newRow("power input 2") << 1 << QStringList { "020101", "020101", "020100", "020101" };
    QTest::newRow("fuse 1") << 2 << QStringList { "020101", "020100", "020101", "020101" };
    QTest::newRow("fuse 2") << 3 << QStringList { "020101", "020101", "020101", "020100" };
}

void TestDeviceMib::powerObjects()
{
    QFETCH(int, failed);
    QFETCH(QStringList, values);
    QVector<Card> cards = shelf(Slots018);
    BMCard& bm = cards[BMSlot].bmPart;
    bm.setPwr1(failed != 0);
    bm.setPwr2(failed != 1);
    bm.setFuse1(failed != 2);
    bm.setFuse2(failed != 3);
    Agent agent(cards);
    const Pdu answer = agent.ask(1, "brig", PduType::GetBulkRequest, { VarBind(named("R.1.6")) }, 0, 4);
    QStringList got;
    for (const VarBind& binding : answer.varBinds())
        got << shortName(binding.name()) + " " + QString::fromLatin1(binding.value().toByteArray().toHex());
    QCOMPARE(got, (QStringList { "R.1.6.1.1.0 " + values.at(0), "R.1.6.1.2.0 " + values.at(1),
                                 "R.1.6.2.1.0 " + values.at(2), "R.1.6.2.2.0 " + values.at(3) }));
}

// The successor of a row is the next card's row, with or without a card in
// the row asked: a walk started in an empty row, or whose card leaves, goes
// on in the same column.
void TestDeviceMib::inventoryWhileCardsChange()
{
    Agent agent(shelf({ { 2, CardInput }, { 6, CardClock }, { 14, CardDistrib }, { 18, CardBM } }));
    QCOMPARE(agent.next("R.2.1.1.2", "brig"), QString("R.2.1.1.3 020103"));
    QCOMPARE(agent.next("R.2.1.2.3", "brig"), QString("R.2.1.2.7 020104"));
    agent.cards[6].reset();
    agent.cards[14].reset();
    QCOMPARE(agent.next("R.2.1.2.7", "brig"), QString("R.2.1.2.19 020105"));
    QCOMPARE(agent.walk("R.2.1.2", "brig").mid(0, 3), (QStringList { "R.2.1.2.3", "R.2.1.2.19", "R.2.1.3.3" }));
    // A card arrives: its row appears at once.
    agent.cards[0].present = true;
    agent.cards[0].slot = 0;
    agent.cards[0].type = CardInput;
    QCOMPARE(agent.next("R.2.1.2", "brig"), QString("R.2.1.2.1 020101"));
    QCOMPARE(agent.get("R.2.1.2.1", "brig"), QString("R.2.1.2.1 020101"));
}

// brig and vorlen see R.1.1, R.1.6, R.2.1 and R.3; qiv everything.
void TestDeviceMib::views()
{
    Agent agent(shelf(Slots018));
    QCOMPARE(agent.get("R.1.1.0", "brig"), QString("R.1.1.0 04057261636b31"));
    QCOMPARE(agent.get("R.1.2.0", "brig"), QString("R.1.2.0 8000"));
    QCOMPARE(agent.one("brig", PduType::GetRequest, "R.1.2.0", QByteArray(), 0), QString("error 2 at 1"));
    QCOMPARE(agent.one("qiv", PduType::GetRequest, "R.3.5.100.0", QByteArray(), 0), QString("error 2 at 1"));
    for (const char* from : { "R.1.2", "R.1.3", "R.1.4", "R.1.1.0" })
        QCOMPARE(agent.next(from, "brig"), QString("R.1.6.1.1.0 020101"));
    QCOMPARE(agent.walk("R", "brig").mid(0, 6),
             (QStringList { "R.1.1.0", "R.1.6.1.1.0", "R.1.6.1.2.0", "R.1.6.2.1.0", "R.1.6.2.2.0", "R.2.1.1.1" }));
    QCOMPARE(agent.set("R.1.1.0", "040178", "brig"), QString("error 6 at 1"));
    QCOMPARE(agent.set("R.1.5.5.1.0", "020100", "vorlen"), QString("error 6 at 1"));
    QCOMPARE(agent.set("R.1.6.1.1.0", "020101", "vorlen"), QString("error 17 at 1"));
    QCOMPARE(agent.set("R.1.6.1.1.0", "020101", "qiv", 0), QString("error 2 at 1"));
    QCOMPARE(agent.set("R.1.1.0", "040178", "qiv", 0), QString("error 2 at 1"));
    QCOMPARE(agent.get("R.2.1.2.19", "brig"), QString("R.2.1.2.19 020105"));
    QCOMPARE(agent.get("R.1.1.0", "nosuch"), QString("no answer"));
}

void TestDeviceMib::bulk()
{
    Agent agent(shelf(Slots018));
    const Pdu answer = agent.ask(1, "qiv", PduType::GetBulkRequest,
                                 { VarBind(named("R.1.1")), VarBind(named("R.1.5")) }, 1, 3);
    QStringList names;
    for (const VarBind& binding : answer.varBinds())
        names << shortName(binding.name());
    QCOMPARE(names, (QStringList { "R.1.1.0", "R.1.5.1.0", "R.1.5.2.0", "R.1.5.5.1.0" }));
    const Pdu all = agent.ask(1, "qiv", PduType::GetBulkRequest, { VarBind(R) }, 0, 100000);
    QCOMPARE(all.errorStatus(), 0);
    names.clear();
    for (const VarBind& binding : all.varBinds())
        names << shortName(binding.name());
    QCOMPARE(names, reference(agent.cards, MibView(MibView::ReadWrite, {})).mid(0, 100));
    const Pdu tail = agent.ask(1, "qiv", PduType::GetBulkRequest, { VarBind(named("R.3.12.3.201.1.1.19")) }, 0, 5);
    names.clear();
    for (const VarBind& binding : tail.varBinds())
        names << shortName(binding.name());
    QCOMPARE(names, (QStringList { "R.3.12.3.201.1.1.20", "R.3.12.3.201.1.2.1", "R.3.12.3.201.1.2.2",
                                   "R.3.12.3.201.1.2.3", "R.3.12.3.201.1.2.4" }));
    const Pdu end = agent.ask(1, "qiv", PduType::GetBulkRequest, { VarBind(named("R.3.12.100.0")) }, 0, 5);
    QCOMPARE(end.varBinds().size(), 2);
    QCOMPARE(shortName(end.varBinds().at(0).name()), QString("R.3.19.100.0"));
    QVERIFY(isEndOfMibView(end.varBinds().at(1).value()));
}

// The edit lives in the one strategy of R.1 and R.3.19; nothing reaches the
// record, and the trap settings change in the configuration.
void TestDeviceMib::editThroughTheTree()
{
    Agent agent(shelf(Slots018));
    QCOMPARE(agent.set("R.1.5.1.0", "40040a000005"), QString("error 3 at 1"));
    QCOMPARE(agent.set("R.1.5.100.0", "020101"), QString("R.1.5.100.0 020101"));
    QCOMPARE(agent.set("R.1.5.1.0", "40040a000005"), QString("R.1.5.1.0 40040a000005"));
    QCOMPARE(agent.get("R.1.5.1.0"), QString("R.1.5.1.0 4004c0a80102"));
    QCOMPARE(agent.get("R.1.5.100.0"), QString("R.1.5.100.0 020101"));
    QCOMPARE(agent.set("R.1.5.101.0", "020101"), QString("R.1.5.101.0 020101"));
    QCOMPARE(agent.get("R.1.5.100.0"), QString("R.1.5.100.0 020100"));
    QCOMPARE(agent.set("R.1.5.5.1.0", "040178"), QString("error 7 at 1"));
    QCOMPARE(agent.set("R.1.5.5.1.0", "020102"), QString("error 3 at 1"));
    QCOMPARE(agent.set("R.1.5.5.1.0", "020100"), QString("R.1.5.5.1.0 020100"));
    QVERIFY(!agent.config.trapSettings().isEnabled());
    QCOMPARE(agent.get("R.1.5.5.1.0"), QString("R.1.5.5.1.0 020100"));
    QCOMPARE(agent.cards.at(BMSlot).bmPart.getServerParams().addr, QString("192.168.1.2"));
}

// The card modules over an emulator-like shelf: the values each strategy
// reads, the sets each answers or refuses through the request processing,
// and the generator's edit, which stays in the module's own strategy.
void TestDeviceMib::cardModules()
{
    QVector<Card> cards = shelf(EmulatorSlots);
    cards[2].inputPart.channels[0].typ = 5;
    Agent agent(cards);

    for (const auto& kind : QVector<QPair<const char*, const char*>> { { "R.3.3.100.0", "020101" },
                                                                        { "R.3.7.100.0", "020104" },
                                                                        { "R.3.11.100.0", "020103" },
                                                                        { "R.3.19.100.0", "020105" },
                                                                        { "R.3.1.100.0", "020100" },
                                                                        { "R.3.12.100.0", "020100" } })
        QCOMPARE(agent.get(kind.first, "brig"), QString("%1 %2").arg(kind.first, kind.second));
    QCOMPARE(agent.get("R.3.3.1.200.1.2.1"), QString("R.3.3.1.200.1.2.1 020105"));
    QCOMPARE(agent.get("R.3.1.1.200.1.2.1"), QString("R.3.1.1.200.1.2.1 0500"));
    QCOMPARE(agent.get("R.3.1.1.200.1.1.3"), QString("R.3.1.1.200.1.1.3 020103"));
    QCOMPARE(agent.get("R.3.3.1.200.1.3.1"), QString("R.3.3.1.200.1.3.1 8100"));
    QCOMPARE(agent.get("R.3.5.100.0"), QString("R.3.5.100.0 8100"));

    QCOMPARE(agent.set("R.3.3.1.200.1.2.1", "020103", "vorlen"), QString("error 3 at 1"));
    QCOMPARE(agent.set("R.3.3.1.200.1.2.1", "0201ff", "vorlen"), QString("error 3 at 1"));
    QCOMPARE(agent.set("R.3.3.1.200.1.2.1", "020104", "vorlen"), QString("R.3.3.1.200.1.2.1 020105"));
    QCOMPARE(agent.get("R.3.3.1.200.1.2.1"), QString("R.3.3.1.200.1.2.1 020105"));
    // Refused by a strategy with noSuchInstance: notWritable, in v1
    // noSuchName.
    QCOMPARE(agent.set("R.3.7.4.2.2.0", "020103"), QString("error 17 at 1"));
    QCOMPARE(agent.set("R.3.7.4.2.2.0", "020103", "qiv", 0), QString("error 2 at 1"));
    QCOMPARE(agent.set("R.3.1.1.200.1.2.1", "020100"), QString("error 17 at 1"));
    QCOMPARE(agent.set("R.3.1.1.200.1.2.1", "020100", "qiv", 0), QString("error 2 at 1"));
    QCOMPARE(agent.set("R.3.3.1.200.1.6.1", "020100"), QString("error 17 at 1"));
    QCOMPARE(agent.set("R.3.3.1.200.1.6.1", "020100", "qiv", 0), QString("error 2 at 1"));
    QCOMPARE(agent.set("R.3.11.3.4.0", "020101", "brig"), QString("error 6 at 1"));
    QCOMPARE(agent.set("R.3.11.3.4.0", "020100", "vorlen"), QString("R.3.11.3.4.0 020101"));
    QCOMPARE(agent.set("R.3.11.3.200.1.3.17", "020101"), QString("error 3 at 1"));
    QCOMPARE(agent.set("R.3.11.3.200.1.3.17", "020101", "qiv", 0), QString("error 3 at 1"));
    QCOMPARE(agent.set("R.3.11.3.200.1.3.1", "020109"), QString("R.3.11.3.200.1.3.1 020100"));
    QCOMPARE(agent.set("R.3.11.3.201.1.2.1", "020105"), QString("R.3.11.3.201.1.2.1 020100"));
    QCOMPARE(agent.set("R.3.11.3.201.1.2.1", "020101"), QString("error 3 at 1"));
    QCOMPARE(agent.set("R.3.7.4.200.1.3.18", "020109"), QString("R.3.7.4.200.1.3.18 020100"));
    QCOMPARE(agent.set("R.3.7.4.200.1.3.18", "02010a"), QString("error 3 at 1"));

    // MANUAL on channel 0: the manual channel object reads 1 and takes 0
    // to 18; the edit is the module's own.
    agent.cards[6].generatorPart.gmode = GenModeManual;
    agent.cards[6].generatorPart.manualChannel = 0;
    QCOMPARE(agent.get("R.3.7.4.2.2.0"), QString("R.3.7.4.2.2.0 020101"));
    QCOMPARE(agent.set("R.3.7.4.2.2.0", "020113"), QString("error 3 at 1"));
    QCOMPARE(agent.set("R.3.7.4.2.2.0", "020112"), QString("R.3.7.4.2.2.0 020101"));
    QCOMPARE(agent.set("R.3.7.4.2.100.0", "020101"), QString("R.3.7.4.2.100.0 020101"));
    QCOMPARE(agent.set("R.3.7.4.2.100.0", "020100"), QString("R.3.7.4.2.100.0 020101"));
    QCOMPARE(agent.set("R.3.9.4.2.100.0", "020100"), QString("error 17 at 1"));
    QCOMPARE(agent.set("R.3.7.4.2.101.0", "020101"), QString("R.3.7.4.2.101.0 020101"));
    QCOMPARE(agent.set("R.3.7.4.2.100.0", "020100"), QString("R.3.7.4.2.100.0 020100"));
    QCOMPARE(agent.set("R.3.7.4.2.1.0", "020102"), QString("R.3.7.4.2.1.0 020101"));
    QCOMPARE(agent.get("R.3.7.4.2.1.0"), QString("R.3.7.4.2.1.0 020101"));
    QCOMPARE(agent.cards.at(6).generatorPart.getManualChannel(), 0);
    QCOMPARE(agent.cards.at(2).inputPart.getChannels().at(0).typ, 5);
    QVERIFY(agent.cards.at(10).outputPart.getMode());

    // The signal table's row numbers, as a read-only community walks them.
    QStringList rows;
    for (int row = 1; row <= 20; ++row)
        rows << QString("R.3.11.3.200.1.1.%1").arg(row);
    QCOMPARE(agent.walk("R.3.11.3.200.1.1", "brig").mid(0, 21), rows + QStringList { "R.3.11.3.200.1.2.1" });
    QCOMPARE(agent.next("R.3.11.3.200.1.1.19", "brig"), QString("R.3.11.3.200.1.1.20 020114"));
}

void TestDeviceMib::bruteForce_data()
{
    QTest::addColumn<QString>("cardSet");
    QTest::newRow("emulator's cards") << "emulator";
    QTest::newRow("only the management block") << "controller";
}

// For every instance name, its prefixes and their neighbours: GetNext with
// qiv's and brig's views answers the first listed instance after the name
// that the view shows and that has a value, else the end of the view; Get of
// every listed instance answers a value exactly when the listing has one.
void TestDeviceMib::bruteForce()
{
    QFETCH(QString, cardSet);
    const bool emulator = cardSet == "emulator";
    QVector<Card> cards = shelf(emulator ? EmulatorSlots : QVector<QPair<int, int>> { { BMSlot, CardBM } });
    if (emulator) {
        // The generator in MANUAL mode: its manual channel has a value.
        cards[6].generatorPart.gmode = GenModeManual;
        cards[6].generatorPart.manualChannel = 3;
    }
    Agent agent(cards);
    const QVector<QPair<Oid, bool>> instances = listing(agent.cards);

    std::set<Oid> names { R, Oid(R, "4294967295"), Oid("1.3.6.1.4.1.4732"), Oid("1.3.6.1.4.1.4730") };
    for (const auto& instance : instances) {
        const Oid& name = instance.first;
        for (int length = 2; length <= name.size(); ++length) {
            const Oid prefix = name.left(length);
            const Oid parent = name.left(length - 1);
            const quint32 arc = prefix.at(length - 1);
            names.insert(prefix);
            names.insert(Oid(parent, arc + 1u));
            names.insert(Oid(parent, arc - 1u));
            names.insert(Oid(prefix, 0u));
            names.insert(Oid(prefix, 4294967295u));
        }
    }

    for (const char* community : { "qiv", "brig" }) {
        const MibView view = agent.config.communities().value(community);
        const QStringList shown = reference(agent.cards, view);
        QVector<Oid> ordered;
        for (const QString& name : shown)
            ordered << named(name);
        for (const Oid& name : names) {
            const auto after = std::upper_bound(ordered.cbegin(), ordered.cend(), name);
            const QString got = agent.next(shortName(name), community);
            const QString value = got.section(' ', 1);
            const bool ok = after == ordered.cend()
                ? value == "8200"
                : got.section(' ', 0, 0) == shortName(*after) && !value.startsWith("8");
            if (!ok)
                QFAIL(qPrintable(QString("%1: next of %2 is %3, expected %4")
                                     .arg(community, shortName(name), got,
                                          after == ordered.cend() ? QString("the end") : shortName(*after))));
        }
        for (const auto& instance : instances) {
            if (!view.contains(instance.first))
                continue;
            const QString got = agent.get(shortName(instance.first), community).section(' ', 1);
            if ((got != "8100") != instance.second)
                QFAIL(qPrintable(QString("%1: get %2 is %3").arg(community, shortName(instance.first), got)));
        }
    }
}

QTEST_GUILESS_MAIN(TestDeviceMib)
#include "tst_devicemib.moc"
