#pragma once
// SNMPv3 messages, read and written field by field, without authentication
// or privacy: SEQUENCE { INTEGER version, HeaderData, OCTET STRING holding
// the encoded UsmSecurityParameters, ScopedPdu }.

#include "snmpmessage.h"

#include <QByteArray>

namespace dovav {

// msgGlobalData: SEQUENCE { msgID, msgMaxSize, OCTET STRING msgFlags,
// msgSecurityModel }.
class HeaderData {
public:
    qint32 msgID() const { return mMsgID; }
    void setMsgID(qint32 id) { mMsgID = id; }
    qint32 msgMaxSize() const { return mMsgMaxSize; }
    void setMsgMaxSize(qint32 size) { mMsgMaxSize = size; }
    QByteArray msgFlags() const { return mMsgFlags; }
    void setMsgFlags(const QByteArray& flags) { mMsgFlags = flags; }
    // Makes `flags` the only octet.
    void setMsgFlags(char flags) { mMsgFlags = QByteArray(1, flags); }
    qint32 msgSecurityModel() const { return mMsgSecurityModel; }
    void setMsgSecurityModel(qint32 model) { mMsgSecurityModel = model; }

    // Bits of the first msgFlags octet; false when there is none.
    bool authFlag() const { return flag(0x01); }
    bool privFlag() const { return flag(0x02); }
    bool reportableFlag() const { return flag(0x04); }

private:
    bool flag(char bit) const { return !mMsgFlags.isEmpty() && (mMsgFlags.at(0) & bit); }

    qint32 mMsgID = 0;
    qint32 mMsgMaxSize = 0;
    QByteArray mMsgFlags;
    qint32 mMsgSecurityModel = 0;
};

// SEQUENCE { engineID, engineBoots, engineTime, userName,
// authenticationParameters, privacyParameters }.
class UsmSecurityParameters {
public:
    QByteArray engineID() const { return mEngineID; }
    void setEngineID(const QByteArray& id) { mEngineID = id; }
    qint32 engineBoots() const { return mEngineBoots; }
    void setEngineBoots(qint32 boots) { mEngineBoots = boots; }
    qint32 engineTime() const { return mEngineTime; }
    void setEngineTime(qint32 time) { mEngineTime = time; }
    QByteArray userName() const { return mUserName; }
    void setUserName(const QByteArray& name) { mUserName = name; }
    QByteArray authenticationParameters() const { return mAuthenticationParameters; }
    void setAuthenticationParameters(const QByteArray& p) { mAuthenticationParameters = p; }
    QByteArray privacyParameters() const { return mPrivacyParameters; }
    void setPrivacyParameters(const QByteArray& p) { mPrivacyParameters = p; }

private:
    QByteArray mEngineID;
    qint32 mEngineBoots = 0;
    qint32 mEngineTime = 0;
    QByteArray mUserName;
    QByteArray mAuthenticationParameters;
    QByteArray mPrivacyParameters;
};

// SEQUENCE { OCTET STRING contextEngineID, OCTET STRING contextName, PDU }.
class ScopedPdu {
public:
    QByteArray contextEngineID() const { return mContextEngineID; }
    void setContextEngineID(const QByteArray& id) { mContextEngineID = id; }
    QByteArray contextName() const { return mContextName; }
    void setContextName(const QByteArray& name) { mContextName = name; }
    Pdu& pduRef() { return mPdu; }
    Pdu pdu() const { return mPdu; }
    void setPdu(const Pdu& pdu) { mPdu = pdu; }

private:
    QByteArray mContextEngineID;
    QByteArray mContextName;
    Pdu mPdu;
};

class SnmpV3Message : public SnmpMessage {
public:
    SnmpV3Message() = default;

    int version() const { return mVersion; }
    void setVersion(int version) { mVersion = version; }

    HeaderData& headerDataRef() { return mHeader; }
    HeaderData headerData() const { return mHeader; }
    void setHeaderData(const HeaderData& header) { mHeader = header; }
    UsmSecurityParameters& securityParametersRef() { return mSecurityParameters; }
    UsmSecurityParameters securityParameters() const { return mSecurityParameters; }
    void setSecurityParameters(const UsmSecurityParameters& p) { mSecurityParameters = p; }
    ScopedPdu& scopedPduRef() { return mScopedPdu; }
    ScopedPdu scopedPdu() const { return mScopedPdu; }
    void setScopedPdu(const ScopedPdu& scopedPdu) { mScopedPdu = scopedPdu; }

    // The PDU inside the scoped PDU.
    Pdu& pduRef() override { return mScopedPdu.pduRef(); }
    Pdu pdu() const override { return mScopedPdu.pdu(); }
    void setPdu(const Pdu& pdu) override { mScopedPdu.setPdu(pdu); }
    bool decode(const RawData& element, bool* ok = nullptr) override;
    RawData toRawData(bool* ok = nullptr) const override;
    bool process(AgentConfig* config, Mib* root) override;

private:
    int mVersion = 3;
    HeaderData mHeader;
    UsmSecurityParameters mSecurityParameters;
    ScopedPdu mScopedPdu;
};

// The part decoders change their output only when the whole part decoded.
bool encodeHeaderData(const HeaderData& header, RawData& element);
bool decodeHeaderData(const RawData& element, HeaderData& header);
// The parameters' SEQUENCE encoded and wrapped in an OCTET STRING.
bool encodeUsmSecurityParameters(const UsmSecurityParameters& parameters, RawData& element);
bool decodeUsmSecurityParameters(const RawData& element, UsmSecurityParameters& parameters);
bool encodeScopedPdu(const ScopedPdu& scopedPdu, RawData& element);
// An encrypted scoped PDU (an OCTET STRING) does not decode.
bool decodeScopedPdu(const RawData& element, ScopedPdu& scopedPdu);

// Each part replaces the message's part only when it decoded completely;
// parts decoded before a failure stay.
bool encodeV3Message(const SnmpV3Message& message, RawData& element);
bool decodeV3Message(const RawData& element, SnmpV3Message& message);

} // namespace dovav
