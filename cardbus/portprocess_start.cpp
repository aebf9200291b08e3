// Start of the card bus worker: everything it uses at run time is made here,
// in its own thread.

#include "portprocess.h"

#include "cardsconfig.h"
#include "log.h"
#include "platform.h"
#include "slotsmodel.h"
#include "worker_thread.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

void PortProcess::onStarted()
{
    if (bDebug)
        zlog() << "PortProcess onStarted begin";
    bSnmpAgent = false;

    initCardModel();

    mSerialPort = new QSerialPort;
    connect(this, &PortProcess::slUARTwrite, this, &PortProcess::onUARTwrite);
    connect(mSerialPort, &QSerialPort::errorOccurred, this, &PortProcess::onPortError);
    mSerialPort->setBaudRate(921600, QSerialPort::AllDirections);
    mSerialPort->setPortName(platform::serialDevicePath(mPortName));

    mPortBuffer.clear();
    measCollect = meas::BlockCollect();
    thrCollect = meas::ThrsCollect();
    bThrReplyExpected = false;
    bThrReceived = false;
    mStatusCounter = 0;
    bRecountAlarms = false;
    bThrRequested = false;
    thrWaitSeconds = 0;
    lAlarmsAll = QVector<int>(4, 0);
    lAlarmsChanged = QVector<int>(3, 0);
    lAlarmsNotConf = QVector<int>(3, 0);

    if (!openPortLoop())
        return; // asked to stop while waiting for the device
    if (mSerialPort->isOpen())
        zlog() << QStringLiteral("Port ") + mPortName + QStringLiteral(" opened!");

    netConfGetCounter = 0;
    if (bDebug)
        zlog() << "onStarted after beginComm";
    fwReadyFlags.fill('\0');
    delay(500);
    if (worker::stopRequested())
        return;

    bStartupPending = true;
    bUpdCheckArmed = false;
    updCheckSeconds = 0;

    mRequestTimer = new QTimer;
    mRequestTimer->setInterval(mRequestInterval);
    zlog() << "mRequestInterval onStarted" << mRequestInterval;
    connect(mRequestTimer, &QTimer::timeout, this, &PortProcess::onTimer);
    mRequestTimer->start();

    mElapsedTimer = new QElapsedTimer;
    zlog() << "!!!!!!!!!!!!!!!!!!!!!!!!!!!!";
    zlog() << "mElapsedTimer isValid " << (mElapsedTimer->isValid() ? "true" : "false");

    // The slot plan: the text ends at the first zero byte; no file, no plan.
    QString plan;
    if (cardsconfig::readFile(platform::appFile(QStringLiteral("cardsConfig.json")), plan))
        readCardsConfig(plan);

    QFile antenna(platform::appFile(QStringLiteral("ant.bin")));
    antData.clear();
    antOffset = 0;
    if (antenna.open(QIODevice::ReadOnly)) {
        antData = antenna.readAll();
        zlog() << "Antenna Output Data size " << antData.size();
    }
    postPendingJsConfigs();
    if (bDebug)
        zlog() << "PortProcess onStarted end";
}

void PortProcess::initCardModel()
{
    vectCards = QVector<Card>(SlotCount);
    Card& bm = vectCards[BMSlot];
    bm.present = true;
    bm.type = CardBM;
    bm.slot = BMSlot;
    bm.address = Card::slotToAddress(BMSlot);

    // The management block is in the store from the start, card or no card.
    *mSlotsModel = SlotsModel();
    mSlotsModel->setPresent(BMSlot, true);
    mSlotsModel->setInventory(BMSlot, bm.getInventory());
    mSlotsModel->setPrm(BMSlot, bm.bmPart.getPowerParams(false, true));
    mSlotsModel->setPar(BMSlot, bm.bmPart.getPowerParams(true, true));
}

bool PortProcess::openPortLoop()
{
    // A frame written during a pause opens the port in its transaction; the
    // loop then has nothing left to do.
    while (!mSerialPort->isOpen() && !mSerialPort->open(QIODevice::ReadWrite)) {
        const QString text = openFailureText();
        emit error(mPortName, text);
        zlog() << text;
        if (bEmulator)
            return true;
        if (!worker::pause(1000))
            return false;
    }
    return true;
}

QString PortProcess::openFailureText() const
{
    return tr("Can't open ") + QStringLiteral("%1,").arg(mPortName) + tr(" error code ")
        + QStringLiteral("%1").arg(int(mSerialPort->error()));
}
