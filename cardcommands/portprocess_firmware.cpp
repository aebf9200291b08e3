// Firmware download to the cards that announced readiness, and the antenna
// data of the first GNSS card: both run inside the once-a-second pass and
// send through the write path, so that in emulator mode their frames are
// built and dropped. A download runs to its end inside the pass: its pauses
// serve queued calls (operator commands and their frames go out between two
// chunks), but the polling tick is not entered again until it returns.

#include "portprocess.h"

#include "antennadata.h"
#include "firmware.h"
#include "log.h"
#include "platform.h"

#include <QFile>

namespace {

const char* const FirmwareFile = "firmware.hex";
// Antenna polls the monitor may leave unanswered before it counts as gone.
constexpr int AntLostLimit = 2;

} // namespace

firmware::Link PortProcess::firmwareLink()
{
    firmware::Link link;
    link.send = [this](const QByteArray& frame) { emit slUARTwrite(frame); };
    link.pause = [this](int ms) { delay(ms); };
    link.trace = [](const QStringList& items) { zlogLines({ items }); };
    link.verbose = bDebug;
    return link;
}

void PortProcess::checkFirmwareFile()
{
    // Read whole every second while it is there; never changed or removed,
    // so a card gets it again each time it announces readiness anew. Without
    // it the ready flags stay set. With no card ready there is nobody to
    // send it to, and the file is left unread.
    if (fwReadyFlags.count(char(0)) == fwReadyFlags.size())
        return;
    QFile file(platform::appFile(QLatin1String(FirmwareFile)));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray image = file.readAll();
    file.close();
    firmware::downloadToReady(fwReadyFlags, image, firmwareLink());
}

void PortProcess::sendFirmware(int slot, const QByteArray& image)
{
    firmware::download(slot, image, firmwareLink());
    if (slot >= 0 && slot < fwReadyFlags.size())
        fwReadyFlags[slot] = 0;
}

int PortProcess::sendAntennaData(const QByteArray& record, int slot)
{
    return antenna::sendRecord(
        slot, record, [this](const QByteArray& frame) { emit slUARTwrite(frame); },
        [](const QStringList& items) { zlogLines({ items }); });
}

void PortProcess::antennaStep(int slot)
{
    // A refused record moves the offset on all the same.
    const QByteArray record = antenna::nextSlice(antData, antOffset);
    sendAntennaData(record, slot);

    // The frames paused in nested event loops: the card is looked up anew.
    if (slot < 0 || slot >= vectCards.size())
        return;
    GNSSCard& gnss = vectCards[slot].gnssPart;
    gnss.incAntPollCount();
    if (gnss.getAntLostReplies() > AntLostLimit)
        gnss.setAntKomConnect(false);
}
