// Arbitrary octets as a datagram: element, then message, then the message
// encoded again. A message whose PDU type is one of the PDU tags must come
// back from its own encoding unchanged, unless its community holds characters
// outside ASCII: the community is read as UTF-8 and written as Latin-1, so
// such a community changes from one round to the next by design.
//
// Each message is then processed against a small tree with the controller's
// three communities (brig, vorlen, qiv) and its answer encoded: a message
// without answer stays unchanged; an answer is a Response to the same
// request-id, fits a datagram, holds no exception value in SNMPv1, at most
// 100 bindings for a GetBulk, no empty name, and for a GetNext names greater
// than those asked (or endOfMibView).

#include "agentconfig.h"
#include "agentstrategy.h"
#include "mib.h"
#include "pdu.h"
#include "rawdata.h"
#include "snmpmessage.h"
#include "udpagent.h"
#include "values.h"

#include <cstdlib>
#include <memory>
#include <typeinfo>

using namespace dovav;

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

bool isAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7F)
            return false;
    }
    return true;
}

// v3 messages carry no community.
bool asciiCommunity(const SnmpMessage& message)
{
    if (const auto* v1 = dynamic_cast<const SnmpV1Message*>(&message))
        return isAscii(v1->community());
    if (const auto* v2 = dynamic_cast<const SnmpV2Message*>(&message))
        return isAscii(v2->community());
    return true;
}

const Oid R(Oid(OidEnterprises), "4731.1");

constexpr quint64 Integer = BerTag::Integer;
constexpr quint64 OctetString = BerTag::OctetString;
constexpr quint64 IpAddress = quint64(BerApplication) << 62 | BerTag::IpAddress;

// Stateless, so that every input is processed against the same tree. Gets:
// column 3 has no value in even rows, column 4 refuses, column 2 answers
// 2,000 octets in every third row (33 of them do not fit a datagram),
// column 5 answers NULL; other columns answer an INTEGER. Sets: column 1
// accepts, column 2 refuses with noSuchInstance, column 4 with badValue.
class FuzzValues : public AbstractAgentColumnStrategy {
public:
    explicit FuzzValues(int rowCount) : AbstractAgentColumnStrategy(rowCount) {}

    RawData get(quint16 column, const Oid& index, int* status) override
    {
        const quint32 row = index.isEmpty() ? 0 : index.at(0);
        RawData value;
        if (column == 3 && row % 2 == 0)
            encodeNoSuchInstance(value);
        else if (column == 4)
            *status = 13;
        else if (column == 2 && row % 3 == 0)
            encodeOctetString(QByteArray(2000, 'v'), value);
        else if (column == 5)
            encodeNull(value);
        else
            encodeInteger(int(column) * 1000 + int(row % 1000), value);
        return value;
    }

    RawData set(quint16 column, const Oid&, const RawData& value, int* status) override
    {
        RawData answer = value;
        if (column == 2)
            encodeNoSuchInstance(answer);
        else if (column == 4)
            *status = 3;
        return answer;
    }
};

MibObject* object(quint16 column, const char* oid, quint64 syntax = Integer, int access = 1)
{
    return new MibObject(column, syntax, access, Oid(oid));
}

// R.1 with scalars inside and outside the controller's subtrees, the table
// R.2.1 of 150 rows, and R.3 with a scalar without strategy and one with.
Mib* tree()
{
    static MibModule* root = nullptr;
    if (root)
        return root;
    root = new MibModule(R);
    auto* scalars = new FuzzValues(0);
    auto* module = new MibModule(Oid("1"), scalars);
    root->addChild(module);
    module->addChildren({ object(1, "1", OctetString, 2), object(1, "2", Integer, 2), object(2, "3", Integer, 2),
                          object(5, "6.1", IpAddress, 2), object(4, "6.2", Integer, 2), object(3, "6.3") });
    auto* table = new MibTableObject(0, Oid("2.1"), new FuzzValues(150));
    table->addColumns({ object(1, "1", Integer, 2), object(2, "2", OctetString, 2), object(3, "3"),
                        object(4, "4", Integer, 2) });
    root->addChild(table);
    auto* cards = new MibModule(Oid("3"));
    root->addChild(cards);
    cards->addChild(object(1, "1"));
    auto* card = new MibModule(Oid("19"), scalars);
    cards->addChild(card);
    card->addChild(object(0, "100"));
    return root;
}

AgentConfig* config()
{
    static AgentConfig* config = nullptr;
    if (config)
        return config;
    config = new AgentConfig;
    const QVector<Oid> subtrees { Oid(R, "1.1"), Oid(R, "1.6"), Oid(R, "2.1"), Oid(R, "3") };
    config->communities().insert(QStringLiteral("brig"), MibView(MibView::ReadOnly, subtrees));
    config->communities().insert(QStringLiteral("vorlen"), MibView(MibView::ReadWrite, subtrees));
    config->communities().insert(QStringLiteral("qiv"), MibView(MibView::ReadWrite, {}));
    return config;
}

void checkProcessing(SnmpMessage& message, int inputSize)
{
    const QByteArray before = message.toRawData().toByteArray();
    const Pdu request = message.pdu();
    if (!message.process(config(), tree())) {
        check(message.toRawData().toByteArray() == before);
        return;
    }
    bool ok = false;
    quint8 error = 0xFF;
    const QByteArray answer = message.toRawData(&ok).toByteArray(&error);
    check(ok && error == BerOk);
    const Pdu& response = message.pduRef();
    check(response.type() == PduType::Response);
    check(response.requestId() == request.requestId());
    if (inputSize < 60000)
        check(answer.size() <= 65507);
    if (request.type() == PduType::GetBulkRequest)
        check(response.varBinds().size() <= 100);
    // No answer carries an empty name; a GetNext without error answers each
    // name with a greater one or with endOfMibView.
    for (const VarBind& binding : response.varBinds())
        check(!binding.name().isEmpty());
    if (request.type() == PduType::GetNextRequest && response.errorStatus() == 0) {
        check(response.varBinds().size() == request.varBinds().size());
        for (int i = 0; i < request.varBinds().size(); ++i) {
            const VarBind& answered = response.varBinds().at(i);
            check(isEndOfMibView(answered.value()) || request.varBinds().at(i).name() < answered.name());
        }
    }
    // An SNMPv1 answer holds an exception value only where it echoes the
    // request's own binding.
    if (dynamic_cast<const SnmpV1Message*>(&message)) {
        check(response.errorStatus() >= 0 && response.errorStatus() <= 5);
        const QVector<VarBind>& bindings = response.varBinds();
        for (int i = 0; i < bindings.size(); ++i) {
            if (bindings.at(i).isException()) {
                check(i < request.varBinds().size());
                const RawData& asked = request.varBinds().at(i).value();
                check(asked.toByteArray() == bindings.at(i).value().toByteArray());
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    const RawData element = RawData::fromByteArray(input);
    const std::unique_ptr<SnmpMessage> message(SnmpMessage::fromRawData(element));
    if (!message)
        return 0;
    // The agent bounds requests by the community it reads before the
    // message decoder runs: every SNMPv1 or SNMPv2c message the decoder
    // takes has that same community, so no request the receiver answers
    // passes by the bound.
    QString peeked;
    if (const auto* v1 = dynamic_cast<const SnmpV1Message*>(message.get()))
        check(communityOf(element, peeked) && peeked == v1->community());
    else if (const auto* v2 = dynamic_cast<const SnmpV2Message*>(message.get()))
        check(communityOf(element, peeked) && peeked == v2->community());

    bool ok = false;
    const RawData encoded = message->toRawData(&ok);
    check(ok);
    quint8 error = 0xFF;
    const QByteArray octets = encoded.toByteArray(&error);
    check(error == BerOk);

    if (Pdu::identifierFromType(message->pdu().type()).constructed && asciiCommunity(*message)) {
        const std::unique_ptr<SnmpMessage> again(SnmpMessage::fromRawData(RawData::fromByteArray(octets)));
        check(again != nullptr);
        const SnmpMessage& first = *message;
        const SnmpMessage& second = *again;
        check(typeid(second) == typeid(first));
        check(again->toRawData().toByteArray() == octets);
    }

    checkProcessing(*message, int(size));
    return 0;
}
