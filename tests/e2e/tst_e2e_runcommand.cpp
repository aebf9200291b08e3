// The run command as a newcomer uses it: started with the program already
// built, in a session of its own as from a terminal, it prints the TCP port,
// the consoles' attach commands and the path of the debug log, and keeps the
// debug lines off the terminal; an operator logs in over TCP and on each
// console through the printed paths. Ctrl-C (SIGINT to the whole process
// group, as a terminal sends it) or SIGTERM to the script stops the
// controller before the consoles' links, leaves no process behind and says
// that the sandbox stays.
// The run command keeps the shipped port and address, so this program runs
// alone (see its CMake entry).
// With the TCP port or the SNMP port taken by another program, the run
// command says so on its terminal and stops with a status of failure,
// leaving no process behind; the controller's own line stays in its log.
// Those rows run on a build folder of their own whose database holds a free
// port and an address of their own.

#include "loopback.h"
#include "operatorclient.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QTest>
#include <QSignalSpy>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The operator's terminal on a console: the printed path opened raw.
class Terminal {
public:
    explicit Terminal(const QString& path)
    {
        mFd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios tio {};
        if (mFd >= 0 && ::tcgetattr(mFd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(mFd, TCSANOW, &tio);
        }
    }
    ~Terminal()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    bool isOpen() const { return mFd >= 0; }
    bool send(const QByteArray& bytes) { return ::write(mFd, bytes.constData(), size_t(bytes.size())) == bytes.size(); }
    // Everything up to and including `text`; empty when it does not come
    // within `ms`.
    QByteArray readUntil(const QByteArray& text, int ms = 15000)
    {
        QDeadlineTimer deadline(ms);
        for (;;) {
            const int at = mInput.indexOf(text);
            if (at >= 0) {
                const QByteArray taken = mInput.left(at + text.size());
                mInput.remove(0, at + text.size());
                return taken;
            }
            if (deadline.hasExpired())
                return {};
            pollfd p { mFd, POLLIN, 0 };
            if (::poll(&p, 1, int(qMin<qint64>(100, deadline.remainingTime()))) > 0) {
                char buf[4096];
                const ssize_t n = ::read(mFd, buf, sizeof buf);
                if (n > 0)
                    mInput.append(buf, int(n));
            }
        }
    }

private:
    int mFd = -1;
    QByteArray mInput;
};

// The processes whose command line or environment names `path`.
QStringList processesNaming(const QString& path)
{
    QStringList found;
    const QByteArray needle = QFile::encodeName(path);
    const QStringList pids = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool number = false;
        pid.toInt(&number);
        if (!number || pid.toLongLong() == QCoreApplication::applicationPid())
            continue;
        for (const char* file : { "cmdline", "environ" }) {
            QFile f(QString("/proc/%1/%2").arg(pid, file));
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle)) {
                QFile cmd(QString("/proc/%1/cmdline").arg(pid));
                cmd.open(QIODevice::ReadOnly);
                found << pid + ": " + QString::fromLocal8Bit(cmd.readAll().replace('\0', ' '));
                break;
            }
        }
    }
    return found;
}

} // namespace

class TestRunCommand : public QObject {
    Q_OBJECT
private slots:
    void operatorsOverTcpAndConsoles_data();
    void operatorsOverTcpAndConsoles();
    void portTakenSaidAndStopped_data();
    void portTakenSaidAndStopped();
};

void TestRunCommand::operatorsOverTcpAndConsoles_data()
{
    QTest::addColumn<int>("stopSignal");
    QTest::addColumn<bool>("toGroup");
    QTest::newRow("Ctrl-C") << int(SIGINT) << true;
    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
}

void TestRunCommand::operatorsOverTcpAndConsoles()
{
    QFETCH(int, stopSignal);
    QFETCH(bool, toGroup);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", tmp.path());
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // A process group of its own, as a terminal's shell gives a command.
    run.start("setsid", { "bash", ZOR_SOURCE_DIR "/scripts/run-emulator.sh", ZOR_BINARY_DIR });
    QVERIFY(run.waitForStarted());
    const pid_t script = pid_t(run.processId());
    QDeadlineTimer leader(5000);
    while (::getpgid(script) != script && !leader.hasExpired())
        QTest::qWait(10);
    QCOMPARE(::getpgid(script), script);

    // What the run command prints before the controller starts.
    QByteArray printed;
    const QRegularExpression attach("^Console (ttymxc[02]): (socat -,rawer,escape=0x1d (\\S+))$",
                                    QRegularExpression::MultilineOption);
    QDeadlineTimer deadline(60000);
    while (!printed.contains("Debug log: ") || !printed.endsWith('\n')) {
        QVERIFY2(!deadline.hasExpired() && run.state() == QProcess::Running, printed.constData());
        run.waitForReadyRead(200);
        printed += run.readAll();
    }
    const QString text = QString::fromLocal8Bit(printed);
    const QString sandbox = QRegularExpression("^Sandbox: (\\S+)$", QRegularExpression::MultilineOption)
                                .match(text).captured(1);
    QVERIFY2(sandbox.startsWith(tmp.path() + "/zor-run-"), qPrintable(text));
    const QRegularExpressionMatch port = QRegularExpression("Operators connect over TCP to port (\\d+)").match(text);
    QVERIFY2(port.hasMatch(), qPrintable(text));
    QMap<QString, QString> consoles;
    for (auto it = attach.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        consoles.insert(m.captured(1), m.captured(3));
    }
    QCOMPARE(consoles.keys(), QStringList({ "ttymxc0", "ttymxc2" }));
    const QString debugLog = QRegularExpression("^Debug log: (\\S+)", QRegularExpression::MultilineOption)
                                 .match(text).captured(1);
    QCOMPARE(debugLog, sandbox + "/zor.log");

    // An operator over TCP, once the server listens.
    OperatorClient op;
    while (!op.connectTo(quint16(port.captured(1).toUInt()), 1000)) {
        QVERIFY2(!deadline.hasExpired() && run.state() == QProcess::Running, printed + run.readAll());
        QTest::qWait(100);
    }
    QVERIFY(!op.readUntil("Login: ", 15000).isEmpty());
    QVERIFY(op.sendLine("operator"));
    QVERIFY(!op.readUntil("Password: ").isEmpty());
    QVERIFY(op.sendLine("operator1"));
    QVERIFY2(!op.readUntil("operator@SSU-> ").isEmpty(), op.takeAll().constData());

    // An operator on each console, through the printed path: Enter brings
    // "Login: ", the name is echoed, the password is not.
    for (const QString& path : consoles) {
        Terminal terminal(path);
        QVERIFY2(terminal.isOpen(), qPrintable(path));
        QVERIFY(terminal.send("\r"));
        QCOMPARE(terminal.readUntil("Login: "), QByteArray("Login: "));
        QVERIFY(terminal.send("admin\r"));
        QCOMPARE(terminal.readUntil("Password: "), QByteArray("admin\r\nPassword: "));
        QVERIFY(terminal.send("admin1\r"));
        QCOMPARE(terminal.readUntil("admin@SSU-> "), QByteArray("\r\nadmin@SSU-> "));
        QVERIFY(terminal.send("exit\r"));
        QVERIFY(!terminal.readUntil("exit\r\n").isEmpty());
    }
    op.sendLine("exit");
    op.waitForClosed();

    // The stop: the controller, then the consoles' links; nothing is left.
    QVERIFY(::kill(toGroup ? -script : script, stopSignal) == 0);
    QVERIFY2(run.waitForFinished(40000), qPrintable(processesNaming(sandbox).join('\n')));
    const QByteArray terminal = printed + run.readAll();
    QVERIFY2(processesNaming(sandbox).isEmpty(), qPrintable(processesNaming(sandbox).join('\n')));
    QVERIFY2(terminal.contains("The sandbox stays: " + QFile::encodeName(sandbox)), terminal.constData());

    // The debug lines went to the log, none to the terminal; no console was
    // closed under the controller before it was told to stop.
    QVERIFY2(!terminal.contains("Port ttymxc0 opened!"), terminal.constData());
    QFile logFile(debugLog);
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    const QStringList log = QString::fromLocal8Bit(logFile.readAll()).split('\n');
    const int stop = log.indexOf(QRegularExpression(".*ThreadManager destructor begin.*"));
    QVERIFY2(stop > 0, qPrintable(log.mid(log.size() - 20).join('\n')));
    QVERIFY(log.indexOf(QRegularExpression(".*ThreadManager destructor end.*"), stop) > stop);
    for (const char* device : { "ttymxc0", "ttymxc2" }) {
        const int closed = log.indexOf(QRegularExpression(QString(".*Port %1 closed, error code.*").arg(device)));
        QVERIFY2(closed < 0 || closed > stop, qPrintable(log.mid(qMax(0, closed - 5), 10).join('\n')));
    }
}

void TestRunCommand::portTakenSaidAndStopped_data()
{
    QTest::addColumn<bool>("tcpTaken");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("logged");
    // %1: the TCP port, %2: the address.
    QTest::newRow("TCP port") << true << "TCP port %1 is taken by another program"
                              << "Unable to start the server: The bound address is already in use.";
    QTest::newRow("SNMP port") << false << "UDP port 5001 at %2 (SNMP) is taken by another program"
                               << "SNMP agent bind error  %2 5001 The bound address is already in use";
}

void TestRunCommand::portTakenSaidAndStopped()
{
    QFETCH(bool, tcpTaken);
    QFETCH(QString, said);
    QFETCH(QString, logged);
    const auto filled = [](QString text, quint16 port, const QString& address) {
        return text.replace("%1", QString::number(port)).replace("%2", address);
    };

    // The other program: a listening TCP socket, or a UDP socket at the
    // SNMP port of the address the database holds.
    const QString address = loopback::E2eRunCommandTaken;
    QTcpServer tcpHolder;
    QVERIFY(tcpHolder.listen(QHostAddress::Any, 0));
    const quint16 port = tcpHolder.serverPort();
    QUdpSocket udpHolder;
    if (!tcpTaken) {
        tcpHolder.close();
        QVERIFY(udpHolder.bind(QHostAddress(address), 5001, QAbstractSocket::DontShareAddress));
    }

    // A build folder of its own: the program built, the shipped database
    // with that port and address.
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString build = tmp.path() + "/build";
    QVERIFY(QDir().mkpath(build + "/app"));
    QVERIFY(QFile::link(ZOR_BINARY_DIR "/app/zor", build + "/app/zor"));
    for (const char* db : { "ssu.db", "ssu_default.db" })
        QVERIFY(QFile::copy(QString(ZOR_BINARY_DIR "/app/") + db, build + "/app/" + db));
    QProcess sqlite;
    sqlite.start("sqlite3", { build + "/app/ssu.db",
                              QString("UPDATE Params SET val = '%1' WHERE id = 1; UPDATE Params SET val = %2 WHERE id = 3;")
                                  .arg(address)
                                  .arg(port) });
    QVERIFY(sqlite.waitForFinished(10000));
    QCOMPARE(sqlite.exitCode(), 0);

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", tmp.path());
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start("setsid", { "bash", ZOR_SOURCE_DIR "/scripts/run-emulator.sh", build });
    QVERIFY(run.waitForStarted());
    if (!run.waitForFinished(120000)) {
        // Still running: stopped as from its terminal, then the failure.
        ::kill(-pid_t(run.processId()), SIGINT);
        run.waitForFinished(40000);
        QFAIL(run.readAll().constData());
    }
    const QByteArray terminal = run.readAll();
    const QString text = QString::fromLocal8Bit(terminal);
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QVERIFY2(run.exitCode() != 0, terminal.constData());
    QVERIFY2(text.contains(filled(said, port, address)), terminal.constData());
    QVERIFY2(text.contains(QString("Operators connect over TCP to port %1").arg(port)), terminal.constData());
    const QString sandbox = QRegularExpression("^Sandbox: (\\S+)$", QRegularExpression::MultilineOption)
                                .match(text).captured(1);
    QVERIFY2(sandbox.startsWith(tmp.path() + "/zor-run-"), terminal.constData());
    QVERIFY2(text.contains("The sandbox stays: " + sandbox), terminal.constData());
    QVERIFY2(processesNaming(sandbox).isEmpty(), qPrintable(processesNaming(sandbox).join('\n')));
    // The controller's own line in its log, none of its lines on the
    // terminal.
    QFile log(sandbox + "/zor.log");
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray logText = log.readAll();
    QVERIFY2(logText.contains(filled(logged, port, address).toLocal8Bit()), logText.right(2000).constData());
    QVERIFY2(!terminal.contains(filled(logged, port, address).toLocal8Bit()), terminal.constData());
}

QTEST_GUILESS_MAIN(TestRunCommand)
#include "tst_e2e_runcommand.moc"
