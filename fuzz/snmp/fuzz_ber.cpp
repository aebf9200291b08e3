// Arbitrary octets through the BER element decoder, from memory and from a
// stream, then every element it yields through the value and OBJECT
// IDENTIFIER decoders. What decodes is encoded again and must decode to the
// same thing.

#include "oid.h"
#include "rawdata.h"
#include "values.h"

#include <QDataStream>

#include <cstdlib>

using namespace dovav;

namespace {

// Aborts rather than asserting, so a failed check still stops the fuzzer in a build with NDEBUG.
void check(bool condition)
{
    if (!condition)
        abort();
}

// Tries each decoder on the element whatever its tag; a refusal is no failure, only a value that
// was taken must survive the round trip.
void values(const RawData& e)
{
    RawData out;
    int integer;
    if (decodeInteger(e, integer)) {
        encodeInteger(integer, out);
        int back;
        check(decodeInteger(out, back) && back == integer);
        // The encoder may shorten the contents it was given, never lengthen them.
        check(out.primitiveOctets()->size() <= e.primitiveOctets()->size());
    }
    quint32 u32;
    if (decodeCounter32(e, u32)) {
        encodeCounter32(u32, out);
        quint32 back;
        // Read back as a Gauge32 on purpose: this holds only while that decoder takes what the
        // Counter32 encoder writes.
        check(decodeGauge32(out, back) && back == u32);
    }
    quint64 u64;
    if (decodeCounter64(e, u64)) {
        encodeTimeTicks(u64, out);
        quint64 back;
        check(decodeTimeTicks(out, back) && back == u64);
    }
    QByteArray octets;
    if (decodeOctetString(e, octets)) {
        encodeOctetString(octets, out);
        QByteArray back;
        check(decodeOctetString(out, back) && back == octets);
        QString text;
        // Text is not compared, but the QString overload must take whatever the QByteArray one
        // took.
        check(decodeOctetString(e, text));
    }
    QHostAddress address;
    if (decodeIpAddress(e, address)) {
        encodeIpAddress(address, out);
        check(out.primitiveOctets()->size() == 4);
    }
    QBitArray bits;
    if (decodeBitString(e, bits)) {
        encodeBitString(bits, out);
        QBitArray back;
        check(decodeBitString(out, back) && back == bits);
    }
    Oid oid;
    if (decodeOid(e, oid)) {
        // BER packs the first two arcs into one subidentifier, hence the minimum of two.
        check(oid.size() >= 2 && oid.size() <= OidMaxArcs);
        check(encodeOid(oid, out));
        Oid back;
        check(decodeOid(out, back) && back == oid);
    }
    // The answers are ignored; these calls only have to survive any element.
    isNullValue(e);
    isNoSuchObject(e);
    isNoSuchInstance(e);
    isEndOfMibView(e);
    isEndOfContents(e);
}

void walk(const RawData& e, int level)
{
    // The outermost element is level 1, so BerMaxDepth levels may nest below it.
    check(level <= BerMaxDepth + 1);
    values(e);
    if (const QVector<RawData>* children = e.children()) {
        for (const RawData& child : *children)
            walk(child, level + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Shares the fuzzer's buffer without copying, so nothing made from it may outlive this call.
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    quint8 error = 0xFF;
    const RawData element = RawData::fromByteArray(input, &error);
    check(error <= BerIdentifierCutShort);
    // Runs after a decoding error too, on whatever part was decoded.
    walk(element, 1);

    // The stream decoder reads the same element, partial ones included.
    QDataStream stream(input);
    RawData viaStream;
    const BerResult r = viaStream.decode(&stream);
    check(r.first == error);
    check(viaStream.toByteArray() == element.toByteArray());
    // Octets may follow the element: for 02 01 05 FF the count and the position are both 3, the
    // size 4.
    if (error == BerOk)
        check(r.second <= quint32(size) && stream.device()->pos() == qint64(r.second));

    if (error == BerOk) {
        // The canonical form decodes to itself.
        quint8 encodeError = 0xFF;
        const QByteArray canonical = element.toByteArray(&encodeError);
        check(encodeError == BerOk);
        quint8 again = 0xFF;
        const RawData back = RawData::fromByteArray(canonical, &again);
        check(again == BerOk);
        // Compared with the canonical octets, not the input, as BER allows several length forms
        // for one element.
        check(back.toByteArray() == canonical);
    }
    return 0;
}
