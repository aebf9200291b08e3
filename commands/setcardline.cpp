/*
 * Turns what a card branch decides about one set line into entries of the shared Outcome: actions
 * in call order, and debug lines in either the log or the trace list. Nothing is sent from here,
 * so the order of calls becomes the order of the answer. A plain answer goes through reply(),
 * which adds the closing reply itself, while a refusal sets result 2 and adds none. The free
 * functions read words and pick codes for the branches.
 */
#include "setcardline.h"

#include "frame_builders.h"

namespace setcmd {

bool keywordPasses(WordTest test, const char* word, const QString& keyword)
{
    const QLatin1String text(word);
    switch (test) {
    case WordTest::Equal:
        return keyword == text;
    case WordTest::Contains:
        return keyword.contains(text);
    case WordTest::BeginsWith:
        return keyword.startsWith(text);
    }
    return false;
}

// With a table of "A" = 1 and "AB" = 2, the text "AB" contains both words: Pick::First gives 1,
// Pick::Last gives 2. Row order therefore matters wherever words overlap.
int pickChoice(const QString& text, Choices table, Qt::CaseSensitivity cs, Pick pick)
{
    int value = -1;
    for (std::size_t i = 0; i < table.count; ++i) {
        if (!text.contains(QLatin1String(table.list[i].word), cs))
            continue;
        value = table.list[i].value;
        if (pick == Pick::First)
            break;
    }
    return value;
}

// The line, the context and the outcome are held by reference and must outlive this object.
CardLine::CardLine(const SetLine& line, const Context& context, int slot, Outcome& out)
    : mLine(line)
    , mContext(context)
    , mSlot(slot)
    , mOut(out)
{
}

// Missing digits also give 0, so ask hasChannel() first where channel 0 and no channel differ.
int CardLine::channel() const
{
    // One or two digits, never more: the grammar allows no other.
    return mLine.channel.toInt(nullptr, 10);
}

void CardLine::frame(int sub, std::initializer_list<int> values, bool logged, const char* label)
{
    Action a;
    a.kind = Action::Frame;
    a.frame = frames::setRegister(mSlot, sub, values);
    const QStringList line { QLatin1String(label), QString::fromLatin1(a.frame.toHex()) };
    if (logged)
        mOut.log << line;
    else
        mOut.trace << line;
    mOut.actions << a;
}

void CardLine::command(int code, int chan, const QStringList& lArgs)
{
    Action a;
    a.kind = Action::Command;
    a.command = code;
    a.number = mSlot;
    a.chan = chan;
    a.lArgs = lArgs;
    mOut.actions << a;
}

void CardLine::reply(const QString& text)
{
    Action a;
    a.kind = Action::Reply;
    a.msg = text;
    a.addNewLine = false;
    a.welcomeStr = false;
    mOut.actions << a;
    closing();
}

void CardLine::complete()
{
    reply(QStringLiteral("Command complete"));
}

void CardLine::closing()
{
    // A default Action has the kind Closing and both flags set, which is all the closing reply
    // needs.
    mOut.actions << Action();
}

void CardLine::refuse(const QString& text)
{
    Action a;
    a.kind = Action::Reply;
    a.msg = text;
    mOut.actions << a;
    mOut.result = 2;
}

void CardLine::notAllowed(const QString& word)
{
    mOut.trace << QStringList { QStringLiteral("parseSetCmd ") + word + QStringLiteral(" Not allowed, return 2") };
    refuse(QStringLiteral("Not allowed to a user with this level!"));
}

void CardLine::unknown()
{
    mOut.log << QStringList { QStringLiteral("Unknown set param "), mLine.keyword };
    reply(QStringLiteral("Unknown set param!"));
}

void CardLine::log(const QStringList& items)
{
    mOut.log << items;
}

void CardLine::trace(const QStringList& items)
{
    mOut.trace << items;
}

void CardLine::begin()
{
    mOut.trace << QStringList { QStringLiteral("slot_cmd before"), QString::number(mSlot) };
}

void CardLine::end()
{
    if (mOut.result == 1)
        mOut.trace << QStringList { QStringLiteral("parseSetCmd return 1") };
}

int onOffValue(const QString& word)
{
    // "ON" is tested first, so a word holding both gives 1.
    if (word.contains(QLatin1String("ON")))
        return 1;
    return word.contains(QLatin1String("OFF")) ? 0 : -1;
}

int onElseOff(const QString& word)
{
    return word.contains(QLatin1String("ON")) ? 1 : 0;
}

void priorityCommand(CardLine& line, int code, const QString& name)
{
    const QString d1 = line.word(1);
    const QString d2 = line.word(2);
    // A second word selects the index and priority form. The conversions merely prove that both
    // are integers; the words travel on as typed.
    if (!d2.isEmpty()) {
        bool ok = false;
        d1.toInt(&ok, 10);
        if (!ok) {
            line.log({ QStringLiteral("Wrong ") + name + QStringLiteral(" index "), d1 });
            line.reply(QStringLiteral("Wrong ") + name + QStringLiteral(" index!"));
            return;
        }
        d2.toInt(&ok, 10);
        if (!ok) {
            line.log({ QStringLiteral("Wrong ") + name + QStringLiteral(" priority "), d2 });
            line.reply(QStringLiteral("Wrong ") + name + QStringLiteral(" priority!"));
            return;
        }
        line.command(code, 0, { d1, d2 });
        return;
    }
    // Empty parts count, so "1,2,3,4,5,6,7,8,9," has ten values and passes. A missing word splits
    // into one empty part and is answered as wrong params.
    if (d1.split(QLatin1Char(','), Qt::KeepEmptyParts).size() != 10) {
        line.log({ QStringLiteral("Wrong ") + name + QStringLiteral(" params "), d1 });
        line.reply(QStringLiteral("Wrong ") + name + QStringLiteral(" params!"));
        return;
    }
    line.command(code, 0, { d1 });
}

} // namespace setcmd
