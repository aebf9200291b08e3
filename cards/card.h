#pragma once
// The record of one slot of the rack. The card bus worker keeps 19 of them by
// value, indexed by slot; slot 18 is the controller's own management block.
// Every record holds all five per-kind parts; only the part of the record's
// kind carries meaning. Plain value code: no I/O, no thread.

#include "alarm.h"
#include "alarmlist.h"
#include "bmcard.h"
#include "cardtypes.h"
#include "eventtables.h"
#include "generatorcard.h"
#include "gnsscard.h"
#include "inputcard.h"
#include "outputcard.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <limits>

class Card {
public:
    Card();
    Card(const Card&) = default;
    Card(Card&&) = default;
    Card& operator=(const Card&) = default;
    Card& operator=(Card&&) = default;
    virtual ~Card();

    // Converters that read nothing of a record.
    // The kind's name through the translation function; empty for no kind.
    static QString cardTypeName(int type);
    // The level's name, as alarmLevelToString gives it.
    static QString alarmLevelName(int level);
    // "A" and the slot in decimal, padded with "0" to two characters: A05,
    // A18, A-1. Longer numbers are not cut.
    static QString slotToAddress(int slot);

    // The card has left the slot: resets the part of its kind and returns the
    // record to no card. configured, the boot and firmware fields, bmSW and
    // the management block part keep their values.
    void reset();

    int getSlot() const { return slot; }
    int getType() const { return type; }
    QString getSN() const { return SN; }
    QString getSW() const { return SW; }
    QString getHW() const { return HW; }
    void setSN(const QString& text);
    void setSW(const QString& text);
    void setHW(const QString& text);
    int getPollCount() const { return polls; }
    void incPollCount() { ++polls; }
    int getReplyCount() const { return replies; }
    // One more reply, wrapping to 0 after 1000; the polls restart from it.
    void incReplyCount();
    // Polls since the last reply.
    int getLostReplies() const { return polls - replies; }
    bool isAnswered() const { return answered; }
    bool hasHwInfo() const { return hwInfo; }
    void setHwInfo(bool value) { hwInfo = value; }
    QString getBmSW() const { return bmSW; }

    // The inventory line: address, kind name, and the version items of the
    // kind.
    QString getInventory() const;
    // Three lines: kind name with ", SW ", version and date; "BLState n";
    // "Progress n".
    QStringList getFirmwareState() const;
    // Address, kind name, SN, then the values of the part of the kind.
    QStringList getJSONparams_Current() const;

    // The alarm list (cardalarms.cpp). Level and mask come from the tables by
    // (code, kind); a pair without an entry is CRITICAL and unmasked.
    //
    // Applies one start or end: 0 appended, 1 start of an alarm already
    // running, 2 alarm ended, -1 end of an alarm that is not running.
    int appendAlarm(bool isStart, const Alarm& event);
    // With a level other than -1, marks every alarm of the code changed and
    // not confirmed.
    void renewAlarms(int code, int newLevel, int newMask);
    // Configured card only: every unmasked alarm becomes confirmed.
    void confirmAlarms(const EventTables& tables);
    // Appends the counts of this card: totals MINOR, MAJOR, CRITICAL,
    // NOT_ALARM; changed and unconfirmed MINOR, MAJOR, CRITICAL (the
    // AlarmCounter order). Clears the changed flag of the alarms counted.
    void countAlarms(const EventTables& tables, QList<int>& totals, QList<int>& changed, QList<int>& unconfirmed);
    // Removes ended alarms; confirmed unmasked ones of a configured card leave
    // an "EventLog" row. clearAll then empties the list without rows.
    void removeEndedAlarms(QList<QVariantList>& rows, const EventTables& tables, bool clearAll);
    // The card has left its slot: every running alarm ends at `endTime`, and
    // the whole list leaves with one "EventLog" row per alarm, confirmed or
    // not, with its own start and end. Masked alarms, and every alarm of a
    // card outside the configuration, leave without a row. With a code range
    // only the alarms of codes firstCode..lastCode leave; the others stay.
    void removeAllAlarms(QList<QVariantList>& rows, const EventTables& tables, qint64 endTime,
                         int firstCode = std::numeric_limits<int>::min(),
                         int lastCode = std::numeric_limits<int>::max());
    // The combiner was switched off: every combiner alarm (430-437) leaves as
    // removeAllAlarms lets them, running ones ended at `endTime`.
    void removeCombinerAlarms(QList<QVariantList>& rows, const EventTables& tables, qint64 endTime);
    // The "EventLog" row of an alarm with the given times; empty for a card
    // that is not configured.
    EventLogRow getEventLogRow(const Alarm& alarm, qint64 start, qint64 end) const;
    // The line announcing an alarm (time or "TRAP", address, kind, text, code,
    // level, channel, text); empty for a card that is not configured.
    QString getAlarmMessage(const Alarm& alarm, const EventTables& tables, bool isEnd, bool isTrap) const;
    // The line of the current alarm listing, for any card.
    QString getCurrAlarmMessage(const Alarm& alarm, const EventTables& tables, bool isEnded) const;
    QStringList getAlarmMessages(const EventTables& tables) const;
    QStringList getCurrAlarmMessages(const EventTables& tables) const;

    bool present = false; // a card is in the slot
    int type = CardNone; // CardType
    int slot = -1; // 0..18, -1 for no card
    QString address; // operator address of the slot
    bool answered = false; // a status cycle completed since append or reset
    bool configured = false; // listed in the cards configuration file
    InputCard inputPart;
    GeneratorCard generatorPart;
    OutputCard outputPart;
    BMCard bmPart;
    GNSSCard gnssPart;
    // Boot status reply; 0, an empty version and a null date before the first.
    int blCardType = 0;
    QDate fwDate;
    int fwDay = 0;
    int fwMonth = 0;
    int fwYear = 0;
    int fwMinor = 0;
    int fwMajor = 0;
    QString fwVersion;
    int BLState = 0;
    int Progress = 0;
    // Hardware information reply.
    QString SN;
    QString SW;
    QString HW;
    QString bmSW; // the controller's own software version
    AlarmList alarms;
    int polls = 0; // polls since the last reply
    int replies = 0; // replies, 0..1000
    bool hwInfo = false; // the hardware information reply has been taken

private:
    bool isManagementBlock() const { return type == CardBM; }
    // A copy of the alarm with the card's slot and kind, except on the
    // management block, whose list keeps the raiser's.
    Alarm withCardSlotAndKind(const Alarm& alarm) const;
    // Items 2 to 8 of an alarm line, the code's text with or without "END ".
    QStringList alarmItems(const Alarm& alarm, const EventTables& tables, bool isEnd) const;
    static bool isMasked(const Alarm& alarm, const EventTables& tables);

    // The lines of getAlarmMessages for the first alarms of the list, as
    // last built. The list's own operations keep them; any other change of
    // the list, of the tables or of the card builds them again.
    struct AlarmLines {
        QStringList lines;
        quint64 revision = ~quint64(0); // of the alarm list
        const EventTables* tables = nullptr;
        quint64 tablesRevision = 0;
        int texts = -1; // entries of the tables
        int levels = -1;
        bool configured = false;
        int slot = -1;
        int type = CardNone;
    };
    bool alarmLinesKept() const { return alarmLines.revision == alarms.revision(); }
    // After a kept change of the list: the lines follow it when they were in
    // step before; `removed`: positions of the alarms that left, ascending.
    void keepAlarmLines(bool kept, const QVector<int>& removed = {});
    mutable AlarmLines alarmLines;
    // The inventory line as last built and the items it was built from: a
    // card reports the same versions at every poll.
    struct InventoryItems {
        QString address, sn, sw, hw, extra[4];
        int type = -1;
        bool operator==(const InventoryItems& o) const
        {
            return type == o.type && address == o.address && sn == o.sn && sw == o.sw && hw == o.hw
                && extra[0] == o.extra[0] && extra[1] == o.extra[1] && extra[2] == o.extra[2]
                && extra[3] == o.extra[3];
        }
    };
    mutable InventoryItems inventoryItems;
    mutable QString inventoryLine;
};
