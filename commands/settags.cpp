/*
 * Turns one tag or event-level line of the set command into a list of actions and a result code,
 * without carrying out any of them. tagsAndLevels picks a handler by the word, the handler checks
 * the line's words and appends to the shared Outcome, and the result is traced last. An accepted
 * tag change appends the table entry, the bus command and the reply, in that order. An accepted
 * event change appends a single SetNewLevel action and no reply, while a refused one gets a reply
 * and result 2.
 */
#include "settags.h"

#include "converters.h"

#include <algorithm>
#include <iterator>

namespace setcmd {

namespace {

const int CmdSetTags = 116;

// The tag lists with one word each, and the distribution groups.
struct TagWord {
    const char* word;
    // Valid indexes run from 0 to entries - 1: an output tag takes 0 to 19, and 20 is refused.
    int entries;
    int chan; // the chan of code 116
    const char* table;
    const char* wrongIndex;
};

const TagWord TagWords[] = {
    { "channelTags", 10, 0, "TagsChans", "Wrong tag index!" },
    { "OutTags", 20, 1, "TagsOutput", "Wrong output tag index!" },
};

const int DistribEntries = 20;
// Continues the chan values 0 and 1 of TagWords. The three distribution groups share it and are
// told apart by the command's third argument.
const int DistribChan = 2;

Action answer(const QString& msg)
{
    Action a;
    a.kind = Action::Reply;
    a.msg = msg;
    return a;
}

Action tagEntry(const QString& table, int index, const QString& tag)
{
    Action a;
    a.kind = Action::Tag;
    a.text = table;
    a.index = index;
    a.msg = tag;
    return a;
}

Action tagsCommand(int slot, int chan, const QStringList& lArgs)
{
    Action a;
    a.kind = Action::Command;
    a.command = CmdSetTags;
    a.number = slot;
    a.chan = chan;
    a.lArgs = lArgs;
    return a;
}

// Callers pass -1 for what they do not set: a level change carries mask -1, a mask change newLev
// -1, and a reset errID -1 together with resetMasks 1.
Action newLevel(int cardType, int errID, int newLev, int mask, int resetMasks)
{
    Action a;
    a.kind = Action::SetNewLevel;
    a.level.cardType = cardType;
    a.level.errID = errID;
    a.level.newLev = newLev;
    a.level.mask = mask;
    a.level.resetMasks = resetMasks;
    return a;
}

// A data word read as a decimal integer; false for anything else.
bool decimal(const QString& word, int& value)
{
    bool ok = false;
    value = word.toInt(&ok, 10);
    return ok;
}

// Reads out.result, so it has to run after the handler has settled it.
void traceReturn(const QString& word, Outcome& out)
{
    out.trace << QStringList { QStringLiteral("parseSetCmd ") + word + QStringLiteral(", return ")
                               + QString::number(out.result) };
}

void listTag(const TagWord& list, const SetLine& line, int slot, Outcome& out)
{
    const QString tag = line.word(2);
    int index = -1;
    // decimal has to come first, as index means nothing until the word has proved to be a number.
    if (!decimal(line.word(1), index) || index < 0 || index >= list.entries) {
        out.actions << answer(QLatin1String(list.wrongIndex));
        return;
    }
    // The entry takes the parsed index, the command the word as typed: index word "07" gives entry
    // 7 and argument "07".
    out.actions << tagEntry(QLatin1String(list.table), index, tag)
                << tagsCommand(slot, list.chan, { line.word(1), tag })
                << answer(QStringLiteral("Command complete"));
}

void distribTag(const SetLine& line, int slot, Outcome& out)
{
    if (line.channel.isEmpty()) {
        out.actions << answer(QStringLiteral("Wrong channel!"));
        return;
    }
    const QString tag = line.word(2);
    int index = -1;
    if (!decimal(line.word(1), index) || index < 0 || index >= DistribEntries) {
        out.actions << answer(QStringLiteral("Wrong tag distrib index!"));
        return;
    }
    bool ok = false;
    // Only groups 1 to 3 pass, and the parsed number completes the table name: channel "2" writes
    // to TagsDistrib_2.
    const uint group = line.channel.toUInt(&ok, 10);
    if (!ok || group < 1 || group > 3) {
        out.actions << answer(QStringLiteral("Wrong group tag distrib!"));
        return;
    }
    out.actions << tagEntry(QStringLiteral("TagsDistrib_") + QString::number(group), index, tag)
                << tagsCommand(slot, DistribChan, { line.word(1), tag, line.channel })
                << answer(QStringLiteral("Command complete"));
}

// "eve" and "mask": event number and value at any slot for the slot's card
// kind, or kind name, event number and value at the controller only.
void eventWord(bool isLevel, const SetLine& line, bool controller, int slot, Outcome& out)
{
    // A third data word is what tells the two forms apart. Only the controller may name a card
    // kind, so the long form is refused at other slots before any word is read.
    const bool kindForm = !line.word(3).isEmpty();
    if (kindForm && !controller) {
        out.actions << answer(QString());
        out.result = 2;
        return;
    }
    // The kind name shifts the other words by one: the event number is word 2 instead of 1, and
    // the value word 3 instead of 2.
    const int cardType = kindForm ? stringToCardType(line.word(1)) : cardTypeByAddr(slot);
    const QString idWord = kindForm ? line.word(2) : line.word(1);
    const QString valueWord = kindForm ? line.word(3) : line.word(2);
    int errID = -1;
    if (!decimal(idWord, errID)) {
        out.actions << answer(QStringLiteral("Wrong event ID"));
        out.result = 2;
        return;
    }
    if (isLevel) {
        const int newLev = stringToAlarmLevel(valueWord);
        if (newLev < 0) {
            out.actions << answer(QStringLiteral("Wrong event level"));
            out.result = 2;
            return;
        }
        out.log << QStringList { QStringLiteral("errID "), QString::number(errID), QStringLiteral(", level "),
                                 QString::number(newLev) };
        out.actions << newLevel(cardType, errID, newLev, -1, 0);
        return;
    }
    int mask = -1;
    if (!decimal(valueWord, mask)) {
        out.actions << answer(QStringLiteral("Wrong mask value"));
        out.result = 2;
        return;
    }
    out.log << QStringList { QStringLiteral("errID "), QString::number(errID), QStringLiteral(", mask "),
                             QString::number(mask) };
    out.actions << newLevel(cardType, errID, -1, mask, 0);
}

void resetMasks(const SetLine& line, bool controller, Outcome& out)
{
    if (!controller) {
        out.actions << answer(QString());
        out.result = 2;
        return;
    }
    // No single event is named here, so errID stays -1 and the card kind from word 1 sets the
    // scope.
    out.actions << newLevel(stringToCardType(line.word(1)), -1, -1, 0, 1);
}

} // namespace

void tagsAndLevels(const QString& word, const SetLine& line, bool controller, int slot, Outcome& out)
{
    // Set before the dispatch because handlers write the result only to make it 2. The tag words
    // never do, so a wrong tag index is answered but still ends with 1.
    out.result = 1;
    const auto list = std::find_if(std::begin(TagWords), std::end(TagWords),
                                   [&word](const TagWord& w) { return word == QLatin1String(w.word); });
    if (list != std::end(TagWords))
        listTag(*list, line, slot, out);
    else if (word == QLatin1String("TagsDistr"))
        distribTag(line, slot, out);
    else if (word == QLatin1String("eve"))
        eventWord(true, line, controller, slot, out);
    else if (word == QLatin1String("mask"))
        eventWord(false, line, controller, slot, out);
    else if (word == QLatin1String("resetMasks"))
        resetMasks(line, controller, out);
    traceReturn(word, out);
}

} // namespace setcmd
