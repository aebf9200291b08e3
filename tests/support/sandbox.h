#pragma once
// A throw-away folder standing in for the board: dev/ for serial devices,
// etc/ for the network configuration, app/ as the application directory, and
// commands.log for the shell commands the controller would run.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class Sandbox {
public:
    Sandbox();

    bool isValid() const { return mDir.isValid(); }
    QString root() const { return mDir.path(); }
    QString appDir() const { return root() + QStringLiteral("/app"); }
    QString path(const QString& relative) const { return root() + QLatin1Char('/') + relative; }

    // Sets SSU_ROOT and SSU_APP_DIR in this process, for workers run in-process.
    void applyToEnvironment() const;
    // The system environment with SSU_ROOT and SSU_APP_DIR pointing here.
    QProcessEnvironment environment() const;

    bool writeFile(const QString& relative, const QByteArray& bytes) const;
    QByteArray readFile(const QString& relative) const;
    // Lines of commands.log, the shell commands that would have been run.
    QStringList commandsLog() const;

private:
    QTemporaryDir mDir;
};
