#pragma once
// The operator command interpreter, in a thread of its own: every command
// line a session does not handle itself runs through its parse chain, and
// every login step is checked against its accounts.

#include "logrequest.h"
#include "userentry.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <functional>

class QThread;

class CommandsManager : public QObject {
    Q_OBJECT
public:
    // Parser results.
    enum ParserResult { NotMine = 0, Handled = 1, Refused = 2 };

    // One line on its way through the parse chain.
    struct Line {
        QString cmdData;
        qintptr sockId = 0;
        QString user;
        QString IP;
        int level = -1;
        int slot = -1; // the slot a parser addressed; -1 when it set none
    };
    using Parser = std::function<int(Line&)>;
    static constexpr int ParserCount = 8;
    // Changes not stored yet (the file takes no writes) that one session may
    // have, and that all sessions together may have: a further change is
    // refused whole (nothing applied, nothing to store) with
    // unstoredRefusal(). The whole bound keeps the rows of the accounts,
    // tags, levels and parameters waiting in the store far below its cap,
    // however many sessions come and go during an outage.
    static constexpr int MaxUnstoredPerSession = 100;
    static constexpr int MaxUnstoredChanges = 10000;
    static QString unstoredRefusal()
    {
        return QStringLiteral("Error, too many changes not stored yet, change not applied!");
    }

    explicit CommandsManager(QObject* parent = nullptr);
    // Without a thread of its own: the object stays in the creating thread
    // and nothing calls onStarted (tests and the fuzzer call it themselves).
    struct WithoutThread {};
    CommandsManager(WithoutThread, QObject* parent = nullptr);
    ~CommandsManager() override;

    // Replaces the parser at chain position 1..8 (tests put stand-ins there).
    void setParser(int position, Parser parser);

    bool isCardPresent(int slot) const;
    // The account of that name, or the default entry.
    UserEntry account(const QString& name) const { return mapUsers.value(name); }
    QVector<QString> tags(int list) const { return mTags.value(list); }

signals:
    void exit();
    void sendResult(qintptr sockId, QString cmd, QString msg, bool bAddNewLine, bool bWelcomeStr);
    // The answer to a line that changed what the store keeps: the session
    // sends it once the store has stored the change (CDatabase::sStored
    // with `ticket` or a later one).
    // `effectWaits`: the change takes effect only once stored (a network
    // parameter), which the error line for a change not stored in time says.
    void sendStoredResult(qintptr sockId, qulonglong ticket, QString cmd, QString msg, bool bAddNewLine,
                          bool bWelcomeStr, bool effectWaits);
    // The answer to line `cmd` (an event level) comes from the card bus link
    // once the store has taken change `ticket`: the session keeps its place
    // among the line's neighbours, or says in time that it is not stored.
    void sendAwaitedResult(qintptr sockId, qulonglong ticket, QString cmd);
    // Every write of the change `ticket` has been sent to the store.
    void sStoreMark(qulonglong ticket);
    // The store's word (CDatabase::sStored), passed on to the sessions once
    // counted here: a session that reads on after it never meets a change of
    // its own still counted as not stored. It reaches them before the
    // network change it lets move the server, so that the held answer
    // leaves first.
    void sStored(qulonglong ticket, bool isStored);
    // The line of session `sockId` has run through the parse chain: its
    // answers and requests have left. The session counts the lines it has
    // given the interpreter by it.
    void sLineParsed(qintptr sockId);
    void sLoginResult(qintptr sockId, QString sData, bool bRes, qlonglong blockTo, int level);
    void sLoginsChanged(bool bAdd, QString user, QString password, int level, qlonglong blocksTo);
    void sUARTwrite(QByteArray request);
    void sBanThrs(bool isOn, bool isSend);
    void sSwitchAct(int slot);
    void sFcReset();
    void sMeasReset(int chan);
    void sCheckConfig();
    void sReadJSConfig(QString path);
    void sPause(bool isPause);
    void sCommand(qintptr sockId, QString strData, int command, int slot, int chan, QStringList lArgs);
    void sMakeConfJson(qintptr sockId, QString cmd);
    void sSendServerParams(QString name, QString addr, QString netmask, int port, int banThrs, QString gateway);
    void sReadTable(QString tableName);
    void sGetLogs(qintptr sockId, QString strData, QString tableName, bool bBegin, qlonglong tm1, qlonglong tm2,
                  int count, int channel);
    // `ticket`: the line's change (0: none), which the level's answer
    // carries back to the place the session keeps for it.
    void sSetNewLevel(qintptr sockId, QString strData, int cardType, int errID, int newLev, int mask,
                      int resetMasks, qulonglong ticket);
    void sDeleteFromTable(QString tableName, QString evalColumns);
    void sSetUserParams(qintptr sockId, QString user, QString newPass, int level, qlonglong tm1);
    void sSetServerParams(qintptr sockId, QString name, QString addr, QString netmask, int port, bool banThrs,
                          QString gateway);
    void sClearTable(QString tableName, qlonglong tmTo);
    void sSaveTable(QList<QVariantList> lRecs, QString tableName);
    void sBlockSignals(bool isBlock);
    void sSetSysNetworkParams(QString IP, QString Netmask);
    void sSetFileCmd(qintptr sockId, QString filePath);
    void sGetFileCmd(qintptr sockId, QString strData, QString filePath);
    void sUserInfo(qintptr sockId, QString strData);
    void sGetUsers(qintptr sockId, QString strData, int userLev);

public slots:
    void onStarted();
    void onTableReaded(QList<QVariantList> lRecs, QString tableName);
    // The database file was replaced on disk: the tables taken from the old
    // one are dropped, the new file's follow (CDatabase::sFileReplaced).
    void onFileReplaced();
    void onCardsActualChanged(int slot, bool isActive);
    void onParseData(QString cmdData, qintptr sockId, QString user, QString IP);
    void onLogin(qintptr sockId, QString sData, QString user, int status);
    // A TCP session locked the account `user` until `tm1` after wrong
    // passwords.
    void onSetUserParams(qintptr sockId, QString user, QString newPass, int level, qlonglong tm1);
    void onSendServerParams(QString name, QString addr, QString netmask, int port, int banThrs);
    // The store's word on the changes up to `ticket`: a network change
    // announced once its rows are stored, also when the line's own mark was
    // refused for its user-log row.
    void onStored(qulonglong ticket, bool isStored);
    // The tables that follow hold every change up to `ticket`: the changes
    // made after are applied again over them (CDatabase::sChangesHeld).
    void onChangesHeld(qulonglong ticket);
    // A table read again from the file after it refused rows of a change:
    // it replaces what is held (CDatabase::sTableResent).
    void onTableResent(QList<QVariantList> lRecs, QString tableName);

public:
    // The slot check of a command address: empty digits become "18"; true
    // for 00..18.
    static bool checkSlotNumber(QString& digits);

private:
    // Tag lists, in the order of their tables.
    enum TagList { TagsChans = 0, TagsOutput, TagsDistrib1, TagsDistrib2, TagsDistrib3, TagListCount };

    void installParsers();
    // Help and exit, the first parser of the chain.
    int parseSingleCmd(QString cmdData, qintptr sockId, int level);
    // The log queries, positions 2 to 4 (commandsmanager_log.cpp).
    int parseLogCmd(QString cmdData, qintptr sockId, int level);
    int parseMeasLogCmd(QString cmdData, qintptr sockId, int level);
    int parseUserLogCmd(QString cmdData, qintptr sockId, QString IP, QString user, int level);
    int parseLogQuery(logrequest::Log log, const QString& cmdData, qintptr sockId, const QString& IP,
                      const QString& user, int level);
    // The get command, position 5 (commandsmanager_get.cpp).
    int parseGetCmd(QString cmdData, qintptr sockId, int level);
    // The set command, position 6, and the register command, position 8
    // (commandsmanager_set.cpp); `slot` is the slot out-value.
    int parseSetCmd(QString cmdData, qintptr sockId, int& slot, int level);
    int parseRegCmd(QString cmdData, qintptr sockId, int& slot, int level);
    // The user account commands, position 7 (commandsmanager_user.cpp).
    int parseUserCmd(QString cmdData, qintptr sockId, int& slot, int level);
    // The tag list of a tag table, -1 for another table.
    static int tagListOf(const QString& tableName);
    // Entry `index` of the tag list of `tableName` becomes `tag`; its row
    // goes to the table.
    void setTag(const QString& tableName, int index, const QString& tag);
    // Sets the system clock from "yyyy.MM.dd-HH:mm:ss" text and restarts the
    // controller service.
    bool setSystemDateTime(const QString& dateTime);
    // A change of address, netmask, port or gateway (not only the name).
    static bool movesNetwork(const QString& addr, const QString& netmask, int port, const QString& gateway);
    // A network change to the session worker and the card bus link: at once,
    // or, for a change the store keeps, once it is stored (onStored).
    void announceServerParams(const QString& name, const QString& addr, const QString& netmask, int port,
                              const QString& gateway);
    void writeUserLog(const QString& cmdData, const QString& user, int slot, const QString& IP);
    // The user-log row of the line being parsed, when it is `logged`: it
    // leaves before the line's answers and actions, so that the row of a
    // next line, which the session worker may write itself, never comes
    // before it. Written once per line. Unless `answerAtOnce`, the line's
    // answer waits for the row to be stored (the error when it is refused);
    // a line that opens an upload is answered at once, as its client sends
    // the file only then.
    void writeLineRow(int slot, bool logged, bool answerAtOnce = false);
    // A line that changes what the store keeps gets a ticket, and its
    // answers wait for the store (answer()); the ticket's mark follows the
    // line's writes and its user-log row. A line without a ticket that wrote
    // a row (`wroteRow`) ends with mark 0.
    void beginStoredChange();
    void endStoredChange(bool wroteRow);
    // A change of session `sockId` past the bounds of changes not stored:
    // answered with the refusal; true when refused.
    bool refusesUnstoredChange(qintptr sockId, const QString& cmdData);
    // The start-up tables that replace, rather than add to, what is held:
    // those of a database file put in place of the first (onFileReplaced).
    QSet<QString> mReplacedTables;
    // An answer of the line being parsed: held for the store when the line
    // has a ticket.
    void answer(qintptr sockId, const QString& cmd, const QString& msg, bool bAddNewLine, bool bWelcomeStr);

    QThread* mThread = nullptr;
    bool bDebug = false;
    QByteArray cardsPresent;
    QVector<QVector<QString>> mTags;
    QMap<QString, UserEntry> mapUsers;
    struct NetParams {
        QString name;
        QString addr;
        QString netmask;
        int port = 0;
    } mNetParams;
    QVector<Parser> mParsers;
    // The line being parsed; its ticket (0: none) and whether its user-log
    // row is written already.
    Line mLine;
    qulonglong mLineTicket = 0;
    bool mLineEffectWaits = false;
    // Network changes announced once their change is stored, in order.
    struct Announcement {
        qulonglong ticket = 0;
        QString name, addr, netmask, gateway;
        int port = -1;
    };
    QList<Announcement> mAnnouncements;
    // The last mark sent on a refusal while network changes wait (0: none).
    qulonglong mFollowUpMark = 0;
    bool mLineLogged = false;
    qulonglong mLastTicket = 0;
    // The changes the store has not stored yet: ticket -> session, and
    // their count per session.
    QMap<qulonglong, qintptr> mUnstored;
    QHash<qintptr, int> mUnstoredOf;
    // What a change with a ticket left in memory, until a table read after
    // its mark holds it (or it is stored or refused): a tag list's entry, or
    // an account (absent: `present` false).
    struct Redo {
        qulonglong ticket = 0;
        int list = -1; // a tag list; -1: an account
        int index = 0;
        QString tag;
        bool present = false;
        UserEntry account;
    };
    QList<Redo> mRedo;
    // The last change the tables read after a replaced file or a refusal hold.
    qulonglong mChangesHeld = 0;
    // Applies again over table `tableName`, just taken, the changes after
    // mChangesHeld.
    void redoAfterTable(const QString& tableName);
};
