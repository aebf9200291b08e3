// SNMP request processing as a function from request to answer: each request
// is encoded, decoded with SnmpMessage::fromRawData, processed against the
// controller's communities and a small tree whose strategies count their
// calls, and its answer encoded and read back. One table per version and PDU
// type, the walks checked against a brute-force listing of the instances,
// and the bounds of the answers.

#include "agentconfig.h"
#include "agentstrategy.h"
#include "berdescribe.h"
#include "captured_datagrams.h"
#include "mib.h"
#include "snmpmessage.h"
#include "values.h"

#include <QTest>
#include <QSignalSpy>

#include <climits>
#include <memory>
#include <set>
#include <typeinfo>

using namespace dovav;

namespace {

// Base of the trees in these tests. enterprises is 1.3.6.1.4.1, so R has eight arcs; on the wire
// it is 2b06010401a47b01, where 4731 = 36 * 128 + 123 becomes a4 7b. The hex requests written out
// below spell their names on this base.
const Oid R(Oid(OidEnterprises), "4731.1");

// "R.1.5" is R followed by 1.5; "empty" the empty OID; anything else is read
// as dotted text.
Oid named(const QString& name)
{
    if (name == "R")
        return R;
    if (name == "empty")
        return Oid();
    if (name.startsWith("R."))
        return Oid(R, name.mid(2));
    return Oid(name);
}

// Inverse of named(), so that answers read in the notation of the requests. A name outside R stays
// dotted text.
QString shortName(const Oid& oid)
{
    if (oid.isEmpty())
        return "empty";
    if (oid == R)
        return "R";
    if (R.isParentOf(oid))
        return "R." + oid.mid(R.size()).toString();
    return oid.toString();
}

RawData integer(int value)
{
    RawData e;
    encodeInteger(value, e);
    return e;
}

RawData octets(const QByteArray& value)
{
    RawData e;
    encodeOctetString(value, e);
    return e;
}

// Lets an encoder with an out-parameter stand as an expression, for instance as the value of a
// preset.
RawData exception(bool (*encode)(RawData&))
{
    RawData e;
    encode(e);
    return e;
}

// Rows 1 to rowCount. A get answers column * 100 + row (row 0 for a
// scalar) unless told otherwise for "column.index" keys ("5." is the scalar
// of column 5, "2.3" row 3 of column 2); a set stores its value for later
// gets. Every call is counted.
class Values : public AbstractAgentColumnStrategy {
public:
    explicit Values(int rowCount = 0) : AbstractAgentColumnStrategy(rowCount) {}

    // A scalar has an empty index, hence the trailing dot in "5.". The key holds the column number
    // and not the object's OID, so modules that share a strategy need distinct column numbers.
    static QString key(quint16 column, const Oid& index) { return QString::number(column) + "." + index.toString(); }

    RawData get(quint16 column, const Oid& index, int* status) override
    {
        // Counted before any return, so refused reads enter the limits on work too.
        ++gets;
        const QString k = key(column, index);
        // A preset status wins over a stored value, and a stored value over a computed one.
        if (getStatus.contains(k)) {
            *status = getStatus.value(k);
            return RawData();
        }
        if (stored.contains(k))
            return stored.value(k);
        // Column 23, row 2 gives 23 * 100 + 2 = 2302, so the number alone tells object and row.
        // Rows repeat after 99: row 300 answers like row 0.
        const int row = index.isEmpty() ? 0 : int(index.at(0) % 100);
        // Fills the value with one letter chosen by the row, 'b' for row 1, to make answers large
        // enough to pass the size of a datagram.
        if (valueSize > 0)
            return octets(QByteArray(valueSize, char('a' + row % 26)));
        return integer(int(column) * 100 + row);
    }

    // Returns the value it stored. A refused key returns noSuchInstance and leaves the status
    // alone, which the set tables expect to be answered with 17 in v2c and 2 in v1.
    RawData set(quint16 column, const Oid& index, const RawData& value, int* status) override
    {
        ++sets;
        const QString k = key(column, index);
        if (setStatus.contains(k)) {
            *status = setStatus.value(k);
            return RawData();
        }
        if (refused.contains(k))
            return exception(encodeNoSuchInstance);
        // A later get finds the value here, so a set followed by a get on the same tree shows
        // whether the write took place.
        stored.insert(k, value);
        return value;
    }

    // Presets and writes share this map, so a set replaces a preset. It may hold exceptions as
    // well as values.
    QMap<QString, RawData> stored;
    // Error statuses by key, handed to the caller of get in place of a value; setStatus does the
    // same for set.
    QMap<QString, int> getStatus;
    QMap<QString, int> setStatus;
    QSet<QString> refused;
    int valueSize = 0;
    int gets = 0;
    int sets = 0;
};

constexpr quint64 Integer = BerTag::Integer;
constexpr quint64 OctetString = BerTag::OctetString;
// The tag class sits in the top two bits. Integer and OctetString need no shift because the
// universal class is 0.
constexpr quint64 IpAddress = quint64(BerApplication) << 62 | BerTag::IpAddress;

// The OID is relative to the parent the object is added to. Access 1, the default, can be read but
// not written; 2 allows both.
MibObject* object(quint16 column, const char* oid, quint64 syntax = Integer, int access = 1)
{
    return new MibObject(column, syntax, access, Oid(oid));
}

// Built as the controller builds its tree: R.1 with 13 objects, the
// inventory table R.2.1 (3 rows, columns 21 to 25), R.3 with the card
// module R.3.19 and a table R.3.20.1 (2 rows, columns 31 and 32), the last
// objects every view of the controller shows.
struct DeviceTree {
    // Holds the tree. The two pointers below only reach strategies inside it, for presets and call
    // counts; nothing here deletes them, and they are meant for use while the tree exists.
    std::unique_ptr<MibModule> root;
    Values* controller = nullptr;
    Values* inventory = nullptr;

    DeviceTree()
    {
        root.reset(new MibModule(R));
        controller = new Values;
        inventory = new Values(3);

        // This strategy also serves the modules nested below: network and power name none of their
        // own, yet R.1.5.1.0 answers 300 from column 3.
        auto* module = new MibModule(Oid("1"), controller);
        root->addChild(module);
        module->addChildren({ object(1, "1", OctetString, 2), object(2, "2", Integer, 2) });
        auto* network = new MibModule(Oid("5"));
        module->addChild(network);
        // "5.1" becomes R.1.5.5.1. It is added after "100" but comes first in SNMP order, so walks
        // cannot follow the order of insertion.
        network->addChildren({ object(3, "1", IpAddress, 2), object(4, "2", IpAddress, 2),
                               object(5, "100", Integer, 2), object(6, "101", Integer, 2),
                               object(7, "5.1", Integer, 2), object(8, "5.2", IpAddress, 2),
                               object(9, "5.3", IpAddress, 2) });
        auto* power = new MibModule(Oid("6"));
        module->addChild(power);
        // Column numbers do not follow the OIDs: R.1.6.1.2 is column 12, so a walk meets 1000 and
        // then 1200 before the 1100 of R.1.6.2.1.
        power->addChildren({ object(10, "1.1"), object(11, "2.1"), object(12, "1.2"), object(13, "2.2") });

        auto* table = new MibTableObject(0, Oid("2.1"), inventory);
        table->addColumns({ object(21, "1"), object(22, "2"), object(23, "3", OctetString),
                            object(24, "4", OctetString), object(25, "5", OctetString) });
        root->addChild(table);

        auto* cards = new MibModule(Oid("3"));
        root->addChild(cards);
        // The card module shares the controller's strategy, so one counter covers both. Column 0
        // is not used elsewhere in it and answers 0 * 100 + 0 = 0.
        auto* card = new MibModule(Oid("19"), controller);
        cards->addChild(card);
        card->addChild(object(0, "100"));
        // The last column, R.3.20.1.2, is the name under which an exhausted walk reports
        // endOfMibView for the views that include R.3.
        auto* last = new MibTableObject(0, Oid("20.1"), new Values(2));
        last->addColumns({ object(31, "1"), object(32, "2", Integer, 2) });
        cards->addChild(last);

        // The device name refuses every write, as a strategy does for a
        // value it does not hold.
        controller->refused << "1.";
        // Column 9, R.1.5.5.3, holds a true NULL, which must stay distinct from an instance
        // without a value.
        controller->stored.insert("9.", RawData(BerIdentifier(BerUniversal, false, BerTag::Null),
                                                 new PrimitiveContent));
        // Column 6 is R.1.5.101 and column 5 R.1.5.100. Both exceptions count as having no value:
        // a v2c get answers noSuchInstance for either, and walks step over them.
        controller->stored.insert("6.", exception(encodeNoSuchObject));
        controller->stored.insert("5.", exception(encodeNoSuchInstance));
        // Column 8 is R.1.5.5.2. A status is an error and not a gap, so a get or walk that reaches
        // it ends there.
        controller->getStatus.insert("8.", 13);
        // Columns 7 and 4, R.1.5.5.1 and R.1.5.2, are writable, so these statuses come from the
        // strategy after the access check has passed.
        controller->setStatus.insert("7.", 10);
        controller->setStatus.insert("4.", 13);
    }
};

// The controller's three communities, and for the tests a community without
// access, one whose view shows nothing, one that sees one row, and an empty
// name (never answered).
AgentConfig config()
{
    // R.1.2 and R.1.5 are left out, which puts hidden objects between visible ones: after R.1.1.0
    // these views continue at R.1.6.1.1.0.
    const QVector<Oid> subtrees { Oid(R, "1.1"), Oid(R, "1.6"), Oid(R, "2.1"), Oid(R, "3") };
    AgentConfig config;
    config.communities().insert("brig", MibView(MibView::ReadOnly, subtrees));
    config.communities().insert("vorlen", MibView(MibView::ReadWrite, subtrees));
    // An empty list of subtrees hides nothing, so qiv reaches the whole tree.
    config.communities().insert("qiv", MibView(MibView::ReadWrite, {}));
    config.communities().insert("mute", MibView(MibView::NoAccess, {}));
    // The subtree lies beside R. Reading is allowed, but no instance of the tree is in the view.
    config.communities().insert("none", MibView(MibView::ReadOnly, { Oid(Oid(OidEnterprises), "4731.9") }));
    // One instance and not a column: rows 1 and 3 of R.2.1.2 are hidden.
    config.communities().insert("row", MibView(MibView::ReadOnly, { Oid(R, "2.1.2.2") }));
    config.communities().insert("", MibView(MibView::ReadWrite, {}));
    return config;
}

quint64 pduType(const QString& word)
{
    static const QMap<QString, quint64> types {
        { "get", PduType::GetRequest },   { "next", PduType::GetNextRequest }, { "response", PduType::Response },
        { "set", PduType::SetRequest },   { "trap", PduType::Trap },           { "bulk", PduType::GetBulkRequest },
        { "inform", PduType::InformRequest }, { "v2trap", PduType::SnmpV2Trap }, { "report", PduType::Report },
    };
    // A word that is not in the map yields context tag 31, which no word in it stands for.
    return types.value(word, quint64(PduType::ContextSpecific | 31));
}

// "i5" INTEGER, "sabc" OCTET STRING, "a10.0.0.1" IpAddress, "null".
RawData parseValue(const QString& text)
{
    // The first letter decides, and text that starts with none of the three becomes NULL. toInt
    // turns a malformed number into 0 without notice.
    RawData e;
    if (text.startsWith('i'))
        encodeInteger(text.mid(1).toInt(), e);
    else if (text.startsWith('s'))
        encodeOctetString(text.mid(1).toLatin1(), e);
    else if (text.startsWith('a'))
        encodeIpAddress(QHostAddress(text.mid(1)), e);
    else
        encodeNull(e);
    return e;
}

QString describeValue(const RawData& value)
{
    if (isNoSuchObject(value))
        return "noSuchObject";
    if (isNoSuchInstance(value))
        return "noSuchInstance";
    if (isEndOfMibView(value))
        return "endOfMibView";
    if (value.identifier().is(BerUniversal, BerTag::Null))
        return "null";
    int number;
    // The tag is tested as well as the decoding, so that the text tells the types apart and an
    // OCTET STRING cannot read as "i...".
    if (value.identifier().is(BerUniversal, BerTag::Integer) && decodeInteger(value, number))
        return "i" + QString::number(number);
    QByteArray text;
    // Texts of more than 20 octets show their size alone, such as "s<2000>", which keeps failure
    // messages short.
    if (value.identifier().is(BerUniversal, BerTag::OctetString) && decodeOctetString(value, text))
        return text.size() > 20 ? QString("s<%1>").arg(text.size()) : "s" + QString::fromLatin1(text);
    if (value.identifier().is(BerApplication, BerTag::IpAddress))
        return "a" + decodeIpAddress(value).toString();
    return describe(value);
}

// "v2c vorlen bulk 1,3 R.1.1.0 R.2" or "v1 qiv set R.1.2.0=i5"; "''" is the
// empty community, "hex:..." a datagram as it is.
QByteArray requestDatagram(const QString& text, qint32 requestId = 0x1234)
{
    if (text.startsWith("hex:"))
        return QByteArray::fromHex(text.mid(4).toLatin1());
    // Words are taken from the front in a fixed order until the bindings remain for the loop.
    // Empty parts are skipped, so an empty community could not be written without the sign ''.
    QStringList words = text.split(' ', Qt::SkipEmptyParts);
    const QString version = words.takeFirst();
    QString community = words.takeFirst();
    if (community == "''")
        community.clear();
    Pdu pdu(pduType(words.takeFirst()));
    pdu.setRequestId(requestId);
    // Only bulk requests carry the word with the two counts: "1,3" means non-repeaters 1 and
    // max-repetitions 3.
    if (pdu.type() == PduType::GetBulkRequest) {
        const QStringList counts = words.takeFirst().split(',');
        pdu.setNonRepeaters(counts.at(0).toInt());
        pdu.setMaxRepetitions(counts.at(1).toInt());
    }
    for (const QString& binding : words) {
        // Without '=' the binding carries NULL, the usual value in a request that reads.
        const int equals = binding.indexOf('=');
        if (equals < 0)
            pdu.addVarBind(named(binding));
        else
            pdu.addVarBind(named(binding.left(equals)), parseValue(binding.mid(equals + 1)));
    }
    if (version == "v1") {
        SnmpV1Message message;
        message.setCommunity(community);
        message.setPdu(pdu);
        return message.toRawData().toByteArray();
    }
    // The number 1 in the version field stands for v2c; v1 messages carry 0.
    SnmpV2Message message(1);
    message.setCommunity(community);
    message.setPdu(pdu);
    return message.toRawData().toByteArray();
}

QString describeBindings(const QVector<VarBind>& bindings)
{
    QStringList list;
    for (const VarBind& binding : bindings)
        list << shortName(binding.name()) + "=" + describeValue(binding.value());
    return list.join(' ');
}

// What process answers to one datagram: "none" when there is nothing to send
// (after checking that the message is unchanged), else "status/index" and the
// bindings. The answer's version, community and request-id are those of the
// request.
struct Exchange {
    QString text;
    // Stays a default PDU, with error-status 0 and no bindings, when nothing was answered. A test
    // that looks at this field alone cannot tell that from an empty Response.
    Pdu answer;
    QByteArray octets;
};

Exchange exchange(AgentConfig& config, Mib* root, const QByteArray& datagram)
{
    Exchange result;
    // A null message reads "undecodable", which differs from "none". The hex datagrams that expect
    // "none" must therefore decode as messages and be dropped later, by process.
    const std::unique_ptr<SnmpMessage> message(SnmpMessage::fromRawData(RawData::fromByteArray(datagram)));
    if (!message) {
        result.text = "undecodable";
        return result;
    }
    const QByteArray before = message->toRawData().toByteArray();
    // process turns the message into its own answer, so the request is copied first for the
    // comparison of the request-ids.
    const Pdu request = message->pdu();
    if (!message->process(&config, root)) {
        // A message that gets no answer must encode to the same octets as before, which catches a
        // process that starts on an answer and then gives up.
        result.text = message->toRawData().toByteArray() == before ? "none" : "none, but changed";
        return result;
    }
    result.octets = message->toRawData().toByteArray();
    const std::unique_ptr<SnmpMessage> answer(SnmpMessage::fromRawData(RawData::fromByteArray(result.octets)));
    // typeid applied to a reference gives the class of the object behind it, so a v1 request
    // answered as v2c is noticed.
    const SnmpMessage& answered = *message;
    if (!answer || typeid(*answer.get()) != typeid(answered)) {
        result.text = "answer does not decode";
        return result;
    }
    // The bindings as process left them: a binding whose name did not decode
    // is written with an empty name, which does not decode again.
    result.answer = message->pdu();
    if (answer->pdu().varBinds().size() != result.answer.varBinds().size()) {
        result.text = "answer bindings lost";
        return result;
    }
    // The equal classes checked above mean that both messages are v1 or both are not. Testing v1
    // for null thus covers v1Request too, and the same goes for the v2 pair.
    const auto* v1 = dynamic_cast<const SnmpV1Message*>(answer.get());
    const auto* v1Request = dynamic_cast<const SnmpV1Message*>(message.get());
    const auto* v2 = dynamic_cast<const SnmpV2Message*>(answer.get());
    const auto* v2Request = dynamic_cast<const SnmpV2Message*>(message.get());
    const bool sameHeader = v1 ? v1->community() == v1Request->community() && v1->version() == v1Request->version()
                               : v2->community() == v2Request->community() && v2->version() == v2Request->version();
    if (!sameHeader || result.answer.type() != PduType::Response || result.answer.requestId() != request.requestId()) {
        result.text = "answer header differs";
        return result;
    }
    result.text = QString("%1/%2").arg(result.answer.errorStatus()).arg(result.answer.errorIndex());
    // Nothing is appended for an empty list, so an expected "0/0" or "1/0" also states that the
    // answer has no bindings.
    if (!result.answer.varBinds().isEmpty())
        result.text += " " + describeBindings(result.answer.varBinds());
    return result;
}

} // namespace

// The paired slots forward to one table function and one test body, which gives each version and
// PDU type its own name in the test output. A new pair needs a branch of its own in
// exchanges_data().
class TestProcessing : public QObject {
    Q_OBJECT
private slots:
    void v2cGet_data() { exchanges_data(); }
    void v2cGet() { exchanges(); }
    void v1Get_data() { exchanges_data(); }
    void v1Get() { exchanges(); }
    void v2cGetNext_data() { exchanges_data(); }
    void v2cGetNext() { exchanges(); }
    void v1GetNext_data() { exchanges_data(); }
    void v1GetNext() { exchanges(); }
    void v2cGetBulk_data() { exchanges_data(); }
    void v2cGetBulk() { exchanges(); }
    void v2cSet_data() { exchanges_data(); }
    void v2cSet() { exchanges(); }
    void v1Set_data() { exchanges_data(); }
    void v1Set() { exchanges(); }
    void unanswered_data() { exchanges_data(); }
    void unanswered() { exchanges(); }
    void modeCheckComesFirst();
    void walks_data();
    void walks();
    void bulkBounds_data();
    void bulkBounds();
    void bulkTrimmedToDatagram();
    void tooBig_data();
    void tooBig();

private:
    void exchanges_data();
    void exchanges();
};

// Each row is a sequence of requests on one fresh tree, each with its answer.
void TestProcessing::exchanges_data()
{
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("answers");
    // Gives the name of the test without _data, even while its rows are being filled. It is
    // compared as text, so a renamed slot would match no branch and get no rows.
    const QByteArray function = QTest::currentTestFunction();
    auto row = [](const char* title, const QStringList& requests, const QStringList& answers) {
        QTest::newRow(title) << requests << answers;
    };
    // Shorthand for a row with a single request. Cases that need a follow-up on the same tree use
    // row directly.
    auto one = [&](const char* title, const char* request, const char* answer) {
        row(title, { request }, { answer });
    };

    if (function == "v2cGet") {
        // v2c reports a miss inside the binding and keeps error-status 0: noSuchObject for a name
        // outside the view, noSuchInstance where the view allows the name but nothing is there.
        one("outside brig's view", "v2c brig get R.1.2.0", "0/0 R.1.2.0=noSuchObject");
        // R.1.6.2.2 is column 13 and answers 1300; R.2.1.3.2 is column 23, row 2, and answers
        // 2302.
        one("inside brig's view", "v2c brig get R.1.1.0 R.1.6.2.2.0 R.2.1.3.2 R.3.19.100.0",
            "0/0 R.1.1.0=i100 R.1.6.2.2.0=i1300 R.2.1.3.2=i2302 R.3.19.100.0=i0");
        one("mixed", "v2c brig get R.1.2.0 R.1.1.0", "0/0 R.1.2.0=noSuchObject R.1.1.0=i100");
        one("column without row index", "v2c qiv get R.2.1.2", "0/0 R.2.1.2=noSuchInstance");
        one("row beyond the table", "v2c qiv get R.2.1.2.4", "0/0 R.2.1.2.4=noSuchInstance");
        one("object without instance arc", "v2c brig get R.1.1", "0/0 R.1.1=noSuchInstance");
        one("no node", "v2c qiv get R.1.9.0 R.7.0", "0/0 R.1.9.0=noSuchInstance R.7.0=noSuchInstance");
        one("module", "v2c qiv get R.1.5", "0/0 R.1.5=noSuchInstance");
        one("outside the tree", "v2c qiv get 1.3.6.1.2.1.1.1.0", "0/0 1.3.6.1.2.1.1.1.0=noSuchInstance");
        one("strategy without value", "v2c qiv get R.1.5.100.0", "0/0 R.1.5.100.0=noSuchInstance");
        one("strategy answers noSuchObject", "v2c qiv get R.1.5.101.0", "0/0 R.1.5.101.0=noSuchInstance");
        one("NULL is a value", "v2c qiv get R.1.5.5.3.0", "0/0 R.1.5.5.3.0=null");
        // The error at the second binding ends the request: the first keeps its value, while the
        // second and third still hold the NULL they came with.
        one("strategy refuses", "v2c qiv get R.1.1.0 R.1.5.5.2.0 R.1.2.0",
            "13/2 R.1.1.0=i100 R.1.5.5.2.0=null R.1.2.0=null");
        one("binding that did not decode", "v2c qiv get empty R.1.2.0", "none");
        // 82, eight octets 80 and a 00 spell 2 * 128^9 = 2^64. Cut to 32 or 64 bits that is 0,
        // which would turn the name into R.0, so the request is dropped instead.
        one("sub-identifier of 2^64",
            "hex:302e0201010403716976a024020212340201000201003018301606122b06010401a47b01828080808080808080000500",
            "none");
        one("no bindings", "v2c qiv get", "0/0");
        one("mode 0", "v2c mute get R.1.1.0", "6/1 R.1.1.0=null");
    } else if (function == "v1Get") {
        // v1 has no exception values. A hidden, missing or valueless name gives noSuchName, 2,
        // with the index of the first binding that fails.
        one("outside brig's view", "v1 brig get R.1.2.0", "2/1 R.1.2.0=null");
        one("inside brig's view", "v1 brig get R.1.1.0 R.2.1.3.2", "0/0 R.1.1.0=i100 R.2.1.3.2=i2302");
        one("column without row index", "v1 qiv get R.2.1.2", "2/1 R.2.1.2=null");
        one("no node ends the get", "v1 qiv get R.1.1.0 R.1.9.0 R.1.2.0", "2/2 R.1.1.0=i100 R.1.9.0=null R.1.2.0=null");
        one("strategy without value", "v1 qiv get R.1.5.100.0", "2/1 R.1.5.100.0=null");
        one("strategy answers noSuchObject", "v1 qiv get R.1.2.0 R.1.5.101.0", "2/2 R.1.2.0=i200 R.1.5.101.0=null");
        one("NULL is a value", "v1 qiv get R.1.5.5.3.0", "0/0 R.1.5.5.3.0=null");
        // v1 has no status 13, so it is reported as 5. In the same way the 6 for a missing mode
        // turns into 2 in the next row.
        one("resourceUnavailable reads genErr", "v1 qiv get R.1.5.5.2.0", "5/1 R.1.5.5.2.0=null");
        one("mode 0 reads noSuchName", "v1 mute get R.1.1.0", "2/1 R.1.1.0=null");
    } else if (function == "v2cGetNext") {
        one("brig steps over hidden objects", "v2c brig next R.1.1.0", "0/0 R.1.6.1.1.0=i1000");
        one("brig from R", "v2c brig next R", "0/0 R.1.1.0=i100");
        // The end is reported under the last object the view shows, without a row index, and not
        // under the requested name.
        one("end of the view", "v2c brig next R.3.20.1.2.2", "0/0 R.3.20.1.2=endOfMibView");
        one("after the tree", "v2c qiv next 1.3.6.1.4.1.4732", "0/0 R.3.20.1.2=endOfMibView");
        // Each binding walks for itself, so one that reaches the end does not stop those after it.
        one("end among others", "v2c qiv next R.3.20.1.2.1 R.3.20.1.2.2 R.2.1.5.3",
            "0/0 R.3.20.1.2.2=i3202 R.3.20.1.2=endOfMibView R.3.19.100.0=i0");
        // R.1.5.100 and R.1.5.101 follow in SNMP order, both without a value, so the walk goes on
        // to R.1.6.1.1.0.
        one("instances without value are stepped over", "v2c qiv next R.1.5.5.3.0", "0/0 R.1.6.1.1.0=i1000");
        one("NULL is a value", "v2c qiv next R.1.5.5.2.0", "0/0 R.1.5.5.3.0=null");
        // The failing binding takes the name of the instance where the walk failed, R.1.5.5.2.0,
        // and not the requested R.1.5.5.1.0. The third is not walked at all.
        one("strategy refuses", "v2c qiv next R.1.1.0 R.1.5.5.1.0 R.1.2.0",
            "13/2 R.1.2.0=i200 R.1.5.5.2.0=null R.1.2.0=null");
        // With no visible object to lend its name to the end, each binding keeps the requested
        // one.
        one("view that shows nothing", "v2c none next R.1.1.0 R", "0/0 R.1.1.0=endOfMibView R=endOfMibView");
        // Row 1 of the column is hidden and row 2 is not. The walk must go on inside the column
        // instead of leaving it at the first hidden row.
        one("row view: hidden rows of a shown column", "v2c row next R", "0/0 R.2.1.2.2=i2202");
        one("row view: end", "v2c row next R.2.1.2.2", "0/0 R.2.1.2=endOfMibView");
        one("binding that did not decode", "v2c qiv next empty", "none");
        one("binding that did not decode among others", "v2c qiv next R.1.1.0 empty", "none");
        // Names the decoder refuses: never walked from the first object.
        one("sub-identifier of 2^32",
            "hex:30290201010403716976a11f0202123402010002010030133011060d2b06010401a47b0190808080000500", "none");
        one("sub-identifier of 2^64",
            "hex:302e0201010403716976a124020212340201000201003018301606122b06010401a47b01828080808080808080000500",
            "none");
        // R.1 and then 121 (120) arcs of 1.
        const QByteArray arcs129 = "hex:3081a10201010403716976a18196020212340201000201003081893081860681812b0601"
                                   "0401a47b01" + QByteArray(121 * 2, '0').replace("00", "01") + "0500";
        // The eight arcs of R and 120 more make 128, the longest name accepted. R.1.1.1... sorts
        // after R.1.1.0 and before R.1.2.0, hence the answer 200.
        const QByteArray arcs128 = "hex:3081a00201010403716976a18195020212340201000201003081883081850681802b0601"
                                   "0401a47b01" + QByteArray(120 * 2, '0').replace("00", "01") + "0500";
        one("129 arcs", arcs129.constData(), "none");
        one("128 arcs", arcs128.constData(), "0/0 R.1.2.0=i200");
        // 8f, three octets ff and a 7f spell the largest 32-bit arc. The name is valid and sorts
        // behind the whole tree, so the walk ends at once.
        one("sub-identifier of 2^32 - 1",
            "hex:30290201010403716976a11f0202123402010002010030133011060d2b06010401a47b018fffffff7f0500",
            "0/0 R.3.20.1.2=endOfMibView");
        one("mode 0", "v2c mute next R", "6/1 R=null");
    } else if (function == "v1GetNext") {
        one("brig steps over hidden objects", "v1 brig next R.1.1.0", "0/0 R.1.6.1.1.0=i1000");
        // Without endOfMibView in v1, the end of the view is noSuchName with the requested name
        // left in place.
        one("end of the view", "v1 brig next R.3.20.1.2.2", "2/1 R.3.20.1.2.2=null");
        one("end at the second binding", "v1 qiv next R.1.1.0 R.3.20.1.2.2 R.1.1.0",
            "2/2 R.1.2.0=i200 R.3.20.1.2.2=null R.1.1.0=null");
        one("instances without value are stepped over", "v1 qiv next R.1.5.5.3.0", "0/0 R.1.6.1.1.0=i1000");
        // The INTEGER 3 sent with the name must give way to the value of the instance found.
        one("request value replaced", "v1 qiv next R.1.5.2.0=i3", "0/0 R.1.5.5.1.0=i700");
        one("view that shows nothing", "v1 none next R.1.1.0", "2/1 R.1.1.0=null");
        one("resourceUnavailable reads genErr", "v1 qiv next R.1.5.5.1.0", "5/1 R.1.5.5.2.0=null");
        one("mode 0 reads noSuchName", "v1 mute next R", "2/1 R=null");
        one("sub-identifier of 2^32",
            "hex:30290201000403716976a11f0202123402010002010030133011060d2b06010401a47b0190808080000500", "none");
    } else if (function == "v2cGetBulk") {
        // R.1.1.0 is a non-repeater and takes one step. R.2.1.1.1 takes three: rows 2 and 3 of its
        // column, then row 1 of the next.
        one("1 + 3", "v2c brig bulk 1,3 R.1.1.0 R.2.1.1.1",
            "0/0 R.1.6.1.1.0=i1000 R.2.1.1.2=i2102 R.2.1.1.3=i2103 R.2.1.2.1=i2201");
        one("max-repetitions 0 answers the non-repeaters", "v2c brig bulk 1,0 R.1.1.0 R.2.1.1.1",
            "0/0 R.1.6.1.1.0=i1000");
        // The first name is at its end from the start. Its endOfMibView appears once, and the
        // later repetitions carry the second name alone.
        one("first name ends in repetition 0", "v2c brig bulk 0,3 R.3.20.1.2.2 R.2.1.1.1",
            "0/0 R.3.20.1.2=endOfMibView R.2.1.1.2=i2102 R.2.1.1.3=i2103 R.2.1.2.1=i2201");
        // Bindings are ordered by repetition and then by name: both first steps come before both
        // second steps.
        one("repeaters interleave", "v2c qiv bulk 0,2 R.2.1.1.1 R.2.1.3.2",
            "0/0 R.2.1.1.2=i2102 R.2.1.3.3=i2303 R.2.1.1.3=i2103 R.2.1.4.1=i2401");
        one("negative counts act as 0", "v2c qiv bulk -1,-5 R.1.1.0", "0/0");
        one("negative non-repeaters", "v2c qiv bulk -1,2 R.1.1.0", "0/0 R.1.2.0=i200 R.1.5.1.0=i300");
        // Both names are non-repeaters here, so none is left for the 3 repetitions.
        one("non-repeaters above the names", "v2c qiv bulk 5,3 R.1.1.0 R.2.1.1.1", "0/0 R.1.2.0=i200 R.2.1.1.2=i2102");
        one("instances without value are stepped over", "v2c qiv bulk 0,2 R.1.5.5.3.0",
            "0/0 R.1.6.1.1.0=i1000 R.1.6.1.2.0=i1200");
        // The second repetition runs into R.1.5.5.2.0 and fails. The index 2 counts the names of
        // the request, while the bindings gathered up to then stay in the answer.
        one("strategy refuses", "v2c qiv bulk 1,5 R.1.1.0 R.1.5.2.0", "13/2 R.1.2.0=i200 R.1.5.5.1.0=i700");
        one("view that shows nothing", "v2c none bulk 0,2 R.1.1.0", "0/0 R.1.1.0=endOfMibView");
        one("walk ends", "v2c brig bulk 0,5 R.3.19.100.0",
            "0/0 R.3.20.1.1.1=i3101 R.3.20.1.1.2=i3102 R.3.20.1.2.1=i3201 R.3.20.1.2.2=i3202 "
            "R.3.20.1.2=endOfMibView");
        one("binding that did not decode", "v2c qiv bulk 1,2 empty R.2.1.1.1", "none");
        one("sub-identifier of 2^32",
            "hex:30290201010403716976a51f0202123402010002010330133011060d2b06010401a47b0190808080000500", "none");
        one("mode 0", "v2c mute bulk 0,5 R", "6/1 R=null");
    } else if (function == "v2cSet") {
        // Answers to a set echo the bindings of the request, accepted or not. Status 6 stands both
        // for a community without write access and for a name outside its view.
        one("brig may not write", "v2c brig set R.1.1.0=sx", "6/1 R.1.1.0=sx");
        one("brig may not write, two bindings", "v2c brig set R.1.1.0=sx R.1.2.0=i4", "6/1 R.1.1.0=sx R.1.2.0=i4");
        one("outside vorlen's view", "v2c vorlen set R.1.2.0=i1", "6/1 R.1.2.0=i1");
        // The view contains the object, so the refusal comes from its access and reads 17. The two
        // rows below give the same status to a name without an instance.
        one("read-only object", "v2c vorlen set R.1.6.1.1.0=i1", "17/1 R.1.6.1.1.0=i1");
        one("no node", "v2c qiv set R.1.9.0=i1", "17/1 R.1.9.0=i1");
        one("column without row index", "v2c qiv set R.3.20.1.2=i1", "17/1 R.3.20.1.2=i1");
        one("wrong type", "v2c qiv set R.1.2.0=sabc", "7/1 R.1.2.0=sabc");
        one("IpAddress", "v2c qiv set R.1.5.1.0=a192.168.1.10", "0/0 R.1.5.1.0=a192.168.1.10");
        // Bindings are applied in order up to the first failure. The get finds the 7 of the first
        // binding and not the 9 of the third, which was not reached.
        row("second binding read-only", { "v2c qiv set R.1.2.0=i7 R.1.6.1.1.0=i1 R.1.2.0=i9", "v2c qiv get R.1.2.0" },
            { "17/2 R.1.2.0=i7 R.1.6.1.1.0=i1 R.1.2.0=i9", "0/0 R.1.2.0=i7" });
        // R.1.1.0 passes the access check, being writable; the refusal comes from the strategy,
        // which has the key "1." in its refused set.
        row("second binding refused by the strategy", { "v2c qiv set R.1.2.0=i8 R.1.1.0=szor", "v2c qiv get R.1.2.0" },
            { "17/2 R.1.2.0=i8 R.1.1.0=szor", "0/0 R.1.2.0=i8" });
        row("table row", { "v2c vorlen set R.3.20.1.2.2=i5", "v2c brig get R.3.20.1.2.2" },
            { "0/0 R.3.20.1.2.2=i5", "0/0 R.3.20.1.2.2=i5" });
        one("strategy's status", "v2c qiv set R.1.5.5.1.0=i4", "10/1 R.1.5.5.1.0=i4");
    } else if (function == "v1Set") {
        // v1 folds the newer statuses into its own: 6 and 17 read 2, 7 and 10 read 3, and 13 reads
        // 5.
        one("brig may not write", "v1 brig set R.1.1.0=sx", "2/1 R.1.1.0=sx");
        one("outside vorlen's view", "v1 vorlen set R.1.2.0=i1", "2/1 R.1.2.0=i1");
        one("read-only object", "v1 vorlen set R.1.6.1.1.0=i1", "2/1 R.1.6.1.1.0=i1");
        one("wrong type", "v1 qiv set R.1.2.0=sabc", "3/1 R.1.2.0=sabc");
        row("second binding refused by the strategy", { "v1 qiv set R.1.2.0=i8 R.1.1.0=szor", "v1 qiv get R.1.2.0" },
            { "2/2 R.1.2.0=i8 R.1.1.0=szor", "0/0 R.1.2.0=i8" });
        one("wrongValue reads badValue", "v1 qiv set R.1.5.5.1.0=i4", "3/1 R.1.5.5.1.0=i4");
        one("resourceUnavailable reads genErr", "v1 qiv set R.1.5.2.0=a10.0.0.1", "5/1 R.1.5.2.0=a10.0.0.1");
        one("accepted", "v1 qiv set R.1.2.0=i-3", "0/0 R.1.2.0=i-3");
    } else if (function == "unanswered") {
        // The community qiv may read and write everything, so the PDU type is the one reason left
        // for silence.
        for (const char* type : { "response", "trap", "inform", "v2trap", "report" }) {
            const QByteArray title = QByteArray("v2c ") + type;
            one(title.constData(), qPrintable(QString("v2c qiv %1 R.1.1.0").arg(type)), "none");
        }
        one("v1 trap", "v1 qiv trap R.1.1.0", "none");
        one("v1 response", "v1 qiv response R.1.1.0", "none");
        // GetBulk does not exist in v1, so the message is dropped although the same PDU is
        // answered in v2c.
        one("v1 getbulk", "v1 qiv bulk 0,3 R.1.1.0", "none");
        one("unknown community", "v2c public get R.1.1.0", "none");
        one("community differs in case", "v1 Vorlen get R.1.1.0", "none");
        one("empty community", "v2c '' get R.1.1.0", "none");
        one("empty community, read-write", "v1 '' set R.1.2.0=i1", "none");
        // The captured messages get through decoding as well and must end without an answer.
        for (const CapturedDatagram& captured : capturedDatagrams)
            one(captured.name, qPrintable("hex:" + QString::fromLatin1(captured.hex)), "none");
    }
}

void TestProcessing::exchanges()
{
    QFETCH(QStringList, requests);
    QFETCH(QStringList, answers);
    QCOMPARE(requests.size(), answers.size());

    // One tree serves all requests of a row, so what a set stores is there for the next get, and
    // nothing carries over to another row.
    DeviceTree tree;
    AgentConfig agentConfig = config();
    for (int i = 0; i < requests.size(); ++i)
        QCOMPARE(exchange(agentConfig, tree.root.get(), requestDatagram(requests.at(i))).text, answers.at(i));
}

// A community without the mode gets its answer before any strategy is asked.
void TestProcessing::modeCheckComesFirst()
{
    DeviceTree tree;
    AgentConfig agentConfig = config();
    // The answers are ignored, since the tables above check them. Each request names something
    // that would reach a strategy if the mode were tested later.
    for (const char* request : { "v2c brig set R.1.1.0=sx R.1.6.1.1.0=i1", "v1 brig set R.1.1.0=sx",
                                 "v2c mute get R.1.1.0", "v2c mute next R", "v2c mute bulk 0,9 R R" })
        exchange(agentConfig, tree.root.get(), requestDatagram(request));
    QCOMPARE(tree.controller->gets + tree.inventory->gets, 0);
    QCOMPARE(tree.controller->sets + tree.inventory->sets, 0);
}

namespace {

// A tree with gaps: R.1 (scalars of columns 1 to 3), R.2 without a strategy
// (the scalar R.2.1.0), the table R.3.1 (5 rows, columns 11 to 13), R.4
// (scalars of columns 4 and 5), the table R.5.1 (3 rows, columns 21 and 22).
// The strategies answer noSuchInstance for the first instance, a run of
// five across two columns, R.4.2.0 and the last instance.
struct GapTree {
    std::unique_ptr<MibModule> root;
    QVector<Oid> instances; // every instance, in SNMP order
    QSet<QString> empty;    // those without a value, as short names

    GapTree()
    {
        // Shared by R.1 and R.4, which works because their columns, 1 to 3 and 4 to 5, do not
        // overlap.
        auto* scalars = new Values;
        auto* rows = new Values(5);
        auto* tail = new Values(3);
        root.reset(new MibModule(R));
        auto* first = new MibModule(Oid("1"), scalars);
        root->addChild(first);
        first->addChildren({ object(1, "1"), object(2, "2"), object(3, "3") });
        // Neither R.2 nor the root above it has a strategy, so the instance R.2.1.0 exists but has
        // no value.
        auto* bare = new MibModule(Oid("2"));
        root->addChild(bare);
        bare->addChild(object(1, "1"));
        auto* table = new MibTableObject(0, Oid("3.1"), rows);
        table->addColumns({ object(11, "1"), object(12, "2"), object(13, "3") });
        root->addChild(table);
        auto* fourth = new MibModule(Oid("4"), scalars);
        root->addChild(fourth);
        fourth->addChildren({ object(4, "1"), object(5, "2") });
        auto* last = new MibTableObject(0, Oid("5.1"), tail);
        last->addColumns({ object(21, "1"), object(22, "2") });
        root->addChild(last);

        // The instances are listed by hand and not taken from the tree, so that walks are measured
        // against an independent list. The loops below must match the row and column counts above.
        for (const char* scalar : { "1.1.0", "1.2.0", "1.3.0", "2.1.0", "4.1.0", "4.2.0" })
            instances << Oid(R, scalar);
        for (uint column = 1; column <= 3; ++column) {
            for (uint row = 1; row <= 5; ++row)
                instances << Oid(Oid(Oid(R, "3.1"), column), row);
        }
        for (uint column = 1; column <= 2; ++column) {
            for (uint row = 1; row <= 3; ++row)
                instances << Oid(Oid(Oid(R, "5.1"), column), row);
        }
        // walks() takes the first entry greater than a name as its successor, which is right only
        // in a sorted list.
        std::sort(instances.begin(), instances.end());

        scalars->stored.insert("1.", exception(encodeNoSuchInstance));
        scalars->stored.insert("5.", exception(encodeNoSuchInstance));
        // Column 11 ends and column 12 begins without values, so a walk from R.3.1.1.2 has to
        // cross into the next column to reach R.3.1.2.3.
        for (const char* key : { "11.3", "11.4", "11.5", "12.1", "12.2" })
            rows->stored.insert(key, exception(encodeNoSuchInstance));
        tail->stored.insert("22.3", exception(encodeNoSuchInstance));
        // Must be kept in step with the presets above, under the OIDs instead of the keys: "12.1"
        // is R.3.1.2.1. R.2.1.0 is added for the module without a strategy.
        empty = { "R.1.1.0", "R.2.1.0", "R.3.1.1.3", "R.3.1.1.4", "R.3.1.1.5", "R.3.1.2.1", "R.3.1.2.2",
                  "R.4.2.0", "R.5.1.2.3" };
    }
};

MibView gapView(const QString& name)
{
    if (name == "some")
        return MibView(1, { Oid(R, "1"), Oid(R, "3.1.2"), Oid(R, "5") });
    // One row of a column and then one full column, so the walk has to pass over hidden rows as
    // well as hidden objects.
    if (name == "row")
        return MibView(1, { Oid(R, "3.1.3.2"), Oid(R, "5.1.1") });
    if (name == "nothing")
        return MibView(1, { Oid(Oid(OidEnterprises), "4731.9") });
    // The empty name of the first row in walks_data(), like any other name not listed, gets the
    // whole tree.
    return MibView(2, {});
}

} // namespace

void TestProcessing::walks_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("endName");
    // The end carries the last object the view shows, even though that object's last instance,
    // R.5.1.2.3, has no value. Only the view that shows nothing has no such name.
    QTest::newRow("whole tree") << "" << "R.5.1.2";
    QTest::newRow("some subtrees") << "some" << "R.5.1.2";
    QTest::newRow("rows") << "row" << "R.5.1.1";
    QTest::newRow("nothing") << "nothing" << "";
}

// For every instance name, its prefixes and their neighbours, GetNext gives
// the first instance after the name that the view contains and that has a
// value; then the end of the view: endOfMibView under the last object's
// name (the requested name when the view shows nothing) in v2c, noSuchName
// with the requested name in v1. GetBulk walks with any repetition count
// visit the same instances.
void TestProcessing::walks()
{
    QFETCH(QString, view);
    QFETCH(QString, endName);

    GapTree tree;
    AgentConfig agentConfig;
    agentConfig.communities().insert("c", gapView(view));
    // The reference list asks the view about one instance at a time, so it shares no search with
    // the walk under test.
    const MibView shown = gapView(view);

    QVector<Oid> reference;
    for (const Oid& instance : tree.instances) {
        if (shown.contains(instance) && !tree.empty.contains(shortName(instance)))
            reference << instance;
    }

    // An OBJECT IDENTIFIER has at least two arcs on the wire.
    std::set<Oid> names { Oid("1.3.6.1.4.1.4732"), Oid("2.1"), Oid(R, "4294967295"), Oid(R, "3.1.4") };
    for (const Oid& instance : tree.instances) {
        // Every prefix gives up to four names: itself, its neighbours one arc up and one arc down,
        // and itself followed by 0, which sorts before its other children.
        for (int length = 1; length <= instance.size(); ++length) {
            const Oid prefix = instance.left(length);
            const Oid parent = instance.left(length - 1);
            const quint32 arc = prefix.at(length - 1);
            names.insert(prefix);
            names.insert(Oid(parent, arc + 1u));
            // The last arc of a scalar is 0, and 0 - 1 wraps to 4294967295. The name then tests
            // the largest arc instead of a lower neighbour.
            names.insert(Oid(parent, arc - 1u));
            names.insert(Oid(prefix, 0u));
        }
    }

    for (const Oid& name : names) {
        // The prefixes of length 1 and their neighbours cannot be encoded as requests.
        if (name.size() < 2)
            continue;
        // The comparison is strict, so the name of an instance leads to the one after it and not
        // to itself.
        const auto after = std::find_if(reference.cbegin(), reference.cend(), [&](const Oid& i) { return name < i; });
        const QString requested = shortName(name);
        QString v2Expected;
        QString v1Expected;
        if (after != reference.cend()) {
            // The number is left open because only the name matters here. The '=' closes the name,
            // so R.1.1 could not pass for a longer one.
            v2Expected = "0/0 " + shortName(*after) + "=i";
            v1Expected = v2Expected;
        } else {
            v2Expected = "0/0 " + (endName.isEmpty() ? requested : endName) + "=endOfMibView";
            v1Expected = "2/1 " + requested + "=null";
        }
        const QString v2 = exchange(agentConfig, tree.root.get(), requestDatagram("v2c c next " + requested)).text;
        const QString v1 = exchange(agentConfig, tree.root.get(), requestDatagram("v1 c next " + requested)).text;
        if (!v2.startsWith(v2Expected) || !v1.startsWith(v1Expected))
            QFAIL(qPrintable(QString("next of %1: v2c %2, v1 %3; expected %4 and %5")
                                 .arg(requested, v2, v1, v2Expected, v1Expected)));
    }

    // GetNext walk from R.
    QStringList walked;
    Oid name = R;
    // At most one step per instance and one for the end mark: a walk that fails to advance stops
    // here and fails the comparison instead of running on.
    for (int step = 0; step <= tree.instances.size(); ++step) {
        const Exchange next = exchange(agentConfig, tree.root.get(), requestDatagram("v2c c next " + shortName(name)));
        QCOMPARE(next.answer.varBinds().size(), 1);
        const VarBind& binding = next.answer.varBinds().first();
        walked << shortName(binding.name()) + "=" + describeValue(binding.value());
        if (isEndOfMibView(binding.value()))
            break;
        name = binding.name();
    }
    QStringList expected;
    for (const Oid& instance : reference)
        expected << shortName(instance);
    QStringList walkedNames;
    // The last entry is the end mark and is compared apart from the instances.
    for (const QString& entry : walked.mid(0, walked.size() - 1))
        walkedNames << entry.section('=', 0, 0);
    QCOMPARE(walkedNames, expected);
    // In the view that shows nothing, the first request already ends, under the name R it asked
    // for.
    QCOMPARE(walked.last(), (endName.isEmpty() ? QString("R") : endName) + "=endOfMibView");

    // The whole tree has 27 instances, 9 of them without a value, so a walk gives 18 bindings and
    // the end mark. That takes 19 requests of 1, two of 10 or a single one of 50.
    for (int repetitions : { 1, 10, 50 }) {
        QStringList bulk;
        Oid from = R;
        bool ended = false;
        for (int request = 0; request <= tree.instances.size() && !ended; ++request) {
            const Exchange answer = exchange(agentConfig, tree.root.get(),
                                             requestDatagram(QString("v2c c bulk 0,%1 %2").arg(repetitions).arg(shortName(from))));
            QCOMPARE(answer.answer.errorStatus(), 0);
            QVERIFY(!answer.answer.varBinds().isEmpty());
            for (const VarBind& binding : answer.answer.varBinds()) {
                bulk << shortName(binding.name()) + "=" + describeValue(binding.value());
                // After the loop both variables describe the last binding of the answer: whether
                // the walk is over, and where the next request continues.
                ended = isEndOfMibView(binding.value());
                from = binding.name();
            }
        }
        // Names, values and order must agree with the GetNext walk, and the end mark may appear
        // just once.
        QCOMPARE(bulk, walked);
    }
}

namespace {

// R.1.1: a table of `rows` rows with the columns 1 and 2; values of
// `valueSize` octets when not 0.
struct BigTable {
    std::unique_ptr<MibModule> root;
    Values* values;
    BigTable(int rows, int valueSize = 0)
    {
        // The tests keep this pointer to read the number of gets after a request.
        values = new Values(rows);
        values->valueSize = valueSize;
        root.reset(new MibModule(R));
        auto* table = new MibTableObject(0, Oid("1.1"), values);
        table->addColumns({ object(1, "1"), object(2, "2") });
        root->addChild(table);
    }
};

} // namespace

void TestProcessing::bulkBounds_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("bindings");
    QTest::addColumn<int>("mostGets");

    const QString five = "R.1.1.1.1 R.1.1.1.2 R.1.1.1.3 R.1.1.1.4 R.1.1.1.5";
    // No name is left to repeat, so the largest repetition count must not cause a single further
    // call.
    QTest::newRow("every name a non-repeater") << "v2c qiv bulk 5,2147483647 " + five << 5 << 5;
    QTest::newRow("non-repeaters above the names") << "v2c qiv bulk 9,2147483647 " + five << 5 << 5;
    // Such a request gets no answer. exchange() then leaves its default PDU, whose error-status 0
    // and empty list satisfy the checks of bulkBounds().
    QTest::newRow("every name empty") << "v2c qiv bulk 0,2147483647 empty empty empty" << 0 << 0;
    // An answer is cut at 100 bindings, whatever count was requested, and the strategy is not
    // asked for more than it holds.
    QTest::newRow("one name") << "v2c qiv bulk 0,100000 R" << 100 << 100;
    // One non-repeater and 49 repetitions of two names make 99 bindings, so the hundredth falls in
    // the middle of repetition 50: the limit does not wait for a full round.
    QTest::newRow("three names, one non-repeater") << "v2c qiv bulk 1,100000 R R.1.1.1.7 R.1.1.2.1" << 100 << 100;
    // The limit holds for non-repeaters as well, with no repetitions involved.
    QTest::newRow("150 non-repeaters") << "v2c qiv bulk 150,0" + QString(" R").repeated(150) << 100 << 100;
    QTest::newRow("50 repetitions") << "v2c qiv bulk 0,50 R" << 50 << 50;
    // R.1.1.2.300 is the last instance, so the first name ends at once. The second yields row 300
    // and then its own end: three bindings, after which the huge count has nothing left to do.
    QTest::newRow("both ends") << "v2c qiv bulk 0,2147483647 R.1.1.2.300 R.1.1.2.299" << 3 << 2;
}

// Bounded work: the bindings and the strategy's calls, never the time.
void TestProcessing::bulkBounds()
{
    QFETCH(QString, request);
    QFETCH(int, bindings);
    QFETCH(int, mostGets);

    // Two columns of 300 rows give 600 instances, well above the limit, so it is not the table
    // that ends the longer answers.
    BigTable tree(300);
    AgentConfig agentConfig = config();
    const Exchange answer = exchange(agentConfig, tree.root.get(), requestDatagram(request));
    QCOMPARE(answer.answer.errorStatus(), 0);
    QCOMPARE(answer.answer.varBinds().size(), bindings);
    QVERIFY2(tree.values->gets <= mostGets, qPrintable(QString::number(tree.values->gets)));
}

// Values of 2,000 octets: the bulk answer is the longest prefix of its
// bindings that fits a datagram, with error-status 0.
void TestProcessing::bulkTrimmedToDatagram()
{
    BigTable tree(100, 2000);
    AgentConfig agentConfig = config();
    // The walk starts at the column itself, so the first binding is row 1 and the 100 repetitions
    // would cover all rows of the column.
    const Exchange answer = exchange(agentConfig, tree.root.get(), requestDatagram("v2c qiv bulk 0,100 R.1.1.1"));
    QCOMPARE(answer.answer.errorStatus(), 0);
    QCOMPARE(answer.answer.errorIndex(), 0);
    // 65507 is the largest UDP payload over IPv4: 65535 less 20 octets of IP header and 8 of UDP
    // header.
    QVERIFY(answer.octets.size() <= 65507);
    const QVector<VarBind>& bindings = answer.answer.varBinds();
    // Loose bounds against an answer that is cut far too short or not at all. A binding takes 2022
    // octets, 2004 for the value, 14 for the name and 4 for its own header, so 32 of them fit.
    QVERIFY(bindings.size() > 20);
    QVERIFY(bindings.size() < 100);
    for (int i = 0; i < bindings.size(); ++i) {
        QCOMPARE(bindings.at(i).name(), Oid(Oid(R, "1.1.1"), uint(i + 1)));
        QCOMPARE(describeValue(bindings.at(i).value()), QString("s<2000>"));
    }
    // One binding more would not fit.
    RawData next;
    // Stands in for the first binding left out. The row number still fits one octet, so its size
    // is that of the others, and the letter does not matter.
    encodeVarBind(VarBind(Oid(Oid(R, "1.1.1"), uint(bindings.size() + 1)), octets(QByteArray(2000, 'x'))), next);
    QVERIFY(answer.octets.size() + next.toByteArray().size() > 65507);
}

void TestProcessing::tooBig_data()
{
    QTest::addColumn<QString>("request");
    QString get = "v2c qiv get";
    QString next = "v1 qiv next";
    // 40 values of 2000 octets come to 80,000, well past the 65507 that fit, while the request
    // with its bare names stays small.
    for (int row = 1; row <= 40; ++row) {
        get += QString(" R.1.1.1.%1").arg(row);
        next += QString(" R.1.1.1.%1").arg(row);
    }
    QTest::newRow("v2c get") << get;
    QTest::newRow("v1 getnext") << next;
    // mid(3) cuts off "v2c" and leaves the community, the type and the names.
    QTest::newRow("v1 get") << "v1" + get.mid(3);
}

// Get and GetNext answers that would not fit a datagram answer tooBig.
void TestProcessing::tooBig()
{
    QFETCH(QString, request);
    BigTable tree(100, 2000);
    AgentConfig agentConfig = config();
    // tooBig is status 1 with index 0, and the missing text after it means that the bindings are
    // gone too, in v1 as in v2c.
    QCOMPARE(exchange(agentConfig, tree.root.get(), requestDatagram(request)).text, QString("1/0"));
}

QTEST_GUILESS_MAIN(TestProcessing)
#include "tst_processing.moc"
