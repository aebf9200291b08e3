#pragma once
// What the get and log commands let each user level read: the level's allow
// text and the rule that a keyword must occur in it exactly once, so an
// abbreviation works only while it names one word ("inv", "thre") and fails
// when it names several ("al", "port").

#include <QString>

namespace rights {

// The allow text of a level: the common words for User and Administrator,
// the same directly followed by the Security words for Security, and the
// empty text for any other level (a user without an account).
QString allowCmd(int level);

// How often `word` occurs in `text`, case-sensitively, overlapping
// occurrences included; 0 for an empty word.
int occurrences(const QString& text, const QString& word);

// The keyword occurs exactly once in the level's allow text.
bool allows(int level, const QString& keyword);

} // namespace rights
