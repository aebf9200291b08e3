#pragma once
// The board behind the controller: serial devices, the network configuration
// file, init scripts, the system clock, the uptime tick and the application
// directory. SSU_ROOT moves everything into a sandbox folder: devices become
// $SSU_ROOT/dev/<name>, /etc files live under $SSU_ROOT/etc, and shell
// commands are appended to $SSU_ROOT/commands.log instead of being run
// (those listed in $SSU_ROOT/failing-commands then fail).
// SSU_APP_DIR replaces the application directory.

#include <QString>
#include <functional>

namespace platform {

// The sandbox root, or an empty text on the board.
QString sandboxRoot();

// Path to open for a board serial device such as "ttymxc1".
QString serialDevicePath(const QString& deviceName);

// Path of a file below /etc, given without the leading "/etc/".
QString etcPath(const QString& relative);

// "/etc/network/interfaces" on the board.
QString networkInterfacesPath();

// The application directory: where zor, ssu.db and the card files live.
QString appDir();

// appDir() + "/" + fileName.
QString appFile(const QString& fileName);

// Runs one shell command (system() on the board; one line appended to
// commands.log in a sandbox). Returns the command's exit status; in a sandbox
// 0, or 1 for a command that begins with a line of $SSU_ROOT/failing-commands.
int runShell(const QString& command);

// "/etc/init.d/<script> <argument>", for "S40network" and "S60zor".
int runInitScript(const QString& script, const QString& argument);

// Sets the system clock from "yyyy-MM-dd HH:mm:ss" style text with
// `date -s "<text>"`, then writes it to the hardware clock with `hwclock -w -u`;
// a clock that could not be set is not written (the status of `date` is returned).
int setSystemClock(const QString& dateTimeText);

// Milliseconds since system start (the SNMP uptime source).
qint64 uptimeMs();

// Replaces the uptime source; an empty function restores the system tick.
// Tests use it to pin the tick.
void setUptimeSource(std::function<qint64()> source);

} // namespace platform
