// Datagrams against the device MIB as the card bus worker answers them: the
// tree built over a shelf fixture with the controller's communities, kept
// from one input to the next so that the edit, the pending addresses and
// the trap settings that sets change carry over.
//
// Input: one octet whose low five bits say which of the cards in slots 0,
// 2, 6, 10 and 14 are present, then the datagram. An answer is a Response
// to the same request-id that fits a datagram, holds at most 100 bindings
// for a GetBulk and no exception value of its own in SNMPv1; no request
// changes the card model.

#include "agentconfig.h"
#include "card.h"
#include "controllerconfig.h"
#include "devicemib.h"
#include "mib.h"
#include "pdu.h"
#include "snmpmessage.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace dovav;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

const int Slots[] = { 0, 2, 6, 10, 14 };
const int Kinds[] = { CardInput, CardInput, CardClock, CardOutput, CardDistrib };

struct Shelf {
    QVector<Card> cards;
    AgentConfig config;
    std::unique_ptr<MibModule> root;

    Shelf() : cards(SlotCount)
    {
        for (int i = 0; i < 5; ++i) {
            cards[Slots[i]].slot = Slots[i];
            cards[Slots[i]].type = Kinds[i];
            cards[Slots[i]].SN = QStringLiteral("SN");
        }
        Card& bm = cards[BMSlot];
        bm.present = true;
        bm.slot = BMSlot;
        bm.type = CardBM;
        bm.bmPart.setServerParams("SSU", "127.0.0.1", "255.0.0.0", 5000, 0, "127.0.0.1");
        fillControllerConfig(config);
        root.reset(devicemib::build(&cards, &config));
    }
};

Shelf& shelf()
{
    static Shelf* s = new Shelf;
    return *s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Shelf& s = shelf();
    for (int i = 0; i < 5; ++i)
        s.cards[Slots[i]].present = (data[0] >> i) & 1;

    const QByteArray datagram = QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), int(size - 1));
    const std::unique_ptr<SnmpMessage> message(SnmpMessage::fromRawData(RawData::fromByteArray(datagram)));
    if (!message)
        return 0;
    const Pdu request = message->pdu();
    if (message->process(&s.config, s.root.get())) {
        bool ok = false;
        const QByteArray answer = message->toRawData(&ok).toByteArray();
        check(ok);
        const Pdu& response = message->pduRef();
        check(response.type() == PduType::Response);
        check(response.requestId() == request.requestId());
        if (datagram.size() < 60000)
            check(answer.size() <= 65507);
        if (request.type() == PduType::GetBulkRequest)
            check(response.varBinds().size() <= 100);
        if (dynamic_cast<const SnmpV1Message*>(message.get())) {
            const QVector<VarBind>& bindings = response.varBinds();
            for (int i = 0; i < bindings.size(); ++i) {
                if (bindings.at(i).isException()) {
                    check(i < request.varBinds().size());
                    check(request.varBinds().at(i).value().toByteArray() == bindings.at(i).value().toByteArray());
                }
            }
        }
    }
    const ServerParams params = s.cards.at(BMSlot).bmPart.getServerParams();
    check(params.name == QLatin1String("SSU") && params.addr == QLatin1String("127.0.0.1"));
    check(!s.cards.at(BMSlot).bmPart.getBanThrs());
    return 0;
}
