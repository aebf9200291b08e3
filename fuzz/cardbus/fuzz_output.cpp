// The output card's two status decoders and the measurement and threshold
// parsers from arbitrary frames, all on one shelf: an output card in slot 10
// whose part the status frames decode, the measurement block collection and
// the 18 threshold records.
//
// Input: records of a selector byte, a length byte and that many bytes.
// Selector bits 0-1: 0 44h decoder, 1 45h decoder, 2 measurement parser,
// 3 threshold parser; bit 2 marks a threshold request before the frame. Every
// frame is handed over in a buffer of exactly its size, so that a read past
// its end is a heap overflow. Results stay within their codes, the part keeps
// its 20 channels and signals and lists whole listings, the collections keep
// their sizes.

#include "card.h"
#include "meascollect.h"

#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) { }

bool oneOf(int value, std::initializer_list<int> allowed)
{
    for (int a : allowed) {
        if (value == a)
            return true;
    }
    return false;
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QVector<Card> cards(SlotCount);
    Card& output = cards[10];
    output.present = true;
    output.type = CardOutput;
    output.slot = 10;
    meas::BlockCollect block;
    meas::ThrsCollect thrs;
    bool replyExpected = false;
    bool received = false;
    QVector<ThresholdRecord> thresholds(EventTables::ThresholdChannels);

    size_t at = 0;
    while (at + 1 < size) {
        const uint8_t selector = data[at];
        const size_t n = std::min<size_t>(size - at - 2, data[at + 1]);
        std::unique_ptr<char[]> exact(new char[n ? n : 1]);
        if (n)
            std::memcpy(exact.get(), data + at + 2, n);
        const QByteArray frame = QByteArray::fromRawData(exact.get(), int(n));
        at += n + 2;

        switch (selector & 3) {
        case 0: {
            int reported = 0;
            check(oneOf(output.outputPart.parseStat1(frame, &reported), { 0, 1, 3 }));
            check(oneOf(reported, { 0, CardOutput, CardDistrib }));
            break;
        }
        case 1:
            check(oneOf(output.outputPart.parseStat2(frame), { 0, 1, 3 }));
            break;
        case 2: {
            const meas::MeasResult r = meas::parseMeas(block, frame, cards);
            check(oneOf(r.result, { 0, 1, 2 }));
            check(!r.completed || (r.record.chan >= 0 && r.record.chan < MeasChannelCount));
            break;
        }
        default:
            if (selector & 4) {
                replyExpected = true;
                received = false;
            }
            check(oneOf(meas::parseOutMeas(thrs, { replyExpected, received }, frame, thresholds), { 0, 1 }));
            break;
        }

        check(block.vectMeasCount.size() == MeasChannelCount && thrs.vectThrsCount.size() == MeasChannelCount);
        check(thresholds.size() == EventTables::ThresholdChannels);
    }

    const OutputCard& part = output.outputPart;
    check(part.getOutChannels().size() == OutputCard::ChannelCount);
    check(part.getSignals().size() == OutputCard::SignalCount);
    check(part.getPriBypass().size() == 10);
    const bool isOutput = part.getCardType() == CardOutput;
    check(part.getParams(false).size() == (isOutput ? 43 : 29));
    check(part.getParams(true).size() == (isOutput ? 36 : 25));
    check(part.getJSONparams_Current().size() == (isOutput ? 9 : 3));
    for (auto it = block.mapMeasParts.constBegin(); it != block.mapMeasParts.constEnd(); ++it)
        check(it.key() >= 0 && it.key() < MeasChannelCount);
    return 0;
}
