/*
 * Turns a get line into a list of actions and leaves their sending to the caller. match cuts the
 * line into address digits, keyword, channel and argument; evaluate then tests the slot, the file
 * and tag words, the rights of the level and the keyword table, in that order, and the first step
 * that decides returns. Everything it knows of the system comes in through the Context, so the
 * same line and context give the same Outcome. The actions of an Outcome have to be carried out in
 * their order, since a reply may rely on the closing one behind it for its line break.
 */
#include "getcommand.h"

#include "allowtext.h"
#include "grammar.h"

namespace getcmd {

namespace {

const char* const AddressError = "Address error!";
const char* const WrongChannel = "Wrong channel!";

// How a keyword entry reads the line before it sends its request.
enum class Rule {
    // Even without a rule the addressed slot must hold a card, as evaluate checks that before it
    // reaches the table.
    None,
    Controller, // addressed to the controller, else "Address error!" and the closing reply
    ControllerOrClose, // addressed to the controller, else the closing reply alone
    ChannelRequired, // channel digits after the keyword, else "Wrong channel!"
    Thresholds, // "thr" or "thre...", else the closing reply; then as Controller
};

// Only Command uses the columns command, chan and args; the two user requests carry none of them.
enum class Request { Command, UserInfo, GetUsers };

// What goes into lArgs.
enum class Args { None, Argument, Full, ArgumentFull };

// Outside the range of real channels, which come from one or two digits and so lie in 0..99.
constexpr int ChannelDigits = -1; // chan is the line's channel number

// One row per keyword. Rows may share a command number and differ in the rest: "sat" and "stls"
// both send 9, with chan 1 and 0, while "gnssport" and "gnprt" both send 10, with and without
// "full".
struct Entry {
    const char* word;
    bool prefix; // the keyword begins with the word (else: contains it)
    Request request;
    int command;
    int chan;
    Args args;
    Rule rule;
};

// Tested from top to bottom; the first entry the keyword matches decides.
const Entry Keywords[] = {
    { "inv", false, Request::Command, 0, 0, Args::None, Rule::None },
    { "ala", false, Request::Command, 1, 0, Args::None, Rule::None },
    { "fullal", false, Request::Command, 16, 0, Args::None, Rule::None },
    { "par", false, Request::Command, 2, 0, Args::None, Rule::None },
    { "prm", false, Request::Command, 3, 0, Args::None, Rule::None },
    { "mea", false, Request::Command, 4, 0, Args::None, Rule::Controller },
    { "allev", false, Request::Command, 6, 0, Args::None, Rule::Controller },
    { "eve", false, Request::Command, 5, 0, Args::Argument, Rule::None },
    { "useri", false, Request::UserInfo, 0, 0, Args::None, Rule::ControllerOrClose },
    { "users", false, Request::GetUsers, 0, 0, Args::None, Rule::None },
    { "thr", true, Request::Command, 7, 0, Args::Argument, Rule::Thresholds },
    { "sat", false, Request::Command, 9, 1, Args::None, Rule::None },
    { "stls", false, Request::Command, 9, 0, Args::None, Rule::None },
    { "gnssport", false, Request::Command, 10, ChannelDigits, Args::Full, Rule::ChannelRequired },
    { "gnprt", false, Request::Command, 10, ChannelDigits, Args::None, Rule::ChannelRequired },
    { "portstat", false, Request::Command, 11, ChannelDigits, Args::Full, Rule::ChannelRequired },
    { "prtstat", false, Request::Command, 11, ChannelDigits, Args::None, Rule::ChannelRequired },
    { "netconfig", false, Request::Command, 12, ChannelDigits, Args::ArgumentFull, Rule::ChannelRequired },
    { "netcfg", false, Request::Command, 12, ChannelDigits, Args::Argument, Rule::ChannelRequired },
    { "noisestat", false, Request::Command, 13, 0, Args::Full, Rule::None },
    { "nostat", false, Request::Command, 13, 0, Args::None, Rule::None },
    { "comb", false, Request::Command, 17, 0, Args::None, Rule::None },
};

// The file and tag words, tested before the rights.
enum class FileTag { SsuDB, SsuConfig, CardsConfig, ChannelTags, OutTags, TagsDistr };

// The text is searched for anywhere in the keyword and with its case, so "ssudb" does not find
// "ssuDB".
struct FileTagWord {
    const char* text;
    FileTag tag;
};

const FileTagWord FileTagWords[] = {
    { "ssuDB", FileTag::SsuDB },
    { "ssuConfig", FileTag::SsuConfig },
    { "cardsConfig", FileTag::CardsConfig },
    { "channelTags", FileTag::ChannelTags },
    { "OutTags", FileTag::OutTags },
    { "TagsDistr", FileTag::TagsDistr },
};

Action reply(const QString& msg, bool addNewLine = true, bool welcomeStr = true)
{
    Action a;
    a.kind = Action::Reply;
    a.msg = msg;
    a.addNewLine = addNewLine;
    a.welcomeStr = welcomeStr;
    return a;
}

// Relies on a default-made Action being the closing reply; another default kind in the type would
// change every answer that ends with it.
Action closing()
{
    return Action();
}

Action command(int code, int slot, int chan, const QStringList& lArgs)
{
    Action a;
    a.kind = Action::Command;
    a.command = code;
    a.slot = slot;
    a.chan = chan;
    a.lArgs = lArgs;
    return a;
}

// Sets the kind alone. A kind that needs more, such as GetFile with its path, is completed by the
// caller.
Action request(Action::Kind kind)
{
    Action a;
    a.kind = kind;
    return a;
}

// The answer of a tag list: every entry, or the one the argument names.
QString tagText(const QVector<QString>& tags, const QString& argument, const QString& notANumber,
                const QString& outside)
{
    // The line breaks stand between the entries, not after the last, and an empty list gives an
    // empty text.
    if (argument.isEmpty())
        return QStringList(tags.toList()).join(QStringLiteral("\r\n"));
    bool ok = false;
    const int index = argument.toInt(&ok, 10);
    if (!ok)
        return notANumber;
    // Indexes count from 0: in a list of 16 entries "15" is the last and "16" is outside. "-1" is
    // a valid number and therefore ends here too, not in the notANumber branch.
    if (index < 0 || index >= tags.size())
        return outside;
    return tags.at(index);
}

// Answers the words that never reach the rights check or the keyword table. They all need the
// controller's address; of them, only ssuDB and ssuConfig look at the level, and they demand
// exactly 2.
Outcome fileOrTag(FileTag word, const GetLine& line, const Context& context, bool controller)
{
    Outcome out;
    if (!controller) {
        out.log << QStringList { QStringLiteral("Wrong slot number "), line.digits.isEmpty() ? QStringLiteral("18") : line.digits };
        out.actions << reply(QLatin1String(AddressError));
        return out;
    }
    // value() gives an empty list for a number the context does not hold, so the answer is then an
    // empty text or the index error instead of a read out of range.
    const auto tags = [&](int list) { return context.tags.value(list); };
    switch (word) {
    case FileTag::SsuDB:
    case FileTag::SsuConfig: {
        const bool db = word == FileTag::SsuDB;
        if (context.level != 2) {
            out.trace << QStringList { db ? QStringLiteral("parseGetCmd Not allowed, return 2")
                                          : QStringLiteral("parseGetCmd ssuConfig Not allowed, return 2") };
            out.actions << reply(QStringLiteral("Not allowed to a user with this level!"));
            // The number of CommandsManager::Refused, which parseGetCmd returns unchanged.
            out.result = 2;
            return out;
        }
        out.log << QStringList { db ? QStringLiteral("get ssuDB") : QStringLiteral("get ssuConfig") };
        out.trace << QStringList { db ? QStringLiteral("parseGetCmd ssuDB, return 1")
                                      : QStringLiteral("parseGetCmd ssuConfig, return 1") };
        // Opens the answer with a line break but no welcome string, because the content requested
        // next still has to follow.
        out.actions << reply(QString(), true, false);
        if (db) {
            Action file = request(Action::GetFile);
            file.filePath = context.dbFile;
            out.actions << file;
        } else {
            out.actions << request(Action::MakeConfJson);
        }
        return out;
    }
    case FileTag::CardsConfig:
        out.trace << QStringList { QStringLiteral("parseGetCmd cardsConfig, return 1") };
        out.actions << reply(QString(), true, false) << command(8, 18, 0, {});
        return out;
    case FileTag::ChannelTags:
        out.actions << reply(tagText(tags(TagsChans), line.argument, QStringLiteral("Wrong tag index!"),
                                     QStringLiteral("Wrong tag index!")));
        return out;
    case FileTag::OutTags:
        out.actions << reply(tagText(tags(TagsOutput), line.argument, QStringLiteral("Wrong output tag index!"),
                                     QStringLiteral("Wrong output tag index!")));
        return out;
    case FileTag::TagsDistr:
        break;
    }
    // The group comes from the digits after the keyword: "TagsDistr2" gives 2 and so list
    // TagsDistrib1 + 1. The three distribution lists must therefore stay next to each other in the
    // enum. No digits count as 0 and end as a wrong channel.
    const int group = line.channel.isEmpty() ? 0 : line.channel.toInt();
    if (group < 1 || group > 3) {
        out.actions << reply(QLatin1String(WrongChannel));
        return out;
    }
    out.actions << reply(tagText(tags(TagsDistrib1 + group - 1), line.argument,
                                 QStringLiteral("Wrong output tag distrib index!"),
                                 QStringLiteral("Wrong tag distrib index!")));
    return out;
}

// An empty argument still takes its place in the list, so for ArgumentFull "full" is always the
// second element and the receiver can go by position.
QStringList argsOf(Args args, const QString& argument)
{
    switch (args) {
    case Args::None:
        break;
    case Args::Argument:
        return { argument };
    case Args::Full:
        return { QStringLiteral("full") };
    case Args::ArgumentFull:
        return { argument, QStringLiteral("full") };
    }
    return {};
}

} // namespace

bool match(const QString& line, GetLine& out)
{
    // Groups 1 to 6 belong to the address prefix, 7 is "get", 9 the keyword, 10 the channel and 13
    // the argument. "get TagsDistr2 5" gives "TagsDistr", "2" and "5". A third channel digit or a
    // second argument makes the whole line fail to match, and it goes on to the next parser.
    QRegExp rx = grammar::expression(grammar::addressPrefix()
                                     + QStringLiteral("(get)( +)([a-zA-Z]+)(|\\d{1,2})(( +)([^ ]+))?$"));
    if (rx.indexIn(line) != 0)
        return false;
    out.digits = rx.cap(6);
    out.keyword = rx.cap(9);
    out.channel = rx.cap(10);
    out.argument = rx.cap(13);
    return true;
}

// Each early return is a complete answer with its own closing, so nothing may be added after it.
// The result is left at its default here; fileOrTag alone sets another.
Outcome evaluate(const GetLine& line, const Context& context)
{
    Outcome out;
    const QString digits = line.digits.isEmpty() ? QStringLiteral("18") : line.digits;
    const int slot = digits.toInt();
    // The size test has to stand before at(), which must not be given an index past the end. The
    // controller is no exception: slot 18 needs its nonzero entry like the cards.
    if (slot < 0 || slot > 18 || slot >= context.cardsPresent.size() || context.cardsPresent.at(slot) == 0) {
        out.log << QStringList { QStringLiteral("Wrong slot number "), digits };
        out.trace << QStringList { QStringLiteral("parseGetCmd Wrong slot number, return 1") };
        out.actions << reply(QLatin1String(AddressError));
        return out;
    }
    const bool controller = digits == QLatin1String("18");
    const QString& keyword = line.keyword;

    // Tested ahead of the rights, so these words are answered whether or not the level's word list
    // has them.
    for (const FileTagWord& word : FileTagWords) {
        if (keyword.contains(QLatin1String(word.text)))
            return fileOrTag(word.tag, line, context, controller);
    }

    if (!rights::allows(context.level, keyword)) {
        out.log << QStringList { QStringLiteral("Unknown cmd!") };
        // The text goes without line break and welcome string; the closing reply behind it
        // supplies both.
        out.actions << reply(QStringLiteral("Unknown cmd!"), false, false) << closing();
        return out;
    }
    out.trace << QStringList { QStringLiteral("allowCmd.count(cmd) == 1") };

    // The order of the rows matters where words overlap: "allevents" contains both "allev" and
    // "eve", and gets command 6 only because "allev" stands higher. New words have to be placed
    // with that in mind.
    for (const Entry& entry : Keywords) {
        const QLatin1String word(entry.word);
        if (entry.prefix ? !keyword.startsWith(word) : !keyword.contains(word))
            continue;
        switch (entry.rule) {
        case Rule::None:
            break;
        case Rule::Thresholds:
            // "thr" and "threshold" pass, while "thrust" gets the closing reply alone. What passes
            // must still be addressed to the controller, hence the fall through.
            if (keyword != QLatin1String("thr") && !keyword.startsWith(QLatin1String("thre"))) {
                out.actions << closing();
                return out;
            }
            Q_FALLTHROUGH();
        case Rule::Controller:
            if (!controller) {
                out.log << QStringList { QStringLiteral("Wrong slot number "), digits };
                // In two parts, unlike the address error of the slot check above, which carries
                // the welcome string itself.
                out.actions << reply(QLatin1String(AddressError), true, false) << closing();
                return out;
            }
            break;
        case Rule::ControllerOrClose:
            if (!controller) {
                out.actions << closing();
                return out;
            }
            break;
        case Rule::ChannelRequired:
            // Tested as text, since toInt() would turn missing digits into channel 0, which "0"
            // asks for explicitly.
            if (line.channel.isEmpty()) {
                out.actions << reply(QLatin1String(WrongChannel));
                return out;
            }
            break;
        }
        switch (entry.request) {
        case Request::Command: {
            // "portstat3" sends command 11 with chan 3 and "full", "prtstat3" the same without
            // arguments. Rows with a fixed chan ignore digits in the line.
            const int chan = entry.chan == ChannelDigits ? line.channel.toInt() : entry.chan;
            out.actions << command(entry.command, slot, chan, argsOf(entry.args, line.argument));
            break;
        }
        case Request::UserInfo:
            out.actions << request(Action::UserInfo);
            break;
        case Request::GetUsers:
            out.actions << request(Action::GetUsers);
            break;
        }
        return out;
    }
    // A word the level may read that names no listing.
    out.actions << closing();
    return out;
}

} // namespace getcmd
