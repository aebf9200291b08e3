#pragma once
// The operator command interpreter, in a thread of its own.

#include <QObject>

class QThread;

class CommandsManager : public QObject {
    Q_OBJECT
public:
    explicit CommandsManager(QObject* parent = nullptr);
    ~CommandsManager() override;

signals:
    void exit();

public slots:
    void onStarted();

private:
    QThread* mThread = nullptr;
    bool bDebug = false;
};
