#pragma once
// The full card configuration "ssuConfig.json": the settings each slot's card
// should run with, read into the configuration records of the per-slot store.
// It shares its format, its reading of the common keys and its trace lines
// with the card inventory (cardsconfig.h) and adds the keys of each kind.
//
// Every leaf is read as a JSON string; any other value reads as the empty
// text. A list is split at single spaces, keeping empty words; a list with
// another number of words than its key needs writes no element, so the field
// keeps the default record's values.

#include "cardsconfig.h"

class SlotsModel;

namespace ssuconfig {

using TraceSink = cardsconfig::TraceSink;

// Reads the text into the store's records: each element that names a slot
// 0..18 with the kind CardInput, CardClock, CardOutput, CardDistrib or
// CardGNSS (gnssconfigreader.h) replaces that slot's record (a later element
// for the same slot wins). Other kinds (CardBM, unknown names) store nothing. The records of the slots
// the text does not describe are left as they are.
void read(const QString& text, SlotsModel& store, const TraceSink& trace);

// What the worker does with a file: every record back to the default, then,
// when the file opens, its text up to the first NUL read as above. False when
// it cannot be opened: nothing is then to be pushed.
bool load(const QString& path, SlotsModel& store, const TraceSink& trace);

} // namespace ssuconfig
