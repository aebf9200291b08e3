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
    encodeOid(varBind.name(), children[0]);
    children[1] = varBind.value();
    element = RawData(SequenceId, new ConstructedContent(children));
    return true;
}

bool decodeVarBind(const RawData& element, VarBind& varBind)
{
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

namespace {

// The content octets of a binding: its name (universal 0 without content
// for an empty one) and its value.
int varBindContentSize(const VarBind& varBind)
{
    const int name = varBind.name().isEmpty() ? 2 : encodedOidSize(varBind.name());
    return name + ber::encodedSize(varBind.value());
}

} // namespace

int encodedVarBindSize(const VarBind& varBind)
{
    const int content = varBindContentSize(varBind);
    return ber::headerSize(SequenceId, quint32(content)) + content;
}

void appendEncodedVarBind(QByteArray& out, const VarBind& varBind)
{
    ber::appendHeader(out, SequenceId, quint32(varBindContentSize(varBind)));
    if (varBind.name().isEmpty())
        out.append("\0\0", 2);
    else
        appendEncodedOid(out, varBind.name());
    ber::appendEncoded(out, varBind.value());
}

QVector<VarBind> decodeVarBindList(const ConstructedContent& list)
{
    const QVector<RawData>& children = list.children();
    QVector<VarBind> varBinds(children.size());
    for (int i = 0; i < children.size(); ++i)
        decodeVarBind(children.at(i), varBinds[i]);
    return varBinds;
}

// ---------------------------------------------------------------------------
// Pdu

void Pdu::makeResponse(const Pdu& request)
{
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
    return quint64(identifier.berClass & 0x03) << 62 | identifier.tag;
}

BerIdentifier Pdu::identifierFromType(quint64 type)
{
    const quint8 cls = quint8(type >> 62);
    const quint64 tag = type & ~(quint64(3) << 62);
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

int bindingListSize(const Pdu& pdu, int count)
{
    const QVector<VarBind>& all = pdu.varBinds();
    int list = 0;
    for (int i = 0; i < count; ++i)
        list += encodedVarBindSize(all.at(i));
    return list;
}

int pduContentSize(const Pdu& pdu, int listSize)
{
    return encodedIntegerSize(pdu.requestId()) + encodedIntegerSize(pdu.errorStatus())
        + encodedIntegerSize(pdu.errorIndex()) + ber::headerSize(SequenceId, quint32(listSize)) + listSize;
}

} // namespace

int encodedPduSize(const Pdu& pdu)
{
    const int content = encodedPduContentSize(pdu);
    return ber::headerSize(Pdu::identifierFromType(pdu.type()), quint32(content)) + content;
}

int encodedPduContentSize(const Pdu& pdu, int bindings)
{
    const int count = bindings < 0 ? pdu.varBinds().size() : qMin(bindings, pdu.varBinds().size());
    return pduContentSize(pdu, bindingListSize(pdu, count));
}

void appendEncodedPdu(QByteArray& out, const Pdu& pdu)
{
    const QVector<VarBind>& all = pdu.varBinds();
    const int list = bindingListSize(pdu, all.size());
    ber::appendHeader(out, Pdu::identifierFromType(pdu.type()), quint32(pduContentSize(pdu, list)));
    appendEncodedInteger(out, pdu.requestId());
    appendEncodedInteger(out, pdu.errorStatus());
    appendEncodedInteger(out, pdu.errorIndex());
    ber::appendHeader(out, SequenceId, quint32(list));
    for (const VarBind& varBind : all)
        appendEncodedVarBind(out, varBind);
}

bool decodePdu(const RawData& element, Pdu& pdu)
{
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
    pdu.addVarBinds(decodeVarBindList(list));
    return true;
}

} // namespace dovav
