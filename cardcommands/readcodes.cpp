/*
 * Turns one read command into an Answer without changing the model. The entry function read checks
 * slot and code, then hands over to a helper that takes its text from the cards, the event tables
 * or the per-slot store. Most answers carry their lines at once; the event levels only name a card
 * type, and the caller asks the store for the rows. BMSlot addresses the shelf as a whole in
 * several codes, and some of them accept no other slot. Debug lines travel in the answer's log for
 * the caller to write.
 */
#include "readcodes.h"

#include "commandcode.h"
#include "converters.h"
#include "slotsmodel.h"

namespace readcodes {

namespace {

const char* const Crlf = "\r\n";

// An empty list still makes an answer the operator receives; nothing() is the one that leaves the
// command unanswered.
Answer lines(const QStringList& list)
{
    Answer a;
    a.kind = Answer::Lines;
    a.lines = list;
    return a;
}

Answer nothing()
{
    return Answer();
}

// Record 3 with the values 10, 20, 30, 40, 50 gives "3, TDEV_thr, 10, 20, 30, 40, 50".
QString valuesLine(int record, const char* name, const std::array<qint32, 5>& values)
{
    QStringList items { QString::number(record), QLatin1String(name) };
    for (const qint32 v : values)
        items << QString::number(v);
    return items.join(QStringLiteral(", "));
}

// Codes 0, 1 and 16 on slot 18: one entry per qualifying card, in slot order.
Answer inventory(const Shelf& s, int slot)
{
    if (slot != BMSlot)
        return lines({ s.cards.at(slot).getInventory() });
    QStringList out;
    for (const Card& card : s.cards) {
        if (card.present)
            out << card.getInventory();
    }
    return lines(out);
}

// The flag full picks the current alarm messages instead of the plain ones; the choice is made
// once in the lambda, so one card and the whole shelf follow the same rule.
Answer alarms(const Shelf& s, int slot, bool full)
{
    const auto of = [&](const Card& card) {
        return full ? card.getCurrAlarmMessages(s.tables) : card.getAlarmMessages(s.tables);
    };
    if (slot != BMSlot)
        return lines(of(s.cards.at(slot)));
    QStringList out;
    for (const Card& card : s.cards) {
        if (!card.present || !card.configured)
            continue;
        // A card's messages are folded into one entry with line breaks inside, whereas a single
        // slot's answer keeps one entry per message. Cards without messages add no entry.
        const QString text = of(card).join(QLatin1String(Crlf));
        if (!text.isEmpty())
            out << text;
    }
    return lines(out);
}

Answer params(const Shelf& s, int slot, bool verbose)
{
    // The management block is taken by its slot before the type switch, and its network and power
    // lines are joined into one answer.
    if (slot == BMSlot) {
        const BMCard& bm = s.cards.at(BMSlot).bmPart;
        return lines(bm.getNetParams(verbose) + bm.getPowerParams(verbose, true));
    }
    const Card& card = s.cards.at(slot);
    switch (card.getType()) {
    case CardInput:
        return lines(card.inputPart.getParams(verbose));
    case CardOutput:
    case CardDistrib:
        return lines(card.outputPart.getParams(verbose));
    case CardClock:
        return lines(card.generatorPart.getParams(verbose));
    case CardGNSS:
        return lines(card.gnssPart.getParams(verbose));
    default:
        return lines({});
    }
}

Answer measurements(const Shelf& s, int slot)
{
    if (slot != BMSlot)
        return lines({});
    const QList<QStringList> stat = s.store.getMeasStat();
    QStringList out;
    // Rows are interleaved, and the first list sets their number: {a, b}, {c}, {e, f} gives a, c,
    // e, b, an empty text, f. value() fills the gap where a list is shorter; any other number of
    // lists gives an empty answer.
    if (stat.size() == 3) {
        const QStringList& tdev = stat.at(0);
        for (int i = 0; i < tdev.size(); ++i)
            out << tdev.at(i) << stat.at(1).value(i) << stat.at(2).value(i);
    }
    return lines(out);
}

Answer eventLevels(const Shelf& s, int slot, const QStringList& lArgs)
{
    const QString word = lArgs.value(0);
    QString name = word;
    // Without a word the kind comes from the slot's own inventory text, so the command also works
    // on a plain card slot.
    if (word.isEmpty()) {
        const QStringList parts = s.store.getInventory(slot).split(QLatin1Char(','));
        // At least three comma-separated fields are needed; mid(1) drops the character after the
        // comma, so "5, Abc, x" yields "Abc".
        name = parts.size() > 2 ? parts.at(1).mid(1) : QString();
    } else if (slot != BMSlot) {
        // A kind word names a kind only on the controller's address: answered
        // as an unknown kind.
        name.clear();
    }
    const int cardType = stringToCardType(name);
    if (cardType == -1) {
        Answer a = lines({ QStringLiteral("Wrong card type "), QString::number(slot) });
        a.log << QStringList { QStringLiteral("Wrong card type "), QString::number(slot) };
        return a;
    }
    // No lines yet: onCommand passes cardType on to the store, and the reply is sent when the rows
    // come back.
    Answer a;
    a.kind = Answer::AskLevels;
    a.cardType = cardType;
    return a;
}

Answer allEvents(const Shelf& s, int slot)
{
    // Another slot gets no reply at all here, unlike measurements, which answers with an empty
    // list.
    if (slot != BMSlot)
        return nothing();
    QStringList out;
    for (auto it = s.tables.eventTexts.constBegin(); it != s.tables.eventTexts.constEnd(); ++it)
        out << QString::number(it.key()) + QStringLiteral(", ") + it.value();
    return lines(out);
}

Answer thresholds(const Shelf& s, int slot, const QStringList& lArgs)
{
    if (slot != BMSlot)
        return nothing();
    const QVector<ThresholdRecord>& records = s.tables.thresholds;
    const QString word = lArgs.value(0);
    Answer a = lines({});
    // The lambda fills the answer under construction; r must be a valid record index, which both
    // callers below ensure.
    const auto add = [&](int r) {
        const QStringList three = thresholdLines(r, records.at(r));
        if (s.trace) {
            a.log << QStringList { QStringLiteral("Channel "), QString::number(r) };
            for (const QString& text : three)
                a.log << QStringList { text };
        }
        a.lines << three;
    };
    if (word.isEmpty()) {
        for (int r = 0; r < records.size(); ++r)
            add(r);
        return a;
    }
    bool ok = false;
    // Decimal only: "7" gives the three lines of record 7, while "abc", "-1" or an index past the
    // end falls through to the wrong-channel answer.
    const int r = word.toInt(&ok, 10);
    if (ok && r >= 0 && r < records.size()) {
        add(r);
        return a;
    }
    a.lines = QStringList { QStringLiteral("Wrong channel "), word };
    a.log << QStringList { QStringLiteral("Wrong channel "), word };
    if (s.trace)
        a.log << QStringList { QStringLiteral("parseGetCmd thr Wrong channel, return 2") };
    return a;
}

Answer cardsConfig(const Shelf& s, int slot)
{
    if (slot != BMSlot)
        return lines({});
    QStringList out = s.store.getConfigList();
    // The supplies are not part of the store's list, so they are added at its end, and only when
    // they are checked and planned.
    if (s.powerCheck) {
        if (s.power1Conf)
            out << QStringLiteral("A19, CardPower");
        if (s.power2Conf)
            out << QStringLiteral("A20, CardPower");
    }
    return lines(out);
}

Answer netConfig(const GNSSCard& gnss, int chan, const QStringList& lArgs)
{
    // "full" counts only as the last argument, while the number must come first: {"2", "full"}
    // asks for configuration 2 in full, but {"full"} alone fails the number check and gives an
    // empty answer.
    const bool full = !lArgs.isEmpty() && lArgs.last() == QLatin1String("full");
    bool ok = false;
    const int configNum = lArgs.value(0).toInt(&ok, 10);
    if (!ok)
        return lines({});
    return lines(gnss.getNetConfig(chan, configNum, full));
}

Answer loginEvent(const Shelf& s, int slot, int chan, const QStringList& lArgs)
{
    // A temporary alarm, used only to format the login as an event line; it is not added to any
    // card. It is marked as the management block's whatever slot was addressed, and that slot's
    // card merely does the formatting.
    Alarm login;
    login.start = s.now;
    login.end = -1;
    login.code = 511;
    login.channel = 0;
    login.slot = BMSlot;
    login.cardType = CardBM;
    login.changed = true;
    login.notConfirmed = true;
    login.ended = false;
    login.text = lArgs.join(QStringLiteral(", "));
    const QString line = s.cards.at(slot).getAlarmMessage(login, s.tables, false, true);
    // In this code chan carries the user level, not a channel; its text goes ahead of the event
    // line.
    return lines({ userLevelToString(chan), line });
}

} // namespace

QStringList thresholdLines(int record, const ThresholdRecord& thresholds)
{
    return {
        valuesLine(record, "TDEV_thr", thresholds.TDEV_thr),
        valuesLine(record, "MTIE_thr", thresholds.MTIE_thr),
        valuesLine(record, "df_F_thr", thresholds.df_F_thr),
    };
}

Answer read(const Shelf& s, int command, int slot, int chan, const QStringList& lArgs)
{
    // Must come before cards.at(slot) below, which needs an index inside the vector.
    if (slot < 0 || slot >= s.cards.size() || commandKind(command) != CommandKind::Read)
        return nothing();
    const Card& card = s.cards.at(slot);
    // The GNSS part is taken whatever the card's type; the GNSS codes below do not check that type
    // here.
    const GNSSCard& gnss = card.gnssPart;
    switch (command) {
    case cmdGetInv:
        return inventory(s, slot);
    case cmdGetAlarms:
        return alarms(s, slot, false);
    case cmdGetFullAlarms:
        return alarms(s, slot, true);
    case cmdGetPar:
        return params(s, slot, true);
    case cmdGetPrm:
        return params(s, slot, false);
    case cmdGetMeas:
        return measurements(s, slot);
    case cmdGetEventLevels:
        return eventLevels(s, slot, lArgs);
    case cmdGetAllEvents:
        return allEvents(s, slot);
    case cmdGetThresholds:
        return thresholds(s, slot, lArgs);
    case cmdGetCardsConfig:
        return cardsConfig(s, slot);
    case cmdGetSatellites:
        // chan serves as a two-way switch, 1 passing true and 0 false; other values give an empty
        // answer.
        return lines(chan == 0 || chan == 1 ? gnss.getSatellites(chan == 1) : QStringList());
    case cmdGetGnssPort:
        // Any argument at all, whatever its text, turns the second flag on; the port statistics
        // and noise codes do the same.
        return lines(gnss.getPort(chan, !lArgs.isEmpty()));
    case cmdGetPortStat:
        return lines(gnss.getPortStatistics(chan, !lArgs.isEmpty()));
    case cmdGetNetConfig:
        return netConfig(gnss, chan, lArgs);
    case cmdGetNoiseStat:
        return lines(gnss.getAntKomParams(!lArgs.isEmpty()));
    case cmdGetBootState:
        return lines(card.getFirmwareState());
    case cmdLoginEvent:
        return loginEvent(s, slot, chan, lArgs);
    // Only a clock card has an answer; a valid slot with another card gets the wrong-slot text.
    case cmdGetCombiner:
        if (card.getType() == CardClock)
            return lines(card.generatorPart.getCombinerParams(false));
        return lines({ QStringLiteral("Wrong slot number!") });
    default:
        break;
    }
    return nothing();
}

} // namespace readcodes
