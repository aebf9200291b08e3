// The full card configuration: an uploaded "ssuConfig.json" read into the
// configuration records and pushed to the cards.

#include "portprocess.h"

#include "configpush.h"
#include "log.h"
#include "slotsmodel.h"
#include "ssuconfig.h"

#include <QTimer>

void PortProcess::onReadJSConfig(QString path)
{
    if (bDebug)
        zlog() << "onReadJSConfig begin";
    mJsConfigPaths << path;
    readPendingJsConfigs();
    if (bDebug)
        zlog() << "onReadJSConfig end";
}

void PortProcess::readPendingJsConfigs()
{
    // The push pauses between its frames and relies on the polling ticks
    // running meanwhile. Inside a tick (a queued call served in one of its
    // pauses) it would hold the tick, which is never entered twice, for the
    // whole push: the tick's end starts it instead. A read that comes during
    // a push waits for its end, since it clears the records the push reads.
    // Before polling starts the slot plan is not read yet: the start posts
    // what came meanwhile.
    if (bInTick || bConfigPushing || !mRequestTimer)
        return;
    bConfigPushing = true;
    while (!mJsConfigPaths.isEmpty())
        readJSONconfig(mJsConfigPaths.takeFirst());
    bConfigPushing = false;
}

void PortProcess::postPendingJsConfigs()
{
    if (!mJsConfigPaths.isEmpty() && !bConfigPushing)
        QTimer::singleShot(0, this, &PortProcess::readPendingJsConfigs);
}

void PortProcess::readJSONconfig(const QString& path)
{
    if (ssuconfig::load(path, *mSlotsModel, [](const QString& line) { zlog() << line; }))
        sendConfig();
}

void PortProcess::sendConfig()
{
    configpush::sendConfig(
        mSlotsModel->getConfFlags(), mSlotsModel->getConfTypes(),
        [this](int slot) { return mSlotsModel->getCardData(slot); },
        [this](const QByteArray& frame) { emit slUARTwrite(frame); }, [](const QString& line) { zlog() << line; },
        // In emulator mode no card would confirm a transfer: nothing is queued.
        [this](int slot) -> GNSSCard* {
            return bEmulator || slot < 0 || slot >= vectCards.size() ? nullptr : &vectCards[slot].gnssPart;
        });
    emit sConfigSended();
}
