// The 44h and 45h decoders of input and generator cards from arbitrary
// frames, one input card part and one generator card part across the whole
// input, so that parts build on each other. After every frame the parts keep
// their shape and every value within what a reply can give, and the listings
// keep their line counts at the end.
//
// Input: frames, each a header byte and that many bytes: bit 7 of the header
// picks the generator part, bit 6 the 44h decoder (else 45h), bits 0-5 the
// frame's size. Every frame is handed over in a buffer of exactly its size,
// so that a read past its end is a heap overflow.

#include "generatorcard.h"
#include "inputcard.h"
#include "ssmquality.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) { }

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool isSensibility(int level)
{
    return (level >= 0 && level <= 3) || level == SensibilityOff;
}

void checkInput(const InputCard& part)
{
    require(part.channels.size() == InputCard::Channels && part.leds.size() == InputCard::Channels);
    for (int led : part.leds)
        require(led >= 0 && led <= 6);
    require(part.led0 == 0 || part.led0 == 1);
    require(part.led5 == 0 || part.led5 == 2);
    for (const InputChannel& ch : part.channels) {
        require(ch.typ >= 0 && ch.typ <= 6);
        require(ch.STS >= 0 && ch.STS <= 2);
        require(isSsmQuality(ch.ssm));
        require(ch.ssmB >= 0 && ch.ssmB <= 4);
        require(ch.wtRT == 1 || (ch.wtRT % 5 == 0 && ch.wtRT >= 0 && ch.wtRT <= 1275));
        for (int level : { ch.sbATE, ch.sbECRC, ch.sbEMC, ch.sbECS, ch.sbEHDB })
            require(isSensibility(level));
        require(!ch.yellowAlarm || (ch.typ != InputAuto && !ch.meaM));
    }
}

void checkInputListings(const InputCard& part)
{
    require(part.getParams(false).size() == 39);
    require(part.getParams(true).size() == 49);
    require(part.getJSONparams_Current().size() == 6);
}

void checkGenerator(const GeneratorCard& g)
{
    require(g.channels.size() == GeneratorCard::Channels && g.priT.size() == GeneratorCard::PriorityTable);
    require(g.leds.size() == 4);
    for (int led : g.leds)
        require(led == 0 || led == 1 || led == 2 || led == 6);
    require(!GeneratorCard::stateName(g.state).isEmpty());
    require(isSsmQuality(g.ssm));
    require(g.gmode >= 0 && g.gmode <= 7);
    require(g.manualChannel >= -1 && g.manualChannel <= 31);
    for (const GenChannel& ch : g.channels) {
        require(ch.priT >= 0 && ch.priT <= 15);
        require(ch.priCurrT >= -128 && ch.priCurrT <= 127);
    }
    for (int p : g.priT)
        require(p >= 0 && p <= 15);
    for (int v : { g.error, g.actC, g.typeUSS, g.genType, g.gnssSlotComb, g.actChanComb })
        require(v >= -128 && v <= 127);
}

void checkGeneratorListings(const GeneratorCard& g)
{
    require(g.getParams(false).size() == 17);
    require(g.getParams(true).size() == 12);
    require(g.getCombinerParams(false).size() == 7);
    require(g.getJSONparams_Current().size() == 4);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qInstallMessageHandler(quiet);
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputCard input;
    GeneratorCard generator;
    size_t at = 0;
    while (at < size) {
        const uint8_t header = data[at];
        const size_t n = std::min<size_t>(size - at - 1, header & 0x3F);
        std::unique_ptr<char[]> exact(new char[n ? n : 1]);
        if (n)
            std::memcpy(exact.get(), data + at + 1, n);
        const QByteArray frame = QByteArray::fromRawData(exact.get(), int(n));
        const bool isGenerator = header & 0x80;
        const bool isFirst = header & 0x40;
        int result = 0;
        if (isGenerator) {
            result = isFirst ? generator.parseStat1(frame) : generator.parseStat2(frame);
            require(result == 0 || result == 1 || (!isFirst && result == 3));
            // Only part 6 completes the cycle.
            require(result != 3 || (n > 4 && frame.at(4) == 6));
            checkGenerator(generator);
        } else {
            result = isFirst ? input.parseStat1(frame) : input.parseStat2(frame);
            require(result == 0 || result == 1 || (!isFirst && result == 3));
            require(result != 3 || (n > 4 && frame.at(4) == 3));
            checkInput(input);
        }
        at += n + 1;
    }
    checkInputListings(input);
    checkGeneratorListings(generator);
    return 0;
}
