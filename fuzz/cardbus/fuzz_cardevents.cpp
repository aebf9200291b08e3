// The decoder of the cards' event frames and the application of its lists,
// from arbitrary frames, on one card kept across the frames of an input.
//
// Input: records of a selector byte, a length byte and that many bytes.
// Selector bit 0: a 06h frame (else 07h); bits 1-2: slots 6 and 8 listed;
// bit 3: signals 18 and 19 not watched; bit 4: the card is outside the
// configuration. Every frame is handed over in a buffer of exactly its size,
// so that a read past its end is a heap overflow. Results are 0 or 1, every
// record comes from the template with a code of its class, a refused or
// ignored frame gives no effect it should not, the lists keep the card's
// slot and kind, and a reset that clears the list leaves it empty.

#include "card.h"
#include "eventframes.h"

#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr qint64 Now = 1700000600;

void quiet(QtMsgType, const QMessageLogContext&, const QString&) { }

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool knownCode(int code)
{
    static const int codes[] = { 2,   3,   4,   101, 102, 103, 104, 109, 110, 111, 112, 200, 201, 202, 203, 204,
                                 205, 206, 212, 300, 301, 302, 400, 401, 402, 403, 404, 406, 407, 408, 409, 410,
                                 430, 431, 432, 433, 434, 435, 436, 437, 600, 700, 701, 702, 703, 704, 705, 710,
                                 712, 713, 725 };
    for (int c : codes) {
        if (c == code)
            return true;
    }
    return false;
}

void checkRecords(const QList<Alarm>& list)
{
    for (const Alarm& a : list) {
        check(a.start == Now && a.end == -1 && a.slot == -1 && a.cardType == 0);
        check(a.changed && a.notConfirmed && !a.ended);
        check(knownCode(a.code));
        check(a.channel >= -1 && a.channel <= 255);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EventTables tables;
    tables.eventTexts.insert(202, QStringLiteral("AFC"));
    tables.eventLevels.insert({ 202, CardOutput }, { 1, 1 });
    Card card;
    card.present = true;
    card.type = CardOutput;
    card.slot = 10;
    card.address = Card::slotToAddress(10);

    size_t at = 0;
    while (at + 1 < size) {
        const uint8_t selector = data[at];
        const size_t n = std::min<size_t>(size - at - 2, data[at + 1]);
        std::unique_ptr<char[]> exact(new char[n ? n : 1]);
        if (n)
            std::memcpy(exact.get(), data + at + 2, n);
        const QByteArray frame = QByteArray::fromRawData(exact.get(), int(n));
        at += n + 2;

        const bool isStart = selector & 1;
        const cardevents::Shelf shelf { (selector & 8) == 0, (selector & 2) != 0, (selector & 4) != 0 };
        card.configured = (selector & 16) == 0;
        const int kind = cardevents::classCardKind(frame);

        const cardevents::Decoded d = cardevents::decodeEventFrame(frame, card, shelf, isStart, Now);
        check(d.result == 0 || d.result == 1);
        checkRecords(d.alarms);
        checkRecords(d.events);
        checkRecords(d.endAlarms);
        if (frame.size() <= 5)
            check(d.result == 0 && d.alarms.isEmpty() && d.events.isEmpty() && d.endAlarms.isEmpty());
        if (kind == CardNone)
            check(d.alarms.isEmpty() && d.events.isEmpty() && d.endAlarms.isEmpty() && !d.cardReset);
        check(!d.clearList || d.cardReset);
        check(!d.managementReset || (frame.size() > 5 && static_cast<uint8_t>(frame.at(4)) == 14));

        if (d.result == 1) {
            const int before = card.alarms.size();
            const cardevents::Applied applied
                = cardevents::applyEventLists(card, tables, d.alarms, d.events, d.endAlarms, isStart);
            check(card.alarms.size() <= before + d.alarms.size());
            check(applied.lines.size()
                  == d.alarms.size() + (isStart ? d.events.size() + d.endAlarms.size() : 0));
            for (const QVariantList& row : applied.rows)
                check(card.configured && row.size() == 7);
            if (d.clearList) {
                cardevents::clearAfterReset(card, tables, Now);
                check(card.alarms.isEmpty());
            }
        }
        for (const Alarm& a : card.alarms)
            check(a.slot == 10 && a.cardType == card.type && (a.ended == (a.end != -1)));
        // Keep an input's list bounded.
        if (card.alarms.size() > 200)
            card.alarms.clear();
    }
    return 0;
}
