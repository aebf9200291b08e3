/*
 * Turns a received BER element into a message object of the right version, and turns messages back
 * into either an element tree or finished octets. Incoming data goes through fromRawData(), which
 * reads the version, creates the matching object and lets it decode itself. SNMPv1 and SNMPv2c
 * share the same templates, as their messages differ here only in class and version number. The
 * octet path first computes sizes and then writes front to back, because each BER header states
 * the length of what follows it.
 */
#include "snmpmessage.h"

#include "snmpv3message.h"
#include "values.h"

namespace dovav {

namespace {

template <typename Message>
bool decodeCommunityMessage(const RawData& element, Message& message)
{
    // The three children are read in order: version, community, PDU. Fields are set as they
    // decode, so after a false return the message may be partly filled and must not be used.
    const QVector<RawData>* children = element.children();
    if (!children || children->size() != 3)
        return false;
    int version;
    if (!decodeInteger(children->at(0), version))
        return false;
    message.setVersion(version);
    QString community;
    if (!decodeOctetString(children->at(1), community))
        return false;
    message.setCommunity(community);
    Pdu pdu;
    if (!decodePdu(children->at(2), pdu))
        return false;
    message.setPdu(pdu);
    return true;
}

template <typename Message>
bool encodeCommunityMessage(const Message& message, RawData& element)
{
    QVector<RawData> children(3);
    encodeInteger(message.version(), children[0]);
    encodeOctetString(message.community(), children[1]);
    encodePdu(message.pdu(), children[2]);
    element = RawData(BerIdentifier(BerUniversal, true, BerTag::Sequence), new ConstructedContent(children));
    return true;
}

const BerIdentifier MessageIdentifier(BerUniversal, true, BerTag::Sequence);
const BerIdentifier CommunityIdentifier(BerUniversal, false, BerTag::OctetString);

// `listSize` is the octet length of the encoded bindings, not their number. The size of an answer
// with fewer bindings can thus be asked without encoding anything again.
int communityMessageContentSize(int version, const QByteArray& community, const Pdu& pdu, int listSize)
{
    return encodedIntegerSize(version) + ber::headerSize(CommunityIdentifier, quint32(community.size()))
        + community.size() + encodedPduSize(pdu, listSize);
}

bool store(bool result, bool* ok)
{
    if (ok)
        *ok = result;
    return result;
}

} // namespace

SnmpMessage::~SnmpMessage() = default;

// The caller owns the result. Versions 1 and 2 share a class, which is told the number it was
// created for; an unknown version, such as the -1 from versionOf(), gives nullptr.
SnmpMessage* SnmpMessage::create(int version)
{
    switch (version) {
    case 0:
        return new SnmpV1Message;
    case 1:
    case 2:
        return new SnmpV2Message(version);
    case 3:
        return new SnmpV3Message;
    default:
        return nullptr;
    }
}

int SnmpMessage::versionOf(const RawData& element)
{
    // Answers 0, which create() takes as SNMPv1, so refusing such an element is left to that
    // message's decode().
    if (element.isNull() || !element.identifier().constructed)
        return 0;
    const QVector<RawData>* children = element.children();
    int version;
    if (!children || children->isEmpty() || !decodeInteger(children->first(), version))
        return -1;
    return version;
}

SnmpMessage* SnmpMessage::fromRawData(const RawData& element)
{
    if (element.identifier().is(BerUniversal, BerTag::Null))
        return nullptr;
    SnmpMessage* message = create(versionOf(element));
    if (message && !message->decode(element)) {
        delete message;
        message = nullptr;
    }
    return message;
}

bool SnmpV1Message::decode(const RawData& element, bool* ok)
{
    return store(decodeV1Message(element, *this), ok);
}

RawData SnmpV1Message::toRawData(bool* ok) const
{
    RawData element;
    store(encodeV1Message(*this, element), ok);
    return element;
}

bool SnmpV2Message::decode(const RawData& element, bool* ok)
{
    return store(decodeV2Message(element, *this), ok);
}

RawData SnmpV2Message::toRawData(bool* ok) const
{
    RawData element;
    store(encodeV2Message(*this, element), ok);
    return element;
}

int encodedCommunityMessageSize(int version, const QByteArray& community, const Pdu& pdu, int listSize)
{
    const int content = communityMessageContentSize(version, community, pdu, listSize);
    return ber::headerSize(MessageIdentifier, quint32(content)) + content;
}

// `list` must already hold the encoded bindings; those in `pdu` are not encoded here. It may be a
// prefix of a longer buffer, as when a GetBulk answer is cut to fit.
QByteArray encodeCommunityMessage(int version, const QByteArray& community, const Pdu& pdu, const char* list,
                                  int listSize)
{
    // The same sum as in encodedCommunityMessageSize(), so a size checked beforehand matches what
    // is written. A part added below must be counted there too, or the outer length will be wrong.
    const int content = communityMessageContentSize(version, community, pdu, listSize);
    QByteArray out;
    out.reserve(ber::headerSize(MessageIdentifier, quint32(content)) + content);
    ber::appendHeader(out, MessageIdentifier, quint32(content));
    appendEncodedInteger(out, version);
    ber::appendHeader(out, CommunityIdentifier, quint32(community.size()));
    out += community;
    appendEncodedPduHead(out, pdu, listSize);
    out.append(list, listSize);
    return out;
}

QByteArray encodeCommunityMessage(int version, const QByteArray& community, const Pdu& pdu)
{
    QByteArray list;
    for (const VarBind& varBind : pdu.varBinds())
        appendEncodedVarBind(list, varBind);
    return encodeCommunityMessage(version, community, pdu, list.constData(), list.size());
}

bool encodeV1Message(const SnmpV1Message& message, RawData& element)
{
    return encodeCommunityMessage(message, element);
}

bool decodeV1Message(const RawData& element, SnmpV1Message& message)
{
    return decodeCommunityMessage(element, message);
}

bool encodeV2Message(const SnmpV2Message& message, RawData& element)
{
    return encodeCommunityMessage(message, element);
}

bool decodeV2Message(const RawData& element, SnmpV2Message& message)
{
    return decodeCommunityMessage(element, message);
}

} // namespace dovav
