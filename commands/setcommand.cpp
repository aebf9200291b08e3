/*
 * Decides what a set line does and returns it as an Outcome, an ordered list of actions that
 * others carry out. match() cuts the line into parts, and evaluate() then checks level, address
 * and card presence before it looks the keyword up in the Keywords table. A matching row normally
 * leads to controllerWord(), after the row's own address and level checks; other keywords go to
 * the branch of the slot's card kind. The upload test used outside evaluate() reads the same
 * table, so both agree on which keywords start an upload.
 */
#include "setcommand.h"

#include "cardtypes.h"
#include "converters.h"
#include "grammar.h"
#include "settags.h"
#include "setbmcommand.h"
#include "setcardbranches.h"
#include "setcardline.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace setcmd {

namespace {

const char* const AddressError = "Address error!";
const char* const NotAllowed = "Not allowed to a user with this level!";
const char* const Complete = "Command complete";
const char* const CommandError = "Command error";
// Ends in a space because the expected format is appended to it.
const char* const WrongFormat = "Wrong datetime format! Use format ";

enum class Handler {
    Upload, // the file named by the entry
    UpdateBin,
    SerialNum,
    TagsLevels, // tag and event-level words (settags.cpp)
    Thresholds,
    ResThr,
    Date,
    Debug,
    FactoryReset,
    MeasReset,
    ClearLog,
    ConfirmAlarms,
};

// Row order counts where words overlap: "updateBin" contains "date", so its row must stay above
// the "date" row, or the Date handler would take it. By contrast, "thr" is tested at the beginning
// of the keyword and so leaves "resthr" to its own row further down.
struct Entry {
    const char* word;
    WordTest test;
    Handler handler;
    bool security; // an Administrator is refused
    bool controller; // any other address is an address error, checked before the level
    const char* file; // Upload: the file name in the application directory
};

// Tested from top to bottom; the first entry the keyword matches decides.
// A keyword that no entry takes goes to the branch of the card kind.
const Entry Keywords[] = {
    { "ssuDB", WordTest::Equal, Handler::Upload, true, true, "ssu_rec.db" },
    { "ssuConfig", WordTest::Equal, Handler::Upload, true, true, "ssuConfig.json" },
    { "cardsConfig", WordTest::Equal, Handler::Upload, true, true, "cardsConfig.json" },
    { "updateBin", WordTest::Contains, Handler::UpdateBin, true, true, nullptr },
    { "serialNum", WordTest::Contains, Handler::SerialNum, true, false, nullptr },
    { "channelTags", WordTest::Contains, Handler::TagsLevels, false, false, nullptr },
    { "OutTags", WordTest::Contains, Handler::TagsLevels, false, false, nullptr },
    { "TagsDistr", WordTest::Contains, Handler::TagsLevels, false, false, nullptr },
    { "eve", WordTest::BeginsWith, Handler::TagsLevels, false, false, nullptr },
    { "mask", WordTest::BeginsWith, Handler::TagsLevels, false, false, nullptr },
    { "resetMasks", WordTest::BeginsWith, Handler::TagsLevels, false, false, nullptr },
    { "thr", WordTest::BeginsWith, Handler::Thresholds, false, false, nullptr },
    { "resthr", WordTest::Contains, Handler::ResThr, true, true, nullptr },
    { "date", WordTest::Contains, Handler::Date, false, false, nullptr },
    { "deb", WordTest::Contains, Handler::Debug, false, false, nullptr },
    { "freset", WordTest::Contains, Handler::FactoryReset, true, true, nullptr },
    { "measreset", WordTest::Contains, Handler::MeasReset, true, true, nullptr },
    { "clearlog", WordTest::Contains, Handler::ClearLog, true, true, nullptr },
    { "confirmAlarms", WordTest::BeginsWith, Handler::ConfirmAlarms, false, false, nullptr },
};

// The default flags give a reply with line break and prompt, and no closing reply follows it,
// unlike CardLine::reply().
Action reply(const QString& msg, bool addNewLine = true, bool welcomeStr = true)
{
    Action a;
    a.kind = Action::Reply;
    a.msg = msg;
    a.addNewLine = addNewLine;
    a.welcomeStr = welcomeStr;
    return a;
}

Action closing()
{
    return Action();
}

Action of(Action::Kind kind)
{
    Action a;
    a.kind = kind;
    return a;
}

Action frame(const QByteArray& bytes)
{
    Action a = of(Action::Frame);
    a.frame = bytes;
    return a;
}

// The channel stays at its default of 0 here; the controller words pass what they need in `lArgs`.
Action command(int code, int slot, const QStringList& lArgs = {})
{
    Action a = of(Action::Command);
    a.command = code;
    a.number = slot;
    a.lArgs = lArgs;
    return a;
}

QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// A data word of the serial number: missing is 0; present, it must be a
// plain decimal number no larger than `max`.
bool serialWord(const QString& word, uint max, uint& value)
{
    // Set before any return, so a missing word yields a defined 0 and the caller can build its
    // frame without a special case.
    value = 0;
    if (word.isEmpty())
        return true;
    // toUInt() alone would also accept a leading plus sign; the digit test refuses it.
    for (const QChar c : word) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    value = word.toUInt(&ok, 10);
    // A number too large for uint clears `ok`, and one that fits is still held against the limit:
    // with max 0xFF, "255" passes and "256" fails.
    return ok && value <= max;
}

// A slot whose kind in the slot plan has no set words ends the answer with
// the closing reply.
void cardKindBranch(Outcome& out)
{
    out.trace << QStringList { QStringLiteral("parseSetCmd return 1") };
    out.actions << closing();
}

// The branch of the card kind the slot plan gives for the slot.
void cardKindBranch(const SetLine& line, const Context& context, int slot, Outcome& out)
{
    // The kind follows from the slot number alone. Presence was already checked by evaluate(), so
    // the branches can count on a card in the slot.
    switch (cardTypeByAddr(slot)) {
    case CardInput:
        inputCardSet(line, context, slot, out);
        return;
    case CardOutput:
    case CardDistrib:
        outputCardSet(line, context, slot, out);
        return;
    case CardClock:
        generatorCardSet(line, context, slot, out);
        return;
    case CardGNSS:
        gnssCardSet(line, context, slot, out);
        return;
    case CardBM:
        managementBlock(line, context, out);
        return;
    default:
        cardKindBranch(out);
        return;
    }
}

// Expects the checks of evaluate() to be done: the slot is 0 to 18 with a card present, and the
// row's address and level conditions hold. A new Handler value needs its own case here, since
// there is no default to answer the session.
void controllerWord(const Entry& entry, const SetLine& line, const Context& context, int slot, Outcome& out)
{
    const QString d1 = line.word(1);
    switch (entry.handler) {
    case Handler::Upload:
        out.trace << QStringList { QStringLiteral("parseSetCmd ") + QLatin1String(entry.word)
                                   + QStringLiteral(", return 1") };
        // An empty reply without the prompt goes ahead of the upload action, so the prompt does
        // not appear before the transfer.
        out.actions << reply(QString(), true, false);
        {
            Action a = of(Action::SetFile);
            // The file name comes from the table row, not from the line, so a user cannot choose
            // another target.
            a.text = context.appDir + QLatin1Char('/') + QLatin1String(entry.file);
            out.actions << a;
        }
        return;
    case Handler::UpdateBin: {
        // Queued ahead of the shell action because that one runs in the interpreter's thread, and
        // the answer would otherwise wait for it.
        out.actions << reply(QLatin1String(Complete));
        Action a = of(Action::Shell);
        a.text = QStringLiteral("/etc/init.d/S60zor replace");
        out.actions << a;
        return;
    }
    case Handler::SerialNum: {
        uint w1 = 0, w2 = 0, w3 = 0;
        // These limits keep the narrowing casts below lossless. Missing words count as 0: "set
        // serialNum 5" gives 5, 0 and 0. One bad word ends the case before a frame is built.
        if (!serialWord(d1, 0xFF, w1) || !serialWord(line.word(2), 0xFFFF, w2)
            || !serialWord(line.word(3), 0xFFFF, w3)) {
            out.actions << reply(QLatin1String(CommandError));
            return;
        }
        const QByteArray f = serialNumFrame(quint8(slot), quint8(w1), quint16(w2), quint16(w3));
        out.log << QStringList { QStringLiteral("UART Cmd"), hex(f) };
        out.actions << frame(f) << reply(QLatin1String(Complete));
        return;
    }
    case Handler::TagsLevels:
        // Hands over the table's word instead of the typed keyword, which may be longer, so
        // tagsAndLevels() can compare against fixed texts.
        tagsAndLevels(QLatin1String(entry.word), line, slot == 18, slot, out);
        return;
    case Handler::Thresholds: {
        // The first three words are passed even when empty, which keeps their positions fixed; the
        // fourth is added when given. The worker thus receives three or four arguments, and it
        // answers the session, so no reply is queued here.
        QStringList lArgs { d1, line.word(2), line.word(3) };
        if (!line.word(4).isEmpty())
            lArgs << line.word(4);
        out.actions << command(103, slot, lArgs);
        return;
    }
    case Handler::ResThr:
        out.actions << command(108, slot);
        return;
    case Handler::Date: {
        out.log << QStringList { QStringLiteral("Set datetime cmd "), d1 };
        const QString format = QStringLiteral("yyyy.MM.dd-HH:mm:ss");
        // The parsed value serves as a check and the original text is what gets queued. An
        // impossible date such as 2023.02.30-10:00:00 is refused as well as a wrong layout, with
        // result 2, so no user-log row is written.
        if (d1.isEmpty() || !QDateTime::fromString(d1, format).isValid()) {
            out.actions << reply(QLatin1String(WrongFormat) + format);
            out.result = 2;
            return;
        }
        Action a = of(Action::SetClock);
        a.text = d1;
        out.actions << a;
        return;
    }
    case Handler::Debug: {
        // The word must equal ON or OFF exactly, case included, unlike the looser onOffValue() of
        // the card branches.
        const bool on = d1 == QLatin1String("ON");
        const bool valid = on || d1 == QLatin1String("OFF");
        const QByteArray f = debugFrame(quint8(slot), on);
        out.log << QStringList { QStringLiteral("uartCmd "), hex(f) };
        // An invalid word has its frame in the debug log with the value byte 0, but the frame is
        // not queued.
        if (!valid) {
            out.actions << reply(QLatin1String(CommandError));
            return;
        }
        out.actions << frame(f) << reply(QLatin1String(Complete));
        return;
    }
    case Handler::FactoryReset: {
        // Without the factory database the reset could not be completed:
        // refuse before any card is reset.
        if (!context.defaultDbPresent) {
            out.log << QStringList { QStringLiteral("Factory reset error! Default DB file didn't exists!!") };
            out.actions << reply(QStringLiteral("Factory reset error! Default DB file didn't exists!!"));
            return;
        }
        const QByteArray f = factoryResetFrame();
        out.log << QStringList { QStringLiteral("uartCmd "), hex(f) };
        // The card frame must precede FcReset, so that it is handed over before the controller's
        // own reset begins.
        out.actions << frame(f) << of(Action::FcReset);
        return;
    }
    case Handler::MeasReset: {
        // The value for a missing word. It lies outside the accepted 0 to 19, so typing 255 is
        // answered as a wrong channel and cannot be mistaken for leaving the word out.
        int chan = 255;
        if (!d1.isEmpty()) {
            bool ok = false;
            chan = d1.toInt(&ok, 10);
            if (!ok || chan < 0 || chan > 19) {
                out.actions << reply(QStringLiteral("Wrong meas channel!"));
                return;
            }
        }
        Action a = of(Action::MeasReset);
        a.number = chan;
        out.actions << a << reply(QLatin1String(Complete));
        return;
    }
    case Handler::ClearLog: {
        static const char* const tables[][2] = { { "Events", "EventLog" }, { "Meas", "MeasLog" },
                                                 { "User", "UserLog" } };
        QString table;
        // The word needs to contain the key, and the first row wins: "EventsMeas" selects
        // EventLog. Only the three names listed here can reach the ClearTable action, never text
        // from the line.
        for (const auto& t : tables) {
            if (d1.contains(QLatin1String(t[0]))) {
                table = QLatin1String(t[1]);
                break;
            }
        }
        if (table.isEmpty()) {
            out.actions << reply(QLatin1String(CommandError));
            return;
        }
        // Stays -1 when no date is given, the same value as the default of Action::tmTo.
        qint64 tmTo = -1;
        const QString d2 = line.word(2);
        if (!d2.isEmpty()) {
            const QDate date = QDate::fromString(d2, QStringLiteral("dd.MM.yyyy"));
            if (!date.isValid()) {
                out.actions << reply(QLatin1String(WrongFormat) + QStringLiteral("dd.MM.yyyy HH:mm:ss"));
                out.result = 2;
                return;
            }
            // The limit is midnight UTC at the start of the given day, in whole seconds:
            // 02.01.1970 gives 86400. The local time zone has no influence.
            tmTo = QDateTime(date, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() / 1000;
        }
        Action a = of(Action::ClearTable);
        a.text = table;
        a.tmTo = tmTo;
        out.actions << a << reply(QLatin1String(Complete));
        return;
    }
    case Handler::ConfirmAlarms:
        // Without arguments; the slot is all the worker gets.
        out.actions << command(115, slot);
        return;
    }
}

} // namespace

bool match(const QString& line, SetLine& out)
{
    // Each data word is a group of three captures: the optional whole, the spaces and the word.
    // The closing $ together with the match at position 0 makes a fifth word or a third channel
    // digit fail the whole line.
    QRegExp rx = grammar::expression(grammar::addressPrefix()
                                     + QStringLiteral("set( +)([a-zA-Z]+)(|\\d{1,2})(|( +)([^ ]+))(|( +)([^ ]+))"
                                                      "(|( +)([^ ]+))(|( +)([^ ]+))$"));
    if (rx.indexIn(line) != 0)
        return false;
    // The numbers rely on addressPrefix() holding six capture groups; adding or removing one there
    // shifts them all. For "set thr07 1 2", keyword is "thr", channel is "07" and data is "1", "2"
    // and two empty texts. `out` stays untouched when the line does not match.
    out.digits = rx.cap(6);
    out.keyword = rx.cap(8);
    out.channel = rx.cap(9);
    out.data = QStringList { rx.cap(12), rx.cap(15), rx.cap(18), rx.cap(21) };
    return true;
}

namespace {

// The first entry of the table that `keyword` matches, or none.
const Entry* keywordEntry(const QString& keyword)
{
    for (const Entry& entry : Keywords) {
        if (keywordPasses(entry.test, entry.word, keyword))
            return &entry;
    }
    return nullptr;
}

} // namespace

QString uploadFile(const QString& keyword)
{
    // The entry may be null, and other handlers have a null file, so both tests must come before
    // the file name is read.
    const Entry* entry = keywordEntry(keyword);
    return entry && entry->handler == Handler::Upload ? QLatin1String(entry->file) : QString();
}

// Tells only how the line reads. Level, address and presence are not looked at, so evaluate() may
// still refuse a line for which this is true.
bool isUploadLine(const QString& line)
{
    // Most lines are no set line at all: no expression for them.
    if (!line.contains(QLatin1String("set ")))
        return false;
    SetLine set;
    return match(line, set) && !uploadFile(set.keyword).isEmpty();
}

Outcome evaluate(const SetLine& line, const Context& context)
{
    Outcome out;
    // Comes before the address is read, so a refused session learns nothing about the slots and
    // out.slot stays -1.
    if (context.level < 1) {
        out.trace << QStringList { QStringLiteral("parseSetCmd Not allowed, return 2") };
        out.actions << reply(QLatin1String(NotAllowed));
        out.result = 2;
        return out;
    }

    // A line without an address means the controller itself.
    const QString digits = line.digits.isEmpty() ? QStringLiteral("18") : line.digits;
    bool isNumber = false;
    const int slot = digits.toInt(&isNumber, 10);
    // Set before the range check, so a number such as 25 is still reported as the slot next to the
    // address error.
    out.slot = isNumber ? slot : -1;
    // The order protects the lookup: at() is reached only with an index inside the array. An empty
    // cardsPresent therefore turns every address into an address error. The result stays 1 here,
    // unlike a level refusal.
    if (!isNumber || slot < 0 || slot > 18 || slot >= context.cardsPresent.size()
        || context.cardsPresent.at(slot) == 0) {
        out.log << QStringList { QStringLiteral("Wrong slot number "), digits };
        out.trace << QStringList { QStringLiteral("parseSetCmd Wrong slot, return 1") };
        out.actions << reply(QLatin1String(AddressError));
        return out;
    }
    const bool controller = digits == QLatin1String("18");
    const QString& keyword = line.keyword;

    if (const Entry* found = keywordEntry(keyword)) {
        const Entry& entry = *found;
        const QLatin1String word(entry.word);
        // Written ahead of the address and level checks, so refused attempts appear in the debug
        // log too.
        if (entry.handler == Handler::UpdateBin)
            out.log << QStringList { QStringLiteral("updateBin cmd!") };
        // The table row takes anything beginning with "thr", but only "thr" itself and words
        // starting with "thre" are meant for the common handler. "set thr05" still counts as
        // "thr", since its digits are in `channel`; a keyword like "thrA" goes on to the card
        // kind.
        if (entry.handler == Handler::Thresholds && keyword != QLatin1String("thr")
            && !keyword.startsWith(QLatin1String("thre"))) {
            cardKindBranch(line, context, slot, out);
            return out;
        }
        // Stands before the level check, so a level 1 user sending "freset" to slot 3 gets the
        // address error with result 1, not the level refusal with result 2.
        if (entry.controller && !controller) {
            out.log << QStringList { QStringLiteral("Wrong slot number "), digits };
            out.trace << QStringList { QStringLiteral("parseSetCmd Wrong slot, return 1") };
            out.actions << reply(QLatin1String(AddressError));
            return out;
        }
        // Level 1 is refused and level 2 or higher passes; level 0 and below were turned away at
        // the top.
        if (entry.security && context.level < 2) {
            out.trace << QStringList { QStringLiteral("parseSetCmd ") + word + QStringLiteral(" Not allowed, return 2") };
            out.actions << reply(QLatin1String(NotAllowed));
            out.result = 2;
            return out;
        }
        controllerWord(entry, line, context, slot, out);
        return out;
    }
    cardKindBranch(line, context, slot, out);
    return out;
}

// Judged by the queued actions, not by the result, and one match is enough. A new action kind that
// changes stored data has to be added to this list, or callers will be told that nothing changed.
bool storesChange(const Outcome& outcome)
{
    for (const Action& a : outcome.actions) {
        switch (a.kind) {
        case Action::Tag:
        case Action::SetNewLevel:
        case Action::ClearTable:
        case Action::SetServerParams:
            return true;
        default:
            break;
        }
    }
    return false;
}

// The 16-bit words go low byte first: 0x1234 is appended as 34 12. The second byte, 09, equals the
// number of bytes after it, placeholder included, so it must change along with the length.
QByteArray serialNumFrame(quint8 slot, quint8 w1, quint16 w2, quint16 w3)
{
    QByteArray f;
    f.append(char(0x77)).append(char(0x09)).append(char(0x08)).append(char(slot)).append(char(0x21));
    f.append(char(w1));
    f.append(char(w2 & 0xFF)).append(char(w2 >> 8));
    f.append(char(w3 & 0xFF)).append(char(w3 >> 8));
    f.append(char(0x00));
    return f;
}

QByteArray debugFrame(quint8 slot, bool on)
{
    // Seven bytes in all, hence 05 in second place for the five that follow.
    QByteArray f;
    f.append(char(0x77)).append(char(0x05)).append(char(0x08)).append(char(slot)).append(char(0x0E));
    f.append(char(on ? 1 : 0)).append(char(0x00));
    return f;
}

QByteArray factoryResetFrame()
{
    return QByteArray::fromHex("7704087f0d00");
}

} // namespace setcmd
