#pragma once
// SNMP values as BER elements: INTEGER, OCTET STRING, NULL, IpAddress,
// Counter32, Gauge32, TimeTicks, Counter64, BIT STRING, the three SNMPv2
// exceptions and the end-of-contents marker.
//
// Encoders replace the whole element and always succeed. Decoders reset
// their output first and answer false for an element of the wrong shape.

#include "rawdata.h"

#include <QBitArray>
#include <QByteArray>
#include <QHostAddress>
#include <QString>

namespace dovav {

// Identifiers of the value types.
namespace BerTag {
constexpr quint64 EndOfContents = 0;
constexpr quint64 Integer = 2;
constexpr quint64 BitString = 3;
constexpr quint64 OctetString = 4;
constexpr quint64 Null = 5;
constexpr quint64 ObjectIdentifier = 6;
constexpr quint64 Sequence = 16;
// Application class.
constexpr quint64 IpAddress = 0;
constexpr quint64 Counter32 = 1;
constexpr quint64 Gauge32 = 2;
constexpr quint64 TimeTicks = 3;
constexpr quint64 Counter64 = 6;
// Context-specific class.
constexpr quint64 NoSuchObject = 0;
constexpr quint64 NoSuchInstance = 1;
constexpr quint64 EndOfMibView = 2;
} // namespace BerTag

// INTEGER: 32-bit signed, the fewest two's-complement octets. The decoder
// does not look at the identifier and refuses values outside 32 bits.
bool encodeInteger(int value, RawData& element);
// The content octets of that INTEGER into `octets` (room for four); their
// count.
int integerContent(int value, char* octets);
// The whole INTEGER element, as encodeInteger and toByteArray write it.
int encodedIntegerSize(int value);
void appendEncodedInteger(QByteArray& out, int value);
bool decodeInteger(const RawData& element, int& value);

// OCTET STRING. A QString is written in its Latin-1 form ("?" for other
// characters), a zero-terminated string up to its terminator. The decoder
// takes the segmented (constructed) form too; the QString form reads UTF-8
// up to the first zero octet.
bool encodeOctetString(const QByteArray& value, RawData& element);
bool encodeOctetString(const QString& value, RawData& element);
bool encodeOctetString(const char* value, RawData& element);
bool decodeOctetString(const RawData& element, QByteArray& value);
bool decodeOctetString(const RawData& element, QString& value);

bool encodeNull(RawData& element);
bool isNullValue(const RawData& element);

// IpAddress: four octets. A null address and any IPv6 address other than an
// IPv4-mapped one are written as 0.0.0.0.
bool encodeIpAddress(const QHostAddress& value, RawData& element);
// True for any primitive application-0 element with content; the address is
// null when the octets make no address.
bool decodeIpAddress(const RawData& element, QHostAddress& value);
QHostAddress decodeIpAddress(const RawData& element);

// Unsigned values: the fewest octets, with a leading 00 when the top bit
// would be set. The decoders do not look at the identifier.
bool encodeCounter32(quint32 value, RawData& element);
bool decodeCounter32(const RawData& element, quint32& value);
bool encodeGauge32(quint32 value, RawData& element);
bool decodeGauge32(const RawData& element, quint32& value);
bool encodeTimeTicks(quint64 value, RawData& element);
bool decodeTimeTicks(const RawData& element, quint64& value);
bool encodeCounter64(quint64 value, RawData& element);
bool decodeCounter64(const RawData& element, quint64& value);

// BIT STRING without an unused-bits octet, least significant bit first:
// bit 8i + j of the array is bit j of octet i.
bool encodeBitString(const QBitArray& value, RawData& element);
bool decodeBitString(const RawData& element, QBitArray& value);

bool encodeNoSuchObject(RawData& element);
bool isNoSuchObject(const RawData& element);
bool encodeNoSuchInstance(RawData& element);
bool isNoSuchInstance(const RawData& element);
bool encodeEndOfMibView(RawData& element);
bool isEndOfMibView(const RawData& element);
bool encodeEndOfContents(RawData& element);
bool isEndOfContents(const RawData& element);

// Hundredths of a second since system start, from the platform's 32-bit
// millisecond tick (so it wraps with it).
quint64 uptimeTicks();

} // namespace dovav
