// What an uploaded file must be before it replaces its target, called
// directly on files: the card plan, the card configuration and the database
// in the application directory, any other file as it is; and the temporary
// files of uploads that a killed controller left behind.

#include "filereceiver.h"
#include "sandbox.h"
#include "uploadcheck.h"

#include <QTest>
#include <QSignalSpy>

using upload::contentAccepted;

class TestUploadCheck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void content_data();
    void content();
    void leftoversRemovedAtStart();

private:
    Sandbox mSandbox;
};

void TestUploadCheck::initTestCase()
{
    QVERIFY(mSandbox.isValid());
    mSandbox.applyToEnvironment();
    QVERIFY(QDir(mSandbox.root()).mkpath("app"));
}

void TestUploadCheck::content_data()
{
    QTest::addColumn<QString>("target"); // a name in the application directory
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted");

    const QString plan = "cardsConfig.json";
    const QString config = "ssuConfig.json";
    const QString database = "ssu_rec.db";

    // The card plan: a non-empty array whose every element names a slot of
    // the shelf with a known card kind, or a power supply.
    QTest::newRow("plan of every card kind")
        << plan
        << QByteArray(R"([{"slot":"A00","cardType":"CardInput"},{"slot":"A04","cardType":"CardGNSS"},)"
                      R"({"slot":"A06","cardType":"CardClock"},{"slot":"A10","cardType":"CardOutput"},)"
                      R"({"slot":"A12","cardType":"CardDistrib"},{"slot":"A18","cardType":"CardBM"}])")
        << true;
    QTest::newRow("plan with the power supplies")
        << plan << QByteArray(R"([{"slot":"A18","cardType":"CardBM"},{"slot":"A19"},{"slot":"A20"}])") << true;
    QTest::newRow("plan, an unknown card kind")
        << plan << QByteArray(R"([{"slot":"A06","cardType":"CardClock"},{"slot":"A07","cardType":"CardX"}])") << false;
    QTest::newRow("plan, slot 21 beyond the shelf")
        << plan << QByteArray(R"([{"slot":"A21","cardType":"CardClock"}])") << false;
    QTest::newRow("plan, no slot") << plan << QByteArray(R"([{"cardType":"CardClock"}])") << false;
    QTest::newRow("plan, an element that is no object")
        << plan << QByteArray(R"([{"slot":"A06","cardType":"CardClock"},"A07"])") << false;
    QTest::newRow("plan, empty array") << plan << QByteArray("[]") << false;
    QTest::newRow("plan, an object") << plan << QByteArray(R"({"slot":"A06","cardType":"CardClock"})") << false;
    QTest::newRow("plan, cut short") << plan << QByteArray(R"([{"slot":"A06","cardType":"CardClo)") << false;
    QTest::newRow("plan, empty file") << plan << QByteArray() << false;

    // The card configuration: any JSON array.
    QTest::newRow("configuration") << config << QByteArray(R"([{"slot":"A06","cardType":"CardClock"}])") << true;
    QTest::newRow("configuration, empty array") << config << QByteArray("[ ]") << true;
    QTest::newRow("configuration, an object") << config << QByteArray("{}") << false;
    QTest::newRow("configuration, a number") << config << QByteArray("7") << false;
    QTest::newRow("configuration, not JSON") << config << QByteArray("slot A06") << false;
    QTest::newRow("configuration, cut short") << config << QByteArray("[{") << false;
    QTest::newRow("configuration, empty file") << config << QByteArray() << false;

    // The database: SQLite's 16-byte file header, "SQLite format 3" and NUL.
    const QByteArray header = QByteArray::fromHex("53514c69746520666f726d6174203300");
    QTest::newRow("database") << database << header + QByteArray::fromHex("1000010100402020") << true;
    QTest::newRow("database, the header alone") << database << header << true;
    QTest::newRow("database, the header without its NUL") << database << header.left(15) + "x" << false;
    QTest::newRow("database, the header cut short") << database << header.left(15) << false;
    QTest::newRow("database, another format") << database << QByteArray::fromHex("504b0304140000000800") << false;
    QTest::newRow("database, empty file") << database << QByteArray() << false;

    // Other files are taken as they are.
    QTest::newRow("firmware image") << "firmware.hex" << QByteArray(":00000001FF") << true;
    QTest::newRow("management block image, empty") << "firmware.BM" << QByteArray() << true;
    QTest::newRow("another case of the plan's name") << "CardsConfig.json" << QByteArray("x") << true;
}

void TestUploadCheck::content()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    // As an upload leaves it: beside the target, under another name.
    const QString received = mSandbox.appDir() + "/received.tmp";
    QVERIFY(mSandbox.writeFile("app/received.tmp", bytes));
    QCOMPARE(contentAccepted(mSandbox.appDir() + "/" + target, received), accepted);
}

// Every upload target's temporary files go, whatever their suffix; nothing
// else in the folder does.
void TestUploadCheck::leftoversRemovedAtStart()
{
    const QStringList targets { "ssu_rec.db", "ssuConfig.json", "cardsConfig.json", "firmware.hex", "firmware.BM" };
    const QStringList kept { "ssu.db", "ssu_rec.db", "cardsConfig.json", "other.json.part", "ssu.db.part.1.1" };
    QStringList left;
    for (const QString& name : targets) {
        for (const char* suffix : { ".part", ".part.4242.1", ".part.1.77" })
            left << name + suffix;
    }
    for (const QString& name : left + kept)
        QVERIFY(mSandbox.writeFile("app/" + name, "x"));
    upload::removeLeftovers();
    for (const QString& name : left)
        QVERIFY2(!QFile::exists(mSandbox.appDir() + "/" + name), qPrintable(name));
    for (const QString& name : kept)
        QVERIFY2(QFile::exists(mSandbox.appDir() + "/" + name), qPrintable(name));
}

QTEST_GUILESS_MAIN(TestUploadCheck)
#include "tst_uploadcheck.moc"
