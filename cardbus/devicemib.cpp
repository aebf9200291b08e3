/*
 * Builds the SNMP object tree of the shelf out of modules, tables and typed leaf objects. Each
 * card builder hangs one module below R.3 and gives it a strategy bound to a slot and the shared
 * card vector; leaves carry a column number taken from that strategy's constants. A nested module
 * or table made without a strategy holds columns of the strategy given further up. build() creates
 * the root first and attaches every node as it goes, so the finished tree is reachable from the
 * one pointer it returns.
 */
#include "devicemib.h"

#include "generatorstrategy.h"
#include "inputcardstrategy.h"
#include "inventorytablestrategy.h"
#include "mib.h"
#include "monitoringcardstrategy.h"
#include "outchanneltablestrategy.h"
#include "outputcardstrategy.h"
#include "rawdata.h"
#include "values.h"

using dovav::MibModule;
using dovav::MibObject;
using dovav::Oid;

namespace devicemib {

namespace {

constexpr quint64 Integer = dovav::BerTag::Integer;
constexpr quint64 OctetString = dovav::BerTag::OctetString;
// The tag class sits in the two top bits of the 64-bit syntax and the tag number below it. Integer
// and OctetString need no such part because the universal class is 0. The cast has to come before
// the shift, since an int cannot be shifted by 62.
constexpr quint64 IpAddress = quint64(dovav::BerApplication) << 62 | dovav::BerTag::IpAddress;

constexpr int ReadOnly = 1;
constexpr int ReadWrite = 2;

// One object of a module or a table: relative OID, column, syntax, access.
struct ObjectRow {
    // Relative to the module or table the row is added to, and it may hold several parts, as "5.1"
    // does.
    const char* oid;
    // The number the strategy knows the value by; it is independent of the last part of the OID.
    quint16 column;
    quint64 syntax;
    int access;
};

// Turns rows into heap nodes in the order given. Nothing owns the nodes until the result is passed
// to addChildren or addColumns, so a call whose result is dropped leaks them.
QVector<dovav::Mib*> objects(std::initializer_list<ObjectRow> rows)
{
    QVector<dovav::Mib*> nodes;
    for (const ObjectRow& row : rows)
        nodes.append(new MibObject(row.column, row.syntax, row.access, Oid(row.oid)));
    return nodes;
}

using Monitoring = MonitoringCardAgentStrategy;
using Inventory = InventoryTableAgentStrategy;
using Input = InputCardAgentStrategy;
using Generator = GeneratorAgentStrategy;
using Output = OutputCardAgentStrategy;
using OutChannels = OutputCardOutChannelTableStrategy;

// The module of a card slot below R.3, named by slot + 1, with the card
// kind as its scalar 100.
MibModule* cardModule(MibModule* cardModules, int slot, dovav::AbstractAgentStrategy* strategy)
{
    // Slot 6 gives the relative OID 7, hence R.3.7. The module is attached before it gets its
    // children, and the caller goes on filling the returned pointer without owning it.
    auto* module = new MibModule(Oid(QVector<quint32> { quint32(slot) + 1 }), strategy);
    cardModules->addChild(module);
    // KindColumn comes from CardColumnStrategy and is used with every strategy passed in here, so
    // a new card strategy has to answer that column too.
    module->addChildren(objects({ { "100", CardColumnStrategy::KindColumn, Integer, ReadOnly } }));
    return module;
}

// R.3.n for an input card slot: the table 1.200.1, one row per input.
void addInputModule(MibModule* cardModules, int slot, QVector<Card>* cards)
{
    MibModule* module = cardModule(cardModules, slot, new Input(slot, cards));
    // The table has no strategy of its own; its columns are those of the Input strategy on the
    // module above. For slot 2 the table is R.3.3.1.200.1, and its threshold column ends in a
    // further 4.
    auto* inputs = new dovav::MibTableObject(0, Oid("1.200.1"));
    inputs->addColumns(objects({
        { "1", Input::Row, Integer, ReadOnly },
        { "2", Input::Type, Integer, ReadWrite },
        { "3", Input::Unused3, Integer, ReadOnly },
        { "4", Input::Threshold, Integer, ReadWrite },
        { "5", Input::Ssm, Integer, ReadOnly },
        { "6", Input::Unused6, Integer, ReadWrite },
        { "7", Input::WaitToRestore, Integer, ReadOnly },
        { "8", Input::State, Integer, ReadOnly },
    }));
    module->addChild(inputs);
}

// R.3.n for a generator slot: the module 4 with the state and active
// channel, the mode objects in 4.2 and the table 4.200.1, one row per
// reference channel.
void addGeneratorModule(MibModule* cardModules, int slot, QVector<Card>* cards)
{
    // The strategy goes on the slot's module and not on module 4, so the card kind, the state
    // scalars, the mode objects and the reference table share one instance.
    MibModule* module = cardModule(cardModules, slot, new Generator(slot, cards));
    auto* generator = new MibModule(Oid("4"));
    module->addChild(generator);
    generator->addChildren(objects({
        { "1", Generator::State, Integer, ReadOnly },
        { "4", Generator::ActiveChannel, Integer, ReadOnly },
    }));
    auto* mode = new MibModule(Oid("2"));
    generator->addChild(mode);
    mode->addChildren(objects({
        { "100", Generator::BeginEdit, Integer, ReadWrite },
        { "101", Generator::EndEdit, Integer, ReadWrite },
        { "1", Generator::Mode, Integer, ReadWrite },
        { "2", Generator::ManualChannel, Integer, ReadWrite },
    }));
    // Relative to module 4, which makes it 4.200.1 below the slot's module.
    auto* references = new dovav::MibTableObject(0, Oid("200.1"));
    references->addColumns(objects({
        { "1", Generator::Row, Integer, ReadOnly },
        { "2", Generator::Usable, Integer, ReadOnly },
        { "3", Generator::Priority, Integer, ReadWrite },
        { "4", Generator::CurrentPriority, Integer, ReadOnly },
    }));
    generator->addChild(references);
}

// R.3.n for an output card slot: the module 3 with the card's scalars, the
// signal table 3.200.1 and the output channel table 3.201.1, which has a
// strategy of its own.
void addOutputModule(MibModule* cardModules, int slot, QVector<Card>* cards)
{
    MibModule* module = cardModule(cardModules, slot, new Output(slot, cards));
    auto* output = new MibModule(Oid("3"));
    module->addChild(output);
    output->addChildren(objects({
        { "1", Output::ActiveHome, Integer, ReadOnly },
        { "2", Output::BackupHome, Integer, ReadOnly },
        { "3", Output::Sync, Integer, ReadOnly },
        { "4", Output::Mode, Integer, ReadWrite },
    }));
    auto* signalTable = new dovav::MibTableObject(0, Oid("200.1"));
    signalTable->addColumns(objects({
        { "1", Output::Row, Integer, ReadOnly },
        { "2", Output::Usable, Integer, ReadOnly },
        { "3", Output::BypassPriority, Integer, ReadWrite },
        { "4", Output::CurrentPriority, Integer, ReadOnly },
    }));
    output->addChild(signalTable);
    // These columns are numbered by OutChannels and not by Output. A constant of the other
    // strategy would compile here just as well and name a different value, so keep the two sets
    // apart.
    auto* channels = new dovav::MibTableObject(0, Oid("201.1"), new OutChannels(slot, cards));
    channels->addColumns(objects({
        { "1", OutChannels::Row, Integer, ReadOnly },
        { "2", OutChannels::Type, Integer, ReadWrite },
        { "3", OutChannels::Unused11, Integer, ReadWrite },
        { "4", OutChannels::Unused12, Integer, ReadWrite },
    }));
    output->addChild(channels);
}

// The card slots with a module: no GNSS receivers (4, 5), no second
// generator of a pair (7, 9), no distribution cards (12 to 17).
constexpr int InputSlots[] = { 0, 1, 2, 3 };
// Each number listed gets a generator module in build(); a card in another slot does not appear
// below R.3 as a generator.
constexpr int GeneratorSlots[] = { 6, 8 };
constexpr int OutputSlots[] = { 10, 11 };

} // namespace

Oid rootOid()
{
    // Joins the relative part to the enterprises prefix, which gives 1.3.6.1.4.1.4731.1.
    return Oid(Oid(dovav::OidEnterprises), "4731.1");
}

MibModule* build(QVector<Card>* cards, dovav::AgentConfig* config)
{
    auto* root = new MibModule(rootOid());

    // The root has no strategy, so this table brings its own.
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
    // The same strategy pointer is given to a second module at the end of build(). That relies on
    // the tree deleting each distinct strategy once; a plain delete per module would free it
    // twice.
    auto* controller = new MibModule(Oid("1"), monitoring);
    root->addChild(controller);
    controller->addChildren(objects({
        { "1", Monitoring::DeviceName, OctetString, ReadWrite },
        { "2", Monitoring::ThresholdAlarms, Integer, ReadWrite },
    }));
    auto* network = new MibModule(Oid("5"));
    controller->addChild(network);
    // The two-part OIDs place the trap objects one level deeper without a module of their own:
    // "5.1" here is R.1.5.5.1.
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
    for (int slot : InputSlots)
        addInputModule(cardModules, slot, cards);
    for (int slot : GeneratorSlots)
        addGeneratorModule(cardModules, slot, cards);
    for (int slot : OutputSlots)
        addOutputModule(cardModules, slot, cards);

    // Slot 18 gives 19 by the same slot + 1 rule. cardModule() is not used because the kind is
    // column Monitoring::Kind here, not KindColumn.
    auto* controllerCard = new MibModule(Oid("19"), monitoring);
    cardModules->addChild(controllerCard);
    controllerCard->addChildren(objects({ { "100", Monitoring::Kind, Integer, ReadOnly } }));
    return root;
}

} // namespace devicemib
