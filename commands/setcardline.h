#pragma once
// What the card-kind branches of the set command share: one set line
// addressed to a card, the replies and frames it turns into, the pick of a
// code from the words a data word contains, and the priority command of the
// output and generator cards.

#include "setcommand.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <initializer_list>

namespace setcmd {

// A word a data word may contain and the code it stands for.
struct Choice {
    const char* word;
    int value;
};

// Which of several contained words decides.
enum class Pick {
    First, // the first in table order
    Last, // every later one replaces an earlier one
};

// A table of choices.
struct Choices {
    const Choice* list = nullptr;
    std::size_t count = 0;
};

template <std::size_t N>
constexpr Choices choices(const Choice (&table)[N])
{
    return { table, N };
}

// How a keyword of the set command takes a table's word (case respected).
enum class WordTest {
    Equal,      // the keyword is the word
    Contains,   // the keyword holds the word
    BeginsWith, // the keyword begins with the word
};

bool keywordPasses(WordTest test, const char* word, const QString& keyword);

// The code of the first (or last) choice whose word `text` contains; -1
// when it contains none.
int pickChoice(const QString& text, Choices table, Qt::CaseSensitivity cs, Pick pick);

// The entry of a keyword table whose text (the member `text` names) equals
// `word` exactly; null when none does.
template <typename Entry, std::size_t N>
const Entry* findEntry(const Entry (&table)[N], const char* const Entry::*text, const QString& word)
{
    for (const Entry& entry : table) {
        if (word == QLatin1String(entry.*text))
            return &entry;
    }
    return nullptr;
}

// One set line on its way through a card branch: what the branch reads of
// the line, and the actions and debug lines it adds to the outcome.
class CardLine {
public:
    CardLine(const SetLine& line, const Context& context, int slot, Outcome& out);

    const QString& keyword() const { return mLine.keyword; }
    QString word(int n) const { return mLine.word(n); }
    bool hasChannel() const { return !mLine.channel.isEmpty(); }
    const QString& channelDigits() const { return mLine.channel; }
    // The channel digits as a number, 0 to 99.
    int channel() const;
    int level() const { return mContext.level; }
    int slot() const { return mSlot; }

    // A parameter frame (command 08h) with the sub-register and value bytes;
    // `logged` writes its debug line (`label` and the bytes) always, else
    // with the trace flag.
    void frame(int sub, std::initializer_list<int> values, bool logged, const char* label = "uartCmd ");
    // A numbered command for the card bus worker, which answers the session.
    void command(int code, int chan, const QStringList& lArgs);
    // Reply R: the text without the prompt, then the closing reply.
    void reply(const QString& text);
    void complete();
    // The closing reply alone.
    void closing();
    // Answer R: the text with the prompt, result 2 (no user-log row).
    void refuse(const QString& text);
    // "Not allowed to a user with this level!" for `word`, result 2.
    void notAllowed(const QString& word);
    // "Unknown set param!" with its debug line.
    void unknown();
    // The parser result: 1 handled (a user-log row), 2 refused.
    void setResult(int result) { mOut.result = result; }
    // A debug line written always, or with the trace flag only.
    void log(const QStringList& items);
    void trace(const QStringList& items);
    // The trace lines of a branch's start and end.
    void begin();
    void end();

private:
    const SetLine& mLine;
    const Context& mContext;
    int mSlot;
    Outcome& mOut;
};

// The value of an on/off word, case-sensitive: 1 when it contains "ON",
// else 0 when it contains "OFF", else -1.
int onOffValue(const QString& word);
// 1 when the word contains "ON" (case-sensitive), else 0.
int onElseOff(const QString& word);

// The priority table command of output cards ("priBypass", code 101, texts
// "priS") and generator cards ("priT", code 100, texts "priT"): an index and
// a priority as two numbers, or one word of ten comma-separated values.
void priorityCommand(CardLine& line, int code, const QString& name);

} // namespace setcmd
