#pragma once
// The GNSS write codes of the numbered operator commands: the satellite
// systems (111), one numbered network configuration of an Ethernet port set
// (112) or one of its groups cleared (113), and the position settings (117).
// 111 and 117 hand back one frame; 112 and 113 send nothing themselves but
// queue the transfer on the card's GNSS part, which writes or clears the
// group, waits for the card's confirmation and reads the group back. None of
// them checks the kind of card in the slot.

#include "card.h"
#include "commoncarddata.h"
#include "writecodes.h"

#include <QStringList>

class SlotsModel;

namespace writecodes {

// 111, 112, 113 and 117.
bool isGnssCode(int command);

// One of the four codes for a slot 0..cards.size() - 1 (nothing, no answer,
// for another code or slot). 112 reads the slot's record from `store` and
// writes it back when it changed it. `queue` false (emulator mode: no card
// could answer) keeps 112 and 113 from queuing anything.
Outcome gnssWrite(QVector<Card>& cards, SlotsModel& store, int command, int slot, int chan,
                  const QStringList& lArgs, bool queue, bool trace);

// 112 on a record and a card's GNSS part; `stored` tells whether `record`
// took the new values (it is left as it was otherwise). A group is stored
// and queued only when every one of its values was taken; any refusal
// answers "Error" alone. A NET write, which the card receives after a clear
// of the whole configuration, also writes the NTP and PTP groups again: as
// the record holds them when valid there, else as the card last reported
// them (these are then stored with it).
Outcome setNetConfig(CommonCardData& record, bool& stored, GNSSCard& gnss, int slot, int chan,
                     const QStringList& lArgs, bool queue, bool trace);
// 113 on a card's GNSS part.
Outcome clearNetConfig(GNSSCard& gnss, int slot, int chan, const QStringList& lArgs, bool queue, bool trace);

} // namespace writecodes
