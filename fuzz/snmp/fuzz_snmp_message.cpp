// Arbitrary octets as a datagram: element, then message, then the message
// encoded again. A message whose PDU type is one of the PDU tags must come
// back from its own encoding unchanged, unless its community holds characters
// outside ASCII: the community is read as UTF-8 and written as Latin-1, so
// such a community changes from one round to the next by design.

#include "pdu.h"
#include "rawdata.h"
#include "snmpmessage.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    const RawData element = RawData::fromByteArray(input);
    const std::unique_ptr<SnmpMessage> message(SnmpMessage::fromRawData(element));
    if (!message)
        return 0;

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
    return 0;
}
