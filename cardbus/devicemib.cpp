#include "devicemib.h"

#include "inventorytablestrategy.h"
#include "mib.h"
#include "monitoringcardstrategy.h"
#include "rawdata.h"
#include "values.h"

using dovav::MibModule;
using dovav::MibObject;
using dovav::Oid;

namespace devicemib {

namespace {

constexpr quint64 Integer = dovav::BerTag::Integer;
constexpr quint64 OctetString = dovav::BerTag::OctetString;
constexpr quint64 IpAddress = quint64(dovav::BerApplication) << 62 | dovav::BerTag::IpAddress;

constexpr int ReadOnly = 1;
constexpr int ReadWrite = 2;

// One object of a module or a table: relative OID, column, syntax, access.
struct ObjectRow {
    const char* oid;
    quint16 column;
    quint64 syntax;
    int access;
};

QVector<dovav::Mib*> objects(std::initializer_list<ObjectRow> rows)
{
    QVector<dovav::Mib*> nodes;
    for (const ObjectRow& row : rows)
        nodes.append(new MibObject(row.column, row.syntax, row.access, Oid(row.oid)));
    return nodes;
}

using Monitoring = MonitoringCardAgentStrategy;
using Inventory = InventoryTableAgentStrategy;

} // namespace

Oid rootOid()
{
    return Oid(Oid(dovav::OidEnterprises), "4731.1");
}

MibModule* build(QVector<Card>* cards, dovav::AgentConfig* config)
{
    auto* root = new MibModule(rootOid());

    auto* inventory = new dovav::MibTableObject(0, Oid("2.1"), new Inventory(cards));
    inventory->addColumns(objects({
        { "1", Inventory::Index, Integer, ReadOnly },
        { "2", Inventory::Kind, Integer, ReadOnly },
        { "3", Inventory::SerialNumber, OctetString, ReadOnly },
        { "4", Inventory::Software, OctetString, ReadOnly },
        { "5", Inventory::Hardware, OctetString, ReadOnly },
    }));
    root->addChild(inventory);

    // One strategy for the controller module and the card scalar of slot 18.
    auto* monitoring = new Monitoring(cards, config);
    auto* controller = new MibModule(Oid("1"), monitoring);
    root->addChild(controller);
    controller->addChildren(objects({
        { "1", Monitoring::DeviceName, OctetString, ReadWrite },
        { "2", Monitoring::ThresholdAlarms, Integer, ReadWrite },
    }));
    auto* network = new MibModule(Oid("5"));
    controller->addChild(network);
    network->addChildren(objects({
        { "1", Monitoring::Address, IpAddress, ReadWrite },
        { "2", Monitoring::Netmask, IpAddress, ReadWrite },
        { "100", Monitoring::BeginEdit, Integer, ReadWrite },
        { "101", Monitoring::EndEdit, Integer, ReadWrite },
        { "5.1", Monitoring::TrapsEnabled, Integer, ReadWrite },
        { "5.2", Monitoring::AddTrapDestination, IpAddress, ReadWrite },
        { "5.3", Monitoring::RemoveTrapDestination, IpAddress, ReadWrite },
    }));
    auto* power = new MibModule(Oid("6"));
    controller->addChild(power);
    // Input n is n.1, fuse n is n.2.
    power->addChildren(objects({
        { "1.1", Monitoring::PowerInput1, Integer, ReadOnly },
        { "2.1", Monitoring::PowerInput2, Integer, ReadOnly },
        { "1.2", Monitoring::Fuse1, Integer, ReadOnly },
        { "2.2", Monitoring::Fuse2, Integer, ReadOnly },
    }));

    auto* cardModules = new MibModule(Oid("3"));
    root->addChild(cardModules);

    auto* controllerCard = new MibModule(Oid("19"), monitoring);
    cardModules->addChild(controllerCard);
    controllerCard->addChildren(objects({ { "100", Monitoring::Kind, Integer, ReadOnly } }));
    return root;
}

} // namespace devicemib
