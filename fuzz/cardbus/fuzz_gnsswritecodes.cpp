// The GNSS write codes from arbitrary operator words on one GNSS card, then
// the 30h frames of every group of the configuration they touched.
//
// Input: a code byte (modulo 4: 111, 112, 113, 117), a channel byte
// (signed), then the words separated by 00 bytes. Every answer is one to
// five lines; a frame handed back starts with 77 and is as long as its
// length byte says; every 30h frame's data is 3 to 8 bytes; the queues grow
// by at most one write and three read-backs.

#include "gnsswritecodes.h"
#include "netconfframes.h"
#include "slotsmodel.h"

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
    if (size < 2)
        return 0;
    static const int codes[] = { 111, 112, 113, 117 };
    const int command = codes[data[0] % 4];
    const int chan = int(int8_t(data[1]));
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char*>(data + 2), int(size - 2)).split('\0');
    QStringList words;
    for (const QByteArray& p : parts)
        words << QString::fromUtf8(p);

    const int slot = 4;
    QVector<Card> cards(19);
    SlotsModel store;
    const writecodes::Outcome out = writecodes::gnssWrite(cards, store, command, slot, chan, words, true, true);
    check(out.answer && !out.lines.isEmpty() && out.lines.size() <= 5);
    for (const writecodes::Step& s : out.steps) {
        if (s.kind == writecodes::Step::Frame)
            check(s.frame.size() >= 4 && quint8(s.frame.at(0)) == 0x77 && quint8(s.frame.at(1)) == s.frame.size() - 2);
    }
    const GNSSCard& g = cards.at(slot).gnssPart;
    check(g.lNetConfSend.size() <= 1 && g.lNetConfReq.size() <= 3);

    const GnssConfig cfg = store.getCardData(slot).gnss;
    for (int port = 0; port < 2; ++port) {
        for (int n = 0; n < 16; ++n) {
            for (int kind = 0; kind < 3; ++kind) {
                for (bool clear : { false, true }) {
                    const QList<netconfframes::Part> frames = netconfframes::build(cfg, port, n, kind, clear);
                    check(frames.size() <= 8);
                    for (const netconfframes::Part& f : frames)
                        check(f.data.size() >= 3 && f.data.size() <= 8);
                }
            }
        }
    }
    return 0;
}
