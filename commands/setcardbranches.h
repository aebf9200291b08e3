#pragma once
// The card-kind branches of the set command for input, output, distribution,
// generator and GNSS cards: each adds the frames, numbered commands and replies
// of one line addressed to a present card of its kind to `out`.

#include "setcommand.h"

namespace setcmd {

// Slots 0 to 3.
void inputCardSet(const SetLine& line, const Context& context, int slot, Outcome& out);
// Output cards in slots 10 and 11 and distribution cards in 12 to 17 alike.
void outputCardSet(const SetLine& line, const Context& context, int slot, Outcome& out);
// Slots 6 to 9.
void generatorCardSet(const SetLine& line, const Context& context, int slot, Outcome& out);
// Slots 4 and 5.
void gnssCardSet(const SetLine& line, const Context& context, int slot, Outcome& out);

} // namespace setcmd
