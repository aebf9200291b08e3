#pragma once
// The set command as plain logic: its grammar, the level, address and
// presence checks, and the keyword table that sends a line to its handler.
// The controller words are handled here, the management block's in
// setbmcommand.cpp, the tag and event-level words in settags.cpp and the
// input, output, distribution, generator and GNSS cards in their branches
// (setcardbranches.h); any other card kind ends with the closing reply. No I/O and no signals: the interpreter's set parser carries
// the actions out in order.

#include "serverparams.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace setcmd {

// The parts of a set line.
struct SetLine {
    QString digits; // the address digits, empty without an address
    QString keyword; // letters only
    QString channel; // zero to two digits written right after the keyword
    QStringList data; // data words 1 to 4, empty texts for missing ones
    QString word(int n) const { return data.value(n - 1); } // 1-based
};

// True when the whole line is a set command; `out` then holds its parts.
bool match(const QString& line, SetLine& out);

// The file in the application directory that a set line with `keyword`
// uploads into ("ssu_rec.db", "ssuConfig.json", "cardsConfig.json"), by the
// same keyword table that evaluate() walks; empty for every other keyword.
QString uploadFile(const QString& keyword);
// True when `line` is a set command whose keyword starts an upload.
bool isUploadLine(const QString& line);

// One thing the parser does, in order.
struct Action {
    enum Kind {
        Reply, // sendResult with the whole line
        Closing, // sendResult with empty command and text, both flags set
        Frame, // sUARTwrite: a finished card frame, placeholder last
        Command, // sCommand: a numbered command for the card bus worker
        Tag, // a tag list entry: entry `index` of the list of table `text` becomes `msg`, and its row is saved
        SetNewLevel, // sSetNewLevel with `level`
        SetFile, // sSetFileCmd: an upload into `text`
        FcReset, // sFcReset
        MeasReset, // sMeasReset(number)
        ClearTable, // sClearTable(text, tmTo)
        Shell, // a shell command (`text`), run in the interpreter's thread
        SetClock, // setSystemDateTime(text)
        SetServerParams, // sSetServerParams: one field of `server` given
        SendServerParams, // sSendServerParams: the given fields of `server`
        BanThrs, // sBanThrs(flag, true)
    };
    Kind kind = Closing;
    QString msg; // Reply
    bool addNewLine = true;
    bool welcomeStr = true;
    QByteArray frame; // Frame
    int command = 0; // Command
    int number = 0; // Command: slot; MeasReset: channel
    int chan = 0; // Command
    int index = 0; // Tag
    QStringList lArgs; // Command
    QString text; // SetFile: path; ClearTable: table; Shell: command; SetClock: date and time
    qint64 tmTo = -1; // ClearTable
    struct Level {
        int cardType = -1;
        int errID = -1; // -1: every event of the kind
        int newLev = -1; // -1: the level stays
        int mask = -1; // -1: the mask stays
        int resetMasks = 0;
    } level; // SetNewLevel
    ServerParams server; // SetServerParams, SendServerParams: empty texts and port -1 when not given
    bool flag = false; // BanThrs: threshold alarms banned
};

// What the checks read.
struct Context {
    int level = -1; // UserLevel, -1 for no account
    QByteArray cardsPresent; // one flag per slot 0..18
    QString appDir; // where uploads go
    bool defaultDbPresent = false; // "ssu_default.db" in the application directory
    // Reads the network configuration file; false when it cannot be read.
    std::function<bool(QString&)> readNetworkFile;
    // Whether the network configuration file can be replaced; unset counts
    // as yes.
    std::function<bool()> networkFileWritable;
};

struct Outcome {
    int result = 1; // parser result: 1 handled (a user-log row), 2 refused
    int slot = -1; // the slot out-value
    QVector<Action> actions;
    // Debug lines: written always, and with the trace flag only.
    QList<QStringList> log;
    QList<QStringList> trace;
};

// Level, address and presence, then the keyword table.
Outcome evaluate(const SetLine& line, const Context& context);

// True when the outcome changes what the store keeps (a tag, an event level
// or mask, a cleared log, a network or server parameter).
bool storesChange(const Outcome& outcome);

// The frames of the controller words, placeholder last.
QByteArray serialNumFrame(quint8 slot, quint8 w1, quint16 w2, quint16 w3);
QByteArray debugFrame(quint8 slot, bool on);
QByteArray factoryResetFrame();

} // namespace setcmd
