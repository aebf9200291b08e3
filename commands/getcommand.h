#pragma once
// The get command as plain logic: its grammar, the address and rights
// checks, the file and tag words, and the keyword table that turns a line
// into numbered read commands and requests. No I/O and no signals: the
// interpreter's get parser emits the actions in order.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace getcmd {

// The parts of a get line.
struct GetLine {
    QString digits; // the address digits, empty without an address
    QString keyword; // letters only
    QString channel; // zero to two digits written right after the keyword
    QString argument; // the one word after the keyword, or empty
};

// True when the whole line is a get command; `out` then holds its parts.
bool match(const QString& line, GetLine& out);

// One thing the parser sends, in order.
struct Action {
    enum Kind {
        Reply, // sendResult with the whole line
        Closing, // sendResult with empty command and text, both flags set: ends the answer
        Command, // sCommand: a numbered read command for the card bus worker
        GetFile, // sGetFileCmd: the database file
        MakeConfJson, // sMakeConfJson: the current configuration file
        UserInfo, // sUserInfo
        GetUsers, // sGetUsers with the caller's level
    };
    Kind kind = Closing;
    // Reply:
    QString msg;
    bool addNewLine = true;
    bool welcomeStr = true;
    // Command:
    int command = 0;
    int slot = 18;
    int chan = 0;
    QStringList lArgs;
    // GetFile:
    QString filePath;
};

// The tag lists, in this order.
enum TagList { TagsChans = 0, TagsOutput, TagsDistrib1, TagsDistrib2, TagsDistrib3, TagListCount };

// What the checks read.
struct Context {
    int level = -1; // UserLevel, -1 for no account
    QByteArray cardsPresent; // one flag per slot 0..18
    QVector<QVector<QString>> tags; // indexed by TagList
    QString dbFile; // the database file a download sends
};

struct Outcome {
    int result = 1; // parser result: 1 handled, 2 refused for the level
    QVector<Action> actions;
    // Debug lines, each a list of items: written always, and with the trace
    // flag only.
    QList<QStringList> log;
    QList<QStringList> trace;
};

// The steps in order: address, file and tag words, rights, keyword table.
Outcome evaluate(const GetLine& line, const Context& context);

} // namespace getcmd
