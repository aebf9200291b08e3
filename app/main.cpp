#include "emulator_mode.h"
#include "log.h"
#include "openfiles.h"
#include "signal_handler.h"
#include "threadmanager.h"

#include <QCoreApplication>

#include <csignal>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    platform::installLogChannel();

    zlog() << "console arguments: ";
    zlog() << "args count: " << argc;
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromUtf8(argv[i]);
        zlog() << arguments.last();
    }
    // Every session, serial port and database file takes a descriptor.
    zlog() << platform::openFilesText(platform::raiseOpenFilesLimit());

    int exitCode = 0;
    {
        // The pipe outlives the workers, so a signal during their stop still
        // finds it open.
        SignalNotifier notifier;
        QObject::connect(&notifier, &SignalNotifier::signalled, &app, &QCoreApplication::quit);

        ThreadManager manager(emulatorModeRequested(arguments));
        notifier.install(SIGINT);
        notifier.install(SIGTERM);

        exitCode = app.exec();
    }
    return exitCode;
}
