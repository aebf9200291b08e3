#pragma once
// The set words of the management block in slot 18: the controller's network
// parameters (name, address, netmask, port, gateway, all at once with
// "netw"), the block's reset and alarm sound, the threshold-alarm ban, the
// all-channel thresholds, the alarm reset and the factory reset. Plain logic
// like the rest of the set command: it adds actions to the outcome.

#include "setcommand.h"

namespace setcmd {

// The branch for a line addressed to slot 18 that no controller word took.
void managementBlock(const SetLine& line, const Context& context, Outcome& out);

// 77 05 08 12 <sub-register> <value> and the placeholder: sub-register 00h
// resets the block, 01h switches its alarm sound.
QByteArray managementBlockFrame(quint8 subRegister, bool value);

} // namespace setcmd
