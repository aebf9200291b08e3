#include "commandsmanager.h"

#include <algorithm>

#include "grammar.h"
#include "log.h"
#include "worker_thread.h"

#include <QDateTime>
#include <QThread>

CommandsManager::CommandsManager(QObject* parent)
    : QObject(parent)
{
    installParsers();
    mThread = new QThread;
    moveToThread(mThread);
    connect(mThread, &QThread::started, this, &CommandsManager::onStarted);
    connect(this, &CommandsManager::exit, mThread, &QThread::quit);
    mThread->start(QThread::NormalPriority);
}

CommandsManager::CommandsManager(WithoutThread, QObject* parent)
    : QObject(parent)
{
    installParsers();
}

CommandsManager::~CommandsManager()
{
    zlog() << "CommandsManager destructor begin";
    if (mThread) {
        worker::requestStop(mThread);
        emit exit();
        worker::finishThread(mThread, "CommandsManager");
    }
    zlog() << "CommandsManager destructor end";
}

void CommandsManager::installParsers()
{
    const Parser none = [](Line&) { return int(NotMine); };
    mParsers = QVector<Parser>(ParserCount, none);
    mParsers[0] = [this](Line& l) { return parseSingleCmd(l.cmdData, l.sockId, l.level); };
    mParsers[1] = [this](Line& l) { return parseLogCmd(l.cmdData, l.sockId, l.level); };
    mParsers[2] = [this](Line& l) { return parseMeasLogCmd(l.cmdData, l.sockId, l.level); };
    mParsers[3] = [this](Line& l) { return parseUserLogCmd(l.cmdData, l.sockId, l.IP, l.user, l.level); };
    mParsers[4] = [this](Line& l) { return parseGetCmd(l.cmdData, l.sockId, l.level); };
    mParsers[5] = [this](Line& l) { return parseSetCmd(l.cmdData, l.sockId, l.slot, l.level); };
    mParsers[6] = [this](Line& l) { return parseUserCmd(l.cmdData, l.sockId, l.slot, l.level); };
    mParsers[7] = [this](Line& l) { return parseRegCmd(l.cmdData, l.sockId, l.slot, l.level); };
}

void CommandsManager::setParser(int position, Parser parser)
{
    if (position >= 1 && position <= ParserCount && parser)
        mParsers[position - 1] = std::move(parser);
}

void CommandsManager::onStarted()
{
    zlog() << "CommandsManager thread started";
    cardsPresent = QByteArray(19, '\0');
    cardsPresent[18] = 1;
    mTags = QVector<QVector<QString>>(TagListCount);
    mTags[TagsChans] = QVector<QString>(10);
    for (int list = TagsOutput; list < TagListCount; ++list)
        mTags[list] = QVector<QString>(20);
}

int CommandsManager::tagListOf(const QString& tableName)
{
    static const QStringList tagTables { QStringLiteral("TagsChans"), QStringLiteral("TagsOutput"),
                                         QStringLiteral("TagsDistrib_1"), QStringLiteral("TagsDistrib_2"),
                                         QStringLiteral("TagsDistrib_3") };
    return tagTables.indexOf(tableName);
}

void CommandsManager::setTag(const QString& tableName, int index, const QString& tag)
{
    const int list = tagListOf(tableName);
    if (list < 0 || list >= mTags.size() || index < 0 || index >= mTags.at(list).size()) {
        zlog() << "setTag error!! Wrong tag" << tableName << index;
        return;
    }
    mTags[list][index] = tag;
    if (mLineTicket != 0)
        mRedo << Redo { mLineTicket, list, index, tag, false, UserEntry() };
    emit sSaveTable({ QVariantList { index, tag } }, tableName);
}

void CommandsManager::onTableReaded(QList<QVariantList> lRecs, QString tableName)
{
    const bool replaces = mReplacedTables.remove(tableName);
    if (tableName == QLatin1String("Users")) {
        if (replaces)
            mapUsers.clear();
        takeUsersTable(lRecs, tableName, mapUsers);
        if (replaces)
            redoAfterTable(tableName);
        return;
    }
    const int list = tagListOf(tableName);
    if (list < 0 || list >= mTags.size())
        return;
    QVector<QString>& tags = mTags[list];
    if (replaces)
        tags.fill(QString());
    for (const QVariantList& row : lRecs) {
        if (row.size() < 2) {
            zlog() << "Db table error! " << tableName;
            continue;
        }
        const int idx = row.at(0).toInt();
        if (idx < 0 || idx >= tags.size()) {
            zlog() << "! onTableReaded " << tableName << " error!! Wrong index " << idx;
            continue;
        }
        tags[idx] = row.at(1).toString();
    }
    if (replaces)
        redoAfterTable(tableName);
}

void CommandsManager::onChangesHeld(qulonglong ticket)
{
    mChangesHeld = qMax(mChangesHeld, ticket);
    // What the tables hold is never applied again.
    mRedo.erase(std::remove_if(mRedo.begin(), mRedo.end(), [this](const Redo& r) { return r.ticket <= mChangesHeld; }),
                mRedo.end());
}

void CommandsManager::onTableResent(QList<QVariantList> lRecs, QString tableName)
{
    mReplacedTables.insert(tableName);
    onTableReaded(lRecs, tableName);
}

void CommandsManager::redoAfterTable(const QString& tableName)
{
    const int list = tagListOf(tableName);
    for (const Redo& r : qAsConst(mRedo)) {
        if (r.ticket <= mChangesHeld || r.list != list)
            continue;
        if (list >= 0) {
            if (list < mTags.size() && r.index >= 0 && r.index < mTags.at(list).size())
                mTags[list][r.index] = r.tag;
        } else if (r.present) {
            mapUsers.insert(r.account.name, r.account);
        } else {
            mapUsers.remove(r.account.name);
        }
    }
}

void CommandsManager::onFileReplaced()
{
    // Each table of the new file replaces the old file's as it comes, so
    // that no line meets the accounts or tags half gone.
    mReplacedTables = { QStringLiteral("Users"), QStringLiteral("TagsChans"), QStringLiteral("TagsOutput"),
                        QStringLiteral("TagsDistrib_1"), QStringLiteral("TagsDistrib_2"),
                        QStringLiteral("TagsDistrib_3") };
}

void CommandsManager::onCardsActualChanged(int slot, bool isActive)
{
    if (slot < 0 || slot > 18 || cardsPresent.size() != 19) {
        zlog() << "CommandsManager onCardsActualChanged wrong slot number" << slot;
        return;
    }
    cardsPresent[slot] = isActive ? 1 : 0;
}

bool CommandsManager::isCardPresent(int slot) const
{
    return slot >= 0 && slot < cardsPresent.size() && cardsPresent.at(slot) != 0;
}

bool CommandsManager::checkSlotNumber(QString& digits)
{
    return grammar::checkSlotNumber(digits);
}

void CommandsManager::onParseData(QString cmdData, qintptr sockId, QString user, QString IP)
{
    Line line;
    line.cmdData = cmdData;
    line.sockId = sockId;
    line.user = user;
    line.IP = IP;
    const auto account = mapUsers.constFind(user);
    if (account != mapUsers.constEnd()) {
        line.level = account->level;
    } else {
        line.level = -1;
        zlog() << "CommandsManager onParseData wrong user " << user;
    }

    mLine = line;
    mLineTicket = 0;
    mLineEffectWaits = false;
    mLineLogged = false;
    for (int position = 1; position <= ParserCount; ++position) {
        Line attempt = line; // each parser gets its own copy of the line
        attempt.slot = -1;
        const int result = mParsers.at(position - 1)(attempt);
        if (result == NotMine)
            continue;
        const bool logged = (position == 6 || position == 7) ? result == Handled : position == 8;
        if (logged && !mLineLogged)
            writeUserLog(cmdData, user, attempt.slot, IP);
        endStoredChange(logged || mLineLogged);
        emit sLineParsed(sockId);
        return;
    }
    zlog() << "Unknown command " << grammar::maskedForDebug(cmdData);
    emit sendResult(sockId, cmdData, tr("Unknown command!"), true, true);
    emit sLineParsed(sockId);
}

void CommandsManager::writeUserLog(const QString& cmdData, const QString& user, int slot, const QString& IP)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch() / 1000;
    const QVariantList row { now, slot, user, 1, IP, grammar::maskedForUserLog(cmdData) };
    emit sSaveTable({ row }, QStringLiteral("UserLog"));
}

void CommandsManager::writeLineRow(int slot, bool logged, bool answerAtOnce)
{
    if (!logged || mLineLogged)
        return;
    writeUserLog(mLine.cmdData, mLine.user, slot, mLine.IP);
    mLineLogged = true;
    // A line whose only stored effect is this row is answered once the row
    // is stored too, and with the error when it is refused. It is no change
    // of the accounts, tags, levels or parameters: it counts against no
    // bound of changes not stored (a change of the line takes a ticket of
    // its own after).
    if (mLineTicket == 0 && !answerAtOnce)
        mLineTicket = ++mLastTicket;
}

void CommandsManager::beginStoredChange()
{
    mLineTicket = ++mLastTicket;
    mUnstored.insert(mLineTicket, mLine.sockId);
    ++mUnstoredOf[mLine.sockId];
}

bool CommandsManager::refusesUnstoredChange(qintptr sockId, const QString& cmdData)
{
    if (mUnstored.size() < MaxUnstoredChanges && mUnstoredOf.value(sockId) < MaxUnstoredPerSession)
        return false;
    zlog() << "Change refused, changes not stored yet:" << mUnstoredOf.value(sockId) << "of the session,"
           << mUnstored.size() << "in all";
    emit sendResult(sockId, cmdData, unstoredRefusal(), true, true);
    return true;
}

void CommandsManager::endStoredChange(bool wroteRow)
{
    // A line that wrote a row but holds no answer ends with mark 0, so that
    // a refusal of its row is not held against the next line's change.
    if (mLineTicket == 0 && !wroteRow)
        return;
    emit sStoreMark(mLineTicket);
    mLineTicket = 0;
}

void CommandsManager::answer(qintptr sockId, const QString& cmd, const QString& msg, bool bAddNewLine,
                             bool bWelcomeStr)
{
    if (mLineTicket != 0)
        emit sendStoredResult(sockId, mLineTicket, cmd, msg, bAddNewLine, bWelcomeStr, mLineEffectWaits);
    else
        emit sendResult(sockId, cmd, msg, bAddNewLine, bWelcomeStr);
}

void CommandsManager::onLogin(qintptr sockId, QString sData, QString user, int status)
{
    bool bRes = false;
    qint64 blockTo = 0;
    if (status == 0) {
        const auto account = mapUsers.constFind(sData);
        bRes = account != mapUsers.constEnd();
        blockTo = bRes ? account->blockTo : 0;
    } else if (status == 1) {
        // A name without an account never logs in, whatever the password: it
        // may have been deleted between the name step and this one.
        const auto account = mapUsers.constFind(user);
        bRes = account != mapUsers.constEnd() && sData == account->passwd;
    }
    const int level = mapUsers.value(user).level;
    emit sLoginResult(sockId, sData, bRes, blockTo, level);
}

void CommandsManager::onSetUserParams(qintptr /*sockId*/, QString user, QString /*newPass*/, int /*level*/,
                                      qlonglong tm1)
{
    // Only the sessions' lockout after wrong passwords comes this way.
    const auto account = mapUsers.find(user);
    if (account != mapUsers.end()) {
        account->blockTo = tm1;
        account->lockout = true;
    }
}

bool CommandsManager::movesNetwork(const QString& addr, const QString& netmask, int port, const QString& gateway)
{
    return !addr.isEmpty() || !netmask.isEmpty() || port > 0 || !gateway.isEmpty();
}

void CommandsManager::announceServerParams(const QString& name, const QString& addr, const QString& netmask,
                                           int port, const QString& gateway)
{
    if (mLineTicket == 0 || !movesNetwork(addr, netmask, port, gateway)) {
        emit sSendServerParams(name, addr, netmask, port, -1, gateway);
        return;
    }
    // The server moves, and the board's network changes, only once the
    // change is stored; a new device name takes effect at once.
    Announcement a;
    a.ticket = mLineTicket;
    a.name = name;
    a.addr = addr;
    a.netmask = netmask;
    a.port = port;
    a.gateway = gateway;
    mAnnouncements << a;
}

void CommandsManager::onStored(qulonglong ticket, bool isStored)
{
    // Stored: every change up to `ticket`, which is no longer waiting.
    // A change stored is in every table read after; one refused is never
    // applied again.
    mRedo.erase(std::remove_if(mRedo.begin(), mRedo.end(),
                               [&](const Redo& r) { return isStored ? r.ticket <= ticket : r.ticket == ticket; }),
                mRedo.end());
    if (isStored) {
        for (auto it = mUnstored.begin(); it != mUnstored.end() && it.key() <= ticket;) {
            auto count = mUnstoredOf.find(it.value());
            if (count != mUnstoredOf.end() && --count.value() <= 0)
                mUnstoredOf.erase(count);
            it = mUnstored.erase(it);
        }
    }
    emit sStored(ticket, isStored);
    if (!isStored) {
        // Rows of this change or of a later one were refused at the store's
        // cap: only log rows are, never the tag, account, level or parameter
        // rows of a change, which wait in the store's queue. The change goes
        // on counting against the bounds until they are stored, so that the
        // bounds hold that queue too. A mark of its own behind them tells
        // when they are, whatever became of the line's user-log row; one is
        // enough while it is not answered.
        const bool waits = (!mUnstored.isEmpty() && mUnstored.firstKey() <= ticket)
            || (!mAnnouncements.isEmpty() && mAnnouncements.first().ticket <= ticket);
        if (waits && mFollowUpMark <= ticket) {
            mFollowUpMark = ++mLastTicket;
            emit sStoreMark(mFollowUpMark);
        }
        return;
    }
    while (!mAnnouncements.isEmpty() && mAnnouncements.first().ticket <= ticket) {
        const Announcement a = mAnnouncements.takeFirst();
        emit sSendServerParams(a.name, a.addr, a.netmask, a.port, -1, a.gateway);
    }
}

void CommandsManager::onSendServerParams(QString name, QString addr, QString netmask, int port, int /*banThrs*/)
{
    mNetParams.name = name;
    mNetParams.addr = addr;
    mNetParams.netmask = netmask;
    mNetParams.port = port;
}
