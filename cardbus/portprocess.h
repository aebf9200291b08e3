#pragma once
// The card bus worker: owns the serial card bus, the card model of the 19
// slots and the SNMP side, all in a thread of its own.

#include <QByteArray>
#include <QObject>
#include <QString>

class QElapsedTimer;
class QSerialPort;
class QThread;
class QTimer;

namespace dovav {
class AgentConfig;
}

class PortProcess : public QObject {
    Q_OBJECT
public:
    PortProcess(const QString& portName, dovav::AgentConfig* agentConfig, bool emulatorMode, int reqPeriod,
                QObject* parent = nullptr);
    ~PortProcess() override;

signals:
    void error(QString port, QString s);
    void exit();
    void slUARTwrite(QByteArray req);

public slots:
    void onStarted();

private:
    // Runs in the worker thread as its last act: closes what onStarted opened.
    void onThreadFinished();

    QString mPortName;
    QSerialPort* mSerialPort = nullptr;
    QTimer* mRequestTimer = nullptr;
    QThread* mThread = nullptr;
    QElapsedTimer* mElapsedTimer = nullptr;
    bool bPowerSlots = true;
    bool bPowerA19 = false;
    bool bPowerA20 = false;
    dovav::AgentConfig* mAgentConfig = nullptr;
    bool bSnmpAgent = false;
    int mRequestInterval = 0;
    bool bDebug = false;
    bool bEmulator = false;
    bool bMeasHoursSaved = false;
    QByteArray fwReadyFlags;
};
