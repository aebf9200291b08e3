#pragma once
// A GNSS card for tests, in one slot of a pseudo-terminal card bus.
//
// FakeGnssStore is its memory and its answers, with no I/O: the numbered
// network configurations it holds (2 ports x 16 numbers x 3 groups NET, NTP,
// PTP, each a valid flag and the parts written to it) and the 69h frames it
// answers to the controller's sub-command 30h:
// - 77 06 08 s 30 a (20h + k), a read of group k: the group's parts (NET 4,
//   NTP 1, PTP 8), each 77 N 69 s a (k, or k + 10h when valid) and the
//   written frame's bytes from byte 7 on, without its CRC; a part never
//   written carries zero data (NET parts 0-2 four bytes, part 3 one; NTP five;
//   PTP four);
// - 77 06 08 s 30 a (10h + k), a clear: the group is emptied (a clear of NET
//   empties all three groups of the configuration) and acknowledged with
//   77 05 69 s a (A0h + k);
// - 77 N 08 s 30 a k ..., a write part: kept; the group is stored, valid, and
//   acknowledged with F0h + k at NET part 3, at the NTP frame, at PTP part 7
//   or when the writer says the PTP parts are over (completePtpWrites).
// The address byte a is the number x 16 + the port. Every frame it gives
// carries its CRC-8.
//
// FakeGnssCard puts a store on the bus: it sends the keep-alive (the last
// part of the status cycle) every 500 ms and the frames a test gives it,
// answers what reaches its slot, ends a PTP write 100 ms after its last part,
// and records every frame it receives. It can stay silent to reads, to
// writes (it still stores them), or altogether (it then only records). With
// its antenna monitor on, it answers the first frame of each antenna record
// (77 09 56 s 00 ..) with the monitor's thresholds 77 08 57 s 00 0A 14 01 00.

#include "ptybus.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVector>

class FakeGnssStore {
public:
    enum Kind { Net = 0, Ntp = 1, Ptp = 2 };

    explicit FakeGnssStore(int slot);

    int slot() const { return mSlot; }
    void setAnswersReads(bool on) { mAnswersReads = on; }
    void setAnswersWrites(bool on) { mAnswersWrites = on; }

    // The answers to one frame from the controller, none for a frame that is
    // not a sub-command 30h for this slot, port 0 or 1.
    QList<QByteArray> take(const QByteArray& frame);
    // A PTP write has parts waiting to be stored.
    bool ptpPending() const;
    // Stores the waiting PTP writes; their acknowledgements.
    QList<QByteArray> completePtpWrites();

    bool isValid(int port, int configNum, int kind) const;
    // The stored write frames' bytes from byte 7 on, by part; empty for a
    // part never written.
    QList<QByteArray> parts(int port, int configNum, int kind) const;

private:
    struct Group {
        bool valid = false;
        QVector<QByteArray> parts; // by part number
        QVector<QByteArray> pending; // a write in progress
        bool writing = false;
    };
    static int partCount(int kind);
    Group& group(int port, int configNum, int kind);
    const Group& group(int port, int configNum, int kind) const;
    QByteArray frame(int address, int code, const QByteArray& data) const;
    QList<QByteArray> readAnswer(int address, int kind) const;
    QByteArray complete(int address, int kind);

    int mSlot;
    bool mAnswersReads = true;
    bool mAnswersWrites = true;
    QVector<Group> mGroups;
};

class FakeGnssCard : public QObject {
    Q_OBJECT
public:
    static constexpr int KeepAliveMs = 500;
    static constexpr int PtpEndMs = 100;

    FakeGnssCard(PtyBus& bus, int slot = 4);

    // Starts the keep-alive (the first one at once) and the answering; the
    // frames are served while the calling thread serves its events.
    void start();
    void stop();

    // Sends `frame` with its last byte, the CRC's place, set to the CRC-8.
    bool send(const QByteArray& frame);
    void setSilentToReads(bool on) { mStore.setAnswersReads(!on); }
    void setSilentToWrites(bool on) { mStore.setAnswersWrites(!on); }
    // No keep-alive and no answer; frames a test gives are still sent.
    void setSilent(bool on) { mSilent = on; }
    void setAntennaMonitor(bool on) { mAntennaMonitor = on; }

    // Every frame received, upper-case hex with blanks, in order.
    QStringList received() const { return mReceived; }
    // Serves events until `frame` has been received, at most `timeoutMs`.
    bool waitForReceived(const QString& frame, int timeoutMs = 10000);
    FakeGnssStore& store() { return mStore; }

private:
    void poll();
    void keepAlive();
    void endPtpWrites();
    void answer(const QList<QByteArray>& frames);

    PtyBus& mBus;
    FakeGnssStore mStore;
    bool mSilent = false;
    bool mAntennaMonitor = false;
    QByteArray mPending;
    QStringList mReceived;
    QTimer mPoll;
    QTimer mKeepAlive;
    QTimer mPtpEnd;
};
