/*
 * Decides whether a level may read a keyword by counting the keyword in that level's text. An
 * unlisted level has empty text and an empty keyword counts 0, so both are refused. A word added
 * to a text can make a working abbreviation occur twice and stop it.
 */
#include "allowtext.h"

namespace rights {

namespace {

const char* const CommonWords
    = "inventory, configuration, description, events, parameters, prm, alarms, logs, tags, ban, leds, meas, mlgs, "
      "ulgs, reclist, allev, userinfo, thresholds, userslist, satellites, stls, gnssport, gnprt, portstat, prtstat, "
      "netconfig, netcfg, fullalrms, noisestat, nostat, combiner";

// Appended without a separator: "combiner" and "ip" run together.
const char* const SecurityWords = "ip, addr, connects, users, servers";

} // namespace

QString allowCmd(int level)
{
    switch (level) {
    case 0:
    case 1:
        return QLatin1String(CommonWords);
    case 2:
        return QLatin1String(CommonWords) + QLatin1String(SecurityWords);
    default:
        return QString();
    }
}

int occurrences(const QString& text, const QString& word)
{
    if (word.isEmpty())
        return 0;
    int count = 0;
    // Moving on by one character, not by the word's length, finds overlaps: "aa" in "aaa" counts
    // 2.
    for (int at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1))
        ++count;
    return count;
}

bool allows(int level, const QString& keyword)
{
    return occurrences(allowCmd(level), keyword) == 1;
}

} // namespace rights
