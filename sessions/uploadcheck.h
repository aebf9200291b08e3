#pragma once
// What a completed upload must be before it replaces its target, and the
// temporary files that a controller killed in the middle of an upload left
// behind.

#include <QString>

namespace upload {

// True when the bytes received for `target`, now in the file `received`, may
// replace it. The configuration files are read with the reader the
// controller uses for them: the card plan "cardsConfig.json" must list at
// least one element and every element must name a slot 0..18 with a known
// card kind, or a power supply; the card configuration "ssuConfig.json"
// must be a JSON array. The database "ssu_rec.db" must begin with SQLite's
// file header. Any other file is taken as it is.
bool contentAccepted(const QString& target, const QString& received);

// Removes the temporary files of every upload target in the application
// directory (FileReceiver::tempPrefix and any suffix); run at start, before
// any session exists.
void removeLeftovers();

} // namespace upload
