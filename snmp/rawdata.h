#pragma once
// BER elements (X.690, the subset SNMP uses): identifier and length octets,
// and RawData, one identifier-length-content element whose content is either
// octets or a list of child elements. Contents are shared between copies by
// an atomic reference count, so elements may be copied into queued signals.
//
// Decoders take a QDataStream and return (error code, octets consumed); they
// never throw, check the octets left before every read and never reserve
// memory from a length before the octets are there. fromByteArray and
// toByteArray run the same codec straight over the octets in memory.

#include <QAtomicInt>
#include <QByteArray>
#include <QMetaType>
#include <QPair>
#include <QVector>

class QDataStream;

namespace dovav {

class BerCodec;

// Error codes of the BER decoders.
enum BerError : quint8 {
    BerOk = 0,
    BerContentIncomplete = 1, // the stream ended inside the content, or children overran a definite length
    BerTooDeep = 2, // an element nested deeper than BerMaxDepth
    BerLengthCutShort = 3, // length octets cut short, or a length above 32 bits
    BerIdentifierCutShort = 4, // no identifier octet, cut inside a high tag, or a tag above 32 bits
};

// Deepest nesting level a decoder accepts; the outermost element is level 1.
constexpr int BerMaxDepth = 32;

// (error code, octets consumed); the count is meaningful only on success.
using BerResult = QPair<quint8, quint32>;

// BER classes.
enum BerClass : quint8 {
    BerUniversal = 0,
    BerApplication = 1,
    BerContextSpecific = 2,
    BerPrivate = 3,
};

struct BerIdentifier {
    quint8 berClass = BerUniversal;
    bool constructed = false;
    quint64 tag = 0;

    BerIdentifier() = default;
    BerIdentifier(quint8 cls, bool isConstructed, quint64 tagNumber)
        : berClass(cls), constructed(isConstructed), tag(tagNumber)
    {
    }

    bool operator==(const BerIdentifier& o) const
    {
        return berClass == o.berClass && constructed == o.constructed && tag == o.tag;
    }
    bool operator!=(const BerIdentifier& o) const { return !(*this == o); }
    bool is(quint8 cls, quint64 tagNumber) const { return berClass == cls && tag == tagNumber; }

    void swap(BerIdentifier& other) noexcept;

    BerResult decode(QDataStream* stream);
    quint8 encode(QDataStream* stream) const;
};

struct BerLength {
    bool indefinite = false;
    quint32 length = 0;

    BerResult decode(QDataStream* stream);
    quint8 encode(QDataStream* stream) const;
};

// The content of one element, shared by every element that refers to it.
// Builders hand a new content (count 1) to a RawData and never change it
// afterwards.
class Content {
public:
    virtual ~Content();
    // Reads the length octets and the content octets. `level` is the nesting
    // level of the element this content belongs to.
    virtual BerResult decode(QDataStream* stream, int level = 1) = 0;
    // Writes the length octets and the content octets.
    virtual quint8 encode(QDataStream* stream) const = 0;

    bool isConstructed() const { return mConstructed; }
    void ref() { mRef.ref(); }
    // False once the count has reached zero.
    bool deref() { return mRef.deref(); }
    int refCount() const { return mRef.loadRelaxed(); }

private:
    // Only the two kinds below exist; the codec relies on it.
    friend class PrimitiveContent;
    friend class ConstructedContent;
    explicit Content(bool constructed) : mRef(1), mConstructed(constructed) {}
    Content(const Content& other) : mRef(1), mConstructed(other.mConstructed) {}
    Content& operator=(const Content&) { return *this; }

    QAtomicInt mRef;
    bool mConstructed;
};

class PrimitiveContent : public Content {
public:
    PrimitiveContent();
    PrimitiveContent(const char* data, int size);
    explicit PrimitiveContent(const QByteArray& octets);
    PrimitiveContent(const PrimitiveContent& other);
    PrimitiveContent(PrimitiveContent&& other) noexcept;
    PrimitiveContent& operator=(const PrimitiveContent& other);
    PrimitiveContent& operator=(const QByteArray& octets);

    const QByteArray& octets() const { return mOctets; }

    BerResult decode(QDataStream* stream, int level = 1) override;
    quint8 encode(QDataStream* stream) const override;

private:
    friend class BerCodec;
    QByteArray mOctets;
};

class RawData {
public:
    // Universal, primitive, tag 5 (NULL), without content.
    RawData();
    RawData(const RawData& other);
    RawData(RawData&& other) noexcept;
    explicit RawData(const BerIdentifier& identifier);
    // Takes over the caller's reference to `content`.
    RawData(const BerIdentifier& identifier, Content* content);
    ~RawData();

    RawData& operator=(const RawData& other);
    RawData& operator=(RawData&& other) noexcept;

    // Replaces this element by the next element of the stream. `level` is the
    // nesting level of this element; deeper than BerMaxDepth gives BerTooDeep.
    BerResult decode(QDataStream* stream, int level = 1);
    quint8 encode(QDataStream* stream) const;

    // The first element of `octets`; later octets are ignored.
    static RawData fromByteArray(const QByteArray& octets, quint8* error = nullptr);
    QByteArray toByteArray(quint8* error = nullptr) const;

    // True for an element without content (not the NULL value).
    bool isNull() const { return mContent == nullptr; }
    void clearContent();
    // Takes over the caller's reference to `content`.
    void setContent(Content* content);
    void swap(RawData& other) noexcept;

    const BerIdentifier& identifier() const { return mIdentifier; }
    void setIdentifier(const BerIdentifier& identifier) { mIdentifier = identifier; }
    Content* content() const { return mContent; }

    // The octets of a primitive element, or null for an element that is
    // constructed or has no content.
    const QByteArray* primitiveOctets() const;
    // The children of a constructed element, or null for an element that is
    // primitive or has no content.
    const QVector<RawData>* children() const;

private:
    friend class BerCodec;
    void release();

    BerIdentifier mIdentifier { BerUniversal, false, 5 };
    Content* mContent = nullptr;
};

} // namespace dovav

Q_DECLARE_TYPEINFO(dovav::RawData, Q_MOVABLE_TYPE);

namespace dovav {

class ConstructedContent : public Content {
public:
    ConstructedContent();
    ConstructedContent(const ConstructedContent& other);
    ConstructedContent(ConstructedContent&& other) noexcept;
    explicit ConstructedContent(const QVector<RawData>& children);
    ConstructedContent& operator=(const ConstructedContent& other);
    ConstructedContent& operator=(const QVector<RawData>& children);

    const QVector<RawData>& children() const { return mChildren; }

    BerResult decode(QDataStream* stream, int level = 1) override;
    quint8 encode(QDataStream* stream) const override;

private:
    friend class BerCodec;
    QVector<RawData> mChildren;
};

// The writer's parts, for encoders that write a message straight into one
// buffer rather than building its elements first. Lengths are definite,
// in the fewest octets, as RawData::toByteArray writes them.
namespace ber {
int definiteLengthSize(quint32 length);
void appendDefiniteLength(QByteArray& out, quint32 length);
// Identifier and length octets.
int headerSize(const BerIdentifier& identifier, quint32 length);
void appendHeader(QByteArray& out, const BerIdentifier& identifier, quint32 length);
// The whole element, as toByteArray writes it.
int encodedSize(const RawData& element);
void appendEncoded(QByteArray& out, const RawData& element);
} // namespace ber

// Gives `target` the children of a universal constructed SEQUENCE with
// content and answers true; otherwise empties `target` and answers false.
bool decodeSequence(const RawData& element, ConstructedContent& target);

} // namespace dovav

Q_DECLARE_METATYPE(dovav::RawData)
