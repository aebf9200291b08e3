/*
 * Turns the JSON card inventory into a slot plan in two stages, so that a file can be examined
 * before anything changes. readFile yields the text, parse collects entries, power supply flags
 * and a count of unknown elements, and apply writes them to the store and the cards. The store and
 * the cards hold the configured flag separately, so apply updates both.
 */
#include "cardsconfig.h"

#include "card.h"
#include "configconverters.h"
#include "converters.h"
#include "slotsmodel.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace cardsconfig {

namespace {

const QString PowerSupply1 = QStringLiteral("A19");
const QString PowerSupply2 = QStringLiteral("A20");

// The items as one log line: separated by one blank, texts without quotes.
template <typename... Items>
QString traceLine(const Items&... items)
{
    // The inner block ends the stream before the line is trimmed. QDebug adds a blank after each
    // item, so "Slot " and "A05" come out with two blanks between them and one at the end, which
    // is chopped.
    QString line;
    {
        QDebug stream(&line);
        stream.noquote();
        (stream << ... << items);
    }
    if (line.endsWith(QLatin1Char(' ')))
        line.chop(1);
    return line;
}

} // namespace

bool readFile(const QString& path, QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    const int end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);
    text = QString::fromUtf8(bytes);
    return true;
}

Inventory parse(const QString& text, const TraceSink& trace, const ObjectSink& onObject)
{
    const auto emitLine = [&trace](const QString& line) {
        if (trace)
            trace(line);
    };

    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    const QJsonArray array = doc.isArray() ? doc.array() : QJsonArray();
    emitLine(traceLine("jsDoc", doc));
    emitLine(traceLine(array));

    Inventory inventory;
    inventory.listed = !array.isEmpty();
    inventory.array = doc.isArray();
    for (const QJsonValue& element : array) {
        // An element that is not an object converts to an empty one, so it is handled as an
        // element with empty texts instead of being skipped.
        const QJsonObject object = element.toObject();
        const QString slotText = object.value(QLatin1String("slot")).toString();
        const QString typeText = object.value(QLatin1String("cardType")).toString();
        const QString serial = object.value(QLatin1String("serialNum")).toString();
        emitLine(traceLine("cardObj ", object));
        emitLine(traceLine("Slot ", slotText));
        emitLine(traceLine("Card type ", typeText));
        emitLine(traceLine("S/N ", serial));

        const bool power = slotText == PowerSupply1 || slotText == PowerSupply2;
        if (slotText == PowerSupply1)
            inventory.power1 = true;
        else if (slotText == PowerSupply2)
            inventory.power2 = true;

        const int cardType = stringToCardType(typeText);
        const int slot = slotFromString(slotText);
        if (unsigned(slot) < unsigned(SlotCount)) {
            // An unknown card kind still makes an entry, with kind -1, so apply marks that slot
            // configured although the element is also counted as unknown.
            inventory.entries << SlotEntry { slot, cardType };
            if (cardType < 0)
                ++inventory.unknown;
            if (onObject)
                onObject(slot, cardType, serial, object);
        } else {
            emitLine(traceLine("Config JSON error! Wrong slot number ", slot));
            // A power supply gets the wrong-slot trace line too, but is a known element and must
            // not raise the count.
            if (!power)
                ++inventory.unknown;
        }
    }
    return inventory;
}

void apply(const Inventory& inventory, SlotsModel& store, QVector<Card>& cards, bool powerSlots, bool& power1,
           bool& power2)
{
    if (powerSlots) {
        // Joining with the old value keeps a supply that was seen earlier when this inventory does
        // not list it.
        power1 = power1 || inventory.power1;
        power2 = power2 || inventory.power2;
    }
    if (!inventory.listed)
        return;
    // Clearing must come before the loop over the entries; slots missing from the new list would
    // otherwise keep their old plan.
    store.clearConfCards();
    for (Card& card : cards)
        card.configured = false;
    for (const SlotEntry& entry : inventory.entries) {
        store.setConfCard(entry.slot, true, entry.cardType);
        // The card vector may be shorter than the slot range; the store still gets the entry, and
        // only the card's flag is left out.
        if (entry.slot < cards.size())
            cards[entry.slot].configured = true;
    }
}

} // namespace cardsconfig
