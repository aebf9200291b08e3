#include "setbmcommand.h"

#include "cardtypes.h"
#include "networkconfig.h"

namespace setcmd {

namespace {

const char* const Complete = "Command complete";
const char* const FileNotChanged = "Error, network config file not changed!";
const char* const NoDefaultDb = "Factory reset error! Default DB file didn't exists!!";

enum class Test {
    EqualsCs, // the keyword is the word, case respected
    ContainsCi, // holds the word anywhere, case ignored
    BeginsCi, // begins with the word, case ignored
    BeginsCs, // begins with the word, case respected
};

enum class Word { Reset, ResDefault, Name, Addr, Netmask, Port, Gateway, Netw, EnableT, All, AlarmSound, ResetAlarm };

struct Entry {
    const char* word;
    Test test;
    Word handler;
};

// Tested from top to bottom; the first entry the keyword matches decides, so
// a keyword holding "name" is a name even when it holds "addr" or "port".
const Entry Words[] = {
    { "reset", Test::EqualsCs, Word::Reset },
    { "resdefault", Test::EqualsCs, Word::ResDefault },
    { "name", Test::ContainsCi, Word::Name },
    { "addr", Test::ContainsCi, Word::Addr },
    { "netmask", Test::BeginsCi, Word::Netmask },
    { "port", Test::ContainsCi, Word::Port },
    { "gateway", Test::ContainsCi, Word::Gateway },
    { "netw", Test::ContainsCi, Word::Netw },
    { "enableT", Test::BeginsCs, Word::EnableT },
    { "all", Test::BeginsCs, Word::All },
    { "alarmSound", Test::BeginsCs, Word::AlarmSound },
    { "resetAlarm", Test::BeginsCs, Word::ResetAlarm },
};

bool matches(const Entry& entry, const QString& keyword)
{
    const QLatin1String word(entry.word);
    switch (entry.test) {
    case Test::EqualsCs:
        return keyword == word;
    case Test::ContainsCi:
        return keyword.contains(word, Qt::CaseInsensitive);
    case Test::BeginsCi:
        return keyword.startsWith(word, Qt::CaseInsensitive);
    case Test::BeginsCs:
        return keyword.startsWith(word);
    }
    return false;
}

Action of(Action::Kind kind)
{
    Action a;
    a.kind = kind;
    return a;
}

// The answer: the whole line, the text, a line end and the prompt.
Action answer(const QString& msg)
{
    Action a = of(Action::Reply);
    a.msg = msg;
    return a;
}

// The reply R: the whole line and the text, ended by the closing reply.
void replyR(Outcome& out, const QString& msg)
{
    Action a = answer(msg);
    a.addNewLine = false;
    a.welcomeStr = false;
    out.actions << a << of(Action::Closing);
}

Action command(int code, const QStringList& lArgs = {})
{
    Action a = of(Action::Command);
    a.command = code;
    a.number = BMSlot;
    a.lArgs = lArgs;
    return a;
}

// The pair of a network change: the store first, then the announcement.
ServerParams noChange()
{
    ServerParams p;
    p.port = -1;
    return p;
}

Action serverParams(Action::Kind kind, const ServerParams& params)
{
    Action a = of(kind);
    a.server = params;
    return a;
}

// A refused value: the debug text and the closing reply only.
void refuse(Outcome& out, const char* text)
{
    out.log << QStringList { QLatin1String(text) };
    out.actions << of(Action::Closing);
}

// The network file must take the values before anything is stored or sent:
// a file that cannot be rewritten with them, or cannot be written at all,
// would leave the stored values and the board apart.
bool fileTakes(const Context& context, const ServerParams& p, Outcome& out)
{
    QString text, changed, why;
    if (!context.readNetworkFile || !context.readNetworkFile(text))
        why = QStringLiteral("the file cannot be read");
    else if (!netconf::rewrite(text, QStringLiteral("eth0"), p.addr, p.mask, p.gateway, changed, &why))
        ;
    else if (context.networkFileWritable && !context.networkFileWritable())
        why = QStringLiteral("the file cannot be written");
    else
        return true;
    out.log << QStringList { QLatin1String(FileNotChanged), why };
    out.actions << answer(QLatin1String(FileNotChanged));
    return false;
}

// One field: stored, announced, then the closing reply (which the restart
// that follows the announcement usually leaves with no session to reach).
void oneField(const ServerParams& p, Outcome& out)
{
    out.actions << serverParams(Action::SetServerParams, p) << serverParams(Action::SendServerParams, p)
                << of(Action::Closing);
}

void netw(const SetLine& line, const Context& context, Outcome& out)
{
    ServerParams p = noChange();
    p.addr = line.word(1);
    p.mask = line.word(3);
    p.gateway = line.word(4);
    if (!netconf::isIPv4(p.addr))
        return refuse(out, "Error, IP not correct!");
    if (!netconf::parsePort(line.word(2), p.port))
        return refuse(out, "Error, port not correct!");
    if (!p.mask.isEmpty() && !netconf::isNetmask(p.mask))
        return refuse(out, "Error, netmask not correct!");
    if (!p.gateway.isEmpty() && !netconf::isIPv4(p.gateway))
        return refuse(out, "Error, gateway not correct!");
    if (!fileTakes(context, p, out))
        return;
    // The store takes one parameter per signal: address, port, netmask, gateway.
    ServerParams one = noChange();
    one.addr = p.addr;
    out.actions << serverParams(Action::SetServerParams, one);
    one = noChange();
    one.port = p.port;
    out.actions << serverParams(Action::SetServerParams, one);
    if (!p.mask.isEmpty()) {
        one = noChange();
        one.mask = p.mask;
        out.actions << serverParams(Action::SetServerParams, one);
    }
    if (!p.gateway.isEmpty()) {
        one = noChange();
        one.gateway = p.gateway;
        out.actions << serverParams(Action::SetServerParams, one);
    }
    out.actions << serverParams(Action::SendServerParams, p) << of(Action::Closing);
}

// An address, netmask or gateway word: `value` checked, put in `field` of
// `p`, then, once the network file takes it, stored and sent as the one
// changed field.
void interfaceField(ServerParams& p, QString& field, const QString& value, bool (*valid)(const QString&),
                    const char* error, const Context& context, Outcome& out)
{
    field = value;
    if (!valid(field))
        return refuse(out, error);
    if (fileTakes(context, p, out))
        oneField(p, out);
}

void act(Word word, const SetLine& line, const Context& context, Outcome& out)
{
    const QString d1 = line.word(1);
    ServerParams p = noChange();
    switch (word) {
    case Word::Reset: {
        const QByteArray f = managementBlockFrame(0x00, d1 == QLatin1String("all"));
        out.log << QStringList { QStringLiteral("uartCmd "), QString::fromLatin1(f.toHex()) };
        Action a = of(Action::Frame);
        a.frame = f;
        out.actions << a;
        replyR(out, QLatin1String(Complete));
        return;
    }
    case Word::ResDefault:
        if (context.level < 2) {
            out.trace << QStringList { QStringLiteral("parseSetCmd resdefault Not allowed, return 2") };
            out.actions << answer(QStringLiteral("Not allowed to a user with this level!"));
            out.result = 2;
            return;
        }
        // Without the factory database the service would stay stopped.
        if (!context.defaultDbPresent) {
            out.log << QStringList { QLatin1String(NoDefaultDb) };
            out.actions << answer(QLatin1String(NoDefaultDb));
            return;
        }
        out.actions << of(Action::FcReset) << of(Action::Closing);
        return;
    case Word::Name:
        p.name = d1;
        out.actions << serverParams(Action::SetServerParams, p) << serverParams(Action::SendServerParams, p);
        replyR(out, QLatin1String(Complete));
        return;
    case Word::Addr:
        return interfaceField(p, p.addr, d1, netconf::isIPv4, "Error, IP not correct!", context, out);
    case Word::Netmask:
        return interfaceField(p, p.mask, d1, netconf::isNetmask, "Error, netmask not correct!", context, out);
    case Word::Port:
        if (!netconf::parsePort(d1, p.port))
            return refuse(out, "Error, port not correct!");
        oneField(p, out);
        return;
    case Word::Gateway:
        return interfaceField(p, p.gateway, d1, netconf::isIPv4, "Error, gateway not correct!", context, out);
    case Word::Netw:
        netw(line, context, out);
        return;
    case Word::EnableT: {
        // "ON" allows the threshold alarms, "OFF" bans them.
        if (d1 != QLatin1String("ON") && d1 != QLatin1String("OFF")) {
            out.log << QStringList { QStringLiteral("Wrong set banThrs param "), d1 };
            replyR(out, QStringLiteral("Wrong set banThrs param!"));
            return;
        }
        Action a = of(Action::BanThrs);
        a.flag = d1 == QLatin1String("OFF");
        out.actions << a;
        replyR(out, QLatin1String(Complete));
        return;
    }
    case Word::All:
        out.actions << command(104, { d1 });
        return;
    case Word::AlarmSound: {
        const QByteArray f = managementBlockFrame(0x01, d1.contains(QLatin1String("ON"), Qt::CaseInsensitive));
        out.log << QStringList { QStringLiteral("uartCmd "), QString::fromLatin1(f.toHex()) };
        Action a = of(Action::Frame);
        a.frame = f;
        out.actions << a;
        replyR(out, QLatin1String(Complete));
        return;
    }
    case Word::ResetAlarm:
        out.actions << command(114);
        return;
    }
}

} // namespace

void managementBlock(const SetLine& line, const Context& context, Outcome& out)
{
    for (const Entry& entry : Words) {
        if (!matches(entry, line.keyword))
            continue;
        act(entry.handler, line, context, out);
        if (out.result == 1)
            out.trace << QStringList { QStringLiteral("parseSetCmd return 1") };
        return;
    }
    out.log << QStringList { QStringLiteral("Unknown set param "), line.keyword };
    replyR(out, QStringLiteral("Unknown set param!"));
    out.trace << QStringList { QStringLiteral("parseSetCmd return 1") };
}

QByteArray managementBlockFrame(quint8 subRegister, bool value)
{
    QByteArray f;
    f.append(char(0x77)).append(char(0x05)).append(char(0x08)).append(char(0x12));
    f.append(char(subRegister)).append(char(value ? 1 : 0)).append(char(0x00));
    return f;
}

} // namespace setcmd
