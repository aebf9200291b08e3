// The GNSS card's network configurations: the 69h decoder (read-back parts
// of NET, NTP and PTP with their minimums and signed sub-part bytes, the
// count-down of the read-back request they answer, the acknowledgements of
// sets and clears) and the listing of one configuration.
//
// A decoder row gives the queue state before the frame, the frame, the
// result, the fields it changed (every other field must stay), the answer
// record and the debug lines.

#include "cardtestsupport.h"
#include "gnsscard.h"

#include <QTest>
#include <QSignalSpy>

namespace {

// Spaces are skipped by QByteArray::fromHex, so the frames can be written as separate byte pairs.
QByteArray hex(const QString& text)
{
    return QByteArray::fromHex(text.toLatin1());
}

// Writes a read-back request in the order setUp() reads it: "0/3/2/1/0" is port 0, configuration
// 3, kind 2, one part left, isReq 0. A change of the order here needs the same change there.
QString requestText(const NetConfRequest& r)
{
    return QString("%1/%2/%3/%4/%5").arg(r.port).arg(r.configNum).arg(r.kind).arg(r.partsLeft).arg(r.isReq);
}

// The flags of an item as letters: n, t, p (NET, NTP, PTP) with S set, C
// clear, D done.
QString itemText(const NetConfSendItem& i)
{
    QString flags;
    const auto add = [&flags](bool on, const char* name) {
        if (on)
            flags += QLatin1String(name);
    };
    add(i.netSet, "nS");
    add(i.netClear, "nC");
    add(i.netDone, "nD");
    add(i.ntpSet, "tS");
    add(i.ntpClear, "tC");
    add(i.ntpDone, "tD");
    add(i.ptpSet, "pS");
    add(i.ptpClear, "pC");
    add(i.ptpDone, "pD");
    return QString("%1/%2/%3").arg(i.port).arg(i.configNum).arg(flags);
}

// Every field the 69h decoder may write, as "name=value": the stored
// configurations ("p<port>c<number>.<field>") and the exchange's lists and
// counters.
QMap<QString, QString> netFields(const GNSSCard& g)
{
    QMap<QString, QString> f;
    for (int port = 0; port < g.ports.size(); ++port) {
        for (int n = 0; n < g.ports.at(port).netConfigs.size(); ++n) {
            const GnssNetConfig& c = g.ports.at(port).netConfigs.at(n);
            const QString p = QString("p%1c%2.").arg(port).arg(n);
            f[p + "netValid"] = QString::number(c.netValid);
            f[p + "ip4"] = c.ip4;
            f[p + "mask"] = c.mask;
            f[p + "gateway"] = c.gateway;
            f[p + "ToS"] = QString::number(c.ToS);
            f[p + "ntpValid"] = QString::number(c.ntpValid);
            f[p + "stratum"] = QString::number(c.stratum);
            f[p + "serverRefId"] = c.serverRefId;
            f[p + "ptpValid"] = QString::number(c.ptpValid);
            f[p + "clockId"] = c.clockId;
            f[p + "clockId_tail"] = c.clockId_tail;
            f[p + "ptpMode"] = QString::number(c.ptpMode);
            f[p + "txMode"] = QString::number(c.txMode);
            f[p + "wayMode"] = QString::number(c.wayMode);
            f[p + "syncMode"] = QString::number(c.syncMode);
            f[p + "delayMechanism"] = QString::number(c.delayMechanism);
            f[p + "domainNumber"] = QString::number(c.domainNumber);
            f[p + "protocol"] = QString::number(c.protocol);
            f[p + "announceTimeout"] = QString::number(c.announceTimeout);
            f[p + "syncInterval"] = QString::number(c.syncInterval);
            f[p + "delayRequest"] = QString::number(c.delayRequest);
            f[p + "pDelayRequest"] = QString::number(c.pDelayRequest);
            f[p + "priority1"] = QString::number(c.priority1);
            f[p + "priority2"] = QString::number(c.priority2);
            f[p + "clockClass"] = QString::number(c.clockClass);
            f[p + "remoteMasterAddress"] = c.remoteMasterAddress;
            f[p + "remoteMasterMAC"] = c.remoteMasterMAC;
            f[p + "remoteMasterMAC_tail"] = c.remoteMasterMAC_tail;
            f[p + "enableRemoteMAC"] = QString::number(c.enableRemoteMAC);
        }
    }
    QStringList requests;
    for (const NetConfRequest& r : g.lNetConfReq)
        requests << requestText(r);
    // The requests are joined in list order, so a row also checks which of several entries was
    // counted down or removed. An empty list gives an empty text, written as "req=" in the rows.
    f["req"] = requests.join(' ');
    QStringList items;
    for (const NetConfSendItem& i : g.lNetConfSend)
        items << itemText(i);
    f["send"] = items.join(' ');
    f["inFlight"] = QString::number(g.netConfReqInFlight);
    f["age"] = QString::number(g.netConfReqAge);
    f["waitConfirm"] = QString::number(g.waitConfirmCounter);
    f["confirmWait"] = QString::number(g.confirmWaitTime);
    return f;
}

// Turns the answer record into one text for comparison. partsLeft is left out here; decode() tests
// it separately.
QString answerText(const NetConfRequest& a)
{
    return QString("slot %1 port %2 num %3 kind %4 code %5 isReq %6 valid %7 completed %8")
        .arg(a.slot)
        .arg(a.port)
        .arg(a.configNum)
        .arg(a.kind)
        .arg(a.confirmCode)
        .arg(a.isReq)
        .arg(a.valid)
        .arg(a.completed);
}

// The state before a row: "req p/c/k/parts/isReq", "item p/c/flags" (flags
// as itemText writes them), "inFlight n", "waitConfirm n". The age and the
// confirmation wait always start at 5 and 3, so that a reset shows.
void setUp(GNSSCard& g, const QStringList& setup)
{
    g.netConfReqAge = 5;
    g.confirmWaitTime = 3;
    for (const QString& line : setup) {
        // The first word names what to set, and the rest of the line is its value, so "item
        // 1/2/nS" splits into "item" and "1/2/nS".
        const QString what = line.section(' ', 0, 0);
        const QString value = line.section(' ', 1);
        if (what == "req") {
            // The five numbers must all be present, in the order requestText() writes them.
            const QStringList v = value.split('/');
            NetConfRequest r;
            r.port = v.at(0).toInt();
            r.configNum = v.at(1).toInt();
            r.kind = v.at(2).toInt();
            r.partsLeft = v.at(3).toInt();
            r.isReq = v.at(4).toInt() != 0;
            g.lNetConfReq << r;
        } else if (what == "item") {
            const QStringList v = value.split('/');
            NetConfSendItem i;
            i.port = v.at(0).toInt();
            i.configNum = v.at(1).toInt();
            // value() gives an empty text if the third part is missing, so an item without flags
            // is allowed; at() would need the part to exist.
            const QString flags = v.value(2);
            i.netSet = flags.contains("nS");
            i.netClear = flags.contains("nC");
            i.netDone = flags.contains("nD");
            i.ntpSet = flags.contains("tS");
            i.ntpClear = flags.contains("tC");
            i.ntpDone = flags.contains("tD");
            i.ptpSet = flags.contains("pS");
            i.ptpClear = flags.contains("pC");
            i.ptpDone = flags.contains("pD");
            g.lNetConfSend << i;
        } else if (what == "inFlight") {
            g.netConfReqInFlight = value.toInt();
        } else if (what == "waitConfirm") {
            g.waitConfirmCounter = value.toInt();
        } else {
            // Catches a misspelled setup word, which would otherwise leave the row running from a
            // different state than it claims. QFAIL marks the test as failed and returns from this
            // helper.
            QFAIL(qPrintable("unknown setup " + line));
        }
    }
}

// The text of a record still as constructed. Rows refused for a short frame or a wrong port expect
// it, slot included, so the decoder may fill the record only after the port has passed.
const QString Untouched = "slot 0 port 0 num 0 kind 0 code 0 isReq 0 valid 0 completed 0";

// Builds the expected answer through answerText(), so its layout is written down once. The default
// slot 4 is byte 3 of nearly all frames below; the row with a signed slot byte passes its own.
QString answer(int port, int num, int kind, int code, bool isReq, bool valid, bool completed, int slot = 4)
{
    NetConfRequest a;
    a.slot = slot;
    a.port = port;
    a.configNum = num;
    a.kind = kind;
    a.confirmCode = code;
    a.isReq = isReq;
    a.valid = valid;
    a.completed = completed;
    return answerText(a);
}

// The 29 lines of a configuration as constructed, terse.
const QStringList FreshConfig {
    "ip4, ", "mask, ", "gateway, ", "ToS, 0", "netValid, 0", "NTP params:", "stratum, 0", "serverRefId, ",
    "ntpValid, 0", "PTP params:", "txMode, Unicast", "wayMode, OneWay", "syncMode, OneStep", "delayMechanism, E2E",
    "domainNumber, 0", "protocol, L2MCast1", "ptpMode, Slave", "clockId, ", "announceTimeout, 0",
    "syncInterval, 0", "delayRequest, 0", "pDelayRequest, 0", "priority1, 0", "priority2, 0", "clockClass, 0",
    "remoteMasterAddress, ", "enableRemoteMAC, OFF", "remoteMasterMAC, ", "ptpValid, 0",
};

} // namespace

// Two table-driven tests that meet in the stored configurations: decode() checks what a 69h frame
// does to the card, and listing() fills a card through the same decoder and checks the text lines
// made from it.
class TestGnssCardNetConf : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void listing_data();
    void listing();
};

// Byte 4 holds the configuration number in its high nibble and the port in its low one: 21h is
// number 2 of port 1. Byte 5 holds a code and the kind, 0 NET, 1 NTP, 2 PTP. Code 0 is a read-back
// that is not valid, 1 a valid one, 15 and 10 are acknowledgements. For a read-back with parts,
// byte 6 is the part.
void TestGnssCardNetConf::decode_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QStringList>("before"); // frames taken first
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("changed"); // name=value
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("log");

    const QStringList none;

    // The frame, then the port in byte 4.
    QTest::newRow("5 bytes") << none << none << "77 03 69 04 00" << 0 << none << Untouched
                             << QStringList { "69 h GNSSCard NetworkConfiguration Parse error, short message!",
                                              "5  <=  5" };
    QTest::newRow("port 2") << none << none << "77 0A 69 04 02 10 00 03 02 01 0A 00" << 0 << none << Untouched
                            << QStringList { "69 h GNSSCard error, wrong port number  2" };
    // Byte 4 is 1Fh, so the port is 15, printed in hex as "f". Taking the high nibble would give
    // port 1 and accept the frame. F0h would be an acknowledgement, but the port is refused first.
    QTest::newRow("port F, number 1: the port is the low nibble")
        << none << none << "77 05 69 04 1F F0 00" << 0 << none << Untouched
        << QStringList { "69 h GNSSCard error, wrong port number  f" };
    // Six bytes are the least that pass the first size test, and the port is already checked for
    // them.
    QTest::newRow("6 bytes, port 3") << none << none << "77 04 69 04 03 10" << 0 << none << Untouched
                                     << QStringList { "69 h GNSSCard error, wrong port number  3" };

    // NET: minimum 11 for parts 0-2, 8 for part 3, 12 for any other part.
    QTest::newRow("NET part 0") << none << none << "77 0A 69 04 00 10 00 03 02 01 0A BD" << 1
                                << QStringList { "p0c0.ip4=10.1.2.3", "p0c0.netValid=1" }
                                << answer(0, 0, 0, 0, false, true, false) << none;
    QTest::newRow("NET part 1") << none << none << "77 0A 69 04 00 10 01 00 FF FF FF 1F" << 1
                                << QStringList { "p0c0.mask=255.255.255.0", "p0c0.netValid=1" }
                                << answer(0, 0, 0, 0, false, true, false) << none;
    // F1h is number 15 of port 1, the last configuration of the last port.
    QTest::newRow("NET part 2, port 1 number 15") << none << none << "77 0A 69 04 F1 10 02 FE 02 01 0A 00" << 1
                                                  << QStringList { "p1c15.gateway=10.1.2.254", "p1c15.netValid=1" }
                                                  << answer(1, 15, 0, 0, false, true, false) << none;
    // The part has a single value byte, so 9 bytes are enough where an address needs 12.
    QTest::newRow("NET part 3") << none << none << "77 07 69 04 00 10 03 2E 1C" << 1
                                << QStringList { "p0c0.ToS=46", "p0c0.netValid=1" }
                                << answer(0, 0, 0, 0, false, true, false) << none;
    // Code 0 in byte 5 must turn a stored netValid of 1 back to 0, and the value is still taken.
    // FEh is -2, since the byte is signed.
    QTest::newRow("NET part 3 signed, not valid")
        << none << QStringList { "77 07 69 04 00 10 03 2E 1C" } << "77 07 69 04 00 00 03 FE 00" << 1
        << QStringList { "p0c0.ToS=-2", "p0c0.netValid=0" } << answer(0, 0, 0, 0, false, false, false) << none;
    // A refused part must not count as read: the request keeps its four parts, inFlight stays 1
    // and the age is not reset. The record already says "valid", because that comes from byte 5,
    // while the stored netValid stays 0.
    QTest::newRow("NET part 0 of 11 bytes: byte 10 is the CRC")
        << QStringList { "req 0/0/0/4/1", "inFlight 1" } << none << "77 09 69 04 00 10 00 03 02 01 BE" << 0 << none
        << answer(0, 0, 0, 0, false, true, false)
        << QStringList { "69 h GNSSCard NET Parse error, short message  0", "11  <=  11" };
    QTest::newRow("NET part 3 of 8 bytes") << none << none << "77 06 69 04 00 10 03 2E" << 0 << none
                                           << answer(0, 0, 0, 0, false, true, false)
                                           << QStringList { "69 h GNSSCard NET Parse error, short message  3",
                                                            "8  <=  8" };
    // There is no byte 6 to read, so the part counts as 0 and the debug line shows the limit of
    // part 0.
    QTest::newRow("NET 6 bytes count as part 0") << none << none << "77 04 69 04 00 10" << 0 << none
                                                 << answer(0, 0, 0, 0, false, true, false)
                                                 << QStringList { "69 h GNSSCard NET Parse error, short message  0",
                                                                  "6  <=  11" };
    QTest::newRow("NET part 4, 12 bytes") << none << none << "77 0A 69 04 00 10 04 01 02 03 04 05" << 0 << none
                                          << answer(0, 0, 0, 0, false, true, false)
                                          << QStringList { "69 h GNSSCard NET Parse error, short message  4",
                                                           "12  <=  12" };
    // One byte above the limit the unknown part is accepted. It updates netValid like any other
    // part and stores nothing else.
    QTest::newRow("NET part 4, 13 bytes: only the valid flag") << none << none
                                                               << "77 0B 69 04 00 10 04 01 02 03 04 05 00" << 1
                                                               << QStringList { "p0c0.netValid=1" }
                                                               << answer(0, 0, 0, 0, false, true, false) << none;
    // FFh is -1. A test such as "part <= 2" without a lower bound would give it the limit 11 and
    // accept these 12 bytes.
    QTest::newRow("NET part byte FF, 12 bytes: signed, minimum 12")
        << none << none << "77 0A 69 04 00 10 FF 01 02 03 04 05" << 0 << none
        << answer(0, 0, 0, 0, false, true, false)
        << QStringList { "69 h GNSSCard NET Parse error, short message  -1", "12  <=  12" };

    // NTP: one part, bytes 6-10; 11 bytes or fewer refused.
    QTest::newRow("NTP port 1 number 2") << none << none << "77 0A 69 04 21 11 05 78 56 34 12 00" << 1
                                         << QStringList { "p1c2.ntpValid=1", "p1c2.stratum=5",
                                                          "p1c2.serverRefId=305419896" }
                                         << answer(1, 2, 1, 0, false, true, false) << none;
    // All value bits set must give 255 and 4294967295, not -1. Code 0 leaves ntpValid at 0, so it
    // is not listed.
    QTest::newRow("NTP unsigned") << none << none << "77 0A 69 04 00 01 FF FF FF FF FF 00" << 1
                                  << QStringList { "p0c0.stratum=255", "p0c0.serverRefId=4294967295" }
                                  << answer(0, 0, 1, 0, false, false, false) << none;
    // The matching request would be completed by an accepted frame, as it has one part left. The
    // refused one must leave it and inFlight alone.
    QTest::newRow("NTP 11 bytes") << QStringList { "req 0/0/1/1/1", "inFlight 1" } << none
                                  << "77 09 69 04 00 11 05 78 56 34 12" << 0 << none
                                  << answer(0, 0, 1, 0, false, true, false)
                                  << QStringList { "69 h GNSSCard NTP Parse error, short message!", "11  <=  11" };
    QTest::newRow("NTP 6 bytes") << none << none << "77 04 69 04 00 11" << 0 << none
                                 << answer(0, 0, 1, 0, false, true, false)
                                 << QStringList { "69 h GNSSCard NTP Parse error, short message!", "6  <=  11" };

    // PTP: minimum 11 for parts 0-7, 12 for any other.
    // Word 0001AAFE: txMode 2, two-way, two-step, P2P, domain 171, Ipv4, bit 16: Master.
    QTest::newRow("PTP part 0") << none << none << "77 0A 69 04 30 12 00 FE AA 01 00 00" << 1
                                << QStringList { "p0c3.ptpValid=1", "p0c3.txMode=2", "p0c3.wayMode=1",
                                                 "p0c3.syncMode=3", "p0c3.delayMechanism=1", "p0c3.domainNumber=171",
                                                 "p0c3.protocol=2", "p0c3.ptpMode=1" }
                                << answer(0, 3, 2, 0, false, true, false) << none;
    // Word 0002C00B: txMode 3, syncMode 1 and protocol 3 leave theirs; bit 17: Slave.
    QTest::newRow("PTP part 0, codes the card should not send")
        << none << QStringList { "77 0A 69 04 30 12 00 FE AA 01 00 00" } << "77 0A 69 04 30 02 00 0B C0 02 00 00" << 1
        << QStringList { "p0c3.ptpValid=0", "p0c3.wayMode=0", "p0c3.delayMechanism=0", "p0c3.domainNumber=0",
                         "p0c3.ptpMode=0" }
        << answer(0, 3, 2, 0, false, false, false) << none;
    // Only the byte with bits 16 and 17 differs from the earlier frame. With neither bit set the
    // stored Master must remain, so the word has no default mode.
    QTest::newRow("PTP part 0 without bits 16 and 17 keeps the mode")
        << none << QStringList { "77 0A 69 04 30 12 00 FE AA 01 00 00" } << "77 0A 69 04 30 12 00 FE AA 00 00 00" << 1
        << none << answer(0, 3, 2, 0, false, true, false) << none;
    // Part 1 is the tail of the clock ID, kept as text until part 2 arrives. clockId itself must
    // not change yet.
    QTest::newRow("PTP part 1 waits") << none << none << "77 0A 69 04 30 12 01 0C 00 00 00 00" << 1
                                      << QStringList { "p0c3.ptpValid=1", "p0c3.clockId_tail=12" }
                                      << answer(0, 3, 2, 0, false, true, false) << none;
    // The two parts are joined as decimal texts, not as numbers: 0159h is "345", the tail is "12",
    // and together they make "34512". The tail must be emptied, or a later part 2 would append it
    // again.
    QTest::newRow("PTP part 2 after part 1: its word first")
        << none << QStringList { "77 0A 69 04 30 12 01 0C 00 00 00 00" } << "77 0A 69 04 30 12 02 59 01 00 00 00"
        << 1 << QStringList { "p0c3.clockId=34512", "p0c3.clockId_tail=" } << answer(0, 3, 2, 0, false, true, false)
        << none;
    // The word is unsigned, 4294967295, and with no tail waiting it is the whole ID.
    QTest::newRow("PTP part 2 alone") << none << none << "77 0A 69 04 30 12 02 FF FF FF FF 00" << 1
                                      << QStringList { "p0c3.ptpValid=1", "p0c3.clockId=4294967295" }
                                      << answer(0, 3, 2, 0, false, true, false) << none;
    // Four signed bytes, with -128 and 127 as the two ends of their range.
    QTest::newRow("PTP part 3 signed") << none << none << "77 0A 69 04 30 12 03 FF 80 7F 01 00" << 1
                                       << QStringList { "p0c3.ptpValid=1", "p0c3.announceTimeout=-1",
                                                        "p0c3.syncInterval=-128", "p0c3.delayRequest=127",
                                                        "p0c3.pDelayRequest=1" }
                                       << answer(0, 3, 2, 0, false, true, false) << none;
    // The same positions as in part 3, but read unsigned: 80h is 128 here, where it was -128
    // there.
    QTest::newRow("PTP part 4 unsigned") << none << none << "77 0A 69 04 30 12 04 80 FF 06 00 00" << 1
                                         << QStringList { "p0c3.ptpValid=1", "p0c3.priority1=128",
                                                          "p0c3.priority2=255", "p0c3.clockClass=6" }
                                         << answer(0, 3, 2, 0, false, true, false) << none;
    // The last value byte C0h is the first number of the address, 192, as with the NET addresses.
    QTest::newRow("PTP part 5") << none << none << "77 0A 69 04 30 12 05 01 02 03 C0 00" << 1
                                << QStringList { "p0c3.ptpValid=1", "p0c3.remoteMasterAddress=192.3.2.1" }
                                << answer(0, 3, 2, 0, false, true, false) << none;
    // These are the last four bytes of the MAC. They wait in the tail field, and neither the MAC
    // nor its enable flag may change.
    QTest::newRow("PTP part 6 waits") << none << none << "77 0A 69 04 30 12 06 44 33 22 11 00" << 1
                                      << QStringList { "p0c3.ptpValid=1", "p0c3.remoteMasterMAC_tail=11:22:33:44" }
                                      << answer(0, 3, 2, 0, false, true, false) << none;
    // Bytes 66 55 give "55:66:" in front of the tail. The top bit of byte 10, 80h, switches
    // enableRemoteMAC on, and the tail is emptied for the next read-back.
    QTest::newRow("PTP part 7 after part 6")
        << none << QStringList { "77 0A 69 04 30 12 06 44 33 22 11 00" } << "77 0A 69 04 30 12 07 66 55 00 80 00" << 1
        << QStringList { "p0c3.remoteMasterMAC=55:66:11:22:33:44", "p0c3.remoteMasterMAC_tail=",
                         "p0c3.enableRemoteMAC=1" }
        << answer(0, 3, 2, 0, false, true, false) << none;
    QTest::newRow("PTP part 0 of 11 bytes") << none << none << "77 09 69 04 30 12 00 FE AA 01 00" << 0 << none
                                            << answer(0, 3, 2, 0, false, true, false)
                                            << QStringList { "69 h GNSSCard PTP Parse error, short message  0",
                                                             "11  <=  11" };
    // Part 8 is the first one past the known parts and has the limit 12; the same length would be
    // enough for parts 0 to 7.
    QTest::newRow("PTP part 8, 12 bytes") << none << none << "77 0A 69 04 30 12 08 01 02 03 04 05" << 0 << none
                                          << answer(0, 3, 2, 0, false, true, false)
                                          << QStringList { "69 h GNSSCard PTP Parse error, short message  8",
                                                           "12  <=  12" };
    QTest::newRow("PTP part 8, 13 bytes: only the valid flag") << none << none
                                                               << "77 0B 69 04 30 12 08 01 02 03 04 05 00" << 1
                                                               << QStringList { "p0c3.ptpValid=1" }
                                                               << answer(0, 3, 2, 0, false, true, false) << none;

    // Other kinds and codes.
    QTest::newRow("kind 3, valid: taken without a body")
        << QStringList { "req 0/0/0/4/1" } << none << "77 05 69 04 00 13 00" << 1 << none
        << answer(0, 0, 3, 0, false, true, false) << none;
    // Code 2 is neither a read-back nor an acknowledgement. The frame could otherwise pass for NET
    // part 0, so nothing stored, no request and no confirmation counter may move.
    QTest::newRow("code 2: taken, nothing changed") << QStringList { "req 0/0/0/4/1", "waitConfirm 1" } << none
                                                    << "77 0A 69 04 00 20 00 03 02 01 0A 00" << 1 << none
                                                    << answer(0, 0, 0, 0, false, false, false) << none;
    // Byte 3 is signed too: 84h is 132 - 256 = -124 in the answer.
    QTest::newRow("slot byte signed") << none << none << "77 07 69 84 00 10 03 2E 00" << 1
                                      << QStringList { "p0c0.ToS=46", "p0c0.netValid=1" }
                                      << answer(0, 0, 0, 0, false, true, false, -124) << none;

    // Read-back requests: the first entry of the same port, number and kind.
    QTest::newRow("a part counts its request down")
        << QStringList { "req 0/0/1/1/1", "req 0/0/0/4/1", "inFlight 1" } << none
        << "77 0A 69 04 00 10 00 03 02 01 0A BD" << 1
        << QStringList { "p0c0.ip4=10.1.2.3", "p0c0.netValid=1", "req=0/0/1/1/1 0/0/0/3/1", "age=0" }
        << answer(0, 0, 0, 0, true, true, false) << QStringList { "lNetConfReq has!" };
    // At one part left the entry is removed, inFlight falls to 0 and the answer is marked
    // completed. Its isReq is 0, copied from the request, although a request was found.
    QTest::newRow("the last part completes it")
        << QStringList { "req 0/3/2/1/0", "inFlight 1" } << none << "77 0A 69 04 30 12 04 80 FF 06 00 00" << 1
        << QStringList { "p0c3.ptpValid=1", "p0c3.priority1=128", "p0c3.priority2=255", "p0c3.clockClass=6", "req=",
                         "inFlight=0", "age=0" }
        << answer(0, 3, 2, 0, false, true, true) << QStringList { "lNetConfReq has!" };
    // With inFlight at 0 the completion must not push it to -1. Code 0 also shows that a part
    // which is not valid still counts towards its request.
    QTest::newRow("completed with nothing in flight") << QStringList { "req 0/3/2/1/1" } << none
                                                      << "77 0A 69 04 30 02 04 80 FF 06 00 00" << 1
                                                      << QStringList { "p0c3.priority1=128", "p0c3.priority2=255",
                                                                       "p0c3.clockClass=6", "req=", "age=0" }
                                                      << answer(0, 3, 2, 0, true, false, true)
                                                      << QStringList { "lNetConfReq has!" };
    // Both entries match and both have one part left. One frame may complete one entry, and isReq
    // 0 in the answer tells that it was the first.
    QTest::newRow("only the first of two matching entries")
        << QStringList { "req 1/2/1/1/0", "req 1/2/1/1/1", "inFlight 1" } << none
        << "77 0A 69 04 21 11 05 78 56 34 12 00" << 1
        << QStringList { "p1c2.ntpValid=1", "p1c2.stratum=5", "p1c2.serverRefId=305419896", "req=1/2/1/1/1",
                         "inFlight=0", "age=0" }
        << answer(1, 2, 1, 0, false, true, true) << QStringList { "lNetConfReq has!" };
    // Port and number fit, but the kinds are 0 and 2. The values are stored without a request to
    // match them, while the age keeps its 5 and the answer is not completed.
    QTest::newRow("no entry of that kind") << QStringList { "req 1/2/0/4/1", "req 1/2/2/8/1", "inFlight 1" } << none
                                           << "77 0A 69 04 21 11 05 78 56 34 12 00" << 1
                                           << QStringList { "p1c2.ntpValid=1", "p1c2.stratum=5",
                                                            "p1c2.serverRefId=305419896" }
                                           << answer(1, 2, 1, 0, false, true, false) << none;
    // The request has one part left, so counting a refused frame would end the read-back with
    // values missing.
    QTest::newRow("a refused part counts nothing") << QStringList { "req 0/3/2/1/0", "inFlight 1" } << none
                                                   << "77 09 69 04 30 12 00 FE AA 01 00" << 0 << none
                                                   << answer(0, 3, 2, 0, false, true, false)
                                                   << QStringList { "69 h GNSSCard PTP Parse error, short message  0",
                                                                    "11  <=  11" };

    // Acknowledgements: code 15 a set, 10 a clear, of the kind in the low nibble.
    QTest::newRow("set NTP without an item") << QStringList { "waitConfirm 1" } << none << "77 05 69 04 21 F1 00" << 1
                                             << QStringList { "waitConfirm=0", "confirmWait=0" }
                                             << answer(1, 2, 1, 15, false, false, false) << none;
    // waitConfirm is already 0 and must stay there instead of going negative.
    QTest::newRow("set with nothing waiting") << none << none << "77 05 69 04 21 F1 00" << 1
                                              << QStringList { "confirmWait=0" }
                                              << answer(1, 2, 1, 15, false, false, false) << none;
    // The item is chosen by port and number alone. The first match has no NET set flag and still
    // gets nD, while the later one with nS stays as it is. The order of the send list therefore
    // matters.
    QTest::newRow("set NET: the first item of that port and number")
        << QStringList { "item 1/2/tS", "item 0/2/nS", "item 1/2/nStS", "waitConfirm 1" } << none
        << "77 05 69 04 21 F0 DC" << 1
        << QStringList { "send=1/2/nDtS 0/2/nS 1/2/nStS", "waitConfirm=0", "confirmWait=0" }
        << answer(1, 2, 0, 15, false, false, false) << QStringList { "NETCONF SET NET CONFRIMED!" };
    // The set flag is replaced by the done flag of the same kind; nD from the earlier NET
    // acknowledgement is kept.
    QTest::newRow("set NTP") << QStringList { "item 1/2/nDtS" } << none << "77 05 69 04 21 F1 00" << 1
                             << QStringList { "send=1/2/nDtD", "confirmWait=0" }
                             << answer(1, 2, 1, 15, false, false, false)
                             << QStringList { "NETCONF SET NTP CONFRIMED!" };
    QTest::newRow("set PTP") << QStringList { "item 1/2/pS" } << none << "77 05 69 04 21 F2 00" << 1
                             << QStringList { "send=1/2/pD", "confirmWait=0" }
                             << answer(1, 2, 2, 15, false, false, false)
                             << QStringList { "NETCONF SET PTP CONFRIMED!" };
    // Clearing NET also drops the waiting NTP and PTP clears, without marking them done. Because
    // the NET set is still to come, nD must not appear yet: the item would look finished before
    // its new values are sent.
    QTest::newRow("clear NET with its set waiting")
        << QStringList { "item 1/2/nSnCtCpC", "waitConfirm 1" } << none << "77 05 69 04 21 A0 6B" << 1
        << QStringList { "send=1/2/nS", "waitConfirm=0", "confirmWait=0" }
        << answer(1, 2, 0, 10, false, false, false) << QStringList { "NETCONF CLEAR NET CONFRIMED!" };
    // The same acknowledgement without a waiting set: the clear was the last NET step, so nC
    // becomes nD. The done flags of NTP and PTP are not touched.
    QTest::newRow("clear NET alone") << QStringList { "item 1/2/nCtDpD" } << none << "77 05 69 04 21 A0 6B" << 1
                                     << QStringList { "send=1/2/nDtDpD", "confirmWait=0" }
                                     << answer(1, 2, 0, 10, false, false, false)
                                     << QStringList { "NETCONF CLEAR NET CONFRIMED!" };
    // An NTP clear affects its own kind alone, and again just the first of two items with the same
    // port and number.
    QTest::newRow("clear NTP") << QStringList { "item 0/4/nDtC", "item 0/4/tSpC" } << none << "77 05 69 04 40 A1 00"
                               << 1 << QStringList { "send=0/4/nDtD 0/4/tSpC", "confirmWait=0" }
                               << answer(0, 4, 1, 10, false, false, false)
                               << QStringList { "NETCONF CLEAR NTP CONFRIMED!" };
    // As with NET, a set that is still waiting keeps the item open: pC goes, pS stays and pD is
    // not set.
    QTest::newRow("clear PTP with its set waiting") << QStringList { "item 0/4/pSpC" } << none
                                                    << "77 05 69 04 40 A2 00" << 1
                                                    << QStringList { "send=0/4/pS", "confirmWait=0" }
                                                    << answer(0, 4, 2, 10, false, false, false)
                                                    << QStringList { "NETCONF CLEAR PTP CONFRIMED!" };
    // The item fits by port and number, but kind 3 has no flags to change. The counters are reset
    // all the same.
    QTest::newRow("set of kind 3: counters only") << QStringList { "item 0/4/nS", "waitConfirm 1" } << none
                                                  << "77 05 69 04 40 F3 00" << 1
                                                  << QStringList { "waitConfirm=0", "confirmWait=0" }
                                                  << answer(0, 4, 3, 15, false, false, false) << none;
    // The request has the same port, number and kind as the acknowledgement. It must keep its four
    // parts, since an acknowledgement carries no values, and the age stays at 5.
    QTest::newRow("an acknowledgement counts no request down")
        << QStringList { "req 0/4/0/4/1", "inFlight 1" } << none << "77 05 69 04 40 F0 00" << 1
        << QStringList { "confirmWait=0" } << answer(0, 4, 0, 15, false, false, false) << none;
}

// Sets up the queues, takes the earlier frames, snapshots all fields, then takes the frame under
// test with a new answer record. Result, debug lines, answer and fields are compared in this
// order, and QTest stops the row at the first difference.
void TestGnssCardNetConf::decode()
{
    QFETCH(QStringList, setup);
    QFETCH(QStringList, before);
    QFETCH(QString, frame);
    QFETCH(int, result);
    QFETCH(QStringList, changed);
    QFETCH(QString, answer);
    QFETCH(QStringList, log);

    GNSSCard gnss;
    setUp(gnss, setup);
    for (const QString& f : before) {
        NetConfRequest ignored;
        // An earlier frame that is refused would leave the row with the wrong starting state, so
        // it fails the row here. Its answer record is of no interest.
        QCOMPARE(gnss.parseNetworkConfiguration(hex(f), ignored), 1);
    }
    QMap<QString, QString> expected = netFields(gnss);
    for (const QString& item : changed) {
        const QString name = item.section('=', 0, 0);
        QVERIFY2(expected.contains(name), qPrintable(name));
        // An entry equal to the old value would prove nothing. This is why rows leave out
        // "waitConfirm=0" when the counter was already 0.
        QVERIFY2(expected.value(name) != item.section('=', 1), qPrintable("no change: " + item));
        expected[name] = item.section('=', 1);
    }

    // Starts after the setup and the earlier frames, so the log column describes the tested frame
    // alone.
    MessageCapture capture;
    NetConfRequest got;
    QCOMPARE(gnss.parseNetworkConfiguration(hex(frame), got), result);
    QCOMPARE(capture.messages(), log);
    QCOMPARE(answerText(got), answer);
    // The number of parts left belongs to the request in the list. It must not be copied into the
    // answer, even when a request with four parts has been matched.
    QCOMPARE(got.partsLeft, 0);
    const QMap<QString, QString> after = netFields(gnss);
    // Key and value are compared as one text, so that a failure names the field.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(it.key() + "=" + after.value(it.key()), it.key() + "=" + it.value());
}

// Each row stores some 69h parts, asks for one configuration and gives the expected lines. Terse
// lines read "name, value"; verbose ones add a description before the value and RW or RO after it.
void TestGnssCardNetConf::listing_data()
{
    QTest::addColumn<QStringList>("frames"); // 69h parts stored first
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("configNum");
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("log");

    const QStringList none;

    // A configuration that was never read back is listed in full with its defaults; it is not an
    // error and writes no debug line.
    QTest::newRow("as constructed") << none << 0 << 0 << false << FreshConfig << none;

    QStringList net = FreshConfig;
    net[0] = "ip4, 10.1.2.3";
    net[1] = "mask, 255.255.255.0";
    net[2] = "gateway, 10.1.2.254";
    net[3] = "ToS, 46";
    net[4] = "netValid, 1";
    QTest::newRow("NET group read back")
        << QStringList { "77 0A 69 04 00 10 00 03 02 01 0A BD", "77 0A 69 04 00 10 01 00 FF FF FF 1F",
                         "77 0A 69 04 00 10 02 FE 02 01 0A 84", "77 07 69 04 00 10 03 2E 1C" }
        << 0 << 0 << false << net << none;
    // The part was stored under number 0, so number 1 of the same port must still show the
    // defaults.
    QTest::newRow("another number stays empty")
        << QStringList { "77 0A 69 04 00 10 00 03 02 01 0A BD" } << 0 << 1 << false << FreshConfig << none;

    // A Slave, verbose: every description and mark, the headings bare.
    QTest::newRow("PTP slave, verbose")
        << QStringList { "77 0A 69 04 F1 11 FF FF FF FF FF 00", "77 0A 69 04 F1 12 00 FE AA 02 00 00",
                         "77 0A 69 04 F1 12 01 0C 00 00 00 00", "77 0A 69 04 F1 12 02 59 01 00 00 00",
                         "77 0A 69 04 F1 12 03 FF 80 7F 01 00", "77 0A 69 04 F1 12 04 80 FF 06 00 00",
                         "77 0A 69 04 F1 12 05 01 02 03 C0 00", "77 0A 69 04 F1 12 06 44 33 22 11 00",
                         "77 0A 69 04 F1 12 07 66 55 00 80 00", "77 07 69 04 F1 00 03 FE 00" }
        << 1 << 15 << true
        << QStringList { "ip4, IPv4 Address, , RW",
                         "mask, Mask, , RW",
                         "gateway, Gateway, , RW",
                         "ToS, Type of Service, -2, RW",
                         "netValid, NET Validity, 0, RO",
                         "NTP params:",
                         "stratum, Stratum, 255, RW",
                         "serverRefId, Server Reference Id, 4294967295, RW",
                         "ntpValid, NTP Validity, 1, RO",
                         "PTP params:",
                         "txMode, tx Mode, Mixed, RW",
                         "wayMode, way Mode, TwoWay, RW",
                         "syncMode, sync Mode, TwoStep, RW",
                         "delayMechanism, delay Mechanism, P2P, RW",
                         "domainNumber, domain Number, 171, RW",
                         "protocol, Protocol, Ipv4, RW",
                         "ptpMode, ptp Mode, Slave, RW",
                         "clockId, Clock Id, 34512, RW",
                         "announceTimeout, announce Timeout, -1, RW",
                         "syncInterval, sync Interval, -128, RW",
                         "delayRequest, delay Request, 127, RW",
                         "pDelayRequest, pDelay Request, 1, RW",
                         "priority1, Announce priority1, 128, RW",
                         "priority2, Announce priority2, 255, RW",
                         "clockClass, clock Class, 6, RW",
                         "remoteMasterAddress, remote Master Address, 192.3.2.1, RW",
                         "enableRemoteMAC, PTP enableRemoteMAC, ON, RW",
                         "remoteMasterMAC, remote Master MAC, 55:66:11:22:33:44, RW",
                         "ptpValid, PTP Validity, 1, RO" }
        << none;

    // A Master has no remote master lines.
    QStringList master = FreshConfig.mid(0, 25) + QStringList { "ptpValid, 1" };
    // The list keeps the first 25 default lines, up to clockClass, so positions 10 to 16 are still
    // the ones of FreshConfig. The three remote master lines at 25 to 27 are gone, and ptpValid
    // moves up from 28 to 25.
    master[10] = "txMode, Mixed";
    master[11] = "wayMode, TwoWay";
    master[12] = "syncMode, TwoStep";
    master[13] = "delayMechanism, P2P";
    master[14] = "domainNumber, 171";
    master[15] = "protocol, Ipv4";
    master[16] = "ptpMode, Master";
    // One part 0 with bit 16 set is enough to switch the listing to the Master form. The fields it
    // does not carry, such as the clock ID, keep their default lines.
    QTest::newRow("PTP master: 26 lines")
        << QStringList { "77 0A 69 04 30 12 00 FE AA 01 00 00" } << 0 << 3 << false << master << none;

    // The debug text is compared letter by letter, including the two spaces before the number, so
    // it has to match what the card prints, function name and all.
    QTest::newRow("port 2") << none << 2 << 0 << false << none
                            << QStringList { "GNSSCard getPortStatistics error, wrong portNum  2" };
    QTest::newRow("port -1") << none << -1 << 0 << true << none
                             << QStringList { "GNSSCard getPortStatistics error, wrong portNum  -1" };
    // Both arguments are wrong and one line is expected, for the port. The number is not looked at
    // once the port has failed.
    QTest::newRow("port tested first") << none << 2 << 16 << false << none
                                       << QStringList { "GNSSCard getPortStatistics error, wrong portNum  2" };
    // The highest valid number. The next row uses 16, the first that is refused with an empty
    // list.
    QTest::newRow("number 15 is the last") << none << 1 << 15 << false << FreshConfig << none;
    QTest::newRow("number 16") << none << 1 << 16 << false << none
                               << QStringList { "GNSSCard getPortStatistics error, wrong configNum  16" };
    QTest::newRow("number -1") << none << 0 << -1 << false << none
                               << QStringList { "GNSSCard getPortStatistics error, wrong configNum  -1" };
}

// Stores the parts through the real decoder, so the listing is tested on values in the form the
// card keeps them. The capture begins after that and covers the listing call alone.
void TestGnssCardNetConf::listing()
{
    QFETCH(QStringList, frames);
    QFETCH(int, port);
    QFETCH(int, configNum);
    QFETCH(bool, verbose);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, log);

    GNSSCard gnss;
    for (const QString& f : frames) {
        NetConfRequest ignored;
        // Each part must be accepted; otherwise the listing would show a default and the failure
        // would seem to lie in the listing.
        QCOMPARE(gnss.parseNetworkConfiguration(hex(f), ignored), 1);
    }
    MessageCapture capture;
    QCOMPARE(gnss.getNetConfig(port, configNum, verbose), lines);
    QCOMPARE(capture.messages(), log);
}

// Runs the tests without an application object; decoding and listing are plain calls that need no
// event loop.
QTEST_APPLESS_MAIN(TestGnssCardNetConf)
#include "tst_gnsscard_netconf.moc"
