#pragma once
// The database store: the controller's one SQLite connection, in a thread of
// its own.

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

class QThread;

class CDatabase : public QObject {
    Q_OBJECT
public:
    CDatabase(const QString& dbPath, QObject* parent = nullptr);
    ~CDatabase() override;

    // Starts the worker thread. The owner calls it once every connection to
    // the store is made: the start-up tables leave as soon as the thread runs.
    void start();

signals:
    void exit();

public slots:
    void onStarted();

private:
    // Runs in the worker thread as its last act.
    void onThreadFinished();

    QString dbPath;
    QThread* dbThread = nullptr;
    bool bDebug = false;
};
