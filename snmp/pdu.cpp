/*
 * Converts variable bindings and PDUs to and from BER, either as trees of RawData elements or as
 * octets appended to a buffer. The buffer path writes lengths before contents, so the encoded size
 * of the bindings must be known first. The caller passes that size to appendEncodedPduHead and
 * then appends the bindings themselves. Both paths use the same field order and identifier
 * mapping, and decodePdu expects that order: request id, error status, error index, bindings.
 */
#include "pdu.h"

#include "values.h"

namespace dovav {

namespace {

const BerIdentifier SequenceId(BerUniversal, true, BerTag::Sequence);

RawData integerElement(int value)
{
    RawData e;
    encodeInteger(value, e);
    return e;
}

} // namespace

// ---------------------------------------------------------------------------
// VarBind

VarBind::VarBind(const Oid& name) : mName(name) {}

VarBind::VarBind(const Oid& name, const RawData& value) : mName(name), mValue(value) {}

bool VarBind::isNullValue() const
{
    return mValue.identifier().is(BerUniversal, BerTag::Null);
}

bool VarBind::isException() const
{
    const BerIdentifier& id = mValue.identifier();
    // The exceptions noSuchObject, noSuchInstance and endOfMibView are the context-specific tags 0
    // to 2, so one upper bound covers them.
    return id.berClass == BerContextSpecific && id.tag <= BerTag::EndOfMibView;
}

void VarBind::clear()
{
    mName.clear();
    mValue.clearContent();
}

bool encodeVarBind(const VarBind& varBind, RawData& element)
{
    QVector<RawData> children(2);
    // An empty name stays universal tag 0 without content (00 00).
    children[0].setIdentifier(BerIdentifier(BerUniversal, false, 0));
    // The result can be ignored: encodeOid refuses only an empty name and then leaves the
    // identifier set above in place.
    encodeOid(varBind.name(), children[0]);
    children[1] = varBind.value();
    element = RawData(SequenceId, new ConstructedContent(children));
    return true;
}

bool decodeVarBind(const RawData& element, VarBind& varBind)
{
    // A failure below therefore leaves the binding with an empty name, not with what it held
    // before.
    varBind.clear();
    if (!element.identifier().is(BerUniversal, BerTag::Sequence))
        return false;
    const QVector<RawData>* children = element.children();
    if (!children || children->size() != 2)
        return false;
    Oid name;
    if (!decodeOid(children->at(0), name))
        return false;
    varBind = VarBind(name, children->at(1));
    return true;
}

void appendEncodedVarBind(QByteArray& out, const VarBind& varBind)
{
    // An empty name stays universal tag 0 without content (00 00).
    const bool named = !varBind.name().isEmpty();
    // The 2 stands for the two octets of an empty name. The sum must match what is appended below,
    // as the header goes out first.
    const int content = (named ? encodedOidSize(varBind.name()) : 2) + ber::encodedSize(varBind.value());
    ber::appendHeader(out, SequenceId, quint32(content));
    // The zero octets need their explicit length, since as a C string they would count as empty.
    if (named)
        appendEncodedOid(out, varBind.name());
    else
        out.append("\0\0", 2);
    ber::appendEncoded(out, varBind.value());
}

QVector<VarBind> decodeVarBindList(const ConstructedContent& list)
{
    const QVector<RawData>& children = list.children();
    // Each child keeps its index. One that does not decode stays as a binding with an empty name,
    // so later bindings do not shift and error indexes still match.
    QVector<VarBind> varBinds(children.size());
    for (int i = 0; i < children.size(); ++i)
        decodeVarBind(children.at(i), varBinds[i]);
    return varBinds;
}

// ---------------------------------------------------------------------------
// Pdu

void Pdu::makeResponse(const Pdu& request)
{
    // Only the request id carries over. It is read before any field is written, so `request` may
    // be this same Pdu.
    const qint32 id = request.mRequestId;
    mType = PduType::Response;
    mRequestId = id;
    mErrorStatus = 0;
    mErrorIndex = 0;
    mVarBinds.clear();
}

void Pdu::setError(qint32 index, qint32 status)
{
    mErrorIndex = index;
    mErrorStatus = status;
}

void Pdu::addVarBinds(const QVector<VarBind>& varBinds)
{
    mVarBinds += varBinds;
}

void Pdu::addVarBind(const VarBind& varBind)
{
    mVarBinds.append(varBind);
}

void Pdu::addVarBind(const Oid& name, const RawData& value)
{
    mVarBinds.append(VarBind(name, value));
}

void Pdu::addVarBind(const Oid& name)
{
    mVarBinds.append(VarBind(name));
}

void Pdu::addVarBind(const Oid& name, quint8 value)
{
    // The cast selects the int overload; without it this function would call itself.
    addVarBind(name, int(value));
}

void Pdu::addVarBind(const Oid& name, int value)
{
    mVarBinds.append(VarBind(name, integerElement(value)));
}

void Pdu::addVarBind(const Oid& name, const QString& value)
{
    RawData e;
    encodeOctetString(value, e);
    mVarBinds.append(VarBind(name, e));
}

void Pdu::addVarBind(const Oid& name, const QByteArray& value)
{
    RawData e;
    encodeOctetString(value, e);
    mVarBinds.append(VarBind(name, e));
}

quint64 Pdu::typeFromIdentifier(const BerIdentifier& identifier)
{
    // The class fills the top two bits, so context-specific tag 2 becomes 0x8000000000000002. The
    // tag must stay below 2^62 or it would run into the class.
    return quint64(identifier.berClass & 0x03) << 62 | identifier.tag;
}

BerIdentifier Pdu::identifierFromType(quint64 type)
{
    const quint8 cls = quint8(type >> 62);
    const quint64 tag = type & ~(quint64(3) << 62);
    // A PDU is constructed, a flag the packed type does not hold, so it is set here. Any type
    // other than context-specific 0 to 8 becomes universal 0.
    if (cls == BerContextSpecific && tag <= 8)
        return BerIdentifier(BerContextSpecific, true, tag);
    return BerIdentifier(BerUniversal, false, 0);
}

bool encodePdu(const Pdu& pdu, RawData& element)
{
    QVector<RawData> bindings;
    bindings.reserve(pdu.varBinds().size());
    for (const VarBind& varBind : pdu.varBinds()) {
        RawData e;
        encodeVarBind(varBind, e);
        bindings.append(std::move(e));
    }
    QVector<RawData> children;
    children.reserve(4);
    children << integerElement(pdu.requestId()) << integerElement(pdu.errorStatus())
             << integerElement(pdu.errorIndex()) << RawData(SequenceId, new ConstructedContent(bindings));
    element = RawData(Pdu::identifierFromType(pdu.type()), new ConstructedContent(children));
    return true;
}

namespace {

int pduContentSize(const Pdu& pdu, int listSize)
{
    // `listSize` counts the encoded bindings without their SEQUENCE header, which is added here.
    // With request id 1, no error and no bindings, this is 3 + 3 + 3 + 2 + 0 = 11.
    return encodedIntegerSize(pdu.requestId()) + encodedIntegerSize(pdu.errorStatus())
        + encodedIntegerSize(pdu.errorIndex()) + ber::headerSize(SequenceId, quint32(listSize)) + listSize;
}

} // namespace

int encodedPduSize(const Pdu& pdu, int listSize)
{
    const int content = pduContentSize(pdu, listSize);
    return ber::headerSize(Pdu::identifierFromType(pdu.type()), quint32(content)) + content;
}

void appendEncodedPduHead(QByteArray& out, const Pdu& pdu, int listSize)
{
    // Both lengths written here already count the bindings, so the caller must append exactly
    // `listSize` octets of them next.
    ber::appendHeader(out, Pdu::identifierFromType(pdu.type()), quint32(pduContentSize(pdu, listSize)));
    appendEncodedInteger(out, pdu.requestId());
    appendEncodedInteger(out, pdu.errorStatus());
    appendEncodedInteger(out, pdu.errorIndex());
    ber::appendHeader(out, SequenceId, quint32(listSize));
}

bool decodePdu(const RawData& element, Pdu& pdu)
{
    // The old bindings are dropped even when the element is refused. A later failure leaves the
    // fields decoded so far, so `pdu` is meaningful only after true.
    pdu.clearVarBinds();
    const QVector<RawData>* children = element.children();
    if (!children || children->size() != 4)
        return false;
    pdu = Pdu(Pdu::typeFromIdentifier(element.identifier()));
    int value;
    if (!decodeInteger(children->at(0), value))
        return false;
    pdu.setRequestId(value);
    if (!decodeInteger(children->at(1), value))
        return false;
    pdu.setErrorStatus(value);
    if (!decodeInteger(children->at(2), value))
        return false;
    pdu.setErrorIndex(value);
    ConstructedContent list;
    if (!decodeSequence(children->at(3), list))
        return false;
    // A malformed binding does not fail the PDU; it arrives as one with an empty name.
    pdu.addVarBinds(decodeVarBindList(list));
    return true;
}

} // namespace dovav
