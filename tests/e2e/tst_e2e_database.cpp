// The built controller on the database the run command prepares: the store
// learns the column lists of all fourteen tables.

#include "dbtest.h"
#include "loopback.h"
#include "operatorclient.h"
#include "sandbox.h"
#include "zorprocess.h"

#include <QProcess>
#include <QTest>
#include <QSignalSpy>

#include <csignal>

class TestE2eDatabase : public QObject {
    Q_OBJECT
private slots:
    void emulatorStartsOnShippedDatabase();
};

void TestE2eDatabase::emulatorStartsOnShippedDatabase()
{
    Sandbox sandbox;
    QVERIFY(sandbox.isValid());

    // The sandbox step of scripts/run-emulator.sh.
    QProcess prepare;
    prepare.start("bash", { ZOR_SOURCE_DIR "/scripts/prepare-sandbox.sh", ZOR_BINARY_DIR, sandbox.root() });
    QVERIFY(prepare.waitForFinished(30000));
    const QString said = QString::fromUtf8(prepare.readAllStandardOutput());
    QVERIFY2(prepare.exitCode() == 0, qPrintable(said + prepare.readAllStandardError()));
    QVERIFY2(said.contains("TCP to port 5000"), qPrintable(said));
    QVERIFY(QFile::exists(sandbox.appDir() + "/ssu.db"));
    // The command server listens on a free port of its own, not the shipped one.
    const quint16 port = freeLocalPort();
    QVERIFY(port != 0);
    bool updated = false;
    dbtest::sqlite(sandbox.appDir() + "/ssu.db",
                   QString("UPDATE Params SET val = %1 WHERE id = 3;").arg(port)
                       + loopback::paramsAddressSql(loopback::E2eDatabase),
                   &updated);
    QVERIFY(updated);

    ZorProcess zor(sandbox);
    QVERIFY(zor.start({ "emul" }));
    QVERIFY2(zor.waitForLine("mapTableFields"), qPrintable(zor.lines().join('\n')));
    QVERIFY_STOPS(zor);

    const QStringList lines = zor.lines().filter("mapTableFields");
    QCOMPARE(lines.size(), 1);
    bool ok = false;
    const QMap<QString, QStringList> map = dbtest::parseFieldMap(lines.first(), &ok);
    QVERIFY2(ok, qPrintable(lines.first()));
    QCOMPARE(map.size(), 14);
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        QVERIFY2(!it.value().isEmpty(), qPrintable(it.key()));
    QCOMPARE(zor.countLines("Error open DB"), 0);
    QCOMPARE(zor.countLines("still in use"), 0);
}

QTEST_GUILESS_MAIN(TestE2eDatabase)
#include "tst_e2e_database.moc"
