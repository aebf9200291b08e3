#pragma once
// One operator session on a serial console, in a thread of its own.

#include <QObject>
#include <QString>

class QSerialPort;
class QThread;

class ConsoleProcess : public QObject {
    Q_OBJECT
public:
    ConsoleProcess(const QString& portName, qintptr sockId, bool emulatorMode, QObject* parent = nullptr);
    ~ConsoleProcess() override;

signals:
    void error(QString port, QString s);
    void exit();

public slots:
    void onStarted();

private:
    // Runs in the console thread as its last act: closes the port.
    void onThreadFinished();

    QSerialPort* mPort = nullptr;
    QString mPortName;
    QThread* mThread = nullptr;
    bool bDebug = false;
    bool emulatorMode = false;
    qintptr sockId = 0;
};
