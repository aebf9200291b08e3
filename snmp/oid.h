#pragma once
// An SNMP object identifier: a shared vector of unsigned 32-bit arcs.

#include <QByteArray>
#include <QDebug>
#include <QString>
#include <QVector>

namespace dovav {

class RawData;

// Most arcs an OBJECT IDENTIFIER may decode to.
constexpr int OidMaxArcs = 128;

enum WellKnownOid {
    OidEmpty = 0,
    OidInternet = 1,
    OidPrivate = 2,
    OidEnterprises = 3,
    OidSysUpTime0 = 4,
    OidSnmpTrapOid0 = 5,
    OidColdStart = 6,
    OidWarmStart = 7,
    OidLinkDown = 8,
    OidLinkUp = 9,
    OidAuthenticationFailure = 10,
    OidEgpNeighborLoss = 11,
};

class Oid {
public:
    Oid() = default;
    Oid(const Oid&) = default;
    Oid(Oid&& other) noexcept;
    explicit Oid(const QVector<quint32>& arcs);
    Oid(const quint32* arcs, int count);
    Oid(WellKnownOid known);
    Oid(const char* text);
    Oid(const QString& text);
    Oid(const Oid& base, uint arc);
    Oid(const Oid& base, const char* text);
    Oid(const Oid& base, const QString& text);
    Oid(const Oid& base, const Oid& tail);

    Oid& operator=(const Oid&) = default;
    Oid& operator=(Oid&& other) noexcept;
    Oid& operator=(const char* text);
    Oid& operator=(const QString& text);
    Oid& assign(const quint32* arcs, int count);

    Oid& append(uint arc);
    Oid& append(const char* text);
    Oid& append(const QString& text);
    Oid& append(const Oid& tail);
    Oid operator+(const Oid& tail) const;

    bool operator==(const Oid& o) const { return mArcs == o.mArcs; }
    bool operator!=(const Oid& o) const { return !(*this == o); }
    bool operator==(WellKnownOid known) const;
    bool operator<(const Oid& o) const;
    bool operator>(const Oid& o) const { return o < *this; }
    bool operator<=(const Oid& o) const { return !(o < *this); }
    bool operator>=(const Oid& o) const { return !(*this < o); }

    int commonPrefixLength(const Oid& o) const;
    bool isParentOf(const Oid& o) const;
    bool isChildOf(const Oid& o) const;
    Oid relativeTo(const Oid& o) const;
    Oid left(int n) const;
    Oid right(int n) const;
    Oid mid(int position, int count = -1) const;
    void clear() { mArcs.clear(); }

    bool isEmpty() const { return mArcs.isEmpty(); }
    int size() const { return mArcs.size(); }
    quint32 at(int i) const { return mArcs.at(i); }
    const QVector<quint32>& arcs() const { return mArcs; }

    QString toString() const;
    QByteArray toByteArray() const;

private:
    QVector<quint32> mArcs;
};

QDebug operator<<(QDebug debug, const Oid& oid);

// The arcs of an Oid, or a tail of them, without a copy: valid while the Oid
// it was taken from lives and is not changed. Lookups in the MIB tree cut a
// name into the tails each level compares, without allocating.
class OidArcs {
public:
    OidArcs() = default;
    OidArcs(const Oid& oid) : mData(oid.arcs().constData()), mSize(oid.size()) {}
    OidArcs(const quint32* data, int size) : mData(data), mSize(size) {}

    int size() const { return mSize; }
    bool isEmpty() const { return mSize == 0; }
    quint32 at(int i) const { return mData[i]; }
    const quint32* data() const { return mData; }
    // The arcs from `position` on (0 <= position <= size()).
    OidArcs mid(int position) const { return OidArcs(mData + position, mSize - position); }
    Oid toOid() const { return Oid(mData, mSize); }

private:
    const quint32* mData = nullptr;
    int mSize = 0;
};

// The same order and relations as Oid's own.
int commonPrefixLength(OidArcs a, OidArcs b);
bool operator<(OidArcs a, OidArcs b);
bool operator==(OidArcs a, OidArcs b);
// Whether `a` is not empty and a proper prefix of `b`.
bool isParentOf(OidArcs a, OidArcs b);

// OBJECT IDENTIFIER element (universal 6). The encoder refuses the empty OID
// and then leaves the element untouched. The decoder refuses sub-identifiers
// above 32 bits, more than OidMaxArcs arcs and a cut-off last sub-identifier.
bool encodeOid(const Oid& oid, RawData& element);
bool decodeOid(const RawData& element, Oid& oid);
// The OBJECT IDENTIFIER element of the arcs of `head` then `tail`, as
// encodeOid writes it, straight into a buffer; nothing (size 0) for no arcs.
int encodedOidSize(OidArcs head, OidArcs tail = OidArcs());
void appendEncodedOid(QByteArray& out, OidArcs head, OidArcs tail = OidArcs());

} // namespace dovav

Q_DECLARE_METATYPE(dovav::Oid)
