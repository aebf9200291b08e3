#pragma once
// The tag and event-level words of the set command, as plain logic after the
// set command's level, address and presence checks:
//   "channelTags", "OutTags", "TagsDistr" name a signal: the interpreter's tag
//   list changes, the row goes to the tag table and the card bus worker
//   records the change (code 116);
//   "eve", "mask", "resetMasks" ask the store to change "EventLevels"; the
//   card bus worker answers the operator once the store has tried.

#include "setcommand.h"

namespace setcmd {

// `word` is the keyword-table word that took the line; `controller` tells
// whether the line addresses the controller's own slot.
void tagsAndLevels(const QString& word, const SetLine& line, bool controller, int slot, Outcome& out);

} // namespace setcmd
