// Datagrams against the device MIB as the card bus worker answers them: the
// tree built over a shelf fixture with the controller's communities, kept
// from one input to the next so that the edit, the pending addresses and
// the trap settings that sets change carry over.
//
// Input: one octet whose low five bits say which of the cards in slots 0,
// 2, 6, 10 and 14 are present and whose bit 5 puts the generator in slot 6
// in MANUAL mode, then the datagram. An answer is a Response to the same
// request-id that fits a datagram, holds at most 100 bindings for a GetBulk
// and no exception value of its own in SNMPv1; no request changes the card
// model.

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
        cards[2].inputPart.channels[0].typ = InputE1;
        cards[6].generatorPart.manualChannel = 2;
        Card& bm = cards[BMSlot];
        bm.present = true;
        bm.slot = BMSlot;
        bm.type = CardBM;
        bm.bmPart.setServerParams("SSU", "127.0.0.1", "255.0.0.0", 5000, 0, "127.0.0.1");
        fillControllerConfig(config);
        root.reset(devicemib::build(&cards, &config));
    }
};

// What the card strategies read of the cards, as text.
QString cardValues(const QVector<Card>& cards)
{
    QString text;
    for (const Card& card : cards) {
        for (const InputChannel& c : card.inputPart.getChannels())
            text += QString("%1 %2 %3 %4 %5;").arg(c.typ).arg(c.STS).arg(c.ssm).arg(c.wtRT).arg(c.sti);
        const GeneratorCard& g = card.generatorPart;
        text += QString("%1 %2 %3 %4;").arg(g.getState()).arg(g.getGmode()).arg(g.getManualChannel()).arg(g.getActC());
        for (const GenChannel& c : g.getChannels())
            text += QString("%1 %2 %3;").arg(c.priT).arg(c.priCurrT).arg(c.banT);
        const OutputCard& o = card.outputPart;
        text += QString("%1 %2 %3 %4;").arg(o.getActH()).arg(o.getBkpH()).arg(o.getSync()).arg(o.getMode());
        for (const OutSignal& sig : o.getSignals())
            text += QString("%1 %2 %3;").arg(sig.priBypass).arg(sig.priCurrS).arg(sig.banS);
        for (const OutChannel& c : o.getOutChannels())
            text += QString("%1;").arg(c.typ);
    }
    return text;
}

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
    s.cards[6].generatorPart.gmode = (data[0] >> 5) & 1 ? GenModeManual : GenModeAuto;
    const QString before = cardValues(s.cards);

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
    check(cardValues(s.cards) == before);
    const ServerParams params = s.cards.at(BMSlot).bmPart.getServerParams();
    check(params.name == QLatin1String("SSU") && params.addr == QLatin1String("127.0.0.1"));
    check(!s.cards.at(BMSlot).bmPart.getBanThrs());
    return 0;
}
