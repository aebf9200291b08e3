#pragma once
// The card inventory "cardsConfig.json": which card kind each slot should
// hold and whether the two power supplies ("A19", "A20") are fitted. The text
// is read by parse() with no side effect; apply() puts the result into the
// per-slot store and the card vector. PortProcess::readCardsConfig does both
// and writes the trace lines to the log.

#include <QJsonObject>
#include <QString>
#include <QVector>

#include <functional>

class Card;
class SlotsModel;

namespace cardsconfig {

// One element of the array that names slot 0..18.
struct SlotEntry {
    int slot = -1;
    int cardType = -1; // as stringToCardType gives it, -1 for an unknown name
};

struct Inventory {
    // The document holds a non-empty array: it replaces the previous plan.
    // Bad JSON, a top level that is not an array and an empty array leave
    // everything as it was.
    bool listed = false;
    bool array = false; // the document is a JSON array (empty or not)
    QVector<SlotEntry> entries; // in file order; a slot listed twice appears twice
    // Elements that configure nothing known: a slot that is neither 0..18
    // nor a power supply, or a slot 0..18 with an unknown card kind.
    int unknown = 0;
    bool power1 = false; // an element with slot exactly "A19"
    bool power2 = false; // an element with slot exactly "A20"
};

// Receives the trace lines, each as the log writes it.
using TraceSink = std::function<void(const QString& line)>;

// Each element whose slot is 0..18, in file order, with its common texts
// converted, for the keys of its kind (the full configuration's reader).
using ObjectSink = std::function<void(int slot, int cardType, const QString& serialNum, const QJsonObject& object)>;

// The text of a configuration file: its bytes up to the first NUL, as UTF-8.
// False, with `text` untouched, when the file cannot be opened.
bool readFile(const QString& path, QString& text);

// Reads the text of the file. Every key is read as a JSON string; any other
// value reads as the empty text. The trace gets "jsDoc" with the document, the
// array, and per element "cardObj ", "Slot ", "Card type ", "S/N " with their
// values, and "Config JSON error! Wrong slot number " for a slot outside
// 0..18 (the power supplies included). `onObject` gets every element that
// names a slot 0..18, after its trace lines.
Inventory parse(const QString& text, const TraceSink& trace, const ObjectSink& onObject = {});

// A listed inventory first clears every slot's configured flag and kind in the
// store and the configured flag of every card, then configures its slots in
// file order (a later element for the same slot wins). With powerSlots the
// power supplies it lists set power1 and power2; nothing clears them.
void apply(const Inventory& inventory, SlotsModel& store, QVector<Card>& cards, bool powerSlots, bool& power1,
           bool& power2);

} // namespace cardsconfig
