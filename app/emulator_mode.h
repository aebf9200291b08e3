#pragma once

#include <QStringList>

// The emulator runs when the first argument after the program path begins
// with "emul" (case-sensitive); later arguments do not count.
inline bool emulatorModeRequested(const QStringList& arguments)
{
    return arguments.size() > 1 && arguments.at(1).startsWith(QLatin1String("emul"));
}
