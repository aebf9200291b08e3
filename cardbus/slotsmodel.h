#pragma once
// The card bus worker's store of per-slot facts beside the card model: which
// slots answer, the inventory line and listings last rendered for each card,
// the slot plan of "cardsConfig.json", the configuration record of every slot
// and the records of the twenty output measurement channels.
//
// A plain value owned by the card bus worker and used in its thread only.
// Getters return copies; setters replace one entry. Slots are 0..18 and are
// compared unsigned: a slot outside reads as the defaults and is ignored by
// every setter. Measurement channels are 0..19; the measurement setters
// ignore any other channel.

#include "commoncarddata.h"
#include "measrecord.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

class SlotsModel {
public:
    SlotsModel();

    bool isPresent(int slot) const;
    void setPresent(int slot, bool present);
    QString getInventory(int slot) const;
    void setInventory(int slot, const QString& line);
    void setAlarmLines(int slot, const QStringList& lines);
    // The listing without descriptions.
    void setPrm(int slot, const QStringList& lines);
    // The listing with descriptions.
    void setPar(int slot, const QStringList& lines);
    // Priority tables, stored as given (no length check).
    void setPriS(int slot, const QVector<int>& priorities);
    void setPriT(int slot, const QVector<int>& priorities);

    // The slot plan.
    bool isConfigured(int slot) const;
    QVector<bool> getConfFlags() const;
    QVector<int> getConfTypes() const;
    void setConfCard(int slot, bool configured, int cardType);
    // Every slot unconfigured with kind 0; the configuration records stay.
    void clearConfCards();
    // One line per configured slot: "A", two digits, ", ", the kind's name.
    QStringList getConfigList() const;
    static QString cardTypeName(int cardType);

    // Configuration records.
    CommonCardData getCardData(int slot) const;
    void setCardData(int slot, const CommonCardData& data);
    // Every record back to the default.
    void clearCardData();

    // Measurements. setMeasRecord replaces the whole record, counters and
    // flag included, and takes the TDEV values from the record's words.
    void setMeasRecord(int chan, const MeasRecord& record);
    // A refresh: updateCounter += 10 (0 once above 1000), checkCounter the same.
    void measUpdated(int chan);
    void setMeasValid(int chan, bool valid);
    // Once a second: a record not refreshed for more than 20 checks turns
    // invalid and keeps its values.
    void checkMeasTimeout();
    // Three rows (TDEV, MTIE, df_F) per valid record, in channel order.
    QList<MeasLogRow> getMeasLogRows(qint64 time) const;
    // The TDEV, MTIE and df_F lines of the valid records: always three lists.
    QList<QStringList> getMeasStat() const;

private:
    friend class TestSlotsModel;
    friend class TestMeasurements;
    friend class TestChangeReport;
    friend class TestInputGenReplies;
    friend class TestOutputState;
    friend class TestPortProcessDispatch;
    friend class TestPortProcessPolling;
    friend class TestPortProcessSecondTick;
    friend class TestPortProcessIndication;

    static bool isSlot(int slot);
    static bool isChannel(int chan);

    QVector<bool> vectPresent;
    QVector<QString> vectInventory;
    QVector<QStringList> vectAlarmLines;
    QVector<QStringList> vectPrm;
    QVector<QStringList> vectPar;
    QVector<QVector<int>> vectPriS;
    QVector<QVector<int>> vectPriT;
    // Lists: their entries are large and held apart.
    QList<MeasRecord> vectMeas;
    QVector<bool> vectConfigured;
    QVector<int> vectConfTypes;
    QList<CommonCardData> vectCardData;
};
