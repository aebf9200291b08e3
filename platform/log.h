#pragma once
// The controller's one log channel: Qt's debug stream, items separated by one
// blank, texts written without quotes.

#include <QDebug>

inline QDebug zlog()
{
    return QMessageLogger().debug().noquote();
}
