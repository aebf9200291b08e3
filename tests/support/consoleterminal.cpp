/*
 * Plays the operator at a serial console over a pseudo-terminal. Input gathers unmasked in one
 * buffer; the read calls mask a copy and take what they return off the buffer, and the dialogue
 * helpers compare those replies exactly. Unread leftovers therefore make a later logIn() or
 * logOut() fail.
 */
#include "consoleterminal.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QString>

namespace console {

QByteArray masked(const QByteArray& bytes)
{
    // The device name is part of the pattern, so times elsewhere in the output stay as they are.
    static const QRegularExpression time("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d, ZOR-003");
    return QString::fromUtf8(bytes).replace(time, "dd.MM.yyyy HH:mm:ss, ZOR-003").toUtf8();
}

QByteArray prompt(const QByteArray& user)
{
    return user + "@SSU-> ";
}

} // namespace console

ConsoleTerminal::ConsoleTerminal(const Sandbox& sandbox, const QString& device)
    : mDevice(device)
    , mBus(sandbox, device)
{
}

bool ConsoleTerminal::plugIn()
{
    mReceived.clear();
    return mBus.start();
}

void ConsoleTerminal::unplug()
{
    mBus.stop();
}

bool ConsoleTerminal::send(const QByteArray& bytes)
{
    return mBus.write(bytes);
}

QByteArray ConsoleTerminal::readUntil(const QByteArray& text, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Masking keeps the length of a header line.
        const QByteArray m = console::masked(mReceived);
        const int at = m.indexOf(text);
        if (at >= 0) {
            mReceived.remove(0, at + text.size());
            return m.left(at + text.size());
        }
        if (deadline.hasExpired()) {
            // After a timeout the buffer is emptied, so the late reply's beginning cannot mix with
            // the next one.
            mReceived.clear();
            return m;
        }
        mReceived += mBus.readFor(20);
    }
}

QByteArray ConsoleTerminal::readFor(int ms)
{
    mReceived += mBus.readFor(ms);
    const QByteArray all = console::masked(mReceived);
    mReceived.clear();
    return all;
}

QByteArray ConsoleTerminal::ask(const QByteArray& line, const QByteArray& user)
{
    send(line + "\r");
    return readUntil(console::prompt(user));
}

bool ConsoleTerminal::logIn(const QByteArray& user, const QByteArray& password)
{
    send("\r");
    if (readUntil("Login: ") != "Login: ")
        return false;
    send(user + "\r");
    if (readUntil("Password: ") != user + "\r\nPassword: ")
        return false;
    send(password + "\r");
    // The password must not be echoed: only a line break may come before the prompt.
    return readUntil(console::prompt(user)) == "\r\n" + console::prompt(user);
}

bool ConsoleTerminal::logOut()
{
    send("exit\r");
    // The QByteArray is needed because two plain C strings cannot be joined with +.
    return readUntil(console::MaskedHeader) == QByteArray("exit\r\n") + console::MaskedHeader;
}
