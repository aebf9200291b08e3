/*
 * Drives a CommandsManager and turns the signals it emits into short text lines, so that a test
 * can compare everything one command caused as a plain list. The lambdas connected in the
 * constructor append to one shared list, which keeps the order across different signals. Parsing a
 * line clears the list, passes the line on and returns what was collected; a store result can
 * follow automatically or be given by hand. The last ticket and the last store mark are kept
 * between the signals of a line and set back to 0 before the next one.
 */
#include "chainrecorder.h"

namespace {

// The quotes and brackets keep apart what a plain join would blur: an empty list gives [] and a
// list with one empty string gives [''].
QString quoted(const QStringList& list)
{
    QStringList items;
    for (const QString& s : list)
        items << "'" + s + "'";
    return "[" + items.join(",") + "]";
}

} // namespace

// The manager is started and given its three users, with levels 0, 1 and 2, before anything is
// connected. Whatever it emits during that setup is therefore not recorded.
ChainRecorder::ChainRecorder()
{
    CommandsManager* cm = &mCm;
    cm->onStarted();
    cm->onTableReaded({ { "operator", "a", 0, 0 }, { "admin", "b", 1, 0 }, { "security", "c", 2, 0 } }, "Users");
    // Signals that carry the command text are checked against the line being parsed. mLine is read
    // when the signal arrives, not when the lambda is made, so the same connections serve each
    // later line.
    const auto mark = [this](const QString& text, const QString& cmd) {
        mEmitted << (cmd == mLine ? text : text + " (foreign text)");
    };
    QObject::connect(cm, &CommandsManager::sendResult, cm,
                     [this, mark](qintptr, QString cmd, QString msg, bool nl, bool wel) {
                         // Empty texts with both flags set stand for closing. This is tested first
                         // because the empty command would otherwise be marked as foreign text. In
                         // the other branch msg is the last argument filled in, so a %1 inside it
                         // stays as it is.
                         if (cmd.isEmpty() && msg.isEmpty() && nl && wel)
                             mEmitted << "close";
                         else
                             mark(QString("reply(%1,%2) %3").arg(int(nl)).arg(int(wel)).arg(msg), cmd);
                     });
    QObject::connect(cm, &CommandsManager::sCommand, cm,
                     [mark](qintptr, QString strData, int command, int slot, int chan, QStringList lArgs) {
                         mark(QString("cmd %1 %2 %3 %4").arg(command).arg(slot).arg(chan).arg(quoted(lArgs)),
                              strData);
                     });
    QObject::connect(cm, &CommandsManager::sGetLogs, cm,
                     [mark](qintptr, QString strData, QString table, bool bBegin, qlonglong tm1, qlonglong tm2,
                            int count, int channel) {
                         mark(QString("logs %1 %2 %3 %4 %5%6")
                                  .arg(table)
                                  .arg(tm1)
                                  .arg(tm2)
                                  .arg(count)
                                  .arg(channel)
                                  .arg(bBegin ? "" : " (bBegin false)"),
                              strData);
                     });
    QObject::connect(cm, &CommandsManager::sGetFileCmd, cm,
                     [mark](qintptr, QString strData, QString path) { mark("file " + path, strData); });
    QObject::connect(cm, &CommandsManager::sMakeConfJson, cm,
                     [mark](qintptr, QString cmd) { mark("confjson", cmd); });
    QObject::connect(cm, &CommandsManager::sUserInfo, cm,
                     [mark](qintptr, QString strData) { mark("userinfo", strData); });
    QObject::connect(cm, &CommandsManager::sGetUsers, cm,
                     [mark](qintptr, QString strData, int level) { mark(QString("users %1").arg(level), strData); });
    QObject::connect(cm, &CommandsManager::sSaveTable, cm, [this](QList<QVariantList> rows, QString table) {
        // For the UserLog table just the second value of the first row is recorded, and value()
        // yields an empty text if there is none.
        if (table == "UserLog") {
            mEmitted << "row " + rows.value(0).value(1).toString();
            return;
        }
        QStringList values;
        for (const QVariantList& row : rows) {
            QStringList items;
            // The type name goes in front of the value, so the number 1 (int:1) and the text 1
            // (QString:1) are told apart.
            for (const QVariant& v : row)
                items << QString("%1:%2").arg(v.typeName(), v.toString());
            values << "[" + items.join(",") + "]";
        }
        mEmitted << "save " + table + " " + values.join(",");
    });
    // The level change carries the ticket of its answer's place.
    QObject::connect(cm, &CommandsManager::sSetNewLevel, cm,
                     [this, mark](qintptr, QString strData, int cardType, int errID, int newLev, int mask, int reset,
                                  qulonglong ticket) {
                         // The ticket is compared with that of the latest held answer, so the
                         // answer or its place has to be emitted before the level change. The
                         // check is made only while holds are shown.
                         const QString other = mShowHolds && ticket != mTicket ? " (other ticket)" : "";
                         mark(QString("level %1 %2 %3 %4 %5%6")
                                  .arg(cardType)
                                  .arg(errID)
                                  .arg(newLev)
                                  .arg(mask)
                                  .arg(reset)
                                  .arg(other),
                              strData);
                     });
    QObject::connect(cm, &CommandsManager::sLoginsChanged, cm,
                     [this](bool add, QString user, QString password, int level, qlonglong blockTo) {
                         mEmitted << QString("logins %1 %2 '%3' %4 %5")
                                         .arg(add ? "add" : "remove", user, password)
                                         .arg(level)
                                         .arg(blockTo);
                     });
    QObject::connect(cm, &CommandsManager::sSetUserParams, cm,
                     [this](qintptr, QString user, QString password, int level, qlonglong tm1) {
                         mEmitted << QString("params %1 '%2' %3 %4").arg(user, password).arg(level).arg(tm1);
                     });
    QObject::connect(cm, &CommandsManager::sDeleteFromTable, cm,
                     [this](QString table, QString name) { mEmitted << "delete " + table + " " + name; });
    QObject::connect(cm, &CommandsManager::sUARTwrite, cm,
                     [this](QByteArray frame) { mEmitted << "frame " + frame.toHex(' ').toUpper(); });
    QObject::connect(cm, &CommandsManager::sFcReset, cm, [this] { mEmitted << "fcreset"; });
    QObject::connect(cm, &CommandsManager::sMeasReset, cm,
                     [this](int chan) { mEmitted << QString("measreset %1").arg(chan); });
    QObject::connect(cm, &CommandsManager::sClearTable, cm, [this](QString table, qlonglong tmTo) {
        mEmitted << QString("clear '%1' %2").arg(table).arg(tmTo);
    });
    QObject::connect(cm, &CommandsManager::sSetFileCmd, cm,
                     [this](qintptr, QString path) { mEmitted << "setfile " + path; });
    QObject::connect(cm, &CommandsManager::sSetServerParams, cm,
                     [this](qintptr, QString name, QString addr, QString netmask, int port, bool banThrs,
                            QString gateway) {
                         // banThrs is mentioned here only when it is set, whereas the announce
                         // line below prints it as a number each time.
                         mEmitted << QString("store '%1' '%2' '%3' %4 '%5'%6")
                                         .arg(name, addr, netmask)
                                         .arg(port)
                                         .arg(gateway, banThrs ? " (banThrs)" : "");
                     });
    QObject::connect(cm, &CommandsManager::sSendServerParams, cm,
                     [this](QString name, QString addr, QString netmask, int port, int banThrs, QString gateway) {
                         mEmitted << QString("announce '%1' '%2' '%3' %4 '%5' %6")
                                         .arg(name, addr, netmask)
                                         .arg(port)
                                         .arg(gateway)
                                         .arg(banThrs);
                     });
    // The answers of a change held for the store, and the change's mark,
    // which must carry the same ticket.
    QObject::connect(cm, &CommandsManager::sendStoredResult, cm,
                     [this, mark](qintptr, qulonglong ticket, QString cmd, QString msg, bool nl, bool wel) {
                         mTicket = ticket;
                         // Without mShowHolds a held answer reads exactly like a direct one, so
                         // the same expected list fits both ways of answering.
                         const QString held = mShowHolds ? QStringLiteral("held ") : QString();
                         if (cmd.isEmpty() && msg.isEmpty() && nl && wel)
                             mEmitted << held + "close";
                         else
                             mark(QString("%1reply(%2,%3) %4").arg(held).arg(int(nl)).arg(int(wel)).arg(msg), cmd);
                     });
    QObject::connect(cm, &CommandsManager::sendAwaitedResult, cm, [this, mark](qintptr, qulonglong ticket, QString cmd) {
        mTicket = ticket;
        if (mShowHolds)
            mark(QStringLiteral("held place"), cmd);
    });
    QObject::connect(cm, &CommandsManager::sStoreMark, cm, [this](qulonglong ticket) {
        if (ticket == 0) // a line that wrote a row but holds no answer
            return;
        // The latest mark other than 0 is kept for parse(), which reports that one as stored. A
        // mark that comes before any held answer finds mTicket at 0 and counts as matching.
        mMark = ticket;
        if (mShowHolds)
            mEmitted << (mTicket == 0 || ticket == mTicket ? QString("mark") : QString("mark (other ticket)"));
    });
    QObject::connect(cm, &CommandsManager::sBanThrs, cm, [this](bool isOn, bool isSend) {
        mEmitted << QString("ban %1 %2").arg(int(isOn)).arg(int(isSend));
    });
}

// Everything left from the previous line is cleared before the manager sees the new one; an old
// mMark would otherwise be stored a second time. The fixed 9 is the connection number, which the
// recording lambdas ignore.
QStringList ChainRecorder::parse(const QString& line, const QString& user, const QString& ip)
{
    mLine = line;
    mEmitted.clear();
    mTicket = 0;
    mMark = 0;
    mCm.onParseData(line, 9, user, ip);
    // The store is confirmed after onParseData has returned, and the list is not cleared in
    // between, so lines released by the confirmation follow those of the command itself.
    if (mAutoStore && mMark != 0)
        mCm.onStored(mMark, true);
    return mEmitted;
}

// Gives the store result by hand, for success or failure, and returns just what that caused. mLine
// stays, so released answers are still checked against the last parsed line.
QStringList ChainRecorder::stored(qulonglong ticket, bool isStored)
{
    mEmitted.clear();
    mCm.onStored(ticket, isStored);
    return mEmitted;
}
