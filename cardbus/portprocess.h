#pragma once
// The card bus worker: owns the serial card bus, the card model of the 19
// slots and the SNMP side, all in a thread of its own. Its files are split by
// concern across cardbus/ (bus, reception, start) and cardcommands/ (frames
// and operator commands).

#include "card.h"
#include "eventtables.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <functional>

class QElapsedTimer;
class QThread;
class QTimer;
class SlotsModel;

namespace dovav {
class AgentConfig;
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
    void sendLedByte();
    void sendSlotAlarm(int index, int value);
    void sendAlarmSound(bool on);
    // Returns the frame without sending it; the caller sends it.
    QByteArray sendThreshold(int slot, int channel, int mType, int mST, int value);
    void sendBanThrs(int slot, bool isOn);
    // Generic frame: 77 (data + 3) cmd slot data; refused (no frame) above
    // 124 data bytes.
    void sendCmd(int slot, int cmd, const QByteArray& data);

    // The reply dispatcher. For now it hands every frame to the hook that a
    // test installs and takes it (1).
    int parseMsg(const QByteArray& frame, bool fromEmulator);
    void setParseHook(std::function<void(const QByteArray&, bool)> hook) { mParseHook = std::move(hook); }

    // Cuts a buffer at start bytes (see uart::splitFrames), traced with bDebug.
    QList<QByteArray> splitFrames(const QByteArray& data, char startByte) const;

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

    // Event tables and levels (portprocess_events.cpp).
    void sCommandResult(qintptr sockId, QString strData, int slot, int command, QStringList lData);
    void sGetCardEvLev(qintptr sockId, QString strData, QString tableName, int cardType, int slot);

public slots:
    void onStarted();
    // The one write path of the card bus: the frame's last byte (the
    // builders' placeholder) becomes its CRC-8.
    void onUARTwrite(QByteArray req);

    // Event tables and levels (portprocess_events.cpp), from the database
    // store: the start-up tables, the levels of one card kind, and a level
    // or mask change the store has made.
    void onCardLevReaded(qintptr sockId, QString strData, QList<QVariantList> lRecs, QString tableName, int cardType,
                         int slot);
    void onTableReaded(QList<QVariantList> lRecs, QString tableName);
    void onLevelChanged(qintptr sockId, QString strData, bool bChanged, int cardType, int errID, int newLev, int mask,
                        int resetMasks);

private slots:
    void onTimer();
    void onPortError(QSerialPort::SerialPortError error);

private:
    friend class TestPortProcessBus;
    friend class TestPortProcessSlots;
    friend class TestPortProcessEvents;

    // Runs in the worker thread as its last act: closes what onStarted opened.
    void onThreadFinished();
    // Opens the card bus, retrying every second; false when the worker is
    // asked to stop meanwhile.
    bool openPortLoop();
    QString openFailureText() const;
    // 0 written; 1 open or write failed; -1 the port reports closed after opening.
    int transaction(QByteArray frame);
    void delay(int ms);
    void readPortData();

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
    bool bSnmpAgent = false;
    int mRequestInterval = 0;
    bool bDebug = false;
    bool bDebugPort = false;
    bool bEmulator = false;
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
    QVector<int> lAlarmsAll;     // 0 MINOR, 1 MAJOR, 2 CRITICAL, 3 NOT_ALARM
    QVector<int> lAlarmsChanged; // 0 MINOR, 1 MAJOR, 2 CRITICAL
    QVector<int> lAlarmsNotConf; // 0 MINOR, 1 MAJOR, 2 CRITICAL
    int netConfGetCounter = 0;
    bool bStartupPending = true;
    bool bUpdCheckArmed = false;
    int updCheckSeconds = 0;
    QByteArray antData;
    int antOffset = 0;

    std::function<void(const QByteArray&, bool)> mParseHook;

    // Event texts, levels and masks, output thresholds: empty maps and 18
    // zeroed threshold records from construction, filled from the database.
    EventTables mEventTables;
    // The controller's own software and its update state ("Firmware", slot 100).
    QString mSoftware;
    int mSoftwareState = 0;
};
