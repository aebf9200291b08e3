#pragma once
// The TCP command server and its operator sessions, in a thread of its own.

#include <QObject>
#include <QStringList>

class QThread;

class TCPprocess : public QObject {
    Q_OBJECT
public:
    explicit TCPprocess(bool emulatorMode, QObject* parent = nullptr);
    ~TCPprocess() override;

signals:
    void exit();
    void sBlockSignals(bool isBlock);

public slots:
    void onStarted();

private:
    void stopServer();

    int bStarted = 0;
    bool bDebug = false;
    QStringList cmdTypes;
    QThread* pThread = nullptr;
};
