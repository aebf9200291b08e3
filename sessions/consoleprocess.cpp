// The console worker: its thread, its serial port and the one way bytes reach
// the port.

#include "consoleprocess.h"

#include "filereceiver.h"
#include "grammar.h"
#include "log.h"
#include "logindialogue.h"
#include "platform.h"
#include "sessionoutput.h"
#include "worker_thread.h"

#include <QThread>
#include <QTimer>

ConsoleProcess::ConsoleProcess(const QString& portName, qintptr id, bool emulator, QObject* parent)
    : QObject(parent)
    , mPortName(portName)
    , emulatorMode(emulator)
    , state(login::stIDLE)
    , sockId(id)
    , mUploadTimeoutMs(upload::timeLimitMs(UploadTimeoutMs))
    , mTrailerWaitMs(upload::TrailerWaitMs)
{
    runAfter = [this](int ms, std::function<void()> call) { QTimer::singleShot(ms, this, std::move(call)); };
    qRegisterMetaType<qintptr>("qintptr");
    qRegisterMetaType<QList<QVariantList>>("QList<QVariantList>");
    mThread = new QThread;
    moveToThread(mThread);
    connect(mThread, &QThread::started, this, &ConsoleProcess::onStarted);
    connect(this, &ConsoleProcess::exit, mThread, &QThread::quit);
    connect(mThread, &QThread::finished, mThread, [this] { onThreadFinished(); }, Qt::DirectConnection);
    mThread->start(QThread::NormalPriority);
}

ConsoleProcess::~ConsoleProcess()
{
    zlog() << "ConsoleProcess destructor begin";
    worker::requestStop(mThread);
    emit exit();
    worker::finishThread(mThread, "ConsoleProcess");
    zlog() << "ConsoleProcess destructor end";
}

void ConsoleProcess::onStarted()
{
    if (bDebug)
        zlog() << "ConsoleProcess onStarted begin";
    mReceiver.reset(new upload::FileReceiver);
    mUploadTimer = new QTimer;
    mUploadTimer->setSingleShot(true);
    connect(mUploadTimer, &QTimer::timeout, this, &ConsoleProcess::onUploadTimeout);
    mReplyTimer = new QTimer;
    mReplyTimer->setSingleShot(true);
    connect(mReplyTimer, &QTimer::timeout, this, &ConsoleProcess::onReplyWaitOver);

    mPort = new QSerialPort;
    connect(mPort, &QSerialPort::readyRead, this, &ConsoleProcess::onReadClient);
    connect(mPort, &QSerialPort::bytesWritten, this, &ConsoleProcess::onPortBytesWritten);
    connect(mPort, &QSerialPort::errorOccurred, this, &ConsoleProcess::onPortError);
    mPort->setBaudRate(921600, QSerialPort::AllDirections);
    // The port reads no further while this much waits in it, until the
    // console takes it (at every readyRead, whatever is held).
    mPort->setReadBufferSize(PortReadBufferBytes);
    mPort->setPortName(platform::serialDevicePath(mPortName));
    mOutput = newOutput();

    // Tried once a second until it opens; in emulator mode once. A write
    // made during a pause may open it first.
    while (!mPort->isOpen() && !openPort()) {
        if (emulatorMode)
            break;
        if (!worker::pause(1000))
            return; // asked to stop
    }
    if (bDebug) {
        zlog() << "onStarted after beginComm";
        zlog() << "ConsoleProcess onStarted end";
    }
}

void ConsoleProcess::onThreadFinished()
{
    delete mUploadTimer;
    mUploadTimer = nullptr;
    delete mReplyTimer;
    mReplyTimer = nullptr;
    delete mOutput;
    mOutput = nullptr;
    // An unfinished upload's temporary file goes with it.
    mReceiver.reset();
    delete mPort;
    mPort = nullptr;
}

bool ConsoleProcess::openPort()
{
    if (mPort->open(QIODevice::ReadWrite)) {
        zlog() << QStringLiteral("Port ") + mPortName + QStringLiteral(" opened!");
        return true;
    }
    const QString text = openFailureText();
    emit error(mPortName, text);
    zlog() << text;
    return false;
}

QString ConsoleProcess::openFailureText() const
{
    return tr("Can't open ") + QStringLiteral("%1,").arg(mPortName) + tr(" error code ")
        + QStringLiteral("%1").arg(int(mPort->error()));
}

void ConsoleProcess::onPortError(QSerialPort::SerialPortError error)
{
    // When the far end goes, Qt reports ReadError over and over, and
    // ResourceError at the next write: the port closes at the first one, the
    // session ends with it, and the port is opened again once a device is
    // there.
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;
    if (!mPort || !mPort->isOpen())
        return;
    zlog() << QStringLiteral("Port ") + mPortName + QStringLiteral(" closed, error code ")
            + QString::number(int(error));
    mPort->close();
    dropSession();
    QTimer::singleShot(0, this, &ConsoleProcess::reopenLoop);
}

void ConsoleProcess::reopenLoop()
{
    if (bReopening)
        return;
    bReopening = true;
    while (mPort && !mPort->isOpen()) {
        if (!worker::pause(1000))
            break; // asked to stop
        if (!mPort || mPort->isOpen())
            break; // a write opened it
        if (openPort())
            break;
    }
    bReopening = false;
}

bool ConsoleProcess::writeToPort(const QByteArray& bytes)
{
    if (!mPort)
        return false;
    if (!mPort->isOpen() && !openPort())
        return false;
    bool written = true;
    if (mPort->write(bytes) == -1) {
        const QString text = tr("Can't write2 ") + QStringLiteral("%1,").arg(mPortName) + tr(" error code ")
            + QStringLiteral("%1").arg(int(mPort->error()));
        emit error(mPortName, text);
        zlog() << text;
        written = false;
    }
    return written;
}

bool ConsoleProcess::outputBacklogged() const
{
    return mPort && mPort->isOpen() && mPort->bytesToWrite() > MaxUnsentBytes;
}

void ConsoleProcess::onPortBytesWritten()
{
    if (bLogPageDue)
        askLogPage();
    if (bOutputHold && !outputBacklogged())
        serveInput();
}

void ConsoleProcess::askLogPage()
{
    bLogPageDue = mOutput && mOutput->heldBytes() > MaxUnsentBytes;
    if (!bLogPageDue)
        emit sLogPageWanted(sockId);
}

void ConsoleProcess::writeOut(const QList<OutItem>& items)
{
    mOutQueue << items;
    if (bWriting)
        return; // the call that writes (a signal of the output led here) goes on with it
    bWriting = true;
    while (!mOutQueue.isEmpty()) {
        OutItem next = mOutQueue.takeFirst();
        if (mOutput && next.awaited) {
            mOutput->awaitAnswer(next.storeTicket, next.fallback);
            continue;
        }
        if (next.answersPlace) {
            const SessionOutput::Fill fill
                = mOutput ? mOutput->fill(next.storeTicket, next.bytes) : SessionOutput::Fill::NoPlace;
            if (fill == SessionOutput::Fill::Dropped)
                zlog() << "Answer of change" << next.storeTicket << "matches no waiting place, dropped on"
                       << mPortName;
            if (fill != SessionOutput::Fill::NoPlace)
                continue;
            next.storeTicket = 0; // written as it is
        }
        if (mOutput && next.storeTicket != 0) {
            mOutput->writeWhenStored(next.storeTicket, next.bytes, next.fallback);
            continue;
        }
        if (mOutput && mOutput->isHolding()) {
            // Behind the download that runs, or the answer that waits.
            if (next.filePath.isEmpty())
                mOutput->write(next.bytes);
            else
                mOutput->queueFile(next.filePath, next.bytes);
            continue;
        }
        if (next.filePath.isEmpty()) {
            writeToPort(next.bytes);
            continue;
        }
        // A download needs an open port; without one only what follows it
        // is tried.
        if (mOutput && mPort && (mPort->isOpen() || openPort()))
            mOutput->queueFile(next.filePath, next.bytes);
        else
            writeToPort(next.bytes);
    }
    bWriting = false;
}

QByteArray ConsoleProcess::replyBytes(const QString& msg, bool bAddNewLine, bool bWelcomeStr,
                                      const QString& user) const
{
    QByteArray bytes = msg.toLocal8Bit();
    if (bAddNewLine)
        bytes += "\r\n";
    if (bWelcomeStr)
        bytes += user.toLocal8Bit() + '@' + serverParams.name.toUtf8() + "-> ";
    return bytes;
}

void ConsoleProcess::sendToClient(const QString& msg, bool bAddNewLine, bool bWelcomeStr, const QString& user)
{
    if (bDebug) {
        zlog() << "sendToClient begin";
        zlog() << "sendToClient write " << grammar::maskedForDebug(msg);
    }
    writeOut({ { replyBytes(msg, bAddNewLine, bWelcomeStr, user), QString() } });
    if (bDebug)
        zlog() << "sendToClient end";
}

SessionOutput* ConsoleProcess::newOutput()
{
    auto* output = new SessionOutput(mPort);
    connect(output, &SessionOutput::stalled, this, &ConsoleProcess::onOutputStalled);
    // Lines held back while answers waited are read once they have gone.
    connect(output, &SessionOutput::answersWent, this, [this] {
        if (bStoreHold)
            serveInput();
    }, Qt::QueuedConnection);
    return output;
}

void ConsoleProcess::onOutputStalled()
{
    // Only a peer that reads nothing holds a serial line up: what waits for
    // it goes, and so does the session.
    zlog() << "Console" << mPortName << "took no byte of a download, session ended";
    if (mPort && mPort->isOpen())
        mPort->clear(QSerialPort::Output);
    dropSession();
}

void ConsoleProcess::onSendServerParams(QString name, QString addr, QString netmask, int port, int /*banThrs*/,
                                        QString gateway)
{
    serverParams.name = name;
    serverParams.addr = addr;
    serverParams.mask = netmask;
    serverParams.port = port;
    serverParams.gateway = gateway;
}

void ConsoleProcess::onTcpAlarmMsgs(QStringList /*lAlrmMsgs*/)
{
}
