// The card bus worker in emulator mode answers a current configuration
// request through sConfJsonReady: true once "currConfig.json" is written in
// the application directory, false with the open error when that name is a
// directory.

#include "agentconfig.h"
#include "logcapture.h"
#include "portprocess.h"
#include "sandbox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QSignalSpy>

// Asks a running worker for its configuration file and checks both outcomes. Requests are queued
// into the worker's thread by method name, and answers come back through the receiver into a list
// that the test thread empties one by one. The request is repeated until the file holds all five
// cards; then a directory takes the file's name and the write has to fail.
class TestPortProcessCurrConfig : public QObject {
    Q_OBJECT
private slots:
    void answersWhetherTheFileWasWritten();
};

void TestPortProcessCurrConfig::answersWhetherTheFileWasWritten()
{
    // A queued call by name needs the argument type registered under this name.
    qRegisterMetaType<qintptr>("qintptr");
    Sandbox sandbox;
    QVERIFY(sandbox.isValid());
    sandbox.applyToEnvironment();
    // The plan is put in place before the worker is created, so that it is there at start.
    QVERIFY(sandbox.writeFile("app/cardsConfig.json", R"([{"slot":"A18","cardType":"CardBM"}])"));
    LogCapture log(false);
    dovav::AgentConfig config;
    PortProcess* worker = new PortProcess("ttymxc1", &config, true, 100);

    // Lives in the test thread, so answers are queued to it and the list needs no lock.
    QObject receiver;
    QList<QVariantList> answers;
    connect(worker, &PortProcess::sConfJsonReady, &receiver, [&](qintptr sockId, QString cmd, bool isReady) {
        answers << QVariantList { QVariant::fromValue(sockId), cmd, isReady };
    });
    const auto request = [&](qintptr sockId) {
        QMetaObject::invokeMethod(worker, "onMakeConfJson", Qt::QueuedConnection, Q_ARG(qintptr, sockId),
                                  Q_ARG(QString, "get ssuConfig"));
    };
    const QString path = sandbox.appDir() + "/currConfig.json";

    // Once the emulated cards are in, the file holds them.
    QDeadlineTimer deadline(20000);
    int written = 0;
    while (written < 5 && !deadline.hasExpired()) {
        request(7);
        QTRY_VERIFY_WITH_TIMEOUT(!answers.isEmpty(), 10000);
        QCOMPARE(answers.takeFirst(), (QVariantList { QVariant::fromValue(qintptr(7)), "get ssuConfig", true }));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        written = QJsonDocument::fromJson(file.readAll()).array().size();
        if (written < 5)
            QTest::qWait(200);
    }
    QCOMPARE(written, 5);

    // The file has to go first, or the directory of the same name could not be made.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));
    // A negative socket number must come back unchanged too.
    request(-8);
    QTRY_VERIFY_WITH_TIMEOUT(!answers.isEmpty(), 10000);
    QCOMPARE(answers.takeFirst(), (QVariantList { QVariant::fromValue(qintptr(-8)), "get ssuConfig", false }));
    QVERIFY(log.contains("JSON file write open error! " + path));
    QVERIFY(QFileInfo(path).isDir());
    delete worker;
}

QTEST_GUILESS_MAIN(TestPortProcessCurrConfig)
#include "tst_portprocess_currconfig.moc"
