#pragma once
// The SNMP protocol data unit and its variable bindings.

#include "oid.h"
#include "rawdata.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace dovav {

// PDU types as class << 62 | tag: context-specific, tags 0 to 8.
namespace PduType {
constexpr quint64 ContextSpecific = quint64(BerContextSpecific) << 62;
constexpr quint64 GetRequest = ContextSpecific | 0;
constexpr quint64 GetNextRequest = ContextSpecific | 1;
constexpr quint64 Response = ContextSpecific | 2;
constexpr quint64 SetRequest = ContextSpecific | 3;
constexpr quint64 Trap = ContextSpecific | 4;
constexpr quint64 GetBulkRequest = ContextSpecific | 5;
constexpr quint64 InformRequest = ContextSpecific | 6;
constexpr quint64 SnmpV2Trap = ContextSpecific | 7;
constexpr quint64 Report = ContextSpecific | 8;
} // namespace PduType

class VarBind {
public:
    // An empty name with a NULL value without content.
    VarBind() = default;
    explicit VarBind(const Oid& name);
    VarBind(const Oid& name, const RawData& value);

    const Oid& name() const { return mName; }
    const RawData& value() const { return mValue; }
    void setValue(const RawData& value) { mValue = value; }

    // Universal tag 5.
    bool isNullValue() const;
    // noSuchObject, noSuchInstance or endOfMibView.
    bool isException() const;
    // Empties the name and drops the value's content; its identifier stays.
    void clear();

private:
    Oid mName;
    RawData mValue;
};

} // namespace dovav

Q_DECLARE_TYPEINFO(dovav::VarBind, Q_MOVABLE_TYPE);

namespace dovav {

class Pdu {
public:
    // A Response with request-id, error-status and error-index 0.
    Pdu() = default;
    explicit Pdu(quint64 type) : mType(type) {}

    // A Response to `request`: its request-id, no error, no bindings.
    void makeResponse(const Pdu& request);

    quint64 type() const { return mType; }
    qint32 requestId() const { return mRequestId; }
    void setRequestId(qint32 id) { mRequestId = id; }
    qint32 errorStatus() const { return mErrorStatus; }
    void setErrorStatus(qint32 status) { mErrorStatus = status; }
    qint32 errorIndex() const { return mErrorIndex; }
    void setErrorIndex(qint32 index) { mErrorIndex = index; }
    void setError(qint32 index, qint32 status);
    // GetBulk carries non-repeaters in error-status and max-repetitions in
    // error-index.
    qint32 nonRepeaters() const { return mErrorStatus; }
    void setNonRepeaters(qint32 n) { mErrorStatus = n; }
    qint32 maxRepetitions() const { return mErrorIndex; }
    void setMaxRepetitions(qint32 n) { mErrorIndex = n; }

    const QVector<VarBind>& varBinds() const { return mVarBinds; }
    void addVarBinds(const QVector<VarBind>& varBinds);
    void addVarBind(const VarBind& varBind);
    void addVarBind(const Oid& name, const RawData& value);
    // A NULL value.
    void addVarBind(const Oid& name);
    // INTEGER values.
    void addVarBind(const Oid& name, quint8 value);
    void addVarBind(const Oid& name, int value);
    // OCTET STRING values; a text in its Latin-1 form.
    void addVarBind(const Oid& name, const QString& value);
    void addVarBind(const Oid& name, const QByteArray& value);
    void clearVarBinds() { mVarBinds.clear(); }

    static quint64 typeFromIdentifier(const BerIdentifier& identifier);
    // Context-specific and constructed for the PDU tags 0 to 8; universal,
    // primitive, tag 0 for anything else.
    static BerIdentifier identifierFromType(quint64 type);

private:
    quint64 mType = PduType::Response;
    qint32 mRequestId = 0;
    qint32 mErrorStatus = 0;
    qint32 mErrorIndex = 0;
    QVector<VarBind> mVarBinds;
};

bool encodeVarBind(const VarBind& varBind, RawData& element);
// False unless a SEQUENCE of two children whose first is an OID.
bool decodeVarBind(const RawData& element, VarBind& varBind);
// One binding per child, in order; a child that does not decode gives a
// binding with an empty name and a NULL value, so positions are kept.
QVector<VarBind> decodeVarBindList(const ConstructedContent& list);

bool encodePdu(const Pdu& pdu, RawData& element);
// Needs a constructed element of exactly four children; the identifier only
// gives the type.
bool decodePdu(const RawData& element, Pdu& pdu);

// The same octets as encodeVarBind and encodePdu give, written straight into
// one buffer: a binding, and the PDU's octets before its binding list (the
// PDU's own bindings are not looked at) for a list of `listSize` octets.
void appendEncodedVarBind(QByteArray& out, const VarBind& varBind);
int encodedPduSize(const Pdu& pdu, int listSize);
void appendEncodedPduHead(QByteArray& out, const Pdu& pdu, int listSize);

} // namespace dovav
