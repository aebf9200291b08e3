/*
 * Converts SNMPv3 messages to and from trees of BER elements, with one encoder and one decoder for
 * each part. The whole-message pair at the end calls the part functions in wire order, and the
 * class's decode and toRawData only forward to that pair. Fields are matched purely by position,
 * so an encoder's list and its decoder's indexes must change together. The part decoders read into
 * locals and call setters last, which keeps a half-read part out of the caller's object.
 */
#include "snmpv3message.h"

#include "values.h"

namespace dovav {

namespace {

const BerIdentifier SequenceId(BerUniversal, true, BerTag::Sequence);

// The children of a universal SEQUENCE with exactly `count` of them.
const QVector<RawData>* sequenceOf(const RawData& element, int count)
{
    if (!element.identifier().is(BerUniversal, BerTag::Sequence))
        return nullptr;
    // The result is borrowed from the element, not owned, so callers use it only while `element`
    // is alive.
    const QVector<RawData>* children = element.children();
    return children && children->size() == count ? children : nullptr;
}

RawData sequence(const QVector<RawData>& children)
{
    return RawData(SequenceId, new ConstructedContent(children));
}

// Returns what encodeInteger writes to its out-parameter, so that the value can stand inside a
// braced list of children.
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

} // namespace

bool SnmpV3Message::decode(const RawData& element, bool* ok)
{
    const bool result = decodeV3Message(element, *this);
    if (ok)
        *ok = result;
    return result;
}

RawData SnmpV3Message::toRawData(bool* ok) const
{
    RawData element;
    const bool result = encodeV3Message(*this, element);
    if (ok)
        *ok = result;
    return element;
}

bool SnmpV3Message::process(AgentConfig*, Mib*)
{
    // SNMPv3 requests are read but never answered.
    return false;
}

bool encodeHeaderData(const HeaderData& header, RawData& element)
{
    // This order is what decodeHeaderData reads back as children 0 to 3.
    element = sequence({ integer(header.msgID()), integer(header.msgMaxSize()), octets(header.msgFlags()),
                         integer(header.msgSecurityModel()) });
    return true;
}

bool decodeHeaderData(const RawData& element, HeaderData& header)
{
    const QVector<RawData>* children = sequenceOf(element, 4);
    if (!children)
        return false;
    int id, maxSize, model;
    QByteArray flags;
    // The chain stops at the first child that fails, possibly leaving later locals unset; they are
    // read only after all four succeeded.
    if (!decodeInteger(children->at(0), id) || !decodeInteger(children->at(1), maxSize)
        || !decodeOctetString(children->at(2), flags) || !decodeInteger(children->at(3), model))
        return false;
    header.setMsgID(id);
    header.setMsgMaxSize(maxSize);
    header.setMsgFlags(flags);
    header.setMsgSecurityModel(model);
    return true;
}

bool encodeUsmSecurityParameters(const UsmSecurityParameters& parameters, RawData& element)
{
    const RawData inner = sequence({ octets(parameters.engineID()), integer(parameters.engineBoots()),
                                     integer(parameters.engineTime()), octets(parameters.userName()),
                                     octets(parameters.authenticationParameters()),
                                     octets(parameters.privacyParameters()) });
    // Encoded twice: the SEQUENCE becomes octets, and these become the content of an OCTET STRING.
    // With all six fields at their defaults, the content takes 4 * 2 + 2 * 3 = 14 octets, the
    // SEQUENCE 16 and the wrapped result 18.
    encodeOctetString(inner.toByteArray(), element);
    return true;
}

bool decodeUsmSecurityParameters(const RawData& element, UsmSecurityParameters& parameters)
{
    QByteArray wrapped;
    // An OCTET STRING without octets cannot hold the SEQUENCE, so it is refused before parsing.
    if (!decodeOctetString(element, wrapped) || wrapped.isEmpty())
        return false;
    // The same decoder, and so the same limits, as for a datagram.
    const RawData inner = RawData::fromByteArray(wrapped);
    // `inner` must stay a named local, because the fields are read through this pointer. Only the
    // number of children is checked here, not the identifier.
    const QVector<RawData>* children = inner.children();
    if (!children || children->size() != 6)
        return false;
    QByteArray engineID, userName, auth, priv;
    int boots, time;
    if (!decodeOctetString(children->at(0), engineID) || !decodeInteger(children->at(1), boots)
        || !decodeInteger(children->at(2), time) || !decodeOctetString(children->at(3), userName)
        || !decodeOctetString(children->at(4), auth) || !decodeOctetString(children->at(5), priv))
        return false;
    parameters.setEngineID(engineID);
    parameters.setEngineBoots(boots);
    parameters.setEngineTime(time);
    parameters.setUserName(userName);
    parameters.setAuthenticationParameters(auth);
    parameters.setPrivacyParameters(priv);
    return true;
}

bool encodeScopedPdu(const ScopedPdu& scopedPdu, RawData& element)
{
    RawData pdu;
    encodePdu(scopedPdu.pdu(), pdu);
    // The PDU goes in as an element of its own, in plain form, unlike the security parameters with
    // their OCTET STRING wrapping.
    element = sequence({ octets(scopedPdu.contextEngineID()), octets(scopedPdu.contextName()), pdu });
    return true;
}

bool decodeScopedPdu(const RawData& element, ScopedPdu& scopedPdu)
{
    const QVector<RawData>* children = sequenceOf(element, 3);
    if (!children)
        return false;
    QByteArray engineID, name;
    Pdu pdu;
    if (!decodeOctetString(children->at(0), engineID) || !decodeOctetString(children->at(1), name)
        || !decodePdu(children->at(2), pdu))
        return false;
    scopedPdu.setContextEngineID(engineID);
    scopedPdu.setContextName(name);
    scopedPdu.setPdu(pdu);
    return true;
}

bool encodeV3Message(const SnmpV3Message& message, RawData& element)
{
    // Four default elements, filled in place; the index is the position on the wire.
    QVector<RawData> children(4);
    encodeInteger(message.version(), children[0]);
    encodeHeaderData(message.headerData(), children[1]);
    encodeUsmSecurityParameters(message.securityParameters(), children[2]);
    encodeScopedPdu(message.scopedPdu(), children[3]);
    element = sequence(children);
    return true;
}

bool decodeV3Message(const RawData& element, SnmpV3Message& message)
{
    // The outer identifier is not examined; the header and scoped PDU decoders do check theirs
    // through sequenceOf.
    const QVector<RawData>* children = element.children();
    if (!children || children->size() != 4)
        return false;
    int version;
    if (!decodeInteger(children->at(0), version))
        return false;
    // Stored at once, before the other parts are tried. If the security parameters then fail, the
    // message has the new version and header beside its previous security parameters and scoped
    // PDU, so a caller should not use it after false.
    message.setVersion(version);
    HeaderData header;
    if (!decodeHeaderData(children->at(1), header))
        return false;
    message.setHeaderData(header);
    UsmSecurityParameters parameters;
    if (!decodeUsmSecurityParameters(children->at(2), parameters))
        return false;
    message.setSecurityParameters(parameters);
    ScopedPdu scopedPdu;
    if (!decodeScopedPdu(children->at(3), scopedPdu))
        return false;
    message.setScopedPdu(scopedPdu);
    return true;
}

} // namespace dovav
