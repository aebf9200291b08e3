// The worker manager in-process, in a sandbox: agent settings and signal
// blocking.

#include "agentconfig.h"
#include "sandbox.h"
#include "threadmanager.h"

#include <QTest>
#include <QSignalSpy>

class TestThreadManager : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void agentConfig();
    void blockSignals();

private:
    // Shared by both tests and kept for the whole run, so each manager works in the same folders.
    Sandbox mSandbox;
};

void TestThreadManager::initTestCase()
{
    QVERIFY(mSandbox.isValid());
    // Must come before a test constructs its ThreadManager, so that the manager starts with the
    // sandbox's environment.
    mSandbox.applyToEnvironment();
}

void TestThreadManager::agentConfig()
{
    ThreadManager manager(true);
    const dovav::AgentConfig* config = manager.agentConfig();
    QVERIFY(config);

    const QMap<QString, dovav::MibView> communities = config->communities();
    // QMap returns its keys sorted, so this order does not depend on how the communities were
    // read.
    QCOMPARE(communities.keys(), (QList<QString> { "brig", "qiv", "vorlen" }));
    const QVector<dovav::Oid> subtrees {
        dovav::Oid("1.3.6.1.4.1.4731.1.1.1"),
        dovav::Oid("1.3.6.1.4.1.4731.1.1.6"),
        dovav::Oid("1.3.6.1.4.1.4731.1.2.1"),
        dovav::Oid("1.3.6.1.4.1.4731.1.3"),
    };
    QCOMPARE(communities.value("brig").mode(), 1);
    QCOMPARE(communities.value("brig").subtrees(), subtrees);
    QCOMPARE(communities.value("vorlen").mode(), 2);
    QCOMPARE(communities.value("vorlen").subtrees(), subtrees);
    QCOMPARE(communities.value("qiv").mode(), 2);
    // An empty subtree list does not hide everything: the threshold check below expects this view
    // to contain the object.
    QVERIFY(communities.value("qiv").subtrees().isEmpty());

    // What the views show: the threshold object 1.1.5 only through "qiv".
    const dovav::Oid threshold("1.3.6.1.4.1.4731.1.1.5.0");
    // The listed subtrees include 1.1.1 and 1.1.6 but not 1.1.5, so the object falls between them.
    QVERIFY(!communities.value("brig").contains(threshold));
    QVERIFY(communities.value("qiv").contains(threshold));

    const dovav::TrapSettings traps = config->trapSettings();
    QVERIFY(traps.isEnabled());
    QCOMPARE(traps.community(), QString("vorlen"));
    QCOMPARE(traps.port(), quint16(5002));
    QCOMPARE(traps.destinations(), (QVector<QHostAddress> { QHostAddress("127.0.0.1") }));
}

// This concerns Qt's per-object signal blocking, not process signals.
void TestThreadManager::blockSignals()
{
    ThreadManager manager(true);
    const QList<QObject*> workers = manager.workers();
    // Checked before indexing: the order is part of what is tested, with the TCP worker first.
    QCOMPARE(workers.size(), 6);
    QObject* tcp = workers.at(0);
    QCOMPARE(tcp->metaObject()->className(), "TCPprocess");

    // Blocking spares the TCP worker, so its signals still get out, while the other five fall
    // silent.
    manager.onBlock_Signals(true);
    QVERIFY(!tcp->signalsBlocked());
    for (QObject* worker : workers.mid(1))
        QVERIFY2(worker->signalsBlocked(), worker->metaObject()->className());

    // Unblocking is checked on all six, the TCP worker included; a failure prints the worker's
    // class name.
    manager.onBlock_Signals(false);
    for (QObject* worker : workers)
        QVERIFY2(!worker->signalsBlocked(), worker->metaObject()->className());
}

QTEST_GUILESS_MAIN(TestThreadManager)
#include "tst_threadmanager.moc"
