// The network configuration file and the values an operator may put into
// it: the IPv4 checks, the rewrite of the "eth0" stanza on small files, and
// the write that replaces the file whole.

#include "networkconfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QSignalSpy>

// Checks which texts count as an address or a netmask, how the lines of one stanza are rewritten
// in memory, and how the file is read and replaced on disk. The first two are driven by tables: Qt
// Test calls the _data slot, then runs the slot of the same name once per row. The two disk tests
// build their files in a temporary folder of their own, so the machine's real configuration is not
// involved.
class TestNetworkConfig : public QObject {
    Q_OBJECT
private slots:
    void values_data();
    void values();
    void rewrite_data();
    void rewrite();
    void readStopsAtNul();
    void writeReplacesTheFileWhole();
};

void TestNetworkConfig::values_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("address");
    QTest::addColumn<bool>("netmask");

    QTest::newRow("plain address") << "10.0.0.30" << true << false;
    // A netmask needs at least one leading 1 bit, so /0 is refused although the address is well
    // formed.
    QTest::newRow("zeros") << "0.0.0.0" << true << false;
    QTest::newRow("ones") << "255.255.255.255" << true << true;
    QTest::newRow("mask /8") << "255.0.0.0" << true << true;
    QTest::newRow("mask /24") << "255.255.255.0" << true << true;
    QTest::newRow("mask /1") << "128.0.0.0" << true << true;
    QTest::newRow("mask /31") << "255.255.255.254" << true << true;
    // Read as bits this is 16 ones, 8 zeros, then 8 ones; once a 0 has been seen, no 1 may follow.
    QTest::newRow("mask with a hole") << "255.255.0.255" << true << false;
    QTest::newRow("mask ending in one") << "255.0.0.1" << true << false;
    QTest::newRow("300") << "10.0.0.300" << false << false;
    QTest::newRow("256") << "255.255.255.256" << false << false;
    QTest::newRow("short form") << "10.1" << false << false;
    QTest::newRow("three parts") << "10.0.1" << false << false;
    QTest::newRow("five parts") << "1.2.3.4.5" << false << false;
    QTest::newRow("empty part") << "1.2..4" << false << false;
    QTest::newRow("trailing point") << "1.2.3.4." << false << false;
    // Classic parsers read a leading zero as octal, so 010 could mean 8; the text is refused
    // instead of picking a reading.
    QTest::newRow("leading zero") << "010.0.0.1" << false << false;
    QTest::newRow("sign") << "+1.2.3.4" << false << false;
    QTest::newRow("minus") << "1.2.3.-4" << false << false;
    QTest::newRow("blank inside") << "1.2.3. 4" << false << false;
    QTest::newRow("IPv6") << "::1" << false << false;
    QTest::newRow("IPv4 in IPv6") << "::ffff:10.0.0.1" << false << false;
    QTest::newRow("hex") << "0x0a.0.0.1" << false << false;
    QTest::newRow("long part") << "0001.2.3.4" << false << false;
    // Unicode-aware checks such as QChar::isDigit accept this character as a digit, yet it must be
    // refused here.
    QTest::newRow("Arabic-Indic digit") << QString::fromUtf8("1.2.3.\u0664") << false << false;
    QTest::newRow("empty") << "" << false << false;
}

void TestNetworkConfig::values()
{
    QFETCH(QString, text);
    QFETCH(bool, address);
    QFETCH(bool, netmask);
    QCOMPARE(netconf::isIPv4(text), address);
    QCOMPARE(netconf::isNetmask(text), netmask);
}

// An empty addr, netmask or gateway means that value is left as it is. Rows with ok false carry a
// null expected text, because rewrite() then checks that the output was not touched.
void TestNetworkConfig::rewrite_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("addr");
    QTest::addColumn<QString>("netmask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected");

    // The stanza to change sits between a lo stanza and an inet6 stanza with its own address. The
    // expected texts are copies of this one with single lines swapped, so a change anywhere else
    // shows up as a difference.
    const QString board = "auto lo\niface lo inet loopback\n\nauto eth0\niface eth0 inet static\n"
                          "\thwaddress ether 02:00:00:00:00:01\n\taddress 127.0.0.9\n\tnetmask 255.0.0.0\n"
                          "\tgateway 127.0.0.254\niface eth0 inet6 static\n\taddress fd00::1\n";

    QTest::newRow("address only") << board << "10.0.0.5" << "" << "" << true
                                  << QString(board).replace("\taddress 127.0.0.9", "\taddress 10.0.0.5");
    QTest::newRow("netmask only") << board << "" << "255.255.0.0" << "" << true
                                  << QString(board).replace("\tnetmask 255.0.0.0", "\tnetmask 255.255.0.0");
    QTest::newRow("gateway only") << board << "" << "" << "10.0.0.1" << true
                                  << QString(board).replace("\tgateway 127.0.0.254", "\tgateway 10.0.0.1");
    QTest::newRow("all three") << board << "10.0.0.5" << "255.255.255.0" << "10.0.0.1" << true
                               << QString(board)
                                      .replace("\taddress 127.0.0.9", "\taddress 10.0.0.5")
                                      .replace("\tnetmask 255.0.0.0", "\tnetmask 255.255.255.0")
                                      .replace("\tgateway 127.0.0.254", "\tgateway 10.0.0.1");
    // With no value given the call succeeds and returns the text unchanged, unlike a value that
    // finds no line, which fails.
    QTest::newRow("nothing to write") << board << "" << "" << "" << true << board;

    // Keys are whole first words: "hwaddress", comments and a value that
    // holds a key stay as they are; blanks before a key are allowed.
    const QString keys = "iface eth0 inet static\n# address of the shelf: address 1.1.1.1\n    address  1.2.3.4 \n"
                         "\thwaddress ether 02:00:00:00:00:01\n\tpre-up echo netmask gateway\n\tnetmask 255.0.0.0\n";
    QTest::newRow("whole words") << keys << "10.0.0.5" << "255.255.0.0" << "" << true
                                 << "iface eth0 inet static\n# address of the shelf: address 1.1.1.1\n"
                                    "\taddress 10.0.0.5\n\thwaddress ether 02:00:00:00:00:01\n"
                                    "\tpre-up echo netmask gateway\n\tnetmask 255.255.0.0\n";

    // Only the "inet" stanza of exactly "eth0", and only the first one.
    const QString others = "iface eth0.100 inet static\n\taddress 10.9.9.9\n"
                           "iface eth0 inet6 static\n\taddress fd00::1\n"
                           "iface eth1 inet static\n\taddress 10.8.8.8\n"
                           "iface eth0 inet static\n\taddress 127.0.0.9\n"
                           "iface eth0 inet static\n\taddress 127.0.0.10\n";
    QTest::newRow("other stanzas") << others << "10.0.0.5" << "" << "" << true
                                   << QString(others).replace("\taddress 127.0.0.9", "\taddress 10.0.0.5");

    // The stanza ends at the next stanza or block, whatever it is.
    const QStringList enders { "auto eth1", "allow-hotplug eth1", "mapping eth1", "source /etc/x", "source-directory /x",
                               "iface lo inet loopback" };
    for (const QString& ender : enders) {
        QTest::newRow(qPrintable("ends at " + ender))
            << "iface eth0 inet static\n\tnetmask 255.0.0.0\n" + ender + "\n\taddress 10.9.9.9\n"
            << "10.0.0.5" << "" << "" << false << QString();
    }

    // A stanza without the line of a value, or no stanza at all: no change.
    QTest::newRow("dhcp stanza") << "auto eth0\niface eth0 inet dhcp\n" << "10.0.0.5" << "" << "" << false << QString();
    // All or nothing: the address and netmask lines exist, but the missing gateway line makes the
    // whole call fail, and the output gets neither of the other two values.
    QTest::newRow("no gateway line") << "iface eth0 inet static\n\taddress 1.2.3.4\n\tnetmask 255.0.0.0\n"
                                     << "10.0.0.5" << "255.0.0.0" << "10.0.0.1" << false << QString();
    QTest::newRow("inet6 only") << "iface eth0 inet6 static\n\taddress fd00::1\n" << "10.0.0.5" << "" << "" << false
                                << QString();
    QTest::newRow("eth0 in a comment") << "# iface eth0 inet static\n\taddress 1.2.3.4\n" << "10.0.0.5" << "" << ""
                                       << false << QString();
    QTest::newRow("empty file") << "" << "10.0.0.5" << "" << "" << false << QString();

    // Line ends and the last line.
    QTest::newRow("CRLF") << "iface eth0 inet static\r\n\taddress 1.2.3.4\r\n" << "10.0.0.5" << "" << "" << true
                          << "iface eth0 inet static\r\n\taddress 10.0.0.5\r\n";
    QTest::newRow("no final line end") << "iface eth0 inet static\n\taddress 1.2.3.4" << "10.0.0.5" << "" << "" << true
                                       << "iface eth0 inet static\n\taddress 10.0.0.5";
    // The search does not stop at the first match; both lines get the new value, so no stale
    // address remains.
    QTest::newRow("two address lines") << "iface eth0 inet static\n\taddress 1.2.3.4\n\taddress 1.2.3.5\n"
                                       << "10.0.0.5" << "" << "" << true
                                       << "iface eth0 inet static\n\taddress 10.0.0.5\n\taddress 10.0.0.5\n";

    // A value that would add a line or words to the file.
    QTest::newRow("value with a line end") << board << "10.0.0.5\n\tup reboot" << "" << "" << false << QString();
    // The row above does the same through the address, where the added "up" line would be a
    // command run when the interface comes up.
    QTest::newRow("value with a blank") << board << "" << "" << "10.0.0.1 x" << false << QString();
}

// The output starts as "untouched", so a failing call that wrote a partial result would be caught.
// The reason must be empty on success and filled on failure.
void TestNetworkConfig::rewrite()
{
    QFETCH(QString, text);
    QFETCH(QString, addr);
    QFETCH(QString, netmask);
    QFETCH(QString, gateway);
    QFETCH(bool, ok);
    QFETCH(QString, expected);
    QString out = "untouched", why;
    QCOMPARE(netconf::rewrite(text, "eth0", addr, netmask, gateway, out, &why), ok);
    QCOMPARE(out, ok ? expected : QString("untouched"));
    QCOMPARE(why.isEmpty(), ok);
}

void TestNetworkConfig::readStopsAtNul()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("interfaces");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The length is given because the literal holds a NUL: 23 + 17 bytes of text, the NUL and 7
    // bytes of garbage make 48. Without it QByteArray would stop at the NUL and the file would
    // hold nothing to cut off.
    f.write(QByteArray("iface eth0 inet static\n\taddress 1.2.3.4\n\0garbage", 48));
    f.close();
    QString text;
    QVERIFY(netconf::readFile(path, text));
    QCOMPARE(text, QString("iface eth0 inet static\n\taddress 1.2.3.4\n"));
    QVERIFY(!netconf::readFile(dir.filePath("missing"), text));
}

void TestNetworkConfig::writeReplacesTheFileWhole()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("interfaces");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("old\n");
    f.close();
    // The owner may read and write, the group may read: 0x6040 in Qt's flags. The replaced file
    // must keep this mode. The comparison further down masks with 0xF0FF, which clears the user
    // bits 0x0F00.
    const QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(path, mode));

    QVERIFY(netconf::writeFile(path, "new text\n"));
    QString text;
    QVERIFY(netconf::readFile(path, text));
    QCOMPARE(text, QString("new text\n"));
    // (The "user" bits repeat the owner's for the file's owner.)
    QCOMPARE(QFile::permissions(path) & QFileDevice::Permissions(0xF0FF), mode);
    // No temporary file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "interfaces" });

    // A folder in the file's place is never replaced.
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    // False alone would not be enough, since a write could fail after removing the target, so the
    // folder is looked at again afterwards.
    QVERIFY(!netconf::writeFile(dir.filePath("folder"), "x"));
    QVERIFY(QFileInfo(dir.filePath("folder")).isDir());
}

QTEST_GUILESS_MAIN(TestNetworkConfig)
#include "tst_networkconfig.moc"
