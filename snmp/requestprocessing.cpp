// Answering SNMPv1 and SNMPv2c requests (RFC 1157, RFC 3416) from the MIB
// tree through the view of the request's community. The request's message
// becomes its own answer: same version and community, a Response PDU.

#include "agentconfig.h"
#include "agentstrategy.h"
#include "mib.h"
#include "snmpmessage.h"
#include "values.h"

#include <utility>

namespace dovav {

namespace {

// Error-status values (RFC 1157 and RFC 3416 numbering).
namespace Status {
constexpr qint32 NoError = 0;
constexpr qint32 TooBig = 1;
constexpr qint32 NoSuchName = 2;
constexpr qint32 BadValue = 3;
constexpr qint32 ReadOnly = 4;
constexpr qint32 GenErr = 5;
constexpr qint32 NoAccess = 6;
constexpr qint32 WrongType = 7;
constexpr qint32 WrongLength = 8;
constexpr qint32 WrongEncoding = 9;
constexpr qint32 WrongValue = 10;
constexpr qint32 NoCreation = 11;
constexpr qint32 InconsistentValue = 12;
constexpr qint32 ResourceUnavailable = 13;
constexpr qint32 CommitFailed = 14;
constexpr qint32 UndoFailed = 15;
constexpr qint32 AuthorizationError = 16;
constexpr qint32 NotWritable = 17;
constexpr qint32 InconsistentName = 18;
} // namespace Status

// An encoded answer must fit the largest UDP payload over IPv4.
constexpr int MaxAnswerSize = 65507;
// Most bindings in a GetBulk answer, as net-snmp's snmpd has it.
constexpr int MaxBulkBindings = 100;

// SNMPv1 has only the error-status values 0 to 5: the others are mapped as
// RFC 2576 section 4.3 does; values that no RFC defines become genErr.
qint32 v1Status(qint32 status)
{
    switch (status) {
    case Status::NoError:
    case Status::TooBig:
    case Status::NoSuchName:
    case Status::BadValue:
    case Status::ReadOnly:
    case Status::GenErr:
        return status;
    case Status::WrongValue:
    case Status::WrongEncoding:
    case Status::WrongType:
    case Status::WrongLength:
    case Status::InconsistentValue:
        return Status::BadValue;
    case Status::NoAccess:
    case Status::NotWritable:
    case Status::NoCreation:
    case Status::InconsistentName:
    case Status::AuthorizationError:
        return Status::NoSuchName;
    case Status::ResourceUnavailable:
    case Status::CommitFailed:
    case Status::UndoFailed:
    default:
        return Status::GenErr;
    }
}

bool isException(const RawData& value)
{
    const BerIdentifier& id = value.identifier();
    return id.berClass == BerContextSpecific && id.tag <= BerTag::EndOfMibView;
}

RawData exceptionValue(bool (*encode)(RawData&))
{
    RawData value;
    encode(value);
    return value;
}

// One step of a walk: the next instance after a name that the view contains
// and that has a value, the end of the view, or a strategy's refusal.
struct WalkStep {
    enum Kind { Value, End, Error };
    Kind kind = End;
    Oid name; // the instance answered or refused
    RawData value;
    qint32 status = Status::NoError;
    // Where the instance was found: a walk on from `name` starts there.
    MibObject* node = nullptr;
    Oid index;
};

class Processor {
public:
    Processor(const MibView& view, Mib* root, bool v1) : mView(view), mRoot(root), mV1(v1) {}

    void get(const QVector<VarBind>& request, Pdu& answer);
    void getNext(const QVector<VarBind>& request, Pdu& answer);
    void getBulk(const Pdu& request, Pdu& answer);
    void set(const QVector<VarBind>& request, Pdu& answer);

private:
    void fail(Pdu& answer, int index, qint32 status) const
    {
        answer.setError(index, mV1 ? v1Status(status) : status);
    }
    // `previous`: the step that answered `from`, if any.
    WalkStep walk(const Oid& from, const WalkStep* previous = nullptr);
    // Whether the view holds the instance `name` of `node`: every instance
    // of a node inside a subtree is; the last node asked is remembered.
    bool inView(const MibObject* node, const Oid& name)
    {
        if (node != mInsideNode) {
            mInsideNode = node;
            mInside = mView.contains(node->fullOid());
        }
        return mInside || mView.contains(name);
    }
    Oid endName(const Oid& requested);

    const MibView& mView;
    Mib* mRoot;
    bool mV1;
    const MibObject* mInsideNode = nullptr;
    bool mInside = false;
};

// Instances without a value (no effective strategy, or an exception from
// the strategy) are stepped over, as RFC 3416 4.2.2 asks, and so are
// instances that the MIB walk yields below a shown column but outside the
// view's subtrees.
WalkStep Processor::walk(const Oid& from, const WalkStep* previous)
{
    WalkStep step;
    Oid name = from;
    // The instance `name` names, when known: its column may hold the next
    // row, found there without a lookup from the root.
    MibObject* at = previous ? previous->node : nullptr;
    Oid atIndex = previous ? previous->index : Oid();
    for (;;) {
        MibSearchResult found;
        if (at)
            found = at->nextRow(atIndex);
        if (!found.node)
            found = mRoot->findNext(name, mView);
        if (!found.node)
            return step;
        Oid instance(found.node->fullOid(), found.index);
        // A successor that does not advance would never end.
        if (!(name < instance))
            return step;
        name = instance;
        at = found.node;
        atIndex = found.index;
        if (!inView(at, instance) || !at->isObject())
            continue;
        AbstractAgentStrategy* strategy = at->strategy();
        if (!strategy)
            continue;
        int status = Status::NoError;
        const RawData value = strategy->get(at->column(), atIndex, &status);
        step.name = instance;
        if (status != Status::NoError) {
            step.kind = WalkStep::Error;
            step.status = status;
            return step;
        }
        if (isException(value))
            continue;
        step.kind = WalkStep::Value;
        step.value = value;
        step.node = at;
        step.index = atIndex;
        return step;
    }
}

// The last object the view shows, without an instance index; the requested
// name when the view shows no object at all.
Oid Processor::endName(const Oid& requested)
{
    const MibSearchResult last = mRoot->last(mView);
    return last.node ? last.node->fullOid() : requested;
}

void Processor::get(const QVector<VarBind>& request, Pdu& answer)
{
    QVector<VarBind> bindings = request;
    for (int i = 0; i < bindings.size(); ++i) {
        const Oid& name = bindings.at(i).name();
        if (!mView.contains(name)) {
            if (mV1) {
                answer.setError(i + 1, Status::NoSuchName);
                break;
            }
            bindings[i].setValue(exceptionValue(encodeNoSuchObject));
            continue;
        }
        const MibSearchResult found = mRoot->find(name, true);
        AbstractAgentStrategy* strategy =
            found.node && found.node->isObject() ? found.node->strategy() : nullptr;
        RawData value;
        if (strategy) {
            int status = Status::NoError;
            value = strategy->get(found.node->column(), found.index, &status);
            if (status != Status::NoError) {
                fail(answer, i + 1, status);
                break;
            }
        }
        if (!strategy || isException(value)) {
            if (mV1) {
                answer.setError(i + 1, Status::NoSuchName);
                break;
            }
            value = exceptionValue(encodeNoSuchInstance);
        }
        bindings[i].setValue(value);
    }
    answer.addVarBinds(bindings);
}

void Processor::getNext(const QVector<VarBind>& request, Pdu& answer)
{
    QVector<VarBind> bindings = request;
    for (int i = 0; i < bindings.size(); ++i) {
        const Oid requested = bindings.at(i).name();
        const WalkStep step = walk(requested);
        if (step.kind == WalkStep::End) {
            if (mV1) {
                answer.setError(i + 1, Status::NoSuchName);
                break;
            }
            bindings[i] = VarBind(endName(requested), exceptionValue(encodeEndOfMibView));
            continue;
        }
        if (step.kind == WalkStep::Error) {
            bindings[i] = VarBind(step.name, bindings.at(i).value());
            fail(answer, i + 1, step.status);
            break;
        }
        bindings[i] = VarBind(step.name, step.value);
    }
    answer.addVarBinds(bindings);
}

// Non-repeaters are answered once, then each repeater max-repetitions times.
// A name that reaches the end of the view answers endOfMibView once and
// drops out. The bulk ends at the first repetition that appends nothing, or
// when the answer holds MaxBulkBindings bindings.
void Processor::getBulk(const Pdu& request, Pdu& answer)
{
    // Where each name's walk stands: the request's name, then its last step.
    QVector<WalkStep> at(request.varBinds().size());
    for (int j = 0; j < at.size(); ++j)
        at[j].name = request.varBinds().at(j).name();
    const int count = at.size();
    const int nonRepeaters = qBound(0, request.nonRepeaters(), count);
    const int maxRepetitions = qMax(0, request.maxRepetitions());

    QVector<VarBind> bindings;
    // Room for the whole answer at once: growing it binding by binding
    // copies it again and again.
    const qint64 wanted = nonRepeaters + qint64(count - nonRepeaters) * maxRepetitions;
    bindings.reserve(int(qMin<qint64>(wanted, MaxBulkBindings)));
    bool stopped = false;
    for (int r = 0; !stopped && (r == 0 || r < maxRepetitions); ++r) {
        int appended = 0;
        for (int j = 0; j < count && !stopped; ++j) {
            const bool nonRepeater = j < nonRepeaters;
            if (nonRepeater ? r > 0 : r >= maxRepetitions)
                continue;
            if (at.at(j).name.isEmpty())
                continue;
            if (bindings.size() >= MaxBulkBindings) {
                stopped = true;
                break;
            }
            WalkStep step = walk(at.at(j).name, &at.at(j));
            switch (step.kind) {
            case WalkStep::End:
                bindings.append(VarBind(endName(at.at(j).name), exceptionValue(encodeEndOfMibView)));
                at[j] = WalkStep();
                ++appended;
                break;
            case WalkStep::Error:
                answer.setError(j + 1, step.status);
                stopped = true;
                break;
            case WalkStep::Value:
                bindings.append(VarBind(step.name, step.value));
                at[j] = std::move(step);
                ++appended;
                break;
            }
        }
        if (appended == 0)
            break;
    }
    answer.addVarBinds(bindings);
}

void Processor::set(const QVector<VarBind>& request, Pdu& answer)
{
    QVector<VarBind> bindings = request;
    for (int i = 0; i < bindings.size(); ++i) {
        const VarBind& binding = bindings.at(i);
        if (!mView.contains(binding.name())) {
            fail(answer, i + 1, Status::NoAccess);
            break;
        }
        const MibSearchResult found = mRoot->find(binding.name(), true);
        AbstractAgentStrategy* strategy =
            found.node && found.node->isObject() ? found.node->strategy() : nullptr;
        if (!strategy || found.node->access() != MibView::ReadWrite) {
            fail(answer, i + 1, Status::NotWritable);
            break;
        }
        if (found.node->syntax() != Pdu::typeFromIdentifier(binding.value().identifier())) {
            fail(answer, i + 1, Status::WrongType);
            break;
        }
        int status = Status::NoError;
        const RawData value = strategy->set(found.node->column(), found.index, binding.value(), &status);
        if (status != Status::NoError) {
            fail(answer, i + 1, status);
            break;
        }
        // A strategy that has nothing to write there refuses with an
        // exception value.
        if (isException(value)) {
            fail(answer, i + 1, Status::NotWritable);
            break;
        }
        bindings[i].setValue(value);
    }
    answer.addVarBinds(bindings);
}

// The bindings of an answer encoded one after the other, and where each ends.
struct EncodedBindings {
    QByteArray octets;
    QVector<int> ends;

    explicit EncodedBindings(const QVector<VarBind>& bindings)
    {
        // Most bindings of an answer take less than this.
        constexpr int Typical = 48;
        octets.reserve(bindings.size() * Typical);
        ends.reserve(bindings.size());
        for (const VarBind& binding : bindings) {
            appendEncodedVarBind(octets, binding);
            ends.append(octets.size());
        }
    }
    // The octets of the first n bindings.
    int sizeOfFirst(int n) const { return n > 0 ? ends.at(n - 1) : 0; }
};

// The most bindings from the start whose answer fits: `sizeWith(n)`, the size
// of the answer with its first n bindings, grows with n.
template <typename SizeWith>
int bindingsThatFit(int all, const SizeWith& sizeWith)
{
    if (sizeWith(all) <= MaxAnswerSize)
        return all;
    int fits = 0; // the answer with this many bindings fits
    int over = all; // and with this many it does not
    while (over - fits > 1) {
        const int middle = fits + (over - fits) / 2;
        if (sizeWith(middle) <= MaxAnswerSize)
            fits = middle;
        else
            over = middle;
    }
    return fits;
}

// A binding whose name did not decode as an object identifier keeps its
// place with an empty name (a decoded name has at least two arcs): such a
// request is malformed and gets no answer. A walk from an empty name would
// start again at the first object, below the name the manager asked for.
bool namesDecoded(const Pdu& request)
{
    for (const VarBind& binding : request.varBinds()) {
        if (binding.name().isEmpty())
            return false;
    }
    return true;
}

template <typename Message>
bool processCommunityMessage(Message& message, AgentConfig* config, Mib* root, bool v1)
{
    if (!config || !root)
        return false;
    const QString community = message.community();
    if (community.isEmpty())
        return false;
    const QMap<QString, MibView>& communities = config->communities();
    const auto entry = communities.constFind(community);
    if (entry == communities.constEnd())
        return false;
    const MibView view = entry.value();

    const Pdu& request = message.pduRef();
    Pdu answer;
    answer.makeResponse(request);

    const quint64 type = request.type();
    const bool served = type == PduType::GetRequest || type == PduType::GetNextRequest
        || type == PduType::SetRequest || (type == PduType::GetBulkRequest && !v1);
    if (!served || !namesDecoded(request))
        return false;

    const int needed = type == PduType::SetRequest ? MibView::ReadWrite : MibView::ReadOnly;
    const bool allowed = needed == MibView::ReadWrite ? view.mode() == MibView::ReadWrite
                                                      : view.mode() != MibView::NoAccess;
    if (!allowed) {
        // As every error response, it carries the request's bindings.
        answer.setError(1, v1 ? v1Status(Status::NoAccess) : Status::NoAccess);
        answer.addVarBinds(request.varBinds());
    } else {
        Processor processor(view, root, v1);
        if (type == PduType::GetBulkRequest)
            processor.getBulk(request, answer);
        else if (type == PduType::GetRequest)
            processor.get(request.varBinds(), answer);
        else if (type == PduType::GetNextRequest)
            processor.getNext(request.varBinds(), answer);
        else
            processor.set(request.varBinds(), answer);
    }

    // Encoded once: these octets go.
    const QByteArray communityOctets = community.toLatin1();
    const EncodedBindings encoded(answer.varBinds());
    const auto sizeWith = [&](int bindings) {
        return encodedCommunityMessageSize(message.version(), communityOctets, answer, encoded.sizeOfFirst(bindings));
    };
    const int all = answer.varBinds().size();
    // A GetBulk answer drops bindings from its end until it fits; any other
    // answer that does not fit becomes tooBig.
    int kept = type == PduType::GetBulkRequest && allowed ? bindingsThatFit(all, sizeWith) : all;
    if (kept < all && type == PduType::GetBulkRequest && allowed) {
        const QVector<VarBind> bindings = answer.varBinds();
        answer.clearVarBinds();
        answer.addVarBinds(bindings.mid(0, kept));
    } else if (sizeWith(all) > MaxAnswerSize) {
        answer.clearVarBinds();
        answer.setError(0, Status::TooBig);
        kept = 0;
    }
    message.setPdu(answer);
    message.keepEncodedAnswer(encodeCommunityMessage(message.version(), communityOctets, answer,
                                                     encoded.octets.constData(), encoded.sizeOfFirst(kept)));
    return true;
}

} // namespace

bool SnmpV1Message::process(AgentConfig* config, Mib* root)
{
    return processCommunityMessage(*this, config, root, true);
}

bool SnmpV2Message::process(AgentConfig* config, Mib* root)
{
    return processCommunityMessage(*this, config, root, false);
}

} // namespace dovav
