#pragma once
// The current configuration file "currConfig.json": the settings the present
// cards last reported, in the format the configuration reader reads (every
// leaf a JSON string). Plain code: the card model in, a document and the
// debug lines out; the file written whole or not at all.

#include <QJsonArray>
#include <QString>
#include <QVector>

#include <functional>

class Card;

namespace currconfig {

using TraceSink = std::function<void(const QString& line)>;

// One object per present card, in slot order. Each card's value list is
// paired with the key list of its kind; a card of another kind keeps the key
// list of the card before it (the input card's list when it comes first). A
// card whose list does not fit is left out with a debug line. A GNSS card also
// carries "GNSSmodule", "AdvancedSet", "GNSSport0" and "GNSSport1", each port
// with 16 "NetConfigs"; a sub-object whose list does not fit is written empty
// with a debug line.
QJsonArray build(const QVector<Card>& cards, const TraceSink& trace);

// Writes the indented document to `path` through a temporary file renamed at
// the end, so the previous file stays whole until the new one is complete.
// False with a debug line when the file cannot be opened, written or renamed.
bool write(const QString& path, const QJsonArray& document, const TraceSink& trace);

} // namespace currconfig
