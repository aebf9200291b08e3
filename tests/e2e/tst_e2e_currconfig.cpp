// The built controller in emulator mode: a Security operator's
// "get ssuConfig" gets the opening answer and makes the controller write
// "currConfig.json" in its application directory from the emulated cards;
// the management block is left out, every leaf is a string, and a second
// request replaces the file.

#include "e2eshelf.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QSignalSpy>

namespace {

const char* const SlotPlan = R"([{"slot":"A18","cardType":"CardBM"}])";
const QByteArray Prompt = "security@SSU-> ";

// Walks the login dialogue one step at a time: each line is sent only once the question before it
// has arrived. An empty readUntil counts as failure, so a question that never comes ends the login
// with false.
bool logInAsSecurity(ZorProcess& zor, OperatorClient& op, quint16 port)
{
    if (!zor.waitForLine("Server started!", 15000) || !op.connectTo(port))
        return false;
    if (op.readUntil("Login: ").isEmpty())
        return false;
    op.sendLine("security");
    if (op.readUntil("Password: ").isEmpty())
        return false;
    op.sendLine("security1");
    return !op.readUntil(Prompt).isEmpty();
}

// A file that cannot be opened reads as empty bytes. These parse to a null document and so to an
// empty slot list, which lets a polling caller simply try again.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Descends through objects and arrays and adds to out the path of each leaf that is not a string,
// null included. A number under "mtu" in the second card's "GNSSport0" would give
// "/1/GNSSport0/mtu". Empty containers add nothing.
void nonStrings(const QJsonValue& value, const QString& path, QStringList& out)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            nonStrings(it.value(), path + "/" + it.key(), out);
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (int i = 0; i < array.size(); ++i)
            nonStrings(array.at(i), path + "/" + QString::number(i), out);
    } else if (!value.isString()) {
        out << path;
    }
}

// Keeps the array's order. An entry without a "slot" text gives an empty string instead of being
// skipped, so it still shows up in a comparison.
QStringList slotTexts(const QJsonArray& document)
{
    QStringList texts;
    for (const QJsonValue& v : document)
        texts << v.toObject().value("slot").toString();
    return texts;
}

} // namespace

class TestE2eCurrConfig : public QObject {
    Q_OBJECT
private slots:
    void getSsuConfigWritesTheFile();
};

void TestE2eCurrConfig::getSsuConfigWritesTheFile()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, SlotPlan, port, loopback::E2eCurrConfig));
    ZorProcess zor(sandbox);
    QVERIFY(zor.start({ "emul" }));
    OperatorClient op;
    QVERIFY2(logInAsSecurity(zor, op, port), qPrintable(zor.lines().join('\n')));

    // Every emulated card present and reporting.
    const QByteArray gnss = "A04, CardGNSS, SN 0";
    QByteArray inventory;
    // The macro evaluates its expression repeatedly, so the comma puts request and reply into one
    // attempt. Each attempt reads up to its own prompt, leaving no old reply for a later read to
    // pick up.
    QTRY_VERIFY_WITH_TIMEOUT(
        (op.sendLine("get inv"), inventory = op.readUntil(Prompt, 15000)).contains(gnss) && inventory.contains("A14"),
        20000);
    QTRY_VERIFY_WITH_TIMEOUT((op.sendLine("A04 get prm"), op.readUntil(Prompt, 15000)).contains("SMAmode, ppsPtp1"),
                             20000);

    const QString path = sandbox.appDir() + "/currConfig.json";
    // Absent before the request, so its appearance below can only come from the command.
    QVERIFY(!QFile::exists(path));
    op.sendLine("get ssuConfig");
    const QByteArray opening = op.readUntil(", ZOR-003, SSU\r\n\r\n", 15000);
    QVERIFY2(opening.startsWith("get ssuConfig\r\n"), opening.constData());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 15000);
    // The message is expected once per request: the count is 1 here and 2 after the second, which
    // tells the two runs apart.
    QTRY_VERIFY_WITH_TIMEOUT(zor.countLines("Error, lParams.size != keysCurrent.size: 3 != 6") == 1, 15000);

    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(readAll(path), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(document.isArray());
    const QJsonArray cards = document.array();
    // The order matters too, since A04 is taken below as element 1.
    QCOMPARE(slotTexts(cards), (QStringList { "A02", "A04", "A06", "A10", "A14" }));
    QStringList bad;
    nonStrings(cards, "", bad);
    QCOMPARE(bad, QStringList());

    const QJsonObject a04 = cards.at(1).toObject();
    const QList<QPair<QString, QString>> plain {
        { "mode", "AUTO" },      { "measMode", "OFF" }, { "wtBan", "0" },        { "wtRT", "0 0 0" },
        { "power", "OFF OFF OFF" }, { "priT", "0 0 0" }, { "clkClass", "0 0 0" }, { "SMAmode", "ppsPtp1" },
        { "offsetTIE", "22" },   { "enableSSM", "OFF" },
    };
    for (const auto& kv : plain)
        QCOMPARE(a04.value(kv.first).toString(), kv.second);
    const QJsonObject port0 = a04.value("GNSSport0").toObject();
    const QList<QPair<QString, QString>> portValues {
        { "speedSet", "Auto" }, { "mtu", "0" },      { "syncE", "OFF" },
        { "qlMode", "OFF" },    { "ptpClock", "" }, { "macAddress", "" },
    };
    for (const auto& kv : portValues)
        QCOMPARE(port0.value(kv.first).toString(), kv.second);
    QCOMPARE(port0.value("NetConfigs").toArray().size(), 16);
    QCOMPARE(a04.value("GNSSport1").toObject().value("NetConfigs").toArray().size(), 16);

    // A second request writes the whole file anew.
    {
        // The file already exists, so its presence would prove nothing for the second request.
        // "stale" is not JSON and gives an empty slot list until the file is replaced. The block
        // closes the file, and so flushes it, before the command is sent.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("stale");
    }
    op.sendLine("get ssuConfig");
    QVERIFY(!op.readUntil(", ZOR-003, SSU\r\n\r\n", 15000).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(zor.countLines("Error, lParams.size != keysCurrent.size: 3 != 6") == 2, 15000);
    // Read afresh on each try: a half-written file does not parse and counts as not ready yet.
    QTRY_COMPARE_WITH_TIMEOUT(slotTexts(QJsonDocument::fromJson(readAll(path)).array()),
                              (QStringList { "A02", "A04", "A06", "A10", "A14" }), 15000);
    QVERIFY_STOPS(zor);
}

QTEST_GUILESS_MAIN(TestE2eCurrConfig)
#include "tst_e2e_currconfig.moc"
