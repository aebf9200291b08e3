// Event tables and levels: the start-up tables, the level listing of one
// card kind (read code 5) and the level or mask changes that the database
// store reports. The work itself is in eventtables_fill.cpp.

#include "portprocess.h"

#include "converters.h"
#include "eventtables_fill.h"
#include "log.h"

QString PortProcess::alarmLevelToString(int level)
{
    return ::alarmLevelToString(level);
}

void PortProcess::onTableReaded(QList<QVariantList> lRecs, QString tableName)
{
    if (bDebug) {
        zlog() << "PortProcess onTableReaded begin";
        zlog() << "Table readed " << tableName;
    }
    if (mReplacedTables.remove(tableName)) {
        if (tableName == QLatin1String("Events"))
            mEventTables.eventTexts.clear();
        else
            mEventTables.eventLevels.clear();
        ++mEventTables.revision;
    }
    events::ControllerSoftware software { mSoftware, mSoftwareState };
    events::takeStartupTable(mEventTables, software, lRecs, tableName, bDebug);
    mSoftware = software.software;
    mSoftwareState = software.state;
}

void PortProcess::onFileReplaced()
{
    // Each table of the new file replaces the old file's as it comes.
    mReplacedTables = { QStringLiteral("Events"), QStringLiteral("EventLevels") };
}

void PortProcess::onCardLevReaded(qintptr sockId, QString strData, QList<QVariantList> lRecs, QString tableName,
                                  int cardType, int slot, bool isRead)
{
    Q_UNUSED(tableName)
    Q_UNUSED(cardType)
    if (bDebug)
        zlog() << "onCardLevReaded begin";
    // A listing the file could not give says so, as a log read does.
    const QStringList lines = isRead ? events::levelListing(mEventTables, lRecs)
                                     : QStringList { QStringLiteral("Error, event levels not read!") };
    emit sCommandResult(sockId, strData, slot, events::LevelListingCommand, lines);
}

void PortProcess::onLevelChanged(qintptr sockId, QString strData, bool bChanged, int cardType, int errID, int newLev,
                                 int mask, int resetMasks, qulonglong ticket)
{
    if (bDebug)
        zlog() << "PortProcess onLevelChanged begin";
    const events::LevelChange change { bChanged, cardType, errID, newLev, mask, resetMasks };
    const events::LevelChangeOutcome outcome = events::applyLevelChange(mEventTables, vectCards, change);
    if (outcome.recountAlarms)
        bRecountAlarms = true;
    emit sCommandResult(sockId, strData, BMSlot, events::LevelSetCommand, { outcome.answer }, ticket);
    if (bDebug)
        zlog() << "PortProcess onLevelChanged end";
}
