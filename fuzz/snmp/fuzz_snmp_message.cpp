// Arbitrary octets as a datagram: element, then message, then the message
// encoded again. A message whose PDU type is one of the PDU tags must come
// back from its own encoding unchanged.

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

    if (Pdu::identifierFromType(message->pdu().type()).constructed) {
        const std::unique_ptr<SnmpMessage> again(SnmpMessage::fromRawData(RawData::fromByteArray(octets)));
        check(again != nullptr);
        const SnmpMessage& first = *message;
        const SnmpMessage& second = *again;
        check(typeid(second) == typeid(first));
        check(again->toRawData().toByteArray() == octets);
    }
    return 0;
}
