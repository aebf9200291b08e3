// The write codes from arbitrary operator words, on one shelf: input cards in
// 2 and 3, a generator in 7, output cards in 10 (active) and 11 (passive) and
// the management block, with a running and an ended alarm on slot 2.
//
// Input: a code byte (taken modulo 20 into 100..119), a slot byte (modulo
// 21, so 19 and 20 are outside the shelf), a channel byte (signed), then the
// words separated by 00 bytes. Every frame handed back starts with 77 and is
// as long as its length byte says; the records stay 18; at most 36 frames;
// the answer holds at most four lines.

#include "slotsmodel.h"
#include "writecodes.h"

#include <QtGlobal>

#include <cstdint>
#include <cstdlib>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) { }

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    QVector<Card> cards(SlotCount);
    SlotsModel store;
    const auto plug = [&](int slot, int type) {
        cards[slot].present = true;
        cards[slot].type = type;
        cards[slot].slot = slot;
        cards[slot].configured = true;
        store.setConfCard(slot, true, type);
    };
    plug(2, CardInput);
    plug(3, CardInput);
    plug(7, CardClock);
    plug(10, CardOutput);
    plug(11, CardOutput);
    plug(BMSlot, CardBM);
    cards[11].outputPart.setMode(false);
    Alarm running;
    running.code = 106;
    Alarm ended = running;
    ended.channel = 1;
    ended.ended = true;
    cards[2].alarms << running << ended;
    EventTables tables;

    const int command = 100 + data[0] % 20;
    const int slot = data[1] % 21;
    const int chan = static_cast<int8_t>(data[2]);
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char*>(data + 3), int(size - 3)).split('\0');
    QStringList words;
    for (const QByteArray& p : parts)
        words << QString::fromLatin1(p);
    if (size == 3)
        words.clear();

    writecodes::Shelf shelf { cards, tables, store, (data[0] & 0x80) != 0, 1700000000, (data[1] & 0x80) != 0 };
    const writecodes::Outcome out = writecodes::write(shelf, command, slot, chan, words);
    int frames = 0;
    for (const writecodes::Step& s : out.steps) {
        if (s.kind != writecodes::Step::Frame)
            continue;
        ++frames;
        check(s.frame.size() >= 5 && quint8(s.frame.at(0)) == 0x77 && quint8(s.frame.at(1)) + 2 == s.frame.size());
    }
    check(frames <= 36);
    check(out.lines.size() <= 4);
    check(tables.thresholds.size() == EventTables::ThresholdChannels);

    QByteArray frame;
    if (::makeSetCommand(frame, command, slot, chan, words) == 0)
        check(frame.size() >= 5 && quint8(frame.at(1)) + 2 == frame.size());
    return 0;
}
