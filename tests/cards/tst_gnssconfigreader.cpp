// The GNSS card object of the JSON card configuration with no thread: a card
// object in; the settings it gives and the error and trace lines out.

#include "gnssconfigreader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QSignalSpy>

namespace {

// Integer elements narrower than int are promoted before QString::number, so they print as digits
// and not as characters: {7, 1280, 5} gives "7 1280 5". Bool elements print as 1 or 0, which is
// how "ON OFF ON" for power is expected as "1 0 1".
template <typename Array>
QString join(const Array& values)
{
    QStringList words;
    for (const auto v : values)
        words << QString::number(v);
    return words.join(' ');
}

// The digit for index 0 comes first, so a position in the text is an index in the array. For
// selSys the text "GPS Galileo" is expected as "1001": GPS is index 0 and Galileo index 3.
template <std::size_t N>
QString flags(const std::array<bool, N>& bits)
{
    QString out;
    for (const bool b : bits)
        out += b ? '1' : '0';
    return out;
}

// One network configuration entry as one line: its three groups.
QString netConfig(const NetConfig& c)
{
    // An arg() call fills the lowest markers still left, so the order of the calls must follow the
    // markers. QString knows markers only up to %99 and this text stops at %9, with the whole PTP
    // group joined into one string first. Empty strings still leave their separators, which is why
    // a default entry has four spaces between "net 0" and the ToS digit.
    return QString("net %1 %2 %3 %4 %5; ntp %6 %7 %8; ptp %9")
        .arg(int(c.netValid))
        .arg(c.ip4, c.mask, c.gateway)
        .arg(c.ToS)
        .arg(int(c.ntpValid))
        .arg(c.stratum)
        .arg(c.serverRefId)
        .arg(QStringList { QString::number(c.ptpValid), QString::number(c.txMode), QString::number(c.wayMode),
                           QString::number(c.syncMode), QString::number(c.delayMechanism),
                           QString::number(c.domainNumber), QString::number(c.protocol),
                           QString::number(c.ptpMode), c.clockId, QString::number(c.announceTimeout),
                           QString::number(c.syncInterval), QString::number(c.delayRequest),
                           QString::number(c.pDelayRequest), QString::number(c.priority1),
                           QString::number(c.priority2), QString::number(c.clockClass), c.remoteMasterAddress,
                           QString::number(c.enableRemoteMAC), c.remoteMasterMAC }
                 .join(' '));
}

// Every field by name; a network configuration entry as "pP.nN".
QMap<QString, QString> fields(const GnssConfig& g)
{
    QMap<QString, QString> f;
    // The manual channel goes with the mode because the two are read from one key: "MANUAL-2" is
    // expected as "1 2" and "AUTO" as "0 -1".
    f["mode"] = QString("%1 %2").arg(g.mode).arg(g.manualChannel);
    f["measMode"] = QString::number(g.measMode);
    f["wtBan"] = QString::number(g.wtBan);
    f["wtRT"] = join(g.wtRT);
    f["power"] = join(g.power);
    f["priT"] = join(g.priT);
    f["clkClass"] = join(g.clkClass);
    f["SMAmode"] = QString::number(g.SMAmode);
    f["offsetTIE"] = QString::number(g.offsetTIE);
    f["enableSSM"] = QString::number(g.enableSSM);
    // QString::number prints a floating value with six significant digits, so 2.57 shows as "2.57"
    // although no binary value matches it exactly.
    f["pdopMask"] = QString::number(g.module.pdopMask);
    f["antennaCableDelay"] = QString::number(g.module.antennaCableDelay);
    f["SNR"] = QString::number(g.module.SNR);
    f["SNRmask"] = QString::number(g.module.SNRmask);
    f["elevationMask"] = QString::number(g.module.elevationMask);
    f["selSys"] = flags(g.module.selSys);
    // The module values refused: pdopMask, antennaCableDelay, SNR, SNRmask, elevationMask.
    f["refused"] = flags(std::array<bool, 5> { g.module.pdopMaskRefused, g.module.antennaCableDelayRefused, g.module.SNRRefused,
                           g.module.SNRmaskRefused, g.module.elevationMaskRefused });
    const GnssAdvancedSet& a = g.advSet;
    // The bar separates the mode and the two switches from the six numbers. Expected texts in the
    // rows must repeat it along with the spacing.
    f["advSet"] = QString("%1 %2 %3 | %4 %5 %6 %7 %8 %9")
                      .arg(a.AdvSetMode)
                      .arg(int(a.CoordSys))
                      .arg(int(a.AltInval))
                      .arg(a.XLatFix)
                      .arg(a.YLongFix)
                      .arg(a.ZAltFix)
                      .arg(a.precFP)
                      .arg(a.minTAcc)
                      .arg(a.limLocPrec);
    for (int p = 0; p < 2; ++p) {
        const GnssPortConfig& q = g.ports[p];
        // macAddress comes last, so a port without one ends in a space, as in "-1 1500 0 0 -1 ".
        // Rows have to keep that space.
        f[QString("p%1").arg(p)] = QString("%1 %2 %3 %4 %5 %6")
                                       .arg(q.speedSet)
                                       .arg(q.mtu)
                                       .arg(int(q.syncE))
                                       .arg(int(q.qlMode))
                                       .arg(q.ptpClock)
                                       .arg(q.macAddress);
        // The untouched entries are listed too, so a row can prove that a write to entry 3 left
        // entry 2 and the other port at their defaults.
        for (int n = 0; n < 16; ++n)
            f[QString("p%1.n%2").arg(p).arg(n)] = netConfig(q.netConfigs[n]);
    }
    return f;
}

// A port object with its configurations.
QString port(const QString& keys, const QStringList& configs = {})
{
    // The comma belongs to the keys and is added only when there are some, since a leading comma
    // would make the object invalid JSON. Both texts are put in by one arg() call, so a percent
    // sign inside the keys is not taken for a marker.
    return QString(R"({%1"NetConfigs":[%2]})").arg(keys.isEmpty() ? QString() : keys + ",", configs.join(','));
}

// Read back as the port line "2 1500 1 0 2 00:11:22:33:44:55", which the "ports" row expects for
// port 0.
const QString PortKeys
    = R"("speedSet":"100M","mtu":"1500","syncE":"ON","qlMode":"OFF","ptpClock":"MasterGnss","macAddress":"00:11:22:33:44:55")";
// The five numbers lie inside the accepted ranges, so this object adds no error line and sets no
// refused flag.
const QString Module
    = R"("GNSSmodule":{"pdopMask":"2.5","antennaCableDelay":"100","SNR":"30","SNRmask":"20","elevationMask":"10","selSys":"GPS Glonass"})";
const QString Advanced = R"("AdvancedSet":{"AdvSetMode":"Off","CoordSys":"XYZ","AltInval":"OFF","XLatFix":"1",)"
                         R"("YLongFix":"2","ZAltFix":"3","precFP":"4","minTAcc":"5","limLocPrec":"6"})";
// A row that passes its own card keys has to repeat these. A wtBan that reads as empty already
// costs an error line, while missing lists, measMode, SMAmode and enableSSM are silent.
const QString CardKeys = R"("mode":"AUTO","wtBan":"0","offsetTIE":"0")";

// Every object and number present: no error line unless a row adds one.
QString complete(const QString& cardKeys = CardKeys, const QStringList& configs0 = {},
                 const QString& port1 = port(PortKeys))
{
    // Network configurations passed here land in port 0. Port 1 is replaced as a whole, so a row
    // that gives its own port 1 must supply an mtu there or expect an error line for it.
    return QString(R"({"slot":"A04","cardType":"CardGNSS",%1,%2,%3,"GNSSport0":%4,"GNSSport1":%5})")
        .arg(cardKeys, Module, Advanced, port(PortKeys, configs0), port1);
}

// A network configuration element.
QString element(const QString& number, const QString& net, const QString& ntp, const QString& ptp)
{
    // The number is written as a JSON string, the form the reader accepts. The row that needs an
    // unquoted number writes its element by hand.
    QStringList parts { QString(R"("number":"%1")").arg(number) };
    // The test is for null, not for empty: a default QString() leaves the group out, while an
    // empty but non-null text writes an empty group object.
    if (!net.isNull())
        parts << QString(R"("NET":{%1})").arg(net);
    if (!ntp.isNull())
        parts << QString(R"("NTP":{%1})").arg(ntp);
    if (!ptp.isNull())
        parts << QString(R"("PTP":{%1})").arg(ptp);
    return "{" + parts.join(',') + "}";
}

const QString Net = R"("valid":"1","ip4":"10.1.2.3","mask":"255.255.255.0","gateway":"10.1.2.254","ToS":"46")";
const QString Ntp = R"("valid":"1","stratum":"2","serverRefId":"3232235777")";
QString ptp(const QString& override = QString())
{
    QString keys = R"("valid":"1","txMode":"Multicast","wayMode":"TwoWay","syncMode":"TwoStep",)"
                   R"("delayMechanism":"P2P","domainNumber":"24","protocol":"Ipv4","ptpMode":"Slave",)"
                   R"("clockId":"18446744073709551615","announceTimeout":"-3","syncInterval":"1",)"
                   R"("delayRequest":"2","pDelayRequest":"3","priority1":"128","priority2":"255","clockClass":"6",)"
                   R"("remoteMasterAddress":"10.0.0.9","enableRemoteMAC":"ON","remoteMasterMAC":"00:11:22:33:44:55")";
    // Without an override the text is returned as written. With one it passes through QJsonObject,
    // which sorts the keys; the values stay the same.
    if (override.isEmpty())
        return keys;
    // Each key once: the override replaces the key of the same name.
    QJsonObject merged = QJsonDocument::fromJson(("{" + keys + "}").toUtf8()).object();
    // An override that is not valid JSON parses to an empty object, so the unchanged defaults come
    // back and nothing reports the mistake here. The override must be a list of key and value
    // pairs without braces.
    const QJsonObject changes = QJsonDocument::fromJson(("{" + override + "}").toUtf8()).object();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        merged.insert(it.key(), it.value());
    // Compact output is one object in braces with no line breaks. Cutting the first and last byte
    // leaves the bare key list that element() wraps in braces again.
    const QByteArray text = QJsonDocument(merged).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}
// Result of Net, Ntp and ptp() together. In the PTP part the words become numbers: Multicast 1,
// TwoWay 1, TwoStep 3, P2P 1, then domain 24, Ipv4 2 and Slave 0. The clock id is the largest
// unsigned 64-bit number and is kept as text.
const QString FullEntry = "net 1 10.1.2.3 255.255.255.0 10.1.2.254 46; ntp 1 2 3232235777; ptp 1 1 1 3 1 24 2 0 "
                          "18446744073709551615 -3 1 2 3 128 255 6 10.0.0.9 1 00:11:22:33:44:55";
// An entry no element has written. The double spaces stand where clockId and remoteMasterAddress
// are empty, and the trailing space is the empty remoteMasterMAC. The comparison is exact, so
// these spaces count.
const QString DefaultEntry = "net 0    0; ntp 0 0 ; ptp 0 0 0 0 0 0 0 0  0 0 0 0 0 0 0  0 ";
// An element without groups: its words read -1.
const QString EmptyEntry = "net 0    0; ntp 0 0 ; ptp 0 -1 -1 -1 -1 0 -1 -1  0 0 0 0 0 0 0  0 ";
// The word "error" in this text is what read() filters on. The mode key is reported under the name
// "gnssmode", so its rows spell the line out.
QString wrong(const QString& key, const QString& text)
{
    return QString("JSON config error. Wrong %1 value %2").arg(key, text);
}

// Lines are appended to the caller's list, which must not be null and must outlive the call. The
// configuration starts as a default record, so a field the reader leaves alone shows its default
// in the result.
GnssConfig readObject(const QString& json, QStringList* lines)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    // Broken JSON is a mistake in the table and not a result of the reader. qFatal ends the whole
    // run, so such a row cannot pass on the defaults of an empty object.
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s", qPrintable(error.errorString() + " in " + json));
    GnssConfig cfg;
    gnssconfig::read(doc.object(), cfg, [lines](const QString& l) { *lines << l; });
    return cfg;
}

} // namespace

// Qt Test runs the private slots and pairs read_data() with read() by name: the first fills the
// table, the second runs once per row. traceLines() has no table and checks the complete output,
// trace lines included.
class TestGnssConfigReader : public QObject {
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void traceLines();
};

void TestGnssConfigReader::read_data()
{
    // Rows must stream their values in this column order and with these exact types, and read()
    // fetches them under the same names.
    QTest::addColumn<QString>("object");
    QTest::addColumn<QStringList>("expected"); // "field=value" of the fields the row is about
    QTest::addColumn<QStringList>("errors"); // the lines with "error", in order

    // The card-level keys.
    QTest::newRow("card keys")
        << complete(R"("mode":"MANUAL-2","measMode":"ON","wtBan":"600","wtRT":"7 1280 5","power":"ON OFF ON",)"
                    R"("priT":"1 2 3","clkClass":"6 7 8","SMAmode":"ppsAnt","offsetTIE":"-22","enableSSM":"ON")")
        << QStringList { "mode=1 2",     "measMode=1",  "wtBan=600",     "wtRT=7 1280 5", "power=1 0 1",
                         "priT=1 2 3",   "clkClass=6 7 8", "SMAmode=1", "offsetTIE=-22", "enableSSM=1" }
        << QStringList {};
    // Optional keys that are missing give no error line: the two switches read 0 and SMAmode reads
    // -1, as an unknown word does.
    QTest::newRow("AUTO") << complete() << QStringList { "mode=0 -1", "measMode=0", "SMAmode=-1", "enableSSM=0" }
                          << QStringList {};
    // There is no dash and so no channel text. The mode is still taken as manual, with channel 0,
    // and the line quotes the whole mode text.
    QTest::newRow("MANUAL alone: channel 0 and a line")
        << complete(R"("mode":"MANUAL","wtBan":"0","offsetTIE":"0")") << QStringList { "mode=1 0" }
        << QStringList { "JSON config error. Wrong gnssmode value MANUAL" };
    // The text after the first dash is "7-1", which is not a number, so the channel is 0. Taking
    // only the 7 or the last 1 would fail this row.
    QTest::newRow("MANUAL anywhere, channel after the first dash")
        << complete(R"("mode":"xMANUAL-7-1","wtBan":"0","offsetTIE":"0")") << QStringList { "mode=1 0" }
        << QStringList { "JSON config error. Wrong gnssmode value xMANUAL-7-1" };
    // An unknown mode sets both numbers to -1 but, unlike a bad channel, gives no error line.
    QTest::newRow("FORCE_HOLDOVER is no GNSS mode")
        << complete(R"("mode":"FORCE_HOLDOVER","wtBan":"0","offsetTIE":"0")") << QStringList { "mode=-1 -1" }
        << QStringList {};
    // In the power list only the exact word "ON" counts, so "ON on ON" gives 1 0 1. A word in the
    // wrong case is silent.
    QTest::newRow("modes and flags count case")
        << complete(R"("mode":"manual-2","wtBan":"0","offsetTIE":"0","power":"ON on ON","measMode":"on",)"
                    R"("SMAmode":"ppsant")")
        << QStringList { "mode=-1 -1", "power=1 0 1", "measMode=0", "SMAmode=-1" } << QStringList {};
    // These lists need three words. Two or four words, or an empty text, leave all three elements
    // as they were and give no line.
    QTest::newRow("lists of another word count keep the default record's values")
        << complete(R"("mode":"AUTO","wtBan":"0","offsetTIE":"0","wtRT":"5 10","priT":"1 2 3 4","power":"ON ON",)"
                    R"("clkClass":"")")
        << QStringList { "wtRT=0 0 0", "priT=0 0 0", "power=0 0 0", "clkClass=0 0 0" } << QStringList {};
    // In a list of the right length only the bad word turns to 0: "7 x 5" gives 7 0 5. "1 2 " also
    // counts as three words, the last one empty, so it passes the length check and then fails as a
    // number.
    QTest::newRow("a word that is no number gives 0 and a line")
        << complete(R"("mode":"AUTO","wtBan":"1e3","offsetTIE":"0","wtRT":"7 x 5","clkClass":"1 2 ")")
        << QStringList { "wtBan=0", "wtRT=7 0 5", "clkClass=1 2 0" }
        << QStringList { wrong("wtBan", "1e3"), wrong("wtRT", "x"), wrong("clkClass", "") };
    // The JSON number 600 is not converted but treated as a missing text, so the error line ends
    // with an empty value. The array for wtRT is no list of words either and leaves the defaults.
    QTest::newRow("leaves that are not strings read as empty")
        << complete(R"("mode":"AUTO","wtBan":600,"offsetTIE":"0","wtRT":[7,7,7],"measMode":true)")
        << QStringList { "wtBan=0", "wtRT=0 0 0", "measMode=0" } << QStringList { wrong("wtBan", "") };

    // "GNSSmodule" and "AdvancedSet".
    const auto module = [](const QString& keys, const QString& advanced = Advanced) {
        // The marker %4 occurs twice, so both ports get the same complete object and only the
        // module or advanced keys can add error lines.
        return QString(R"({"slot":"A04","cardType":"CardGNSS",%1,"GNSSmodule":{%2},%3,"GNSSport0":%4,"GNSSport1":%4})")
            .arg(CardKeys, keys, advanced, port(PortKeys));
    };
    // Ends with a comma, so at least one more key has to follow it.
    const QString moduleNumbers = R"("pdopMask":"2.57","elevationMask":"5",)";
    QTest::newRow("module values")
        << module(moduleNumbers + R"("antennaCableDelay":"-300","SNR":"255","SNRmask":"128","selSys":"GPS Galileo")")
        << QStringList { "pdopMask=2.57", "antennaCableDelay=-300", "SNR=255", "SNRmask=128", "elevationMask=5",
                         "selSys=1001", "refused=00000" }
        << QStringList {};
    // "gps" does not count because of its case, while "Glonass" and "BeiDou" are found although a
    // comma and a slash stand around them; the result is 0110.
    QTest::newRow("module: the ends of the set commands' ranges, systems with any separator")
        << module(R"("pdopMask":"0","elevationMask":"90","antennaCableDelay":"32767","SNR":"0","SNRmask":"255",)"
                  R"("selSys":"gps,Glonass/BeiDou")")
        << QStringList { "antennaCableDelay=32767", "SNR=0", "SNRmask=255", "elevationMask=90", "selSys=0110",
                         "refused=00000" }
        << QStringList {};
    // Covers the lower ends. A slightly negative pdopMask is taken as well, so that value is
    // refused for not being a number and not for its sign here.
    QTest::newRow("module: -32768 and 0 taken")
        << module(R"("pdopMask":"-0.05","elevationMask":"0","antennaCableDelay":"-32768","SNR":"1","SNRmask":"0")")
        << QStringList { "antennaCableDelay=-32768", "elevationMask=0", "refused=00000" } << QStringList {};
    // A refused value leaves 0 in its field, and since 0 is also a valid setting, only the refused
    // flag tells the two apart. The error lines come in the reader's order: elevationMask is last
    // although it is second in the JSON.
    QTest::newRow("module: values out of the set commands' ranges are refused")
        << module(R"("pdopMask":"x","elevationMask":"91","antennaCableDelay":"32768","SNR":"256","SNRmask":"-1")")
        << QStringList { "pdopMask=0", "antennaCableDelay=0", "SNR=0", "SNRmask=0", "elevationMask=0", "selSys=0000",
                         "refused=11111" }
        << QStringList { wrong("pdopMask", "x"), wrong("antennaCableDelay", "32768"), wrong("SNR", "256"),
                         wrong("SNRmask", "-1"), wrong("elevationMask", "91") };
    // Both values lie one below the lowest accepted one. In "01001" the second digit is
    // antennaCableDelay and the fifth elevationMask.
    QTest::newRow("module: -32769, 65535, -1 refused")
        << module(R"("pdopMask":"1","antennaCableDelay":"-32769","SNR":"1","SNRmask":"1","elevationMask":"-1")")
        << QStringList { "antennaCableDelay=0", "elevationMask=0", "refused=01001" }
        << QStringList { wrong("antennaCableDelay", "-32769"), wrong("elevationMask", "-1") };
    // 65535 would turn into -1 if it were cut to 16 signed bits; it must be refused instead. An
    // empty text and a fraction are no whole numbers, so SNR and SNRmask are refused too.
    QTest::newRow("module: 65535 refused, SNR and SNRmask no numbers")
        << module(R"("pdopMask":"1","antennaCableDelay":"65535","SNR":"","SNRmask":"1.5","elevationMask":"3")")
        << QStringList { "refused=01110" }
        << QStringList { wrong("antennaCableDelay", "65535"), wrong("SNR", ""), wrong("SNRmask", "1.5") };
    // The coordinates reach both ends of the signed 32-bit range, and neither end gives an error
    // line.
    QTest::newRow("advanced settings")
        << module(moduleNumbers + R"("antennaCableDelay":"0","SNR":"0","SNRmask":"0")",
                  R"("AdvancedSet":{"AdvSetMode":"FixPnt","CoordSys":"LatLonAlt","AltInval":"ON","XLatFix":"-1",)"
                  R"("YLongFix":"2147483647","ZAltFix":"-2147483648","precFP":"4","minTAcc":"5","limLocPrec":"6"})")
        << QStringList { "advSet=2 1 1 | -1 2147483647 -2147483648 4 5 6" } << QStringList {};
    // "xyz" differs in case from "XYZ" and so sets CoordSys to 1, whereas the unknown mode word
    // gives -1. limLocPrec is one above the 32-bit maximum and becomes 0 with a line.
    QTest::newRow("advanced settings: XYZ is the one word that clears CoordSys")
        << module(moduleNumbers + R"("antennaCableDelay":"0","SNR":"0","SNRmask":"0")",
                  R"("AdvancedSet":{"AdvSetMode":"accum","CoordSys":"xyz","AltInval":"on","XLatFix":"1",)"
                  R"("YLongFix":"2","ZAltFix":"3","precFP":"4","minTAcc":"5","limLocPrec":"2147483648"})")
        << QStringList { "advSet=-1 1 0 | 1 2 3 4 5 0" } << QStringList { wrong("limLocPrec", "2147483648") };

    // Missing nested objects read as empty ones.
    QTest::newRow("no nested object at all")
        << R"({"slot":"A04","cardType":"CardGNSS","mode":"AUTO","wtBan":"0","offsetTIE":"0","GNSSmodule":"x","AdvancedSet":[1]})"
        << QStringList { "pdopMask=0", "selSys=0000", "refused=11111", "advSet=-1 1 0 | 0 0 0 0 0 0", "p0=-1 0 0 0 -1 ",
                         "p1=-1 0 0 0 -1 ", "p0.n0=" + DefaultEntry }
        << QStringList { wrong("pdopMask", ""),  wrong("antennaCableDelay", ""), wrong("SNR", ""),
                         wrong("SNRmask", ""),   wrong("elevationMask", ""),     wrong("XLatFix", ""),
                         wrong("YLongFix", ""),  wrong("ZAltFix", ""),           wrong("precFP", ""),
                         wrong("minTAcc", ""),   wrong("limLocPrec", ""),        wrong("mtu", ""),
                         wrong("mtu", "") };

    // Ports and their network configurations.
    QTest::newRow("ports")
        << complete(CardKeys, {},
                    port(R"("speedSet":"10M","mtu":"9600","syncE":"OFF","qlMode":"ON","ptpClock":"Slave",)"
                         R"("macAddress":"00:11:22:33:44:GG")"))
        << QStringList { "p0=2 1500 1 0 2 00:11:22:33:44:55", "p1=4 9600 0 1 7 00:11:22:33:44:GG" }
        << QStringList {};
    // An unknown speedSet or ptpClock gives -1, but a missing syncE or qlMode simply reads as off.
    // None of them adds a line.
    QTest::newRow("port words count case")
        << complete(CardKeys, {}, port(R"("speedSet":"auto","mtu":"1500","ptpClock":"slave")"))
        << QStringList { "p1=-1 1500 0 0 -1 " } << QStringList {};
    QTest::newRow("a full network configuration")
        << complete(CardKeys, { element("3", Net, Ntp, ptp()) })
        << QStringList { "p0.n3=" + FullEntry, "p0.n2=" + DefaultEntry, "p1.n3=" + DefaultEntry } << QStringList {};
    // Valid numbers are 0 to 15. 16 and -1 are reported, while "x" and the unquoted 15 are skipped
    // silently. Entry 0 stays at its default, which shows that "x" is not taken as 0. Had the
    // unquoted 15 been read, its missing ToS would have added an error line.
    QTest::newRow("network configuration numbers")
        << complete(CardKeys,
                    { element("16", Net, Ntp, ptp()), element("-1", Net, Ntp, ptp()), element("x", Net, Ntp, ptp()),
                      R"({"number":15,"NET":{"valid":"1"}})", element("15", Net, Ntp, ptp()) })
        << QStringList { "p0.n15=" + FullEntry, "p0.n0=" + DefaultEntry }
        << QStringList { "JSON error, wrong net config number 16", "JSON error, wrong net config number -1" };
    // The second element has no NTP group. The first one's stratum and serverRefId must not
    // survive, so the NTP part is back to zeros and the missing stratum is reported.
    QTest::newRow("a later element with the same number replaces the whole entry")
        << complete(CardKeys, { element("0", Net, Ntp, ptp()), element("0", Net, QString(), ptp()) })
        << QStringList { "p0.n0=" + QString(FullEntry).replace("ntp 1 2 3232235777", "ntp 0 0 ") }
        << QStringList { wrong("stratum", "") };
    // Missing groups are read as empty objects, so ten numbers are reported. clockId and
    // serverRefId are texts and stay empty without a line.
    QTest::newRow("an element without groups")
        << complete(CardKeys, { R"({"number":"1"})" }) << QStringList { "p0.n1=" + EmptyEntry }
        << QStringList { wrong("ToS", ""), wrong("stratum", ""), wrong("domainNumber", ""),
                         wrong("announceTimeout", ""), wrong("syncInterval", ""), wrong("delayRequest", ""),
                         wrong("pDelayRequest", ""), wrong("priority1", ""), wrong("priority2", ""),
                         wrong("clockClass", "") };
    // Entry 4 holds values that fit in eight bits: priority1 -1 reads back as 255, and
    // announceTimeout 200 as 200 - 256 = -56. Its "valid":"2" counts as valid, while "x" gives 0
    // without a line. Entry 5 goes beyond the range; the refused fields become 0 and the PTP group
    // loses its valid flag, although the JSON says 1.
    QTest::newRow("one-byte values: -128..255 kept as their low 8 bits, others refused with their group")
        << complete(CardKeys,
                    { element("4", R"("valid":"2","ToS":"255")", R"("valid":"x","stratum":"-128")",
                              ptp(R"("priority1":"-1","announceTimeout":"200","domainNumber":"255")")),
                      element("5", R"("valid":"0","ToS":"256")", R"("valid":"1","stratum":"-129")",
                              ptp(R"("priority1":"40000","priority2":"300","syncInterval":"32767","domainNumber":"256")")) })
        << QStringList {
               "p0.n4=net 1    255; ntp 0 -128 ; ptp 1 1 1 3 1 255 2 0 18446744073709551615 -56 1 2 3 255 255 6 "
               "10.0.0.9 1 00:11:22:33:44:55",
               "p0.n5=net 0    0; ntp 0 0 ; ptp 0 1 1 3 1 0 2 0 18446744073709551615 -3 0 2 3 0 0 6 "
               "10.0.0.9 1 00:11:22:33:44:55",
           }
        << QStringList { wrong("ToS", "256"), wrong("stratum", "-129"), wrong("domainNumber", "256"),
                         wrong("syncInterval", "32767"), wrong("priority1", "40000"), wrong("priority2", "300") };
    // A refused value leaves its group not valid, the other groups as they are.
    QString netBadToS = Net;
    netBadToS.replace(R"("ToS":"46")", R"("ToS":"x")");
    QString ntpBadStratum = Ntp;
    ntpBadStratum.replace(R"("stratum":"2")", R"("stratum":"256")");
    const QString fullNtp = "ntp 1 2 3232235777";
    // section() counts the parts from 0, so part 2 onward is the PTP text without the net and ntp
    // parts.
    const QString fullPtp = QString(FullEntry).section("; ", 2);
    // One bad number per element, so the groups can be checked apart: in entry 7 only net turns to
    // 0. The replace() patterns include neighbouring values because it changes all matches, and a
    // bare " 6 " or " 1 " would not say which field is meant.
    QTest::newRow("a refused value: its group not valid")
        << complete(CardKeys, { element("7", netBadToS, Ntp, ptp()), element("8", Net, ntpBadStratum, ptp()),
                                element("9", Net, Ntp, ptp(R"("clockClass":"300")")),
                                element("10", Net, Ntp, ptp(R"("announceTimeout":"-129")")),
                                element("11", Net, Ntp, ptp(R"("domainNumber":"")")) })
        << QStringList { "p0.n7=net 0 10.1.2.3 255.255.255.0 10.1.2.254 0; " + fullNtp + "; " + fullPtp,
                         "p0.n8=net 1 10.1.2.3 255.255.255.0 10.1.2.254 46; ntp 0 0 3232235777; " + fullPtp,
                         "p0.n9=" + QString(FullEntry).replace("ptp 1 ", "ptp 0 ").replace(" 128 255 6 ", " 128 255 0 "),
                         "p0.n10=" + QString(FullEntry).replace("ptp 1 ", "ptp 0 ").replace(" -3 1 2 3 ", " 0 1 2 3 "),
                         "p0.n11=" + QString(FullEntry).replace("ptp 1 ", "ptp 0 ").replace(" 24 2 0 ", " 0 2 0 ") }
        << QStringList { wrong("ToS", "x"), wrong("stratum", "256"), wrong("clockClass", "300"),
                         wrong("announceTimeout", "-129"), wrong("domainNumber", "") };
    // Unknown words give -1 and, unlike refused numbers, leave the group valid and add no line.
    // The trailing space in "E2E " and the space in "One Way" are enough to miss a match. OneStep,
    // L2MCast2 and Master are known and give 0, 1 and 1.
    QTest::newRow("PTP words are whole and count case")
        << complete(CardKeys, { element("6", Net, Ntp,
                                        ptp(R"("txMode":"unicast","wayMode":"One Way","syncMode":"OneStep",)"
                                            R"("delayMechanism":"E2E ","protocol":"L2MCast2","ptpMode":"Master",)"
                                            R"("enableRemoteMAC":"on")")) })
        << QStringList { "p0.n6=net 1 10.1.2.3 255.255.255.0 10.1.2.254 46; ntp 1 2 3232235777; ptp 1 -1 -1 0 -1 24 1 "
                         "1 18446744073709551615 -3 1 2 3 128 255 6 10.0.0.9 0 00:11:22:33:44:55" }
        << QStringList {};
    // An object in place of the array is ignored without a line, and the port's own keys are still
    // read: mtu is 1500.
    QTest::newRow("no NetConfigs array: nothing written")
        << complete(CardKeys, {}, R"({"NetConfigs":{"number":"1"},"mtu":"1500"})")
        << QStringList { "p1.n1=" + DefaultEntry, "p1=-1 1500 0 0 -1 " } << QStringList {};
}

void TestGnssConfigReader::read()
{
    QFETCH(QString, object);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, errors);

    QStringList lines;
    const QMap<QString, QString> got = fields(readObject(object, &lines));
    // Only the fields a row names are checked. A failing check returns from the slot at once, so
    // later fields and the error lines of that row are then not compared.
    for (const QString& e : expected) {
        // The split is at the first equals sign, so a value could contain another one.
        const int eq = e.indexOf('=');
        const QString name = e.left(eq);
        // A misspelt name in the table would otherwise give an empty value from the map and look
        // like a wrong result of the reader.
        QVERIFY2(got.contains(name), qPrintable(name));
        QCOMPARE(name + "=" + got.value(name), e);
    }
    // The full list is compared, so an extra, missing or reordered error line fails the row even
    // when its fields are right. Trace lines without the word "error" drop out here.
    QCOMPARE(lines.filter("error", Qt::CaseInsensitive), errors);
}

void TestGnssConfigReader::traceLines()
{
    // The card-level keys, then those of "GNSSmodule" and "AdvancedSet",
    // each with its text before conversion; nothing of the ports.
    QStringList lines;
    // The key "x" is unknown and must leave no line. The network configuration is there to show
    // that reading a port adds no trace.
    readObject(complete(R"("mode":"MANUAL-2","wtBan":"600","offsetTIE":"22","x":"y")",
                        { element("1", Net, Ntp, ptp()) }),
               &lines);
    // Keys missing from the object still give their line, with nothing after the space, as in
    // "measMode ". The extra parentheses keep the commas of the list from splitting the macro's
    // arguments.
    QCOMPARE(lines, (QStringList { "mode MANUAL-2",   "measMode ",       "wtBan 600",         "wtRT ",
                                   "power ",          "priT ",           "clkClass ",         "SMAmode ",
                                   "offsetTIE 22",    "enableSSM ",      "pdopMask 2.5",      "antennaCableDelay 100",
                                   "SNR 30",          "SNRmask 20",      "elevationMask 10",  "selSys GPS Glonass",
                                   "AdvSetMode Off",  "CoordSys XYZ",    "AltInval OFF",      "XLatFix 1",
                                   "YLongFix 2",      "ZAltFix 3",       "precFP 4",          "minTAcc 5",
                                   "limLocPrec 6" }));
}

// Creates a QCoreApplication only, so the test runs without a display. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestGnssConfigReader)
#include "tst_gnssconfigreader.moc"
