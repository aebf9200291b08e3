// The device MIB as a manager sees it: requests encoded, decoded, processed
// against the built tree with the controller's communities over a card
// vector fixture, and read back. The walk order of the whole tree, every
// object's value, syntax and access, the power objects' columns, the
// inventory rows while cards come and go, and the positions without a
// module.

#include "card.h"
#include "controllerconfig.h"
#include "devicemib.h"
#include "mib.h"
#include "snmpmessage.h"
#include "values.h"

#include <QtTest>

#include <memory>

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
        for (int i = 0; i < 500; ++i) {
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

const QStringList ControllerWalk { "R.1.1.0",     "R.1.2.0",     "R.1.5.1.0",   "R.1.5.2.0",   "R.1.5.5.1.0",
                                   "R.1.5.5.2.0", "R.1.5.5.3.0", "R.1.5.100.0", "R.1.5.101.0", "R.1.6.1.1.0",
                                   "R.1.6.1.2.0", "R.1.6.2.1.0", "R.1.6.2.2.0" };

} // namespace

class TestDeviceMib : public QObject {
    Q_OBJECT
private slots:
    void walkOrder();
    void walkWithoutCards();
    void objects_data();
    void objects();
    void powerObjects_data();
    void powerObjects();
    void inventoryWhileCardsChange();
    void views();
    void bulk();
    void editThroughTheTree();
};

// The whole tree for a community that sees it all: R.1 in OID order, the
// inventory column by column, then the card modules.
void TestDeviceMib::walkOrder()
{
    Agent agent(shelf(Slots018));
    QStringList expected = ControllerWalk;
    for (int n = 1; n <= 5; ++n)
        expected += column(n, { "1", "19" });
    expected << "R.3.19.100.0"
             << "end R.3.19.100.0";
    QCOMPARE(agent.walk("R"), expected);
    // Leaving R.1 for the table, and the table for R.3.
    QCOMPARE(agent.walk("R.1.6.2.2.0").mid(0, 2), (QStringList { "R.2.1.1.1", "R.2.1.1.19" }));
    QCOMPARE(agent.walk("R.2.1.5.19"), (QStringList { "R.3.19.100.0", "end R.3.19.100.0" }));
    QCOMPARE(agent.walk("1.3.6.1.4.1.4731"), agent.walk("R"));
}

// The inventory has no rows without a present card, and the controller's
// objects answer nothing without the management block's record.
void TestDeviceMib::walkWithoutCards()
{
    QVector<Card> cards(SlotCount);
    Agent agent(cards);
    QStringList expected = ControllerWalk;
    expected << "R.3.19.100.0"
             << "end R.3.19.100.0";
    QCOMPARE(agent.walk("R"), expected);
    QCOMPARE(agent.get("R.3.19.100.0"), QString("R.3.19.100.0 020100"));

    Agent noRecords { QVector<Card>(BMSlot) };
    QCOMPARE(noRecords.walk("R"), QStringList { "end R.3.19.100.0" });
    QCOMPARE(noRecords.get("R.1.1.0"), QString("R.1.1.0 8100"));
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
    // No instance: a row without a card, a column or module without index,
    // positions without a module.
    row("R.2.1.2.2", "8100", "020101", "error 17 at 1");
    row("R.2.1.2", "8100", "020101", "error 17 at 1");
    row("R.2.1.6.1", "8100", "020101", "error 17 at 1");
    row("R.1.1", "8100", "040178", "error 17 at 1");
    row("R.1.5.5.1", "8100", "020101", "error 17 at 1");
    row("R.3.5.100.0", "8100", "020101", "error 17 at 1");
    row("R.3.13.100.0", "8100", "020101", "error 17 at 1");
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
    QVERIFY(all.varBinds().size() <= 100);
    QCOMPARE(shortName(all.varBinds().last().name()), QString("R.3.19.100.0"));
    QVERIFY(isEndOfMibView(all.varBinds().last().value()));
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

QTEST_GUILESS_MAIN(TestDeviceMib)
#include "tst_devicemib.moc"
