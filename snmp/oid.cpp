/*
 * Builds, orders, slices, prints and BER-encodes object identifiers. Every text form goes through
 * one dotted parser, which appends to the arcs already present. Ordering and prefix tests on Oid
 * forward to the functions on OidArcs, so a whole name and a borrowed tail of one compare alike.
 * The encoder treats one or two arc ranges as a single name, measures the content and then writes
 * exactly that many octets. decodeOid reads such content back and hands over a result only when
 * all of it is valid.
 */
#include "oid.h"

#include "rawdata.h"

#include <algorithm>

namespace dovav {

namespace {

// Dotted text: "." closes the current arc (an arc without digits is 0), a digit
// extends it with 32-bit wrapping, any other character stops the parse; the
// last arc is kept only when it had a digit. `digitOf` gives -1 to stop.
template <typename Text, typename DigitOf>
void parseDotted(QVector<quint32>& arcs, const Text& text, int length, DigitOf digitOf)
{
    quint32 value = 0;
    bool digits = false;
    for (int i = 0; i < length; ++i) {
        if (text[i] == '.') {
            arcs.append(value);
            value = 0;
            digits = false;
            continue;
        }
        const int d = digitOf(text[i]);
        if (d < 0)
            break;
        // Unsigned arithmetic makes the wrap well defined: 4294967297 becomes 1.
        value = value * 10u + quint32(d);
        digits = true;
    }
    if (digits)
        arcs.append(value);
}

void parseText(QVector<quint32>& arcs, const char* text)
{
    if (!text)
        return;
    parseDotted(arcs, text, int(qstrlen(text)), [](char c) { return (c >= '0' && c <= '9') ? c - '0' : -1; });
}

void parseText(QVector<quint32>& arcs, const QString& text)
{
    // digitValue() gives -1 for a character that is no digit, which ends the parse. It also
    // accepts decimal digits of other scripts, which the char version does not.
    parseDotted(arcs, text, text.size(), [](QChar c) { return c.digitValue(); });
}

QVector<quint32> wellKnownArcs(WellKnownOid known)
{
    switch (known) {
    case OidInternet: return { 1, 3, 6, 1 };
    case OidPrivate: return { 1, 3, 6, 1, 4 };
    case OidEnterprises: return { 1, 3, 6, 1, 4, 1 };
    case OidSysUpTime0: return { 1, 3, 6, 1, 2, 1, 1, 3, 0 };
    case OidSnmpTrapOid0: return { 1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0 };
    case OidColdStart: return { 1, 3, 6, 1, 6, 3, 1, 1, 5, 1 };
    case OidWarmStart: return { 1, 3, 6, 1, 6, 3, 1, 1, 5, 2 };
    case OidLinkDown: return { 1, 3, 6, 1, 6, 3, 1, 1, 5, 3 };
    case OidLinkUp: return { 1, 3, 6, 1, 6, 3, 1, 1, 5, 4 };
    case OidAuthenticationFailure: return { 1, 3, 6, 1, 6, 3, 1, 1, 5, 5 };
    case OidEgpNeighborLoss: return { 1, 3, 6, 1, 6, 3, 1, 1, 5, 6 };
    // OidEmpty ends here too, so comparing an Oid with it tests for emptiness.
    default: return {};
    }
}

} // namespace

Oid::Oid(Oid&& other) noexcept
    : mArcs(std::move(other.mArcs))
{
    // The source is reset explicitly, so a moved-from Oid is empty whatever the vector's own move
    // leaves in it.
    other.mArcs = QVector<quint32>();
}

Oid::Oid(const QVector<quint32>& arcs) : mArcs(arcs) {}

Oid::Oid(const quint32* arcs, int count)
{
    assign(arcs, count);
}

Oid::Oid(WellKnownOid known) : mArcs(wellKnownArcs(known)) {}

Oid::Oid(const char* text)
{
    parseText(mArcs, text);
}

Oid::Oid(const QString& text)
{
    parseText(mArcs, text);
}

Oid::Oid(const Oid& base, uint arc) : mArcs(base.mArcs)
{
    mArcs.append(arc);
}

Oid::Oid(const Oid& base, const char* text) : mArcs(base.mArcs)
{
    parseText(mArcs, text);
}

Oid::Oid(const Oid& base, const QString& text) : mArcs(base.mArcs)
{
    parseText(mArcs, text);
}

Oid::Oid(const Oid& base, const Oid& tail) : mArcs(base.mArcs)
{
    mArcs += tail.mArcs;
}

Oid& Oid::operator=(Oid&& other) noexcept
{
    // Without this test a self-move would wipe the arcs in the reset below.
    if (this != &other) {
        mArcs = std::move(other.mArcs);
        other.mArcs = QVector<quint32>();
    }
    return *this;
}

Oid& Oid::operator=(const char* text)
{
    mArcs.clear();
    parseText(mArcs, text);
    return *this;
}

Oid& Oid::operator=(const QString& text)
{
    mArcs.clear();
    parseText(mArcs, text);
    return *this;
}

Oid& Oid::assign(const quint32* arcs, int count)
{
    // The old arcs go before the copy, so `arcs` must not point into this Oid. A null pointer or a
    // count below 1 leaves it empty.
    mArcs.clear();
    if (arcs && count > 0) {
        mArcs.resize(count);
        std::copy(arcs, arcs + count, mArcs.begin());
    }
    return *this;
}

Oid& Oid::append(uint arc)
{
    mArcs.append(arc);
    return *this;
}

Oid& Oid::append(const char* text)
{
    parseText(mArcs, text);
    return *this;
}

Oid& Oid::append(const QString& text)
{
    parseText(mArcs, text);
    return *this;
}

Oid& Oid::append(const Oid& tail)
{
    if (!tail.isEmpty())
        mArcs += tail.mArcs;
    return *this;
}

Oid Oid::operator+(const Oid& tail) const
{
    return Oid(*this, tail);
}

bool Oid::operator==(WellKnownOid known) const
{
    return mArcs == wellKnownArcs(known);
}

bool Oid::operator<(const Oid& o) const
{
    return OidArcs(*this) < OidArcs(o);
}

int Oid::commonPrefixLength(const Oid& o) const
{
    return dovav::commonPrefixLength(*this, o);
}

bool Oid::isParentOf(const Oid& o) const
{
    return dovav::isParentOf(*this, o);
}

bool operator<(OidArcs a, OidArcs b)
{
    // Arcs compare as numbers and a prefix sorts before its extensions: 1.3 < 1.3.0 < 1.9 < 1.10.
    // The sorted containers and the successor walk depend on this order.
    const int n = std::min(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        if (a.at(i) != b.at(i))
            return a.at(i) < b.at(i);
    }
    return a.size() < b.size();
}

int commonPrefixLength(OidArcs a, OidArcs b)
{
    const int n = std::min(a.size(), b.size());
    int i = 0;
    while (i < n && a.at(i) == b.at(i))
        ++i;
    return i;
}

bool operator==(OidArcs a, OidArcs b)
{
    return a.size() == b.size() && commonPrefixLength(a, b) == a.size();
}

bool isParentOf(OidArcs a, OidArcs b)
{
    return !a.isEmpty() && a.size() < b.size() && commonPrefixLength(a, b) == a.size();
}

bool Oid::isChildOf(const Oid& o) const
{
    return o.isParentOf(*this);
}

Oid Oid::relativeTo(const Oid& o) const
{
    return mid(commonPrefixLength(o));
}

Oid Oid::left(int n) const
{
    // A negative n means "to the end" in mid(), so the whole OID comes back.
    return mid(0, n);
}

Oid Oid::right(int n) const
{
    if (n >= size())
        return *this;
    // A negative n counts as 0 here and gives an empty OID.
    return mid(size() - std::max(n, 0));
}

Oid Oid::mid(int position, int count) const
{
    const int len = size();
    // Out-of-range arguments are cut to fit: on five arcs, mid(3, 9) gives the last two, and
    // mid(-2, 3) gives the first three.
    position = std::clamp(position, 0, len);
    const int available = len - position;
    if (count < 0 || count > available)
        count = available;
    return Oid(mArcs.mid(position, count));
}

QString Oid::toString() const
{
    return QString::fromLatin1(toByteArray());
}

QByteArray Oid::toByteArray() const
{
    QByteArray text;
    for (int i = 0; i < mArcs.size(); ++i) {
        if (i)
            text += '.';
        text += QByteArray::number(mArcs.at(i));
    }
    return text;
}

QDebug operator<<(QDebug debug, const Oid& oid)
{
    // The saver restores the caller's stream settings on return, so noquote() does not affect
    // later output.
    QDebugStateSaver saver(debug);
    debug.noquote() << oid.toString();
    return debug;
}

namespace {

int subidentifierSize(quint64 value)
{
    // Each octet carries seven bits: 127 takes one octet, 128 takes two and 16384 takes three.
    if (value < 0x80)
        return 1;
    int n = 1;
    while (value >>= 7)
        ++n;
    return n;
}

// The arcs of `head` then `tail`, as one name.
struct JoinedArcs {
    // Both parts are borrowed views, so the arcs behind them must outlive this struct. Joining
    // them here avoids building a combined Oid.
    OidArcs head;
    OidArcs tail;

    int size() const { return head.size() + tail.size(); }
    // `i` must be below size(). As first() reads arc 0, an empty name has to be turned away before
    // it is encoded.
    quint32 at(int i) const { return i < head.size() ? head.at(i) : tail.at(i - head.size()); }
    // The first sub-identifier holds the first two arcs.
    quint64 first() const { return quint64(at(0)) * 40 + (size() > 1 ? at(1) : 0); }
};

int contentSize(const JoinedArcs& name)
{
    // A name of one arc is sized and written as if an arc 0 followed: 1 becomes the octet 40,
    // which decodes as 1.0.
    int n = subidentifierSize(name.first());
    for (int i = 2; i < name.head.size(); ++i)
        n += subidentifierSize(name.head.at(i));
    // The tail starts after whatever it gave to the first sub-identifier: at 2 for an empty head,
    // at 1 for a head of one arc, else at 0.
    for (int i = qMax(0, 2 - name.head.size()); i < name.tail.size(); ++i)
        n += subidentifierSize(name.tail.at(i));
    return n;
}

char* writeSubidentifier(char* to, quint64 value)
{
    if (value < 0x80) {
        *to++ = char(value);
        return to;
    }
    // Groups go out highest first, with the top bit set on all but the last: 300 becomes 82 2C.
    for (int group = subidentifierSize(value) - 1; group > 0; --group)
        *to++ = char(quint8((value >> (7 * group)) & 0x7F) | 0x80);
    *to++ = char(value & 0x7F);
    return to;
}

// Writes the `size` content octets at the end of `out`.
void appendContent(QByteArray& out, const JoinedArcs& name, int size)
{
    const int start = out.size();
    out.resize(start + size);
    char* to = writeSubidentifier(out.data() + start, name.first());
    for (int i = 2; i < name.head.size(); ++i)
        to = writeSubidentifier(to, name.head.at(i));
    for (int i = qMax(0, 2 - name.head.size()); i < name.tail.size(); ++i)
        to = writeSubidentifier(to, name.tail.at(i));
}

const BerIdentifier OidIdentifier(BerUniversal, false, 6);

} // namespace

int encodedOidSize(OidArcs head, OidArcs tail)
{
    const JoinedArcs name { head, tail };
    if (name.size() == 0)
        return 0;
    // This must equal what appendEncodedOid adds, because enclosing headers are written from this
    // size before the name itself.
    const int content = contentSize(name);
    return ber::headerSize(OidIdentifier, quint32(content)) + content;
}

void appendEncodedOid(QByteArray& out, OidArcs head, OidArcs tail)
{
    const JoinedArcs name { head, tail };
    if (name.size() == 0)
        return;
    const int size = contentSize(name);
    ber::appendHeader(out, OidIdentifier, quint32(size));
    appendContent(out, name, size);
}

bool encodeOid(const Oid& oid, RawData& element)
{
    if (oid.isEmpty())
        return false;
    const JoinedArcs name { oid, OidArcs() };
    QByteArray octets;
    appendContent(octets, name, contentSize(name));
    element = RawData(OidIdentifier, new PrimitiveContent(octets));
    return true;
}

bool decodeOid(const RawData& element, Oid& oid)
{
    // Cleared first and assigned only at the end, so any failure leaves `oid` empty.
    oid.clear();
    if (!element.identifier().is(BerUniversal, 6))
        return false;
    const QByteArray* octets = element.primitiveOctets();
    if (!octets || octets->isEmpty())
        return false;

    QVector<quint32> arcs;
    // An octet ends at most one sub-identifier and the first one yields two arcs, hence the octet
    // count plus one. The cap keeps a long element from reserving more than may be used.
    arcs.reserve(qMin(octets->size() + 1, OidMaxArcs));
    quint64 value = 0;
    bool open = false;
    for (char c : *octets) {
        const quint8 b = quint8(c);
        value = (value << 7) | (b & 0x7F);
        // Testing after every octet keeps `value` within 32 bits before the next shift, so the
        // 64-bit accumulator cannot overflow.
        if (value > 0xFFFFFFFFu)
            return false;
        open = (b & 0x80) != 0;
        if (open)
            continue;
        if (arcs.isEmpty()) {
            // The first sub-identifier holds the first two arcs.
            const quint32 first = value < 40 ? 0 : value < 80 ? 1 : 2;
            // 43 splits into 1 and 3. From 80 up the first arc is 2, so its second arc may exceed
            // 39: 120 gives 2 and 40.
            arcs.append(first);
            arcs.append(quint32(value - 40 * first));
        } else {
            if (arcs.size() >= OidMaxArcs)
                return false;
            arcs.append(quint32(value));
        }
        value = 0;
    }
    // The last octet still announced another one, so the final arc is incomplete.
    if (open)
        return false;
    oid = Oid(arcs);
    return true;
}

} // namespace dovav
