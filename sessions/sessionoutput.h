#pragma once
// The output of one operator session, in order: reply bytes, file downloads
// and answers that wait for the store. While a download runs, or waits for
// its file (a database snapshot still in the making), whatever the session
// is given afterwards waits behind it, so no reply or alarm line lands
// inside the file's bytes: it follows the download's closing bytes (the
// caller's line end and prompt). The answer to a change the store keeps
// leaves once the store has stored it, and what the session is given
// afterwards waits behind it, so the answers keep their order. The TCP
// sessions use it on their sockets; a serial console can use it on its port.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <deque>
#include <functional>
#include <variant>

class FileSender;
class QTimer;
class QIODevice;

class SessionOutput : public QObject {
    Q_OBJECT
public:
    explicit SessionOutput(QIODevice* device, QObject* parent = nullptr);
    // Removes the temporary files of the downloads still queued or running.
    ~SessionOutput() override;

    // How long an answer waits for the store before its fallback goes.
    static constexpr int StoreWaitMs = 5000;
    // A session reads no further line while this many of its lines are at
    // the interpreter or their answers wait for the store: a script that
    // sends its lines at once is held back, a person typing never is. An
    // answer that went (stored, or the error line after the store wait)
    // holds nothing back: in a storage outage the session reads on, and the
    // interpreter refuses its changes past its own bound.
    static constexpr int MaxWaitingAnswers = 100;

    // An answer that may be written long after it was given: `head`, then
    // (when `stamped`) the header line read as it is written, then `tail`.
    // Plain bytes convert to a reply without a header line.
    struct Reply {
        Reply() = default;
        Reply(const QByteArray& bytes)
            : head(bytes)
        {
        }
        Reply(const QByteArray& before, const QByteArray& after)
            : head(before)
            , tail(after)
            , stamped(true)
        {
        }
        QByteArray head;
        QByteArray tail;
        bool stamped = false;
    };

    // Gives the header line of a reply written now (setHeaderLine()).
    void setHeaderLine(std::function<QByteArray()> headerLine) { mHeaderLine = std::move(headerLine); }

    void setStallTimeout(int ms) { mStallMs = ms; }
    void setStoreWait(int ms) { mStoreWaitMs = ms; }
    void setPartTrace(bool on) { bPartTrace = on; }

    // `bytes` to the peer: at once, or after the downloads queued before.
    void write(const QByteArray& bytes);

    // A download of the file at `path`; `after` follows its bytes (or
    // stands alone when it cannot be opened); the traces, when not empty,
    // are written as the download starts and ends. A temporary file is
    // removed once sent, or when the output ends first.
    void queueFile(const QString& path, const QByteArray& after, const QString& traceBefore = QString(),
                   const QString& traceAfter = QString(), bool temporary = false);
    // A download whose file is made only when its turn comes: fileWanted()
    // asks for it then, and setFile() gives it. So one session never holds
    // more than one such file at a time. Returns the download's ticket.
    int queueDownload(const QByteArray& after, const QString& traceBefore = QString(),
                      const QString& traceAfter = QString());
    // The file of download `ticket`; an empty path sends `after` alone.
    // False when no download waits for that ticket (after a stall): the
    // caller keeps the file.
    bool setFile(int ticket, const QString& path, bool temporary);

    // `bytes` once the store has stored change `ticket` (stored()), or
    // `fallback` in their place when it has not within the store wait.
    void writeWhenStored(qulonglong ticket, const Reply& bytes, const Reply& fallback);
    // The store has stored every change up to `ticket` (isStored), or has
    // refused change `ticket` (not isStored: its answers' fallbacks go).
    void stored(qulonglong ticket, bool isStored);

    // A place for the answer to change `ticket` that another worker gives
    // once the store has taken the change (fill()); `fallback` goes in its
    // place when none has come within the store wait.
    void awaitAnswer(qulonglong ticket, const Reply& fallback);
    // What fill() did with an answer: it took the place that waits for its
    // ticket; it was dropped, as no place waits for that ticket any more
    // (its fallback went, or it was answered already) or ever did; or it
    // has no ticket (no place was kept: the caller writes it as it is).
    enum class Fill { Placed, Dropped, NoPlace };
    Fill fill(qulonglong ticket, const Reply& bytes);

    // A download runs or waits.
    bool isBusy() const;
    // Answers that wait for the store (or for the card bus link) and have
    // not gone yet.
    int waitingAnswers() const { return mQueue.count<HeldAnswer>() + mQueue.count<AwaitedPlace>(); }
    // The store has stored change `ticket` (and not refused it).
    bool isStored(qulonglong ticket) const;
    // Bytes written now would wait: a download or an answer waits.
    bool isHolding() const { return !mQueue.isEmpty(); }
    // The bytes the peer has not taken yet: those in the device's write
    // buffer and those written behind a download or a held answer (the
    // held answers themselves, as many as their bound allows, not counted;
    // nor, while a download runs, the device's buffer, which then holds its
    // part of the file, bounded by the download itself).
    qint64 heldBytes() const;

signals:
    // Download `ticket` has come to the head of the output: its file is
    // wanted now (emitted once, possibly from inside queueDownload()).
    void fileWanted(int ticket);
    // The peer took no byte for the stall time: the download ended there,
    // everything behind it is dropped, and the session should end.
    void stalled();
    // The last download has ended and the bytes held behind it are written.
    void drained();
    // Answers that waited for the store have gone (their own or the error
    // line): a session that stopped reading for them may read on.
    void answersWent();

private:
    // The queue's items, one kind each.
    // Bytes as they are.
    struct Write {
        QByteArray bytes;
    };
    // A file's download, then `after`.
    struct Download {
        int ticket = 0;
        QByteArray after;
        bool fileKnown = false;
        bool fileAsked = false;
        QString path;
        bool temporary = false;
        QString traceBefore;
        QString traceAfter;
    };
    // The answer to change `ticket`, or `fallback` in its place when it is
    // not settled by `deadline` (steady milliseconds).
    struct HeldAnswer {
        qulonglong ticket = 0;
        Reply bytes;
        Reply fallback;
        qint64 deadline = 0;
    };
    // A held answer whose bytes another worker gives (fill()): settled once
    // filled, whatever the store says.
    struct AwaitedPlace {
        HeldAnswer answer;
        bool filled = false;
    };
    using Item = std::variant<Write, Download, HeldAnswer, AwaitedPlace>;

    // The items in order, with how many there are of each kind: items go in
    // and out only through it, so the counts follow the queue.
    class Queue {
    public:
        bool isEmpty() const { return mItems.empty(); }
        Item& first() { return mItems.front(); }
        const std::deque<Item>& items() const { return mItems; }
        std::deque<Item>& items() { return mItems; }
        void append(Item item)
        {
            ++mCounts[item.index()];
            mBytes += writeBytes(item);
            mItems.push_back(std::move(item));
        }
        Item takeFirst()
        {
            Item item = std::move(mItems.front());
            mItems.pop_front();
            --mCounts[item.index()];
            mBytes -= writeBytes(item);
            return item;
        }
        void clear()
        {
            mItems.clear();
            mCounts.fill(0);
            mBytes = 0;
        }
        // The bytes of the plain writes queued.
        qint64 bytes() const { return mBytes; }
        template <typename Kind>
        int count() const
        {
            return mCounts[indexOf<Kind>()];
        }

    private:
        template <typename Kind, typename... Kinds>
        static constexpr std::size_t indexIn(std::variant<Kinds...>*)
        {
            std::size_t i = 0;
            ((std::is_same_v<Kind, Kinds> ? false : (++i, true)) && ...);
            return i;
        }
        template <typename Kind>
        static constexpr std::size_t indexOf()
        {
            return indexIn<Kind>(static_cast<Item*>(nullptr));
        }
        static qint64 writeBytes(const Item& item)
        {
            const auto* write = std::get_if<Write>(&item);
            return write ? write->bytes.size() : 0;
        }
        std::deque<Item> mItems;
        std::array<int, std::variant_size_v<Item>> mCounts {};
        qint64 mBytes = 0;
    };

    // The answer to change `ticket`, held for the store wait from now.
    HeldAnswer heldAnswer(qulonglong ticket, const Reply& bytes, const Reply& fallback) const;
    // The bytes of `reply` written now.
    QByteArray replyBytes(const Reply& reply) const;
    // Queues a held answer or a place; looks at the head when it is the head.
    void hold(Item item);
    // Writes the held answer or place at the head once it is settled (its
    // own bytes) or its wait has ended (its fallback); false while it waits.
    bool settleHead(const HeldAnswer& held, bool settled, bool refused);

    // Writes what the queue's head allows; starts the next download.
    void pump();
    void onSenderFinished(int outcome);
    // The head download's end: its trace, its temporary file, its `after`.
    void endDownload();
    // Drops the queue, removing its temporary files.
    void dropAll();
    void writeDevice(const QByteArray& bytes);
    // The head answer's store wait has ended.
    void storeWaitEnded();

    QPointer<QIODevice> mDevice;
    std::function<QByteArray()> mHeaderLine;
    Queue mQueue;
    FileSender* mSender = nullptr;
    int mNextTicket = 1;
    int mStallMs;
    int mStoreWaitMs = StoreWaitMs;
    QTimer* mStoreTimer = nullptr;
    // What the store has said so far: every change up to mStoredUpTo is
    // stored; the last changes it refused.
    qulonglong mStoredUpTo = 0;
    QList<qulonglong> mRefused;
    bool bPartTrace = false;
    bool bBroken = false;
    // A download has ended since the last pump: drained() is due once no
    // other download waits.
    bool mDownloadEnded = false;
};
