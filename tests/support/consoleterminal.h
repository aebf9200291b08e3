#pragma once
// The operator's end of a serial console: a pseudo-terminal pair linked as
// the console's board device, with what the console sent read back with the
// header line's time masked.

#include "ptybus.h"

#include <QByteArray>

namespace console {

// A header line with its time masked (the mask keeps the length).
constexpr const char* MaskedHeader = "dd.MM.yyyy HH:mm:ss, ZOR-003, SSU\r\n";

QByteArray masked(const QByteArray& bytes);
QByteArray prompt(const QByteArray& user);

} // namespace console

class ConsoleTerminal {
public:
    ConsoleTerminal(const Sandbox& sandbox, const QString& device);

    // The board's name of the device ("ttymxc0").
    const QString& device() const { return mDevice; }

    // Links a new line as the device, forgetting what the old one received.
    bool plugIn();
    // The next plugIn() links a line without socat (PtyBus::setDirect).
    void setDirect(bool direct) { mBus.setDirect(direct); }
    // Ends the line like a pulled cable.
    void unplug();
    bool send(const QByteArray& bytes);
    // What the line takes of `bytes` at once (PtyBus::writeSome).
    int sendSome(const QByteArray& bytes) { return mBus.writeSome(bytes); }
    // Serves events until the line takes bytes again (PtyBus::waitWritable).
    bool waitWritable(int timeoutMs) { return mBus.waitWritable(timeoutMs); }

    // Everything up to and including `text` (time masked), taken off the
    // input; all that arrived when it does not come in time.
    QByteArray readUntil(const QByteArray& text, int timeoutMs = 15000);
    // What arrives within `ms`, with what waited.
    QByteArray readFor(int ms);

    // A command line and its reply up to the user's prompt.
    QByteArray ask(const QByteArray& line, const QByteArray& user);
    // The dialogue one step at a time: name, its echo, password, prompt.
    bool logIn(const QByteArray& user, const QByteArray& password);
    bool logOut();

private:
    QString mDevice;
    PtyBus mBus;
    QByteArray mReceived;
};
