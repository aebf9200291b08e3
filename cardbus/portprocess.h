#pragma once
// The card bus worker: owns the serial card bus, the card model of the 19
// slots and the SNMP side, all in a thread of its own. Its files are split by
// concern across cardbus/ (bus, reception, start) and cardcommands/ (frames
// and operator commands).

#include "busclock.h"
#include "card.h"
#include "eventtables.h"
#include "meascollect.h"
#include "rawdata.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <functional>

class ChangeReport;
class QElapsedTimer;
class QThread;
class QTimer;
class SlotsModel;
struct GnssConfig;

namespace dovav {
class AgentConfig;
class MibModule;
}
namespace firmware {
struct Link;
}

class PortProcess : public QObject {
    Q_OBJECT
public:
    PortProcess(const QString& portName, dovav::AgentConfig* agentConfig, bool emulatorMode, int reqPeriod,
                QObject* parent = nullptr);
    ~PortProcess() override;

    // Fixed frames (the worker's thread only). Each is written, or dropped in
    // emulator mode, when the call returns.
    void sendGetHW(int slot);
    void sendGetBMStatus();
    void sendStartCmd();
    void sendGetThrs(int slot);
    void sendGetNetConfig(int slot, int port, int configNum, int kind);
    // Writes (clear false) or clears group `kind` of a GNSS card's network
    // configuration; false when no frame went out.
    bool setGNSSNetConfig(int slot, int port, int configNum, int kind, const GnssConfig& cfg, bool clear);
    void sendLedByte();
    void sendSlotAlarm(int index, int value);
    void sendAlarmSound(bool on);
    // Returns the frame without sending it; the caller sends it.
    QByteArray sendThreshold(int slot, int channel, int mType, int mST, int value);
    void sendBanThrs(int slot, bool isOn);
    // Generic frame: 77 (data + 3) cmd slot data; refused (no frame) above
    // 124 data bytes.
    void sendCmd(int slot, int cmd, const QByteArray& data);

    // The reply dispatcher (portprocess_dispatch.cpp): every frame from a
    // card enters the card model here. 1 taken (also an id without a
    // handler), 0 refused. `fromEmulator` frames are checked for their start
    // byte and length here; the tick's frames were checked on reception. A
    // hook that a test installs sees every frame first.
    int parseMsg(const QByteArray& frame, bool fromEmulator);
    void setParseHook(std::function<void(const QByteArray&, bool)> hook) { mParseHook = std::move(hook); }

    // Card presence (portprocess_presence.cpp). appendCard makes the card of
    // a slot present with the kind given, once: true when this call did it.
    bool appendCard(int cardType, int slot);
    // The card-in event (isIn) or the card-out alarm of a slot; 1 for a slot
    // out of range, else 0.
    int CardInOut(int cardType, int slot, bool isIn);

    // Cuts a buffer at start bytes (see uart::splitFrames), traced with bDebug.
    QList<QByteArray> splitFrames(const QByteArray& data, char startByte) const;

    // Priorities and thresholds (cardcommands/portprocess_thresholds.cpp).
    // The new priority list with entry `index` set to `newPrior`, packed.
    static bool setNewPrior(int index, int newPrior, const QVector<int>& list, QByteArray& payload);
    // Copies the thresholds of `channel` to every other channel.
    void setAllThrs(int channel);
    // Threshold frames, or the all-channel frame, to every active output card.
    void onSetThrs(int channel, int mType, int mST, int newThr);
    void onAllThrsChan(quint8 channel);

    // Takes the text of "cardsConfig.json" into the slot plan of the store,
    // the configured flags of the cards and the power supply flags (see
    // cardsconfig.h).
    void readCardsConfig(const QString& text);
    // The level name of the listings; the card model's one mapping.
    static QString alarmLevelToString(int level);

signals:
    void error(QString port, QString s);
    void exit();
    void slUARTwrite(QByteArray req);
    void sCardsActualChanged(int slot, bool isActive);
    // Alarm and event lines, ready to show, for the logged-in TCP sessions.
    void sTcpAlrmMessages(QStringList msgList);
    // A configuration read from a JSON file was pushed to the cards.
    void sConfigSended();
    // "currConfig.json" was written (isReady) or not, for the request of `cmd`.
    void sConfJsonReady(qintptr sockId, QString cmd, bool isReady);
    // Rows for the database store: "EventLog" and "MeasLog".
    void sSaveTable(QList<QVariantList> lRecs, QString tableName);

    // Event tables and levels (portprocess_events.cpp).
    // `ticket`: the change an event level's answer belongs to (0 for the
    // other answers), so that the session puts it in that change's place.
    void sCommandResult(qintptr sockId, QString strData, int slot, int command, QStringList lData,
                        qulonglong ticket = 0);
    void sGetCardEvLev(qintptr sockId, QString strData, QString tableName, int cardType, int slot);
    // The result of a software update of the controller itself (slot 100).
    void sSetSoftware(int slot, QString software, int state);
    // An SNMP answer for the agent to send back (portprocess_snmp.cpp).
    bool sSNMPResponse(QHostAddress address, ushort port, QByteArray octets);

public slots:
    void onStarted();
    // The one write path of the card bus: the frame's last byte (the
    // builders' placeholder) becomes its CRC-8.
    void onUARTwrite(QByteArray req);

    // Event tables and levels (portprocess_events.cpp), from the database
    // store: the start-up tables, the levels of one card kind (or that the
    // file could not give them), and a level or mask change the store has
    // made.
    void onCardLevReaded(qintptr sockId, QString strData, QList<QVariantList> lRecs, QString tableName, int cardType,
                         int slot, bool isRead);
    void onTableReaded(QList<QVariantList> lRecs, QString tableName);
    // The database file was replaced on disk: the tables taken from the old
    // one are dropped, the new file's follow (CDatabase::sFileReplaced).
    void onFileReplaced();
    void onLevelChanged(qintptr sockId, QString strData, bool bChanged, int cardType, int errID, int newLev, int mask,
                        int resetMasks, qulonglong ticket = 0);

    // Alarm side of the shelf (portprocess_indication.cpp). The card-missing
    // alarm on the management block for every configured slot without a
    // card, with its lines to the sessions.
    void onCheckConfig();
    // Asks the active card of a redundant output or distribution pair to
    // hand over, while the passive one is synchronized.
    void onSwitchAct(int slot);
    // The measurement reset of channel `chan` to every present output card
    // (portprocess_output.cpp).
    void onMeasReset(int chan);
    // The factory reset of the shelf needs nothing here: a trace only
    // (cardcommands/portprocess_smallslots.cpp).
    void onFcReset();
    // Stops the polling (isPause) or starts it again; nothing before the poll
    // timer exists (cardcommands/portprocess_smallslots.cpp).
    void onPause(bool isPause);
    // Numbered operator commands (cardcommands/portprocess_commands.cpp):
    // checks the slot, then answers a read code through sCommandResult, or
    // asks the store for a card kind's levels (code 5), or carries out a
    // write code.
    void onCommand(qintptr sockId, QString strData, int command, int slot, int chan, QStringList lArgs);
    // The controller's network parameters, from the TCP sessions once "Params"
    // is read and from the interpreter when an operator changes them: kept by
    // the management block's record (portprocess_bmstatus.cpp).
    void onSendServerParams(QString name, QString addr, QString netmask, int port, int banThrs, QString gateway);
    // One datagram from the SNMP agent, answered through sSNMPResponse when
    // it is a request the agent serves (portprocess_snmp.cpp).
    void onSNMPReadyRead(QHostAddress address, ushort port, dovav::RawData rawData);
    // An uploaded "ssuConfig.json": read into the configuration records and
    // pushed to the configured slots, ending with sConfigSended
    // (cardcommands/portprocess_jsconfig.cpp). Started from the event loop,
    // never inside a tick, one file after the other.
    void onReadJSConfig(QString path);
    // Writes the settings the present cards report as "currConfig.json" in
    // the application directory and answers through sConfJsonReady
    // (cardcommands/portprocess_currconfig.cpp).
    void onMakeConfJson(qintptr sockId, QString cmd);
    // Small slots nothing in the system calls (cardcommands/portprocess_smallslots.cpp).
    void setReadInterval(QString port, int interval);
    void onExit(QString port, bool bAll);
    void onSetCommand(qintptr sockId, int command, int slot, int chan, QStringList lArgs);
    // Stores one threshold, or the same one for every channel (negative).
    void onThrChanged(qintptr sockId, bool bChanged, int channel, int mType, int mST, int newThr);
    // The threshold-alarm ban to every present output card, when `isSend`.
    void onBanThrs(bool isOn, bool isSend);

private slots:
    void onTimer();
    void onPortError(QSerialPort::SerialPortError error);

private:
    friend class TestPortProcessBus;
    friend class TestPortProcessSlots;
    friend class TestPortProcessEvents;
    friend class TestPortProcessDispatch;
    friend class TestPortProcessPolling;
    friend class TestPortProcessSessionLines;
    friend class TestPortProcessSecondTick;
    friend class TestPortProcessIndication;
    friend class DispatchFuzz;
    friend class TestPortProcessCommands;

    // The write codes (cardcommands/portprocess_writecodes.cpp).
    void runWriteCode(qintptr sockId, const QString& strData, int command, int slot, int chan,
                      const QStringList& lArgs);

    // Runs in the worker thread as its last act: closes what onStarted opened.
    void onThreadFinished();
    // The first call creates the SNMP agent and binds it to `addr`, UDP 5001
    // (portprocess_snmp.cpp); later calls change nothing.
    void startSnmpAgent(const QString& addr);
    // 19 empty slots but the management block in slot 18, present in the
    // card vector and in a fresh per-slot store.
    void initCardModel();
    // Opens the card bus, retrying every second; false when the worker is
    // asked to stop meanwhile.
    bool openPortLoop();
    QString openFailureText() const;
    // 0 written; 1 open or write failed; -1 the port reports closed after opening.
    int transaction(QByteArray frame);
    void delay(int ms);
    void readPortData();

    // Reply handlers (portprocess_dispatch.cpp).
    int parseCardAnnounce(const QByteArray& frame, int slot);
    int parseFpgaResponse(const QByteArray& frame, int slot);
    int parseConfirmAlarms();
    int parseEventFrame(const QByteArray& frame, int slot);
    // Sends the alarm lines that are not empty, if any remain.
    void emitAlarmLines(const QStringList& lines);

    // The two state replies, handed to the handler of the card's kind
    // (portprocess_callpoints.cpp); a kind without one takes the frame
    // without effect.
    int parseStat1(const QByteArray& frame, int slot, int cardType);
    int parseStat2(const QByteArray& frame, int slot, int cardType);
    // State replies of input and generator cards (portprocess_inputgen.cpp).
    int parseInputGenStat(const QByteArray& frame, int slot, int cardType, bool isFirst);
    int parseHwInfo(const QByteArray& frame, int slot, int cardType); // portprocess_hwinfo.cpp
    int parseBMStatus(const QByteArray& frame); // portprocess_bmstatus.cpp
    int parseSatellite(const QByteArray& frame, int slot); // portprocess_gnssdetail.cpp
    int parsePortStatistics(const QByteArray& frame, int slot); // portprocess_gnssdetail.cpp
    int parseNetConfig(const QByteArray& frame, int slot); // portprocess_netconf.cpp
    int parseBootStatus(const QByteArray& frame, int slot); // portprocess_hwinfo.cpp
    int parseAntenna(const QByteArray& frame, int slot); // portprocess_gnssdetail.cpp
    // Output and distribution cards and the measurement frames
    // (portprocess_output.cpp).
    int parseOutputStat1(const QByteArray& frame, int slot, int kind);
    int parseOutputStat2(const QByteArray& frame, int slot);
    int parseMeas(const QByteArray& frame);
    int parseOutMeas(const QByteArray& frame);
    // GNSS state replies (portprocess_gnss.cpp): the appearance step, the
    // two handlers and their emit step.
    void appendGnssCard(int slot);
    int parseGnssStat1(const QByteArray& frame, int slot);
    int parseGnssStat2(const QByteArray& frame, int slot);
    void emitGnssReport(const ChangeReport& report);
    // The event frames: decodes into the three lists (1 taken, 0 refused);
    // the dispatcher applies taken lists to the slot's card.
    int parseEventMsg(const QByteArray& frame, QList<Alarm>& lAlarms, QList<Alarm>& lEvents,
                      QList<Alarm>& lEndAlarms, bool isAlarmStart);
    void applyEventLists(int slot, const QList<Alarm>& lAlarms, const QList<Alarm>& lEvents,
                         const QList<Alarm>& lEndAlarms, bool isAlarmStart);

    // Polling (portprocess_polling.cpp, the recount in portprocess_recount.cpp,
    // the once-a-second pass in portprocess_secondtick.cpp).
    void feedNetConfQueues();
    void secondTick();
    // The pass over the present cards; returns the slots that are due a
    // hardware information request, in slot order.
    QVector<int> checkCards();
    // A present card that stopped answering leaves its slot.
    void loseCard(int slot);
    // The result of a software update, from "upd.state".
    void checkUpdState();
    // The GNSS card's read-back queue, antenna data and confirmation
    // timeouts; `isFirstGnss` for the first GNSS card of the pass.
    void checkGnssCard(int slot, bool isFirstGnss);
    // The network configuration read-back (portprocess_netconf.cpp): queues
    // the read-back of every configuration of a GNSS card; the pass's two
    // steps (queue it when the card asks for it, give up a request never
    // answered); a transfer event of one configuration group, channel =
    // port, through the change report.
    void fillNetConfReq(int slot);
    void queueNetConfReadBack(int slot);
    void checkNetConfReadTimeout(int slot);
    void checkNetConfSendTimeout(int slot);
    void sendNextNetConf(int slot);
    void emitNetConfEvent(int slot, int code, int port, int configNum, int kind);
    // Firmware for the cards that asked for it, and the antenna data of the
    // first GNSS card (cardcommands/portprocess_firmware.cpp).
    void checkFirmwareFile();
    // The whole image to one card, then its ready flag cleared.
    void sendFirmware(int slot, const QByteArray& image);
    // 1 when the record's two frames were sent, 0 when it was refused.
    int sendAntennaData(const QByteArray& record, int slot);
    // The next record of "ant.bin" to the card, and one antenna poll counted.
    void antennaStep(int slot);
    // The write path and the worker's pauses, for a download.
    firmware::Link firmwareLink();
    void saveMeasLog();
    void recountAlarms();
    void sendAlarmIndication();
    // Emulator mode (emulator.cpp): the fixed replies of five cards.
    void cardsEmul();
    void reportLongTick(qint64 ms);
    // The emulator's fixed "MeasLog" rows of channel 19.
    static QList<QVariantList> emulatorMeasRows(qint64 seconds);

    // The full configuration (cardcommands/portprocess_jsconfig.cpp).
    void readPendingJsConfigs();
    // At a tick's end and at the start: the files that came meanwhile.
    void postPendingJsConfigs();
    void readJSONconfig(const QString& path);
    void sendConfig();

    QString mPortName;
    QSerialPort* mSerialPort = nullptr;
    QTimer* mRequestTimer = nullptr;
    QThread* mThread = nullptr;
    QElapsedTimer* mElapsedTimer = nullptr;
    SlotsModel* mSlotsModel = nullptr; // made here, deleted in the worker thread
    bool bPowerSlots = true;
    bool bPowerA19 = false;
    bool bPowerA20 = false;
    dovav::AgentConfig* mAgentConfig = nullptr;
    dovav::MibModule* mMibRoot = nullptr; // the device MIB, built by the constructor
    bool bSnmpAgent = false;
    int mRequestInterval = 0;
    bool bDebug = false;
    bool bDebugPort = false;
    bool bEmulator = false;
    // Writes under way (a pause serves queued calls) and the frames other
    // workers sent meanwhile.
    int mWriteDepth = 0;
    QList<QByteArray> mQueuedFrames;
    bool bMeasHoursSaved = false;
    QByteArray fwReadyFlags;

    // The card model, index = slot; slot 18 is the management block.
    QVector<Card> vectCards;

    // Polling state, set by onStarted.
    QByteArray mPortBuffer;
    int mStatusCounter = 0;
    bool bRecountAlarms = false;
    bool bThrRequested = false;
    int thrWaitSeconds = 0;
    bool bThrReplyExpected = false;
    bool bThrReceived = false; // a threshold reply came after the last request
    meas::BlockCollect measCollect; // 3Ah blocks being received
    meas::ThrsCollect thrCollect; // 43h replies since the last request
    QVector<int> lAlarmsAll;     // 0 MINOR, 1 MAJOR, 2 CRITICAL, 3 NOT_ALARM
    QVector<int> lAlarmsChanged; // 0 MINOR, 1 MAJOR, 2 CRITICAL
    QVector<int> lAlarmsNotConf; // 0 MINOR, 1 MAJOR, 2 CRITICAL
    int netConfGetCounter = 0;
    // The quiet start: set by the start and by a reset report of the
    // management block, cleared at the end of the next once-a-second pass.
    // Meanwhile card-in events and change reports are applied to the model
    // but their event rows and lines are held back.
    bool bStartupPending = true;
    bool bInTick = false; // onTimer is running
    bool bUpdCheckArmed = false;
    int updCheckSeconds = 0;
    QStringList mJsConfigPaths; // configuration files waiting to be read
    bool bConfigPushing = false;
    QByteArray antData;
    int antOffset = 0;

    std::function<void(const QByteArray&, bool)> mParseHook;
    BusClock mClock;

    // Event texts, levels and masks, output thresholds: empty maps and 18
    // zeroed threshold records from construction, filled from the database.
    EventTables mEventTables;
    // The start-up tables that replace, rather than add to, what is held:
    // those of a database file put in place of the first (onFileReplaced).
    QSet<QString> mReplacedTables;
    // The controller's own software and its update state ("Firmware", slot 100).
    QString mSoftware;
    int mSoftwareState = 0;
};
