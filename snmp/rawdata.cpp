#include "rawdata.h"

#include <QDataStream>

#include <utility>

namespace dovav {

namespace {

constexpr quint64 MaxTag = 0xFFFFFFFFu;
constexpr quint64 MaxLength = 0xFFFFFFFFu;
// Octets read from a stream in one go while the content is not yet known to
// be there, so a large announced length costs memory only as octets arrive.
constexpr quint32 ReadChunk = 4096;

bool readOctet(QDataStream* stream, quint8& octet)
{
    if (stream->atEnd())
        return false;
    char c;
    if (stream->readRawData(&c, 1) != 1)
        return false;
    octet = quint8(c);
    return true;
}

void writeOctet(QDataStream* stream, quint8 octet)
{
    const char c = char(octet);
    stream->writeRawData(&c, 1);
}

// The end-of-contents marker closes an indefinite content; it has no children
// of its own, so it is allowed one level below the deepest element.
bool isEndOfContentsIdentifier(const BerIdentifier& id)
{
    return id.berClass == BerUniversal && id.tag == 0 && !id.constructed;
}

} // namespace

// ---------------------------------------------------------------------------
// Identifier octets

void BerIdentifier::swap(BerIdentifier& other) noexcept
{
    std::swap(berClass, other.berClass);
    std::swap(constructed, other.constructed);
    std::swap(tag, other.tag);
}

BerResult BerIdentifier::decode(QDataStream* stream)
{
    tag = 0;
    quint8 b;
    if (!readOctet(stream, b))
        return { BerIdentifierCutShort, 0 };
    berClass = b >> 6;
    constructed = (b & 0x20) != 0;
    if ((b & 0x1F) != 0x1F) {
        tag = b & 0x1F;
        return { BerOk, 1 };
    }
    quint32 read = 1;
    for (;;) {
        if (!readOctet(stream, b))
            return { BerIdentifierCutShort, read };
        ++read;
        tag = (tag << 7) | (b & 0x7F);
        // Leading zero groups are harmless; a value beyond 32 bits is refused
        // before the register can lose bits.
        if (tag > MaxTag)
            return { BerIdentifierCutShort, read };
        if (!(b & 0x80))
            return { BerOk, read };
    }
}

quint8 BerIdentifier::encode(QDataStream* stream) const
{
    const quint8 lead = quint8((berClass & 0x03) << 6) | (constructed ? 0x20 : 0x00);
    if (tag < 31) {
        writeOctet(stream, lead | quint8(tag));
        return BerOk;
    }
    char octets[11];
    int n = 0;
    quint64 rest = tag;
    char groups[10];
    do {
        groups[n++] = char(rest & 0x7F);
        rest >>= 7;
    } while (rest);
    int out = 0;
    octets[out++] = char(lead | 0x1F);
    while (n > 0) {
        --n;
        octets[out++] = char(quint8(groups[n]) | (n > 0 ? 0x80 : 0x00));
    }
    stream->writeRawData(octets, out);
    return BerOk;
}

// ---------------------------------------------------------------------------
// Length octets

BerResult BerLength::decode(QDataStream* stream)
{
    length = 0;
    indefinite = false;
    quint8 b;
    if (!readOctet(stream, b))
        return { BerLengthCutShort, 0 };
    if (b == 0x80) {
        indefinite = true;
        return { BerOk, 1 };
    }
    if (b < 0x80) {
        length = b;
        return { BerOk, 1 };
    }
    const quint32 n = b & 0x7F;
    quint64 value = 0;
    for (quint32 i = 0; i < n; ++i) {
        if (!readOctet(stream, b))
            return { BerLengthCutShort, 1 + i };
        value = (value << 8) | b;
        // Leading zero octets are accepted; a length that does not fit in
        // 32 bits is refused rather than losing its high octets.
        if (value > MaxLength)
            return { BerLengthCutShort, 2 + i };
    }
    length = quint32(value);
    return { BerOk, n + 1 };
}

quint8 BerLength::encode(QDataStream* stream) const
{
    if (indefinite) {
        writeOctet(stream, 0x80);
        return BerOk;
    }
    if (length < 0x80) {
        writeOctet(stream, quint8(length));
        return BerOk;
    }
    int n = 1;
    while (n < 4 && (length >> (8 * n)) != 0)
        ++n;
    char octets[5];
    octets[0] = char(0x80 | n);
    for (int i = 0; i < n; ++i)
        octets[1 + i] = char(quint8(length >> (8 * (n - 1 - i))));
    stream->writeRawData(octets, n + 1);
    return BerOk;
}

// ---------------------------------------------------------------------------
// Contents

Content::~Content() = default;

PrimitiveContent::PrimitiveContent() : Content(false) {}

PrimitiveContent::PrimitiveContent(const char* data, int size)
    : Content(false), mOctets(data, size)
{
}

PrimitiveContent::PrimitiveContent(const QByteArray& octets) : Content(false), mOctets(octets) {}

PrimitiveContent::PrimitiveContent(const PrimitiveContent& other) : Content(other), mOctets(other.mOctets) {}

PrimitiveContent::PrimitiveContent(PrimitiveContent&& other) noexcept
    : Content(other), mOctets(std::move(other.mOctets))
{
    other.mOctets = QByteArray();
}

PrimitiveContent& PrimitiveContent::operator=(const PrimitiveContent& other)
{
    if (this != &other)
        mOctets = other.mOctets;
    return *this;
}

PrimitiveContent& PrimitiveContent::operator=(const QByteArray& octets)
{
    mOctets = octets;
    return *this;
}

BerResult PrimitiveContent::decode(QDataStream* stream, int)
{
    mOctets.clear();
    BerLength len;
    const BerResult head = len.decode(stream);
    if (head.first != BerOk)
        return head;

    if (len.indefinite) {
        // Read two octets at a time up to an end-of-contents pair.
        quint32 consumed = head.second;
        for (;;) {
            char pair[2];
            if (stream->atEnd() || stream->readRawData(pair, 2) != 2)
                return { BerContentIncomplete, consumed };
            consumed += 2;
            if (pair[0] == 0 && pair[1] == 0)
                return { BerOk, consumed };
            mOctets.append(pair, 2);
        }
    }

    if (len.length == 0)
        return { BerOk, head.second };
    if (len.length >= 0x80000000u)
        return { BerContentIncomplete, head.second };

    quint32 left = len.length;
    while (left > 0) {
        const int chunk = int(qMin(left, ReadChunk));
        const int start = mOctets.size();
        mOctets.resize(start + chunk);
        const int got = stream->atEnd() ? 0 : stream->readRawData(mOctets.data() + start, chunk);
        if (got < chunk) {
            mOctets.resize(start + qMax(got, 0));
            return { BerContentIncomplete, head.second + (len.length - left) + quint32(qMax(got, 0)) };
        }
        left -= quint32(chunk);
    }
    return { BerOk, head.second + len.length };
}

quint8 PrimitiveContent::encode(QDataStream* stream) const
{
    BerLength len;
    len.length = quint32(mOctets.size());
    len.encode(stream);
    if (!mOctets.isEmpty())
        stream->writeRawData(mOctets.constData(), mOctets.size());
    return BerOk;
}

ConstructedContent::ConstructedContent() : Content(true) {}

ConstructedContent::ConstructedContent(const ConstructedContent& other) : Content(other), mChildren(other.mChildren) {}

ConstructedContent::ConstructedContent(ConstructedContent&& other) noexcept
    : Content(other), mChildren(std::move(other.mChildren))
{
    other.mChildren = QVector<RawData>();
}

ConstructedContent::ConstructedContent(const QVector<RawData>& children) : Content(true), mChildren(children) {}

ConstructedContent& ConstructedContent::operator=(const ConstructedContent& other)
{
    if (this != &other)
        mChildren = other.mChildren;
    return *this;
}

ConstructedContent& ConstructedContent::operator=(const QVector<RawData>& children)
{
    mChildren = children;
    return *this;
}

BerResult ConstructedContent::decode(QDataStream* stream, int level)
{
    mChildren.clear();
    BerLength len;
    const BerResult head = len.decode(stream);
    if (head.first != BerOk)
        return head;

    quint32 consumed = 0;
    if (len.indefinite) {
        for (;;) {
            if (stream->atEnd())
                return { BerContentIncomplete, head.second + consumed };
            RawData child;
            const BerResult r = child.decode(stream, level + 1);
            if (r.first != BerOk)
                return r;
            consumed += r.second;
            const BerIdentifier& id = child.identifier();
            if (id.berClass == BerUniversal && id.tag == 0)
                return { BerOk, head.second + consumed };
            mChildren.append(std::move(child));
        }
    }

    while (consumed < len.length) {
        if (stream->atEnd())
            return { BerContentIncomplete, head.second + consumed };
        RawData child;
        const BerResult r = child.decode(stream, level + 1);
        if (r.first != BerOk)
            return r;
        consumed += r.second;
        mChildren.append(std::move(child));
    }
    if (consumed > len.length)
        return { BerContentIncomplete, head.second + consumed };
    return { BerOk, head.second + consumed };
}

quint8 ConstructedContent::encode(QDataStream* stream) const
{
    // The length octets come first, so the children are written aside.
    QByteArray body;
    {
        QDataStream inner(&body, QIODevice::WriteOnly);
        for (const RawData& child : mChildren) {
            const quint8 error = child.encode(&inner);
            if (error != BerOk)
                return error;
        }
    }
    BerLength len;
    len.length = quint32(body.size());
    len.encode(stream);
    if (!body.isEmpty())
        stream->writeRawData(body.constData(), body.size());
    return BerOk;
}

// ---------------------------------------------------------------------------
// Elements

RawData::RawData() = default;

RawData::RawData(const RawData& other) : mIdentifier(other.mIdentifier), mContent(other.mContent)
{
    if (mContent)
        mContent->ref();
}

RawData::RawData(RawData&& other) noexcept : mIdentifier(other.mIdentifier), mContent(other.mContent)
{
    other.mContent = nullptr;
}

RawData::RawData(const BerIdentifier& identifier) : mIdentifier(identifier) {}

RawData::RawData(const BerIdentifier& identifier, Content* content)
    : mIdentifier(identifier), mContent(content)
{
}

RawData::~RawData()
{
    release();
}

void RawData::release()
{
    if (mContent && !mContent->deref())
        delete mContent;
    mContent = nullptr;
}

RawData& RawData::operator=(const RawData& other)
{
    if (this == &other)
        return *this;
    mIdentifier = other.mIdentifier;
    if (mContent != other.mContent) {
        if (other.mContent)
            other.mContent->ref();
        release();
        mContent = other.mContent;
    }
    return *this;
}

RawData& RawData::operator=(RawData&& other) noexcept
{
    if (this == &other)
        return *this;
    mIdentifier = other.mIdentifier;
    if (mContent == other.mContent) {
        // Both held a reference to the same content; the other gives its up.
        if (other.mContent)
            other.mContent->deref();
    } else {
        release();
        mContent = other.mContent;
    }
    other.mContent = nullptr;
    return *this;
}

void RawData::clearContent()
{
    release();
}

void RawData::setContent(Content* content)
{
    if (content == mContent)
        return;
    release();
    mContent = content;
}

void RawData::swap(RawData& other) noexcept
{
    mIdentifier.swap(other.mIdentifier);
    std::swap(mContent, other.mContent);
}

const QByteArray* RawData::primitiveOctets() const
{
    if (!mContent || mIdentifier.constructed || mContent->isConstructed())
        return nullptr;
    return &static_cast<const PrimitiveContent*>(mContent)->octets();
}

const QVector<RawData>* RawData::children() const
{
    if (!mContent || !mIdentifier.constructed || !mContent->isConstructed())
        return nullptr;
    return &static_cast<const ConstructedContent*>(mContent)->children();
}

BerResult RawData::decode(QDataStream* stream, int level)
{
    release();
    const BerResult id = mIdentifier.decode(stream);
    if (id.first != BerOk)
        return id;
    if (level > BerMaxDepth && !isEndOfContentsIdentifier(mIdentifier))
        return { BerTooDeep, id.second };

    Content* content = mIdentifier.constructed ? static_cast<Content*>(new ConstructedContent)
                                               : static_cast<Content*>(new PrimitiveContent);
    mContent = content;
    const BerResult body = content->decode(stream, level);
    return { body.first, id.second + body.second };
}

quint8 RawData::encode(QDataStream* stream) const
{
    mIdentifier.encode(stream);
    if (mContent)
        return mContent->encode(stream);
    writeOctet(stream, 0x00);
    return BerOk;
}

RawData RawData::fromByteArray(const QByteArray& octets, quint8* error)
{
    QDataStream stream(octets);
    RawData element;
    const BerResult r = element.decode(&stream);
    if (error)
        *error = r.first;
    return element;
}

QByteArray RawData::toByteArray(quint8* error) const
{
    QByteArray octets;
    quint8 r;
    {
        QDataStream stream(&octets, QIODevice::WriteOnly);
        r = encode(&stream);
    }
    if (error)
        *error = r;
    return octets;
}

bool decodeSequence(const RawData& element, ConstructedContent& target)
{
    target = QVector<RawData>();
    const BerIdentifier& id = element.identifier();
    if (id.berClass != BerUniversal || id.tag != 16)
        return false;
    const QVector<RawData>* children = element.children();
    if (!children)
        return false;
    target = *children;
    return true;
}

} // namespace dovav
