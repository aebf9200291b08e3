/*
 * Reads and writes BER elements, with one codec serving both a QDataStream and octets in memory.
 * Decoding is recursive: an element's identifier picks the kind of content, and a constructed
 * content decodes its children one level deeper until its length is used up or an end-of-contents
 * marker appears. Encoding measures the tree first, because a parent's length stands before its
 * children, and then appends everything to one buffer; the size methods and the append methods
 * must therefore agree octet for octet. Copies of an element share one content through its
 * reference count, and the release that brings the count to zero deletes it.
 */
#include "rawdata.h"

#include <QDataStream>

#include <cstring>
#include <utility>

namespace dovav {

namespace {

constexpr quint64 MaxTag = 0xFFFFFFFFu;
constexpr quint64 MaxLength = 0xFFFFFFFFu;
// Octets read from a stream in one go while the content is not yet known to
// be there, so a large announced length costs memory only as octets arrive.
constexpr quint32 ReadChunk = 4096;

// Octets taken from a QDataStream.
class StreamSource {
public:
    // The stream is borrowed, and its position moves with every octet taken. A decode that fails
    // does not rewind it, so it stays partway through the element.
    explicit StreamSource(QDataStream* stream) : mStream(stream) {}

    bool atEnd() const { return mStream->atEnd(); }

    bool readOctet(quint8& octet)
    {
        char c;
        if (mStream->atEnd() || mStream->readRawData(&c, 1) != 1)
            return false;
        octet = quint8(c);
        return true;
    }

    // May give fewer than `n` octets. The -1 that readRawData returns on error becomes 0, so
    // callers can add the result to sizes and counts without a sign check.
    int read(char* to, int n)
    {
        if (mStream->atEnd())
            return 0;
        return qMax(mStream->readRawData(to, n), 0);
    }

    // Appends up to `n` octets to `out`, a chunk at a time; returns how many.
    quint32 append(QByteArray& out, quint32 n)
    {
        quint32 done = 0;
        while (done < n) {
            // For `n` = 10000 the chunks are 4096, 4096 and 1808. The buffer grows by one chunk,
            // is filled in place and is cut back to what arrived, so a short read leaves no filler
            // octets behind.
            const int chunk = int(qMin(n - done, ReadChunk));
            const int start = out.size();
            out.resize(start + chunk);
            const int got = read(out.data() + start, chunk);
            out.resize(start + got);
            done += quint32(got);
            if (got < chunk)
                break;
        }
        return done;
    }

private:
    QDataStream* mStream;
};

// Octets taken from memory.
class MemorySource {
public:
    // Offers the same methods as StreamSource, which is what lets the codec templates run over
    // either. It keeps bare pointers, so the memory must outlive the source.
    MemorySource(const char* begin, const char* end) : mPos(begin), mEnd(end) {}

    bool atEnd() const { return mPos == mEnd; }

    bool readOctet(quint8& octet)
    {
        if (mPos == mEnd)
            return false;
        octet = quint8(*mPos++);
        return true;
    }

    int read(char* to, int n)
    {
        const int got = int(qMin<qint64>(n, mEnd - mPos));
        std::memcpy(to, mPos, size_t(got));
        mPos += got;
        return got;
    }

    quint32 append(QByteArray& out, quint32 n)
    {
        // The octets left are known here, so the amount is capped once and copied in one go; no
        // chunks are needed to guard against a large announced length.
        const int got = int(qMin<qint64>(n, mEnd - mPos));
        out.append(mPos, got);
        mPos += got;
        return quint32(got);
    }

private:
    const char* mPos;
    const char* mEnd;
};

// The end-of-contents marker closes an indefinite content; it has no children
// of its own, so it is allowed one level below the deepest element.
bool isEndOfContentsIdentifier(const BerIdentifier& id)
{
    return id.berClass == BerUniversal && id.tag == 0 && !id.constructed;
}

} // namespace

// The BER codec, over a stream or over memory.
class BerCodec {
public:
    // Low tags sit in the first octet: A2 gives class 2, constructed, tag 2. Five set low bits
    // announce a high tag in base 128 groups: 9F 81 01 gives class 2, primitive, tag (1 << 7) | 1
    // = 129, with 3 octets consumed.
    template <typename Source>
    static BerResult decodeIdentifier(BerIdentifier& id, Source& source)
    {
        id.tag = 0;
        quint8 b;
        if (!source.readOctet(b))
            return { BerIdentifierCutShort, 0 };
        id.berClass = b >> 6;
        id.constructed = (b & 0x20) != 0;
        if ((b & 0x1F) != 0x1F) {
            id.tag = b & 0x1F;
            return { BerOk, 1 };
        }
        quint32 read = 1;
        for (;;) {
            if (!source.readOctet(b))
                return { BerIdentifierCutShort, read };
            ++read;
            // The tag was at most 32 bits wide before this shift, so the result needs at most 39
            // bits and fits the 64-bit field until the check below.
            id.tag = (id.tag << 7) | (b & 0x7F);
            // Leading zero groups are harmless; a tag beyond 32 bits is
            // refused before the register can lose bits.
            if (id.tag > MaxTag)
                return { BerIdentifierCutShort, read };
            if (!(b & 0x80))
                return { BerOk, read };
        }
    }

    // Three forms: below 80 the octet is the length itself, exactly 80 means indefinite, and above
    // 80 the low seven bits count the length octets that follow. 82 01 2C gives 0x012C = 300, with
    // 3 octets consumed.
    template <typename Source>
    static BerResult decodeLength(BerLength& len, Source& source)
    {
        len.length = 0;
        len.indefinite = false;
        quint8 b;
        if (!source.readOctet(b))
            return { BerLengthCutShort, 0 };
        if (b == 0x80) {
            len.indefinite = true;
            return { BerOk, 1 };
        }
        if (b < 0x80) {
            len.length = b;
            return { BerOk, 1 };
        }
        // Taken out before the loop, which reuses `b` for the octets that follow.
        const quint32 n = b & 0x7F;
        quint64 value = 0;
        for (quint32 i = 0; i < n; ++i) {
            if (!source.readOctet(b))
                return { BerLengthCutShort, 1 + i };
            value = (value << 8) | b;
            // Leading zero octets are accepted; a length beyond 32 bits is
            // refused rather than losing its high octets.
            if (value > MaxLength)
                return { BerLengthCutShort, 2 + i };
        }
        len.length = quint32(value);
        return { BerOk, n + 1 };
    }

    template <typename Source>
    static BerResult decodePrimitive(PrimitiveContent& content, Source& source)
    {
        QByteArray& octets = content.mOctets;
        octets.clear();
        BerLength len;
        const BerResult head = decodeLength(len, source);
        if (head.first != BerOk)
            return head;

        if (len.indefinite) {
            // Two octets at a time up to an end-of-contents pair.
            quint32 consumed = head.second;
            for (;;) {
                char pair[2];
                if (source.read(pair, 2) != 2)
                    return { BerContentIncomplete, consumed };
                consumed += 2;
                if (pair[0] == 0 && pair[1] == 0)
                    return { BerOk, consumed };
                octets.append(pair, 2);
            }
        }
        // QByteArray sizes are int here, so a length of 2^31 or more is refused before any content
        // octet is read. The check also keeps the int conversions in the sources' append methods
        // in range.
        if (len.length >= 0x80000000u)
            return { BerContentIncomplete, head.second };
        const quint32 got = source.append(octets, len.length);
        return { got == len.length ? BerOk : BerContentIncomplete, head.second + got };
    }

    // `level` belongs to the element that owns this content; the children are decoded at `level` +
    // 1, which is how the depth limit reaches nested elements. On failure the children decoded so
    // far stay in `content`.
    template <typename Source>
    static BerResult decodeConstructed(ConstructedContent& content, Source& source, int level)
    {
        QVector<RawData>& children = content.mChildren;
        children.clear();
        BerLength len;
        const BerResult head = decodeLength(len, source);
        if (head.first != BerOk)
            return head;

        quint32 consumed = 0;
        if (len.indefinite) {
            for (;;) {
                // Tested before each child so that octets running out between children report
                // incomplete content and not a cut identifier.
                if (source.atEnd())
                    return { BerContentIncomplete, head.second + consumed };
                RawData child;
                const BerResult r = decodeElement(child, source, level + 1);
                if (r.first != BerOk)
                    return r;
                consumed += r.second;
                const BerIdentifier& id = child.identifier();
                // The marker 00 00 decodes as an ordinary element of 2 octets; it counts as
                // consumed but does not become a child. After the length octet 80, the octets 02
                // 01 05 00 00 give one child and 1 + 3 + 2 = 6 octets consumed.
                if (id.berClass == BerUniversal && id.tag == 0)
                    return { BerOk, head.second + consumed };
                children.append(std::move(child));
            }
        }
        // A length of 0 skips the loop and gives an empty list of children with BerOk.
        while (consumed < len.length) {
            if (source.atEnd())
                return { BerContentIncomplete, head.second + consumed };
            RawData child;
            const BerResult r = decodeElement(child, source, level + 1);
            if (r.first != BerOk)
                return r;
            consumed += r.second;
            children.append(std::move(child));
        }
        // A child does not know where its parent ends, so an overrun shows only afterwards. With
        // two children of 3 octets each, a length of 6 ends exactly, while a length of 5 ends with
        // 6 consumed and is refused.
        if (consumed > len.length)
            return { BerContentIncomplete, head.second + consumed };
        return { BerOk, head.second + consumed };
    }

    // Drops the old content first, so an element that fails at its identifier is left without
    // content. A failure later on leaves the new identifier and a partly filled content, so
    // callers must look at the error code before using the element.
    template <typename Source>
    static BerResult decodeElement(RawData& element, Source& source, int level)
    {
        element.release();
        BerIdentifier& id = element.mIdentifier;
        const BerResult head = decodeIdentifier(id, source);
        if (head.first != BerOk)
            return head;
        // Checked before any content is allocated or entered, which bounds the recursion however
        // deeply the input nests. An indefinite element at level 32 can still be closed, since its
        // marker is decoded at level 33.
        if (level > BerMaxDepth && !isEndOfContentsIdentifier(id))
            return { BerTooDeep, head.second };

        BerResult body;
        if (id.constructed) {
            auto* content = new ConstructedContent;
            // The element takes the content's first reference before decoding starts, so the early
            // returns below need no cleanup: the element's release frees it.
            element.mContent = content;
            body = decodeConstructed(*content, source, level);
        } else {
            auto* content = new PrimitiveContent;
            element.mContent = content;
            body = decodePrimitive(*content, source);
        }
        return { body.first, head.second + body.second };
    }

    // Has to match what appendIdentifier writes. Tags from 31 up take the lead octet plus one
    // octet per 7 bits: tag 31 gives 2, tag 200 gives 3.
    static int identifierSize(const BerIdentifier& id)
    {
        if (id.tag < 31)
            return 1;
        int n = 1;
        for (quint64 v = id.tag; v; v >>= 7)
            ++n;
        return n;
    }

    static void appendIdentifier(QByteArray& out, const BerIdentifier& id)
    {
        // Only the two low bits of the class are used, so a larger value cannot spill into the
        // other bits of the octet.
        const char lead = char(((id.berClass & 0x03) << 6) | (id.constructed ? 0x20 : 0x00));
        if (id.tag < 31) {
            out.append(char(lead | char(id.tag)));
            return;
        }
        out.append(char(lead | 0x1F));
        appendBase128(out, id.tag);
    }

    // Base 128, most significant group first, the top bit set on every
    // group but the last.
    static void appendBase128(QByteArray& out, quint64 value)
    {
        // Ten groups of 7 bits hold any 64-bit value.
        char groups[10];
        int n = 0;
        // Groups come out lowest first and are written back in reverse. For 300, groups[0] is 2C
        // and groups[1] is 02, which gives 82 2C. The body runs once even for 0, so at least one
        // group is written.
        do {
            groups[n++] = char(value & 0x7F);
            value >>= 7;
        } while (value);
        while (n > 1)
            out.append(char(groups[--n] | char(0x80)));
        out.append(groups[0]);
    }

    // The only writer of the indefinite form, used by BerLength::encode. Elements and contents go
    // out with definite lengths, so one that was read as indefinite is written back differently.
    static void appendLength(QByteArray& out, const BerLength& len)
    {
        if (len.indefinite) {
            out.append(char(0x80));
            return;
        }
        appendDefiniteLength(out, len.length);
    }

    // The short form below 128, else the fewest octets after a count.
    static int definiteLengthSize(quint32 length)
    {
        if (length < 0x80)
            return 1;
        int n = 1;
        // Stopping at 4 also keeps the shift below 32 bits, where it would be undefined. For 300
        // the loop ends at n = 2, so with the count octet the size is 3.
        while (n < 4 && (length >> (8 * n)) != 0)
            ++n;
        return 1 + n;
    }

    static void appendDefiniteLength(QByteArray& out, quint32 length)
    {
        if (length < 0x80) {
            out.append(char(length));
            return;
        }
        // For 300 this writes the count octet 82, then 01 and 2C, high octet first.
        const int n = definiteLengthSize(length) - 1;
        out.append(char(0x80 | n));
        for (int i = n - 1; i >= 0; --i)
            out.append(char(quint8(length >> (8 * i))));
    }

    // The octets of the content alone: an element without content has none.
    static int contentSize(const RawData& element)
    {
        const Content* content = element.mContent;
        if (!content)
            return 0;
        // The content's own flag decides the cast, not the identifier's: setIdentifier can change
        // the identifier alone, but the flag is fixed when the content is built.
        if (!content->isConstructed())
            return static_cast<const PrimitiveContent*>(content)->mOctets.size();
        int size = 0;
        for (const RawData& child : static_cast<const ConstructedContent*>(content)->mChildren)
            size += elementSize(child);
        return size;
    }

    // Identifier, length and content together. An INTEGER with one content octet has size 3; a
    // SEQUENCE of two of them has 6 octets of content and size 8.
    static int elementSize(const RawData& element)
    {
        const int content = contentSize(element);
        return identifierSize(element.mIdentifier) + definiteLengthSize(quint32(content)) + content;
    }

    // Children are written straight after their parent's length octets,
    // which come from the children's sizes.
    static void appendHeader(QByteArray& out, const BerIdentifier& id, quint32 length)
    {
        // The general path, for a tag or length that needs more than one octet. Both paths write
        // the same form, so headerSize holds for either.
        if (id.tag >= 31 || length >= 0x80) {
            appendIdentifier(out, id);
            appendDefiniteLength(out, length);
            return;
        }
        // Low tag and short length: both octets in one go.
        const char octets[2] = {
            char(((id.berClass & 0x03) << 6) | (id.constructed ? 0x20 : 0x00) | char(id.tag)),
            char(length),
        };
        out.append(octets, 2);
    }

    static void appendElement(QByteArray& out, const RawData& element)
    {
        const Content* content = element.mContent;
        if (!content) {
            appendHeader(out, element.mIdentifier, 0);
        } else if (!content->isConstructed()) {
            const QByteArray& octets = static_cast<const PrimitiveContent*>(content)->mOctets;
            appendHeader(out, element.mIdentifier, quint32(octets.size()));
            out += octets;
        } else {
            // The parent's length must be known before its first child is written, so the subtree
            // is measured here and then appended in order.
            appendHeader(out, element.mIdentifier, quint32(contentSize(element)));
            for (const RawData& child : static_cast<const ConstructedContent*>(content)->mChildren)
                appendElement(out, child);
        }
    }

    static quint8 write(QDataStream* stream, const QByteArray& octets)
    {
        if (!octets.isEmpty())
            stream->writeRawData(octets.constData(), octets.size());
        return BerOk;
    }
};

// ---------------------------------------------------------------------------
// Identifier and length octets

void BerIdentifier::swap(BerIdentifier& other) noexcept
{
    std::swap(berClass, other.berClass);
    std::swap(constructed, other.constructed);
    std::swap(tag, other.tag);
}

BerResult BerIdentifier::decode(QDataStream* stream)
{
    StreamSource source(stream);
    return BerCodec::decodeIdentifier(*this, source);
}

quint8 BerIdentifier::encode(QDataStream* stream) const
{
    // The octets are gathered in memory and handed to the stream in a single write; the other
    // encode methods do the same.
    QByteArray octets;
    BerCodec::appendIdentifier(octets, *this);
    return BerCodec::write(stream, octets);
}

BerResult BerLength::decode(QDataStream* stream)
{
    StreamSource source(stream);
    return BerCodec::decodeLength(*this, source);
}

quint8 BerLength::encode(QDataStream* stream) const
{
    QByteArray octets;
    BerCodec::appendLength(octets, *this);
    return BerCodec::write(stream, octets);
}

// ---------------------------------------------------------------------------
// Contents

Content::~Content() = default;

// The flag passed to the base tells the codec which class to cast to, so it must match the class
// being built.
PrimitiveContent::PrimitiveContent() : Content(false) {}

PrimitiveContent::PrimitiveContent(const char* data, int size) : Content(false), mOctets(data, size) {}

PrimitiveContent::PrimitiveContent(const QByteArray& octets) : Content(false), mOctets(octets) {}

// The base copy constructor starts a new count at 1: references belong to the content object, and
// holders of `other` do not become holders of the copy.
PrimitiveContent::PrimitiveContent(const PrimitiveContent& other) : Content(other), mOctets(other.mOctets) {}

// Only the octets move. `other` stays a valid, empty content with its own count, because elements
// may still refer to it.
PrimitiveContent::PrimitiveContent(PrimitiveContent&& other) noexcept
    : Content(other), mOctets(std::move(other.mOctets))
{
    other.mOctets = QByteArray();
}

PrimitiveContent& PrimitiveContent::operator=(const PrimitiveContent& other)
{
    // Only the octets are assigned; the count stays, as it describes who holds this object.
    if (this != &other)
        mOctets = other.mOctets;
    return *this;
}

PrimitiveContent& PrimitiveContent::operator=(const QByteArray& octets)
{
    mOctets = octets;
    return *this;
}

// The level is not needed, since primitive content has no nested elements.
BerResult PrimitiveContent::decode(QDataStream* stream, int)
{
    StreamSource source(stream);
    return BerCodec::decodePrimitive(*this, source);
}

quint8 PrimitiveContent::encode(QDataStream* stream) const
{
    QByteArray octets;
    BerCodec::appendDefiniteLength(octets, quint32(mOctets.size()));
    octets += mOctets;
    return BerCodec::write(stream, octets);
}

ConstructedContent::ConstructedContent() : Content(true) {}

ConstructedContent::ConstructedContent(const ConstructedContent& other) : Content(other), mChildren(other.mChildren) {}

ConstructedContent::ConstructedContent(ConstructedContent&& other) noexcept
    : Content(other), mChildren(std::move(other.mChildren))
{
    // Leaves `other` as a constructed content with no children, its own count untouched.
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

// `level` is that of the element owning this content, so its children are checked against the
// depth limit at `level` + 1.
BerResult ConstructedContent::decode(QDataStream* stream, int level)
{
    StreamSource source(stream);
    return BerCodec::decodeConstructed(*this, source, level);
}

quint8 ConstructedContent::encode(QDataStream* stream) const
{
    // A first pass adds up the children for the length octets, a second writes them. No identifier
    // is written, as that belongs to the element.
    int size = 0;
    for (const RawData& child : mChildren)
        size += BerCodec::elementSize(child);
    QByteArray octets;
    BerCodec::appendDefiniteLength(octets, quint32(size));
    for (const RawData& child : mChildren)
        BerCodec::appendElement(octets, child);
    return BerCodec::write(stream, octets);
}

// ---------------------------------------------------------------------------
// Elements

RawData::RawData() = default;

// Shares the content and adds a reference, so copying costs the same however large the subtree is.
RawData::RawData(const RawData& other) : mIdentifier(other.mIdentifier), mContent(other.mContent)
{
    if (mContent)
        mContent->ref();
}

// Takes over the reference without touching the count. `other` keeps its identifier but has no
// content.
RawData::RawData(RawData&& other) noexcept : mIdentifier(other.mIdentifier), mContent(other.mContent)
{
    other.mContent = nullptr;
}

RawData::RawData(const BerIdentifier& identifier) : mIdentifier(identifier) {}

// Does not add a reference: a new content already starts at 1, and that reference becomes this
// element's.
RawData::RawData(const BerIdentifier& identifier, Content* content) : mIdentifier(identifier), mContent(content) {}

RawData::~RawData()
{
    release();
}

void RawData::release()
{
    // deref answers false when the last reference is gone, and only that holder deletes. Deleting
    // a constructed content destroys its child elements, which release their own contents in turn.
    // Clearing the pointer lets release be called again without effect.
    if (mContent && !mContent->deref())
        delete mContent;
    mContent = nullptr;
}

RawData& RawData::operator=(const RawData& other)
{
    if (this == &other)
        return *this;
    mIdentifier = other.mIdentifier;
    // When both elements already share the content, only the identifier changes and the count
    // stays right as it is.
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
    // The count cannot reach zero in this branch, since this element keeps its own reference, so
    // the answer of deref is not needed.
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

// Each reference just changes its holder, so the counts stay untouched.
void RawData::swap(RawData& other) noexcept
{
    mIdentifier.swap(other.mIdentifier);
    std::swap(mContent, other.mContent);
}

// Identifier and content must both say primitive, because they can be set separately. The pointer
// leads into the shared content and holds no reference, so it is good only while some element
// keeps that content.
const QByteArray* RawData::primitiveOctets() const
{
    if (!mContent || mIdentifier.constructed || mContent->isConstructed())
        return nullptr;
    return &static_cast<const PrimitiveContent*>(mContent)->octets();
}

// The counterpart of primitiveOctets, with the same double check and the same limit on how long
// the pointer may be used. An empty constructed element gives a pointer to an empty list, not
// null.
const QVector<RawData>* RawData::children() const
{
    if (!mContent || !mIdentifier.constructed || !mContent->isConstructed())
        return nullptr;
    return &static_cast<const ConstructedContent*>(mContent)->children();
}

BerResult RawData::decode(QDataStream* stream, int level)
{
    StreamSource source(stream);
    return BerCodec::decodeElement(*this, source, level);
}

quint8 RawData::encode(QDataStream* stream) const
{
    QByteArray octets;
    BerCodec::appendElement(octets, *this);
    return BerCodec::write(stream, octets);
}

// Decodes at level 1 and copies the octets it keeps, so the element does not depend on `octets`
// afterwards. On failure it still returns what was decoded so far; only `error` tells the two
// apart.
RawData RawData::fromByteArray(const QByteArray& octets, quint8* error)
{
    MemorySource source(octets.constData(), octets.constData() + octets.size());
    RawData element;
    const BerResult r = BerCodec::decodeElement(element, source, 1);
    if (error)
        *error = r.first;
    return element;
}

QByteArray RawData::toByteArray(quint8* error) const
{
    QByteArray octets;
    // The measured size is exactly what gets appended, so the buffer is allocated once.
    octets.reserve(BerCodec::elementSize(*this));
    BerCodec::appendElement(octets, *this);
    if (error)
        *error = BerOk;
    return octets;
}

namespace ber {

int definiteLengthSize(quint32 length)
{
    return BerCodec::definiteLengthSize(length);
}

void appendDefiniteLength(QByteArray& out, quint32 length)
{
    BerCodec::appendDefiniteLength(out, length);
}

void appendHeader(QByteArray& out, const BerIdentifier& identifier, quint32 length)
{
    BerCodec::appendHeader(out, identifier, length);
}

// Gives the octets appendHeader adds for the same arguments, so a caller can work out an enclosing
// length before writing anything.
int headerSize(const BerIdentifier& identifier, quint32 length)
{
    return BerCodec::identifierSize(identifier) + BerCodec::definiteLengthSize(length);
}

int encodedSize(const RawData& element)
{
    return BerCodec::elementSize(element);
}

// Appends after what `out` already holds, so a caller can place its own header first.
void appendEncoded(QByteArray& out, const RawData& element)
{
    BerCodec::appendElement(out, element);
}

} // namespace ber

bool decodeSequence(const RawData& element, ConstructedContent& target)
{
    // Emptied first, so each false return below leaves no children from an earlier use.
    target = QVector<RawData>();
    const BerIdentifier& id = element.identifier();
    if (id.berClass != BerUniversal || id.tag != 16)
        return false;
    // Null covers both a primitive identifier and an element without content. A SEQUENCE with an
    // empty list of children passes and answers true.
    const QVector<RawData>* children = element.children();
    if (!children)
        return false;
    target = *children;
    return true;
}

} // namespace dovav
