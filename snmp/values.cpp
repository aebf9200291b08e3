/*
 * Converts C++ and Qt values to BER elements and back, with a few helpers doing the octet work for
 * many types. The unsigned types share one encoder and one decoder and differ only in identifier
 * and length limit, elements without content have a common builder, and signed integers take their
 * octets from integerContent whether they become an element, a size or bytes in a buffer. Where a
 * decoder skips the identifier, the caller must have chosen it by that identifier beforehand. The
 * one lasting state is a table of small INTEGER elements, filled on first use.
 */
#include "values.h"

#include "platform.h"

#include <QStringList>

#include <climits>

namespace dovav {

namespace {

RawData primitive(quint8 cls, quint64 tag, const QByteArray& octets)
{
    return RawData(BerIdentifier(cls, false, tag), new PrimitiveContent(octets));
}

// Octets come off lowest first and are then copied out backwards, which makes the result
// big-endian. 200 gives C8, whose top bit is set, so 00 C8 is written. The largest 64-bit value
// needs all nine octets of the buffer.
bool encodeUnsigned(quint64 value, quint8 cls, quint64 tag, RawData& element)
{
    char octets[9];
    int n = 0;
    char reversed[8];
    // The body runs once even for zero, which still needs one content octet, 00.
    do {
        reversed[n++] = char(value & 0xFF);
        value >>= 8;
    } while (value);
    int out = 0;
    if (quint8(reversed[n - 1]) & 0x80)
        octets[out++] = 0;
    while (n > 0)
        octets[out++] = reversed[--n];
    element = primitive(cls, tag, QByteArray(octets, out));
    return true;
}

// Reads 1 to `maxOctets` octets as an unsigned big-endian number. With the
// longest count the first octet must be 00, so the value fits its type.
bool decodeUnsigned(const RawData& element, int maxOctets, quint64& value)
{
    value = 0;
    const QByteArray* octets = element.primitiveOctets();
    if (!octets || octets->isEmpty() || octets->size() > maxOctets)
        return false;
    // With a limit of 5, 00 FF FF FF FF passes as 4294967295 and 01 00 00 00 00 is refused.
    // Shorter content may carry needless zeros: 00 05 reads as 5.
    if (octets->size() == maxOctets && octets->at(0) != 0)
        return false;
    quint64 v = 0;
    for (char c : *octets)
        v = (v << 8) | quint8(c);
    value = v;
    return true;
}

bool encodeEmpty(quint8 cls, quint64 tag, RawData& element)
{
    element = RawData(BerIdentifier(cls, false, tag));
    return true;
}

// The octets of an OCTET STRING, segments joined in order whatever their
// identifiers; nesting beyond the decoders' depth is refused.
bool gatherOctets(const RawData& element, int level, QByteArray& out)
{
    if (level > BerMaxDepth || element.isNull())
        return false;
    if (const QByteArray* octets = element.primitiveOctets()) {
        out += *octets;
        return true;
    }
    const QVector<RawData>* children = element.children();
    if (!children)
        return false;
    for (const RawData& child : *children) {
        // A segment that fails leaves the earlier ones in the output, so the caller must discard
        // it on false.
        if (!gatherOctets(child, level + 1, out))
            return false;
    }
    return true;
}

} // namespace

// The value is laid out as four big-endian octets and then shortened from the front, always
// keeping at least one. 128 is 00 00 00 80 and becomes 00 80, because a lone 80 would read as
// -128; -128 itself shrinks from FF FF FF 80 to 80.
int integerContent(int value, char* octets)
{
    constexpr int n = 4;
    const quint32 bits = quint32(value);
    char all[n];
    for (int i = 0; i < 4; ++i)
        all[i] = char(quint8(bits >> (24 - 8 * i)));
    int start = 0;
    // Drop leading octets that only repeat the sign of the next one.
    while (n - start > 1) {
        const quint8 first = quint8(all[start]);
        const bool nextNegative = (quint8(all[start + 1]) & 0x80) != 0;
        if ((first == 0x00 && !nextNegative) || (first == 0xFF && nextNegative))
            ++start;
        else
            break;
    }
    for (int i = start; i < n; ++i)
        octets[i - start] = all[i];
    return n - start;
}

namespace {

// The INTEGER elements of small values, built once and shared by every
// answer that carries them (contents never change once built). They are
// never freed, so no element outlives the one it shares.
constexpr int SharedIntegerMin = -128;
constexpr int SharedIntegerMax = 1023;

RawData newInteger(int value)
{
    char octets[4];
    return primitive(BerUniversal, BerTag::Integer, QByteArray(octets, integerContent(value, octets)));
}

// The static is initialised once, even when several threads arrive together. The loop must call
// newInteger: encodeInteger would come back here while the table is still being built. Value -128
// sits at index 0 and 1023 at index 1151.
const RawData* sharedIntegers()
{
    static const RawData* const shared = [] {
        auto* all = new RawData[SharedIntegerMax - SharedIntegerMin + 1];
        for (int value = SharedIntegerMin; value <= SharedIntegerMax; ++value)
            all[value - SharedIntegerMin] = newInteger(value);
        return all;
    }();
    return shared;
}

} // namespace

bool encodeInteger(int value, RawData& element)
{
    if (value >= SharedIntegerMin && value <= SharedIntegerMax)
        element = sharedIntegers()[value - SharedIntegerMin];
    else
        element = newInteger(value);
    return true;
}

// The 2 is one identifier octet and one length octet, enough because the content never exceeds
// four octets. 300 has content 01 2C, so its size is 4.
int encodedIntegerSize(int value)
{
    char octets[4];
    return 2 + integerContent(value, octets);
}

// Writes the element straight into the buffer without building a RawData; 300 appends 02 02 01 2C.
// Its length must stay equal to encodedIntegerSize.
void appendEncodedInteger(QByteArray& out, int value)
{
    char octets[4];
    const int n = integerContent(value, octets);
    out.append(char(BerTag::Integer));
    out.append(char(n));
    out.append(octets, n);
}

// Five octets are let in so that a 32-bit value with a redundant leading octet still decodes; the
// range check then refuses 00 FF FF FF FF. Longer content is refused even if its value would fit.
bool decodeInteger(const RawData& element, int& value)
{
    value = 0;
    const QByteArray* octets = element.primitiveOctets();
    if (!octets || octets->isEmpty() || octets->size() > 5)
        return false;
    // Only the first octet carries the sign. FF 7F gives -1, then -1 * 256 + 127 = -129;
    // multiplying avoids shifting a negative number.
    qint64 v = qint8(octets->at(0));
    for (int i = 1; i < octets->size(); ++i)
        v = v * 256 + quint8(octets->at(i));
    if (v < qint64(INT_MIN) || v > qint64(INT_MAX))
        return false;
    value = int(v);
    return true;
}

bool encodeOctetString(const QByteArray& value, RawData& element)
{
    element = primitive(BerUniversal, BerTag::OctetString, value);
    return true;
}

bool encodeOctetString(const QString& value, RawData& element)
{
    return encodeOctetString(value.toLatin1(), element);
}

// A null pointer gives an empty string. Data with zero octets inside must use the QByteArray form,
// since this one stops at the first.
bool encodeOctetString(const char* value, RawData& element)
{
    return encodeOctetString(value ? QByteArray(value) : QByteArray(), element);
}

bool decodeOctetString(const RawData& element, QByteArray& value)
{
    value.clear();
    if (!element.identifier().is(BerUniversal, BerTag::OctetString))
        return false;
    // Gathered into a local, so a failure halfway through the segments leaves the caller's value
    // empty.
    QByteArray octets;
    if (!gatherOctets(element, 1, octets))
        return false;
    value = octets;
    return true;
}

bool decodeOctetString(const RawData& element, QString& value)
{
    value.clear();
    QByteArray octets;
    if (!decodeOctetString(element, octets))
        return false;
    const int end = octets.indexOf('\0');
    value = QString::fromUtf8(octets.constData(), end < 0 ? octets.size() : end);
    return true;
}

bool encodeNull(RawData& element)
{
    return encodeEmpty(BerUniversal, BerTag::Null, element);
}

// Tests for the BER NULL type, which is not the same question as RawData::isNull, used in
// gatherOctets.
bool isNullValue(const RawData& element)
{
    return element.identifier().is(BerUniversal, BerTag::Null);
}

bool encodeIpAddress(const QHostAddress& value, RawData& element)
{
    bool ipv4 = false;
    const quint32 address = value.toIPv4Address(&ipv4);
    const quint32 bits = ipv4 ? address : 0;
    const char octets[4] = { char(quint8(bits >> 24)), char(quint8(bits >> 16)), char(quint8(bits >> 8)),
                             char(quint8(bits)) };
    element = primitive(BerApplication, BerTag::IpAddress, QByteArray(octets, 4));
    return true;
}

bool decodeIpAddress(const RawData& element, QHostAddress& value)
{
    value.clear();
    if (!element.identifier().is(BerApplication, BerTag::IpAddress))
        return false;
    const QByteArray* octets = element.primitiveOctets();
    if (!octets)
        return false;
    QStringList parts;
    for (char c : *octets)
        parts << QString::number(quint8(c));
    // Text that makes no address leaves the address null; still true.
    if (!value.setAddress(parts.join(QLatin1Char('.'))))
        value.clear();
    return true;
}

// The result flag is dropped, so a wrong element and octets that make no address both come back as
// a null address.
QHostAddress decodeIpAddress(const RawData& element)
{
    QHostAddress address;
    decodeIpAddress(element, address);
    return address;
}

bool encodeCounter32(quint32 value, RawData& element)
{
    return encodeUnsigned(value, BerApplication, BerTag::Counter32, element);
}

bool decodeCounter32(const RawData& element, quint32& value)
{
    quint64 v;
    // decodeUnsigned sets v to 0 before it can fail, so the copy below is defined even then. The
    // five-octet limit with its leading 00 keeps v within 32 bits, so the cast loses nothing.
    const bool ok = decodeUnsigned(element, 5, v);
    value = quint32(v);
    return ok;
}

bool encodeGauge32(quint32 value, RawData& element)
{
    return encodeUnsigned(value, BerApplication, BerTag::Gauge32, element);
}

bool decodeGauge32(const RawData& element, quint32& value)
{
    quint64 v;
    const bool ok = decodeUnsigned(element, 5, v);
    value = quint32(v);
    return ok;
}

// The value is not cut to 32 bits here: a larger one is written in full, and decodeTimeTicks
// accepts up to nine octets to match.
bool encodeTimeTicks(quint64 value, RawData& element)
{
    return encodeUnsigned(value, BerApplication, BerTag::TimeTicks, element);
}

bool decodeTimeTicks(const RawData& element, quint64& value)
{
    return decodeUnsigned(element, 9, value);
}

bool encodeCounter64(quint64 value, RawData& element)
{
    return encodeUnsigned(value, BerApplication, BerTag::Counter64, element);
}

bool decodeCounter64(const RawData& element, quint64& value)
{
    return decodeUnsigned(element, 9, value);
}

bool encodeBitString(const QBitArray& value, RawData& element)
{
    // Rounds up to whole octets: 10 bits need 17 / 8 = 2. With only bit 9 set, the content is 00
    // 02.
    const int octetCount = (value.size() + 7) / 8;
    QByteArray octets(octetCount, '\0');
    for (int i = 0; i < value.size(); ++i) {
        if (value.testBit(i))
            octets[i / 8] = char(quint8(octets[i / 8]) | (1u << (i % 8)));
    }
    element = primitive(BerUniversal, BerTag::BitString, octets);
    return true;
}

bool decodeBitString(const RawData& element, QBitArray& value)
{
    value.clear();
    if (!element.identifier().is(BerUniversal, BerTag::BitString))
        return false;
    const QByteArray* octets = element.primitiveOctets();
    if (!octets)
        return false;
    // The bit count is not stored, so the size comes back as a multiple of eight: an array of 10
    // bits returns as 16, the added ones clear.
    QBitArray bits(octets->size() * 8);
    for (int i = 0; i < bits.size(); ++i)
        bits.setBit(i, (quint8(octets->at(i / 8)) >> (i % 8)) & 1);
    value = bits;
    return true;
}

bool encodeNoSuchObject(RawData& element)
{
    return encodeEmpty(BerContextSpecific, BerTag::NoSuchObject, element);
}

// The exception tests look at class and tag alone and ignore content. The class matters: tag 0 is
// also IpAddress in the application class and end-of-contents in the universal one.
bool isNoSuchObject(const RawData& element)
{
    return element.identifier().is(BerContextSpecific, BerTag::NoSuchObject);
}

bool encodeNoSuchInstance(RawData& element)
{
    return encodeEmpty(BerContextSpecific, BerTag::NoSuchInstance, element);
}

bool isNoSuchInstance(const RawData& element)
{
    return element.identifier().is(BerContextSpecific, BerTag::NoSuchInstance);
}

bool encodeEndOfMibView(RawData& element)
{
    return encodeEmpty(BerContextSpecific, BerTag::EndOfMibView, element);
}

bool isEndOfMibView(const RawData& element)
{
    return element.identifier().is(BerContextSpecific, BerTag::EndOfMibView);
}

bool encodeEndOfContents(RawData& element)
{
    return encodeEmpty(BerUniversal, BerTag::EndOfContents, element);
}

bool isEndOfContents(const RawData& element)
{
    return element.identifier().is(BerUniversal, BerTag::EndOfContents);
}

quint64 uptimeTicks()
{
    // The cut to 32 bits comes before the division, so the result runs up to 429496729 and then
    // restarts at 0, after about 49.7 days.
    return quint64(quint32(platform::uptimeMs())) / 10;
}

} // namespace dovav
