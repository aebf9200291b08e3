#pragma once
// The board's network configuration file ("/etc/network/interfaces") and the
// IPv4 values an operator may put into it. The checks and the rewrite are
// plain text functions; readFile, isWritable and writeFile are the only I/O.

#include <QString>

namespace netconf {

// Four decimal numbers 0 to 255 separated by points, without signs, blanks
// or leading zeros ("10.0.0.1", not "10.1", "010.0.0.1" or "::1").
bool isIPv4(const QString& text);

// An IPv4 netmask in the same notation: ones, then zeros, and not 0.0.0.0.
bool isNetmask(const QString& text);

// A TCP port from 1 to 65535 written as a decimal number; `port` takes it.
bool parsePort(const QString& text, int& port);

// The text of the file with the address, netmask and gateway of interface
// `iface` replaced; an empty value leaves its line alone. Only the first
// stanza whose "iface" line reads "iface <iface> inet ..." changes; it runs
// up to the next line that begins a stanza ("iface", "auto", "allow-...",
// "mapping", "source..."). There only lines whose first word is exactly
// "address", "netmask" or "gateway" are rewritten, each as a tab, the
// keyword, a blank and the value; no line is added. False, with `out` left
// alone and the reason in `why`, when the stanza is missing, a value to write
// has no line in it, or a value holds a blank or a control character.
bool rewrite(const QString& text, const QString& iface, const QString& addr, const QString& netmask,
             const QString& gateway, QString& out, QString* why = nullptr);

// The file's bytes up to the first NUL, as UTF-8; false when it cannot be read.
bool readFile(const QString& path, QString& text);

// Whether writeFile could replace the file: the file and its folder are
// writable for this process (a read-only mount says no even to root).
bool isWritable(const QString& path);

// Writes `text` as UTF-8 into a new file beside `path` and renames it over
// `path`, keeping the old file's permissions: an interruption leaves either
// the old file or the new one, never a cut one. False when that fails; the
// old file then stays as it was.
bool writeFile(const QString& path, const QString& text);

} // namespace netconf
