#pragma once
// The register command: raw read or write of a card register, for an
// Administrator or a Security user. "Ann Rcrr [d1 .. d5]" or "Ann Wcrr ...":
// the address is mandatory, c is the byte count (1..5) and rr the register,
// both written together with the letter; the data bytes are hexadecimal.

#include <QByteArray>
#include <QString>

namespace regcmd {

struct Outcome {
    bool matched = false; // false: not a register command, nothing else is set
    int result = 1; // parser result: 1 sent or address error, 2 refused for the level
    int slot = -1; // the slot out-value: set only when the frame is built
    QString reply;
    QByteArray frame; // empty unless sent; placeholder last
};

Outcome evaluate(const QString& line, int level);

} // namespace regcmd
