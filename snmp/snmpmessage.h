#pragma once
// SNMP messages: the abstract SnmpMessage with its factory, and the
// community-based SNMPv1 and SNMPv2c messages,
// SEQUENCE { INTEGER version, OCTET STRING community, PDU }.

#include "pdu.h"
#include "rawdata.h"

#include <QString>

namespace dovav {

class AgentConfig;
class Mib;

class SnmpMessage {
public:
    virtual ~SnmpMessage();

    virtual Pdu& pduRef() = 0;
    virtual Pdu pdu() const = 0;
    virtual void setPdu(const Pdu& pdu) = 0;
    // Fills the message from `element`; the result is also stored through `ok`.
    virtual bool decode(const RawData& element, bool* ok = nullptr) = 0;
    // The message's element; true is stored through `ok`.
    virtual RawData toRawData(bool* ok = nullptr) const = 0;
    // Turns a request into its answer in place; true when there is an answer
    // to send.
    virtual bool process(AgentConfig* config, Mib* root) = 0;
    // The octets of the answer as process() encoded them; empty before it
    // answered, or after a later setPdu.
    const QByteArray& encodedAnswer() const { return mEncodedAnswer; }
    void keepEncodedAnswer(const QByteArray& octets) { mEncodedAnswer = octets; }

protected:
    QByteArray mEncodedAnswer;

public:
    // 0: SNMPv1; 1 and 2: SNMPv2c; 3: SNMPv3; null for any other version.
    // The caller owns the message.
    static SnmpMessage* create(int version);
    // 0 for an element without content or a primitive one; -1 when it has no
    // children or the first is no integer; else that integer.
    static int versionOf(const RawData& element);
    // The message of `element`, owned by the caller, or null when the element
    // is the NULL value, has no known version or does not decode.
    static SnmpMessage* fromRawData(const RawData& element);
};

class SnmpV1Message : public SnmpMessage {
public:
    SnmpV1Message() = default;

    int version() const { return mVersion; }
    void setVersion(int version) { mVersion = version; }
    QString community() const { return mCommunity; }
    void setCommunity(const QString& community) { mCommunity = community; }

    Pdu& pduRef() override { return mPdu; }
    Pdu pdu() const override { return mPdu; }
    void setPdu(const Pdu& pdu) override
    {
        mPdu = pdu;
        mEncodedAnswer.clear();
    }
    bool decode(const RawData& element, bool* ok = nullptr) override;
    RawData toRawData(bool* ok = nullptr) const override;
    bool process(AgentConfig* config, Mib* root) override;

private:
    int mVersion = 0;
    QString mCommunity;
    Pdu mPdu;
};

class SnmpV2Message : public SnmpMessage {
public:
    explicit SnmpV2Message(int version = 1) : mVersion(version) {}

    int version() const { return mVersion; }
    void setVersion(int version) { mVersion = version; }
    QString community() const { return mCommunity; }
    void setCommunity(const QString& community) { mCommunity = community; }

    Pdu& pduRef() override { return mPdu; }
    Pdu pdu() const override { return mPdu; }
    void setPdu(const Pdu& pdu) override
    {
        mPdu = pdu;
        mEncodedAnswer.clear();
    }
    bool decode(const RawData& element, bool* ok = nullptr) override;
    RawData toRawData(bool* ok = nullptr) const override;
    bool process(AgentConfig* config, Mib* root) override;

private:
    int mVersion;
    QString mCommunity;
    Pdu mPdu;
};

// Decoders need a constructed element of three children whose first is an
// integer (the outer identifier is not examined); the community reads as
// UTF-8 up to the first zero octet. Fields decoded before a failure stay.
// Encoders write the community in its Latin-1 form and always succeed.
bool encodeV1Message(const SnmpV1Message& message, RawData& element);
bool decodeV1Message(const RawData& element, SnmpV1Message& message);
bool encodeV2Message(const SnmpV2Message& message, RawData& element);
bool decodeV2Message(const RawData& element, SnmpV2Message& message);

// The octets of a community message (the community in its Latin-1 form), as
// its encoder and RawData::toByteArray give them, written into one buffer.
// With `list`, the PDU's binding list is those octets (appendEncodedVarBind
// one binding after the other) instead of its own bindings.
QByteArray encodeCommunityMessage(int version, const QByteArray& community, const Pdu& pdu);
QByteArray encodeCommunityMessage(int version, const QByteArray& community, const Pdu& pdu, const char* list,
                                  int listSize);
int encodedCommunityMessageSize(int version, const QByteArray& community, const Pdu& pdu, int listSize);

} // namespace dovav
