// The session-free texts of the protocol: header line, log row lines and
// account lines.

#include "replyformat.h"

#include <QTest>
#include <QSignalSpy>

class TestReplyFormat : public QObject {
    Q_OBJECT
private slots:
    void headerLine();
    void logRow_data();
    void logRow();
    void accountLine_data();
    void accountLine();
};

void TestReplyFormat::headerLine()
{
    // Single-digit day, month, minute and second show that each is padded to two digits, and that
    // the day comes before the month.
    const QDateTime at(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC);
    QCOMPARE(reply::headerLine(at, "rack1"), QString("05.03.2024 14:07:09, ZOR-003, rack1\r\n"));
}

void TestReplyFormat::logRow_data()
{
    QTest::addColumn<QVariantList>("row");
    QTest::addColumn<QString>("text");

    QTest::newRow("event row") << QVariantList { 1700000000LL, -1, 3, 1, 205, -1, "Loss of signal" }
                               << "1700000000, -1, 3, 1, 205, -1, Loss of signal";
    // An empty string and an invalid QVariant both become "-", so every column keeps its place in
    // the row.
    QTest::newRow("empty values") << QVariantList { 5, QString(), QVariant(), "x" } << "5, -, -, x";
    QTest::newRow("typed null") << QVariantList { QVariant(QVariant::Double) } << "-";
    // Doubles keep six significant digits and drop trailing zeros: 123456789.0 becomes 1.23457e+08
    // and 100.0 becomes 100.
    QTest::newRow("doubles") << QVariantList { 3.14159265, 2.5, 1e-10, 123456789.0, 0.0001234567, 100.0 }
                             << "3.14159, 2.5, 1e-10, 1.23457e+08, 0.000123457, 100";
    QTest::newRow("one value") << QVariantList { "a" } << "a";
    QTest::newRow("no value") << QVariantList {} << "";
}

void TestReplyFormat::logRow()
{
    QFETCH(QVariantList, row);
    QTEST(reply::logRowText(row), "text");
}

void TestReplyFormat::accountLine_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("level");
    QTest::addColumn<qlonglong>("blockTo");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("line");

    // A block time of 0 is written as the start of the epoch, not left out.
    QTest::newRow("never blocked") << "operator" << 0 << 0LL << false
                                   << "operator, User, 01.01.1970 00:00:00, Disconnected";
    QTest::newRow("blocked, connected") << "admin" << 1 << 1700000000LL << true
                                        << "admin, Administrator, 14.11.2023 22:13:20, Connected";
    // A negative time is written as the plain number instead of a date.
    QTest::newRow("negative block time") << "security" << 2 << -5LL << false << "security, Security, -5, Disconnected";
    // A level without a name leaves its field empty, but the commas stay, so the line still splits
    // into four fields.
    QTest::newRow("unknown level") << "odd" << 7 << 0LL << false << "odd, , 01.01.1970 00:00:00, Disconnected";
}

void TestReplyFormat::accountLine()
{
    QFETCH(QString, name);
    QFETCH(int, level);
    QFETCH(qlonglong, blockTo);
    QFETCH(bool, connected);
    // "pw" fills the entry's password; none of the expected lines contains it.
    const UserEntry entry { name, "pw", level, blockTo };
    QTEST(reply::accountLine(entry, connected), "line");
}

QTEST_APPLESS_MAIN(TestReplyFormat)
#include "tst_replyformat.moc"
