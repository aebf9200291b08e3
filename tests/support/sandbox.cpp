/*
 * Creates a temporary folder tree and points programs at it through SSU_ROOT and SSU_APP_DIR.
 * QTemporaryDir removes the tree together with the object, so a Sandbox must outlive whatever uses
 * its paths.
 */
#include "sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

Sandbox::Sandbox()
    : mDir(QDir::tempPath() + QStringLiteral("/zor-sandbox-XXXXXX"))
{
    if (!mDir.isValid())
        return;
    QDir root(mDir.path());
    root.mkpath(QStringLiteral("dev"));
    root.mkpath(QStringLiteral("etc/network"));
    root.mkpath(QStringLiteral("app"));
}

void Sandbox::applyToEnvironment() const
{
    // These settings are process-wide and outlast the object; a second sandbox's call replaces
    // them.
    qputenv("SSU_ROOT", root().toLocal8Bit());
    qputenv("SSU_APP_DIR", appDir().toLocal8Bit());
}

QProcessEnvironment Sandbox::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SSU_ROOT"), root());
    env.insert(QStringLiteral("SSU_APP_DIR"), appDir());
    return env;
}

bool Sandbox::writeFile(const QString& relative, const QByteArray& bytes) const
{
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

QByteArray Sandbox::readFile(const QString& relative) const
{
    QFile file(path(relative));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // An empty file and one that cannot be opened give the same result.
    return file.readAll();
}

QStringList Sandbox::commandsLog() const
{
    const QString text = QString::fromUtf8(readFile(QStringLiteral("commands.log")));
    QStringList lines = text.split(QLatin1Char('\n'));
    // Text ending in a newline splits into one empty last piece: "a\nb\n" gives "a", "b" and "".
    // An empty or absent log thus becomes an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
