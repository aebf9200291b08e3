// The configuration record of one slot: the defaults of a new record, copies
// that share nothing with their source, and the narrow fields keeping the low
// bits.

#include "commoncarddata.h"

#include <QTest>
#include <QSignalSpy>

#include <functional>

namespace {

// Every field of a record by its path, so that a test can walk them all.
using Fields = QVector<QPair<QString, QVariant>>;

// Wraps a field for comparison. The overloads below win for the narrow integers and turn them into
// int, so that a qint8 compares and prints as a number, not as a character.
template <typename T>
QVariant value(const T& v)
{
    return QVariant::fromValue(v);
}
QVariant value(qint8 v) { return int(v); }
QVariant value(quint8 v) { return int(v); }
// These overloads must stay above addArray. Its call to value depends on the element type, and for
// built-in types only functions declared before the template are found.
QVariant value(qint16 v) { return int(v); }

// Names elements "name[0]", "name[1]" and so on. N comes from the member's own type, so a resized
// array changes the number of fields and fails the size check in everyOtherDefaultIsZero.
template <typename T, std::size_t N>
void addArray(Fields& f, const QString& name, const std::array<T, N>& a)
{
    for (std::size_t i = 0; i < N; ++i)
        f << qMakePair(QStringLiteral("%1[%2]").arg(name).arg(i), value(a[i]));
}

// Builds the path from the member name itself, so the two cannot drift apart. Both macros append
// to a variable f, which the calling function must have in scope.
#define FIELD(prefix, record, name) f << qMakePair(QString(prefix) + #name, value((record).name))
#define ARRAY(prefix, record, name) addArray(f, QString(prefix) + #name, (record).name)

// Adds 27 fields, the factor used in the expected size. A field added here must be counted there
// as well.
void addNetConfig(Fields& f, const QString& p, const NetConfig& n)
{
    FIELD(p, n, netValid);
    FIELD(p, n, ip4);
    FIELD(p, n, mask);
    FIELD(p, n, gateway);
    FIELD(p, n, ToS);
    FIELD(p, n, ntpValid);
    FIELD(p, n, stratum);
    FIELD(p, n, serverRefId);
    FIELD(p, n, ptpValid);
    FIELD(p, n, clockId);
    FIELD(p, n, ptpMode);
    FIELD(p, n, txMode);
    FIELD(p, n, wayMode);
    FIELD(p, n, syncMode);
    FIELD(p, n, delayMechanism);
    FIELD(p, n, domainNumber);
    FIELD(p, n, protocol);
    FIELD(p, n, announceTimeout);
    FIELD(p, n, syncInterval);
    FIELD(p, n, delayRequest);
    FIELD(p, n, pDelayRequest);
    FIELD(p, n, priority1);
    FIELD(p, n, priority2);
    FIELD(p, n, clockClass);
    FIELD(p, n, remoteMasterAddress);
    FIELD(p, n, remoteMasterMAC);
    FIELD(p, n, enableRemoteMAC);
}

// Flattens a record into path and value pairs in a fixed order, so two records are equal when
// their lists are. A new plain member has to be added by hand: one that is not listed escapes
// every test built on this list.
Fields fields(const CommonCardData& d)
{
    Fields f;
    FIELD("", d, slot);
    FIELD("", d, cardType);
    FIELD("", d, serialNum);

    ARRAY("input.", d.input, STS);
    ARRAY("input.", d.input, typ);
    ARRAY("input.", d.input, wtRT);
    ARRAY("input.", d.input, ssm);
    ARRAY("input.", d.input, Elsb);
    ARRAY("input.", d.input, ssmB);

    FIELD("clock.", d.clock, gmode);
    FIELD("clock.", d.clock, manualChannel);
    ARRAY("clock.", d.clock, priT);
    FIELD("clock.", d.clock, enableSSM);
    FIELD("clock.", d.clock, typeUSS);

    FIELD("output.", d.output, mode);
    ARRAY("output.", d.output, priBypass);
    ARRAY("output.", d.output, typ);
    ARRAY("output.", d.output, enableOutAtHoldover);
    FIELD("output.", d.output, ssm);
    FIELD("output.", d.output, ssmAuto);
    FIELD("output.", d.output, ssmRAI);
    FIELD("output.", d.output, enableSSM);
    FIELD("output.", d.output, enableBypass);

    FIELD("distrib.", d.distrib, mode);
    ARRAY("distrib.", d.distrib, typ);
    ARRAY("distrib.", d.distrib, enableOutAtHoldover);

    const GnssConfig& g = d.gnss;
    FIELD("gnss.", g, mode);
    FIELD("gnss.", g, manualChannel);
    FIELD("gnss.", g, measMode);
    FIELD("gnss.", g, wtBan);
    ARRAY("gnss.", g, wtRT);
    ARRAY("gnss.", g, power);
    ARRAY("gnss.", g, priT);
    ARRAY("gnss.", g, clkClass);
    FIELD("gnss.", g, SMAmode);
    FIELD("gnss.", g, offsetTIE);
    FIELD("gnss.", g, enableSSM);
    FIELD("gnss.module.", g.module, pdopMask);
    FIELD("gnss.module.", g.module, antennaCableDelay);
    FIELD("gnss.module.", g.module, SNR);
    FIELD("gnss.module.", g.module, SNRmask);
    FIELD("gnss.module.", g.module, elevationMask);
    ARRAY("gnss.module.", g.module, selSys);
    FIELD("gnss.advSet.", g.advSet, AdvSetMode);
    FIELD("gnss.advSet.", g.advSet, CoordSys);
    FIELD("gnss.advSet.", g.advSet, AltInval);
    FIELD("gnss.advSet.", g.advSet, XLatFix);
    FIELD("gnss.advSet.", g.advSet, YLongFix);
    FIELD("gnss.advSet.", g.advSet, ZAltFix);
    FIELD("gnss.advSet.", g.advSet, precFP);
    FIELD("gnss.advSet.", g.advSet, minTAcc);
    FIELD("gnss.advSet.", g.advSet, limLocPrec);
    for (int port = 0; port < 2; ++port) {
        const GnssPortConfig& p = g.ports[port];
        // The paths nest: the mask of configuration 3 on port 1 becomes
        // "gnss.ports[1].netConfigs[3].mask".
        const QString prefix = QStringLiteral("gnss.ports[%1].").arg(port);
        FIELD(prefix, p, speedSet);
        FIELD(prefix, p, mtu);
        FIELD(prefix, p, syncE);
        FIELD(prefix, p, qlMode);
        FIELD(prefix, p, ptpClock);
        FIELD(prefix, p, macAddress);
        for (int n = 0; n < 16; ++n)
            addNetConfig(f, prefix + QStringLiteral("netConfigs[%1].").arg(n), p.netConfigs[n]);
    }
    return f;
}

#undef FIELD
#undef ARRAY

bool isZero(const QVariant& v)
{
    // Texts need their own case because toLongLong gives 0 for one that is not a number, so "abc"
    // would pass as zero. The default case covers the integers.
    switch (v.userType()) {
    case QMetaType::Bool:
        return !v.toBool();
    case QMetaType::QString:
        return v.toString().isEmpty();
    case QMetaType::Double:
        return v.toDouble() == 0.0;
    default:
        return v.toLongLong() == 0;
    }
}

// The defaults that are not zero, false or empty.
QMap<QString, QVariant> defaultsNotZero()
{
    // The keys must match the paths from fields() exactly. A misspelt one is not found by
    // nonZeroDefaults, and the real field is then expected to be zero.
    QMap<QString, QVariant> m {
        { "slot", -1 },
        { "cardType", -1 },
        { "clock.gmode", -1 },
        { "clock.manualChannel", -1 },
        { "output.mode", true },
        { "distrib.mode", true },
        { "gnss.mode", -1 },
        { "gnss.manualChannel", -1 },
        { "gnss.wtBan", -1 },
        { "gnss.module.pdopMask", -1.0 },
    };
    // Adds three fields for each of the two ports, which brings the map to 16 entries.
    for (const char* port : { "gnss.ports[0].", "gnss.ports[1]." }) {
        for (const char* name : { "speedSet", "mtu", "ptpClock" })
            m.insert(QLatin1String(port) + QLatin1String(name), -1);
    }
    return m;
}

// Every text of the record, as a setter by path, for the copy tests.
QString& textAt(CommonCardData& d, const QString& path)
{
    // Returns a reference into the record, so the caller changes the record itself. The paths here
    // use slashes and are not those of fields().
    if (path == "serialNum")
        return d.serialNum;
    // "1/15/clockId" is port 1, configuration 15, member clockId. "1/macAddress" has two parts and
    // must be handled before the configuration number is read.
    const QStringList parts = path.split('/'); // port/number/name or port/macAddress
    GnssPortConfig& port = d.gnss.ports[parts.at(0).toInt()];
    if (parts.at(1) == "macAddress")
        return port.macAddress;
    NetConfig& n = port.netConfigs[parts.at(1).toInt()];
    const QString& name = parts.at(2);
    if (name == "ip4")
        return n.ip4;
    if (name == "mask")
        return n.mask;
    if (name == "gateway")
        return n.gateway;
    if (name == "serverRefId")
        return n.serverRefId;
    if (name == "clockId")
        return n.clockId;
    if (name == "remoteMasterAddress")
        return n.remoteMasterAddress;
    // Every name not matched above ends here, so a further text member needs its own test before
    // this line.
    return n.remoteMasterMAC;
}

// Gives each text of a port or configuration a value of its own, so that a mix-up between records,
// ports or configurations shows as a difference.
CommonCardData filledRecord()
{
    CommonCardData d;
    d.slot = 4;
    d.cardType = 7;
    d.serialNum = "SN-4";
    for (int port = 0; port < 2; ++port) {
        GnssPortConfig& p = d.gnss.ports[port];
        p.macAddress = QStringLiteral("02:00:00:00:00:0%1").arg(port);
        for (int n = 0; n < 16; ++n) {
            NetConfig& c = p.netConfigs[n];
            const QString tag = QStringLiteral("%1.%2").arg(port).arg(n);
            c.ip4 = "10.0." + tag;
            c.mask = "255.255." + tag;
            c.gateway = "10.1." + tag;
            c.serverRefId = "1" + tag;
            c.clockId = "2" + tag;
            c.remoteMasterAddress = "10.2." + tag;
            c.remoteMasterMAC = "aa:bb:" + tag;
        }
    }
    return d;
}

} // namespace

class TestCommonCardData : public QObject {
    Q_OBJECT
private slots:
    void nonZeroDefaults_data();
    void nonZeroDefaults();
    void everyOtherDefaultIsZero();
    void copyIsIndependent_data();
    void copyIsIndependent();
    void narrowFieldsKeepLowBits_data();
    void narrowFieldsKeepLowBits();
};

void TestCommonCardData::nonZeroDefaults_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    const QMap<QString, QVariant> m = defaultsNotZero();
    // One row per map entry, named by its path, so a failure names the field.
    for (auto it = m.begin(); it != m.end(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.key() << it.value();
}

void TestCommonCardData::nonZeroDefaults()
{
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    // The list holds copies of the values, so it outlives the temporary record it was made from.
    const Fields all = fields(CommonCardData());
    auto it = std::find_if(all.begin(), all.end(), [&](const auto& p) { return p.first == field; });
    // Must come before the iterator is used: an unknown path would leave it at the end.
    QVERIFY(it != all.end());
    QCOMPARE(it->second, expected);
}

void TestCommonCardData::everyOtherDefaultIsZero()
{
    const QMap<QString, QVariant> nonZero = defaultsNotZero();
    // The expected size works out as 175 fields outside the ports plus 2 x 438 in them, 1051 in
    // all. It guards the list itself: a line dropped from fields() would otherwise go unnoticed.
    const Fields all = fields(CommonCardData());
    // 3 common, 24 input, 14 clock, 56 output, 41 distribution, 19 GNSS card,
    // 9 module, 9 position, 2 x (6 + 16 x 27) port fields.
    QCOMPARE(all.size(), 3 + 24 + 14 + 56 + 41 + 19 + 9 + 9 + 2 * (6 + 16 * 27));
    for (const auto& f : all) {
        if (!nonZero.contains(f.first) && !isZero(f.second))
            QFAIL(qPrintable(f.first + " is " + f.second.toString()));
    }
    // The store's own default record is the same.
    CommonCardData assigned = filledRecord();
    // The target was filled first, so a member that the assignment failed to overwrite would keep
    // its old text and differ.
    assigned = CommonCardData();
    QCOMPARE(fields(assigned), all);
}

void TestCommonCardData::copyIsIndependent_data()
{
    // A path as textAt takes it. The rows touch both ports and the first and last configuration,
    // where a copy that stops short would show.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("byAssignment");
    QTest::newRow("serial number") << "serialNum" << false;
    QTest::newRow("port 0 MAC") << "0/macAddress" << false;
    QTest::newRow("port 1 MAC, assigned") << "1/macAddress" << true;
    QTest::newRow("port 0 config 0 ip4") << "0/0/ip4" << false;
    QTest::newRow("port 0 config 15 clockId") << "0/15/clockId" << true;
    QTest::newRow("port 1 config 0 serverRefId") << "1/0/serverRefId" << false;
    QTest::newRow("port 1 config 7 gateway, assigned") << "1/7/gateway" << true;
    QTest::newRow("port 1 config 15 remoteMasterMAC") << "1/15/remoteMasterMAC" << false;
    QTest::newRow("port 1 config 15 remoteMasterAddress, assigned") << "1/15/remoteMasterAddress" << true;
}

void TestCommonCardData::copyIsIndependent()
{
    QFETCH(QString, text);
    QFETCH(bool, byAssignment);
    const CommonCardData source = filledRecord();
    // A snapshot of all fields, so that the last comparison finds a change anywhere in the source,
    // not just in the text edited.
    const Fields before = fields(source);

    CommonCardData copy;
    // The other branch copy-constructs a temporary and assigns that, so the copy constructor is
    // exercised as well.
    if (byAssignment)
        copy = source;
    else
        copy = CommonCardData(source);
    QCOMPARE(fields(copy), before);

    // First replaces the text, then changes it in place. If the records shared storage, either
    // step would alter the source. QString's own sharing does no harm, since it detaches on a
    // write.
    textAt(copy, text) = "changed";
    textAt(copy, text).append('!');
    QCOMPARE(fields(source), before);
    QCOMPARE(textAt(copy, text), QString("changed!"));
}

void TestCommonCardData::narrowFieldsKeepLowBits_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("stored");
    // 70000 - 65536 = 4464: the field keeps 16 bits. It is signed, so -1 survives and 40000
    // becomes -25536.
    QTest::newRow("antennaCableDelay 70000") << "antennaCableDelay" << 70000 << 4464;
    QTest::newRow("antennaCableDelay -1") << "antennaCableDelay" << -1 << -1;
    QTest::newRow("antennaCableDelay 40000") << "antennaCableDelay" << 40000 << 40000 - 65536;
    // 256 is one more than 8 bits hold and leaves 0; 255 still fits the unsigned mask.
    QTest::newRow("SNR 256") << "SNR" << 256 << 0;
    QTest::newRow("SNRmask 255") << "SNRmask" << 255 << 255;
    // 300 - 256 = 44. In the next row 40000 is 156 x 256 + 64, so 64 remains.
    QTest::newRow("priority1 300") << "priority1" << 300 << 44;
    QTest::newRow("clockClass 40000") << "clockClass" << 40000 << 64;
    QTest::newRow("syncInterval -7") << "syncInterval" << -7 << -7;
    // The field is a signed 8-bit one: all bits set reads as -1, while -7 is in range and
    // unchanged.
    QTest::newRow("syncInterval 255") << "syncInterval" << 255 << -1;
}

void TestCommonCardData::narrowFieldsKeepLowBits()
{
    QFETCH(QString, field);
    QFETCH(int, number);
    QFETCH(int, stored);
    CommonCardData d;
    GnssModuleConfig& m = d.gnss.module;
    NetConfig& n = d.gnss.ports[1].netConfigs[3];
    // An assignment yields the member after it was written, so each function returns the narrowed
    // value and not the number passed in.
    const QMap<QString, std::function<int()>> set {
        { "antennaCableDelay", [&] { return m.antennaCableDelay = number; } },
        { "SNR", [&] { return m.SNR = number; } },
        { "SNRmask", [&] { return m.SNRmask = number; } },
        { "priority1", [&] { return n.priority1 = number; } },
        { "clockClass", [&] { return n.clockClass = number; } },
        { "syncInterval", [&] { return n.syncInterval = number; } },
    };
    // The column must name a key of the map. For any other name value() returns an empty function,
    // and calling that throws.
    QCOMPARE(set.value(field)(), stored);
}

QTEST_GUILESS_MAIN(TestCommonCardData)
#include "tst_commoncarddata.moc"
