// The reply dispatcher from arbitrary frames. One worker, in normal mode with
// no card bus device, so that it sits in its opening loop and runs nothing but
// the calls made here; each input starts from a fresh card model with A02,
// A03 and A18 in the inventory and the card presence events in the tables.
//
// Input: a flag byte (bit 0 the quiet start, bit 1 frames marked as the
// emulator's), then frames, each a length byte and that many bytes. Every
// frame is handed over in a buffer of exactly its size, so that a read past
// its end is a heap overflow. The dispatcher answers 0 or 1 and leaves 19
// cards, each present card at its own slot.

#include "presenceevents.h"
#include "agentconfig.h"
#include "portprocess.h"
#include "slotsmodel.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

const char* const Inventory = R"([{"slot":"A02","cardType":"CardInput"},{"slot":"A03","cardType":"CardInput"},)"
                              R"({"slot":"A18","cardType":"CardBM"}])";

void quiet(QtMsgType, const QMessageLogContext&, const QString&) { }

PortProcess* gWorker = nullptr;

} // namespace

// Reaches into the worker as its tests do.
class DispatchFuzz {
public:
    static void reset(PortProcess* w, bool quietStart)
    {
        w->initCardModel();
        w->readCardsConfig(QString::fromLatin1(Inventory));
        w->bStartupPending = quietStart;
        w->bRecountAlarms = false;
        w->fwReadyFlags.fill('\0');
        if (w->mEventTables.eventTexts.isEmpty())
            w->mEventTables = presenceEvents();
    }

    static void check(PortProcess* w)
    {
        if (w->vectCards.size() != SlotCount || w->fwReadyFlags.size() != SlotCount)
            std::abort();
        for (int slot = 0; slot < SlotCount; ++slot) {
            const Card& card = w->vectCards.at(slot);
            if (card.present && (card.slot != slot || !w->mSlotsModel->isPresent(slot)))
                std::abort();
        }
    }
};

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qInstallMessageHandler(quiet);
    static QCoreApplication app(*argc, *argv);
    // The sandbox has no devices: the worker never opens a port.
    static QTemporaryDir sandbox;
    qputenv("SSU_ROOT", sandbox.path().toLocal8Bit());
    qputenv("SSU_APP_DIR", (sandbox.path() + "/app").toLocal8Bit());
    static dovav::AgentConfig config;
    gWorker = new PortProcess(QStringLiteral("ttymxc1"), &config, false, 100);
    // Its start has built the card vector once a queued call has run.
    QMetaObject::invokeMethod(gWorker, [] {}, Qt::BlockingQueuedConnection);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool quietStart = data[0] & 1;
    const bool fromEmulator = data[0] & 2;
    PortProcess* w = gWorker;
    QMetaObject::invokeMethod(
        w,
        [=] {
            DispatchFuzz::reset(w, quietStart);
            size_t at = 1;
            while (at < size) {
                const size_t n = std::min<size_t>(size - at - 1, data[at]);
                std::unique_ptr<char[]> exact(new char[n ? n : 1]);
                if (n)
                    std::memcpy(exact.get(), data + at + 1, n);
                const QByteArray frame = QByteArray::fromRawData(exact.get(), int(n));
                const int result = w->parseMsg(frame, fromEmulator);
                if (result != 0 && result != 1)
                    std::abort();
                at += n + 1;
            }
            DispatchFuzz::check(w);
        },
        Qt::BlockingQueuedConnection);
    return 0;
}
