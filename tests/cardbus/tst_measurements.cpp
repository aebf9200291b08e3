// The measurement records of the per-slot store: storing, refresh and
// timeout, the "MeasLog" rows and the statistics listing.

#include "logcapture.h"
#include "slotsmodel.h"

#include <QTest>
#include <QSignalSpy>

#include <climits>
#include <cstring>

namespace {

// Checks how SlotsModel keeps one measurement record per position and turns the valid ones into
// log rows and statistics text. Most tests build a record with parsed() and push it through
// refresh(), which stores it, bumps its counters and marks it valid. They then read the result
// from vectMeas, getMeasLogRows() or getMeasStat(). The order inside refresh() matters, because
// storing overwrites the counters and the valid flag. Each test has its own SlotsModel, so no
// state passes between tests or data rows.
quint64 word(const QString& hex) { return hex.toULongLong(nullptr, 16); }

// Gives the raw 64 bits of a double. Comparing bits instead of values lets a NaN match itself and
// keeps its sign and payload in the check.
quint64 bitsOf(double v)
{
    quint64 w;
    std::memcpy(&w, &v, sizeof w);
    return w;
}

// A record as the measurement parser hands it over: counters 0, not valid.
MeasRecord parsed(int chan, const QStringList& words, const QList<int>& mtie, const QList<int>& dfF, int outSlot = -1,
                  int genSlot = -1)
{
    // Lists shorter than five are filled up with 0, which is an ordinary value and not the
    // "missing" mark: { 1 } for mtie gives 1, 0, 0, 0, 0. The marks for a missing value are -1 in
    // mtie and INT_MAX in dfF, and must be passed explicitly.
    MeasRecord r;
    r.chan = chan;
    for (int tau = 0; tau < 5; ++tau) {
        r.tdevIn[tau] = tau < words.size() ? word(words.at(tau)) : 0;
        r.mtie[tau] = mtie.value(tau);
        r.dfF[tau] = dfF.value(tau);
    }
    r.outSlot = outSlot;
    r.genSlot = genSlot;
    return r;
}

// What the parser does with a completed channel.
void refresh(SlotsModel& s, int position, const MeasRecord& r)
{
    // The record has to be stored first, since it brings its own counters and bValid = false. With
    // counters of 0 from parsed(), measUpdated() then leaves both at 10 after each refresh,
    // however often the position was refreshed before.
    s.setMeasRecord(position, r);
    s.measUpdated(position);
    s.setMeasValid(position, true);
}

} // namespace

// Qt Test runs each private slot and pairs a test with the slot of the same name plus _data, whose
// rows it fetches by column name. A renamed column must therefore be renamed in its QFETCH too.
class TestMeasurements : public QObject {
    Q_OBJECT
private slots:
    void setMeasRecordReplacesWhole();
    void tdevIsTheWordsBits_data();
    void tdevIsTheWordsBits();
    void measUpdated_data();
    void measUpdated();
    void timeout_data();
    void timeout();
    void channelOutsideRange_data();
    void channelOutsideRange();
    void logRows_data();
    void logRows();
    void logRowsOrderAndTrace();
    void stat_data();
    void stat();
};

void TestMeasurements::setMeasRecordReplacesWhole()
{
    SlotsModel s;
    // A valid record with other values goes in first, so that anything surviving from it shows up
    // in the comparisons below.
    refresh(s, 3, parsed(3, { "3FF0000000000000" }, { 1 }, { 2 }));
    MeasRecord r = parsed(7, { "4010000000000000", "0", "0", "0", "C004000000000000" }, { 5, 6, 7, 8, 9 },
                          { -1, -2, -3, -4, -5 }, 11, 8);
    // A decoy: the store must work out tdev from the words in tdevIn and ignore what the caller
    // put here. The expected result is 4.0 for 4010000000000000 and -2.5 for C004000000000000,
    // with no 5.0 left.
    r.tdev.fill(5.0);
    r.checkCounter = 7;
    r.updateCounter = 990;
    r.bValid = false;
    s.setMeasRecord(3, r);

    const MeasRecord& got = s.vectMeas.at(3);
    QCOMPARE(got.chan, 7);
    QCOMPARE(got.tdevIn, r.tdevIn);
    QCOMPARE(got.tdev, (std::array<double, 5> { 4.0, 0.0, 0.0, 0.0, -2.5 }));
    QCOMPARE(got.mtie, r.mtie);
    QCOMPARE(got.dfF, r.dfF);
    QCOMPARE(got.checkCounter, 7);
    QCOMPARE(got.updateCounter, 990);
    QCOMPARE(got.bValid, false);
    QCOMPARE(got.outSlot, 11);
    QCOMPARE(got.genSlot, 8);
}

void TestMeasurements::tdevIsTheWordsBits_data()
{
    // The text has six significant digits and switches to an exponent for very small or large
    // values: 123456 stays as it is, 1234567 becomes 1.23457e+06, 0.0001 stays and 0.00001 becomes
    // 1e-05. A NaN of whatever sign or payload prints as "-".
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("text");
    QTest::newRow("1.0") << "3FF0000000000000" << "1";
    QTest::newRow("0") << "0000000000000000" << "0";
    QTest::newRow("0.000000123456789") << "3E8091F16677E7AF" << "1.23457e-07";
    QTest::newRow("1e6") << "412E848000000000" << "1e+06";
    QTest::newRow("123456") << "40FE240000000000" << "123456";
    QTest::newRow("1234567") << "4132D68700000000" << "1.23457e+06";
    QTest::newRow("0.0001") << "3F1A36E2EB1C432D" << "0.0001";
    QTest::newRow("0.00001") << "3EE4F8B588E368F1" << "1e-05";
    QTest::newRow("-2.5") << "C004000000000000" << "-2.5";
    QTest::newRow("NaN") << "7FF8000000000000" << "-";
    QTest::newRow("NaN with payload and sign") << "FFF0000000000001" << "-";
    QTest::newRow("infinity") << "7FF0000000000000" << "inf";
}

void TestMeasurements::tdevIsTheWordsBits()
{
    QFETCH(QString, word);
    QFETCH(QString, text);
    SlotsModel s;
    // The word sits at the first and the last tau, so both ends of the five values are covered.
    refresh(s, 0, parsed(0, { word, "0", "0", "0", word }, {}, {}));
    QCOMPARE(s.getMeasStat().at(0), QStringList { "0, TDEV, " + text + ", 0, 0, 0, " + text });
    const QList<MeasLogRow> rows = s.getMeasLogRows(0);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).at(3).userType(), int(QMetaType::Double));
    // The fetched variable word hides the helper function of that name, hence the :: in front.
    // Index 3 is the first tau and index 7 the fifth.
    QCOMPARE(bitsOf(rows.at(0).at(3).toDouble()), ::word(word));
    QCOMPARE(bitsOf(rows.at(0).at(7).toDouble()), ::word(word));
}

void TestMeasurements::measUpdated_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    // The counter grows by 10 and falls to 0 once the sum passes 1000: 990 gives 1000, which is
    // kept, while 995 would give 1005 and so gives 0.
    QTest::newRow("0") << 0 << 10;
    QTest::newRow("990") << 990 << 1000;
    QTest::newRow("995") << 995 << 0;
    QTest::newRow("1000") << 1000 << 0;
}

void TestMeasurements::measUpdated()
{
    QFETCH(int, before);
    QFETCH(int, after);
    SlotsModel s;
    MeasRecord r;
    r.updateCounter = before;
    // A value unrelated to updateCounter, to prove that checkCounter is set to the new
    // updateCounter and not advanced by itself.
    r.checkCounter = 123;
    s.setMeasRecord(19, r);
    s.measUpdated(19);
    QCOMPARE(s.vectMeas.at(19).updateCounter, after);
    QCOMPARE(s.vectMeas.at(19).checkCounter, after);
    // Counting an update doesn't make a record valid; that takes the separate setMeasValid() call.
    QCOMPARE(s.vectMeas.at(19).bValid, false);
}

void TestMeasurements::timeout_data()
{
    QTest::addColumn<int>("checks");
    QTest::addColumn<bool>("valid");
    QTest::newRow("none") << 0 << true;
    // The limit lies between these two rows: a record outlives 20 checks without a refresh and
    // turns invalid at the 21st.
    QTest::newRow("20") << 20 << true;
    QTest::newRow("21") << 21 << false;
    QTest::newRow("60") << 60 << false;
}

void TestMeasurements::timeout()
{
    QFETCH(int, checks);
    QFETCH(bool, valid);
    SlotsModel s;
    const MeasRecord r = parsed(5, { "3FF0000000000000" }, { 42 }, { -3 }, 10, 6);
    refresh(s, 5, r);
    QCOMPARE(s.vectMeas.at(5).updateCounter, 10);
    QCOMPARE(s.vectMeas.at(5).checkCounter, 10);
    for (int i = 0; i < checks; ++i)
        s.checkMeasTimeout();
    QCOMPARE(s.vectMeas.at(5).bValid, valid);
    // An invalid record disappears from the listing, here seen in the MTIE lines at index 1.
    QCOMPARE(s.getMeasStat().at(1).size(), valid ? 1 : 0);
    // An invalid record keeps its values and comes back with the next refresh.
    QCOMPARE(s.vectMeas.at(5).mtie[0], 42);
    QCOMPARE(s.vectMeas.at(5).tdev[0], 1.0);
    refresh(s, 5, r);
    QVERIFY(s.vectMeas.at(5).bValid);
    // The refresh must restore the full allowance of 20 checks, even after the 60 unanswered ones
    // of the last row.
    for (int i = 0; i < 20; ++i)
        s.checkMeasTimeout();
    QVERIFY(s.vectMeas.at(5).bValid);
}

void TestMeasurements::channelOutsideRange_data()
{
    QTest::addColumn<int>("chan");
    // Positions run from 0 to 19, so -1 and 20 are the nearest values outside.
    QTest::newRow("-1") << -1;
    QTest::newRow("20") << 20;
    QTest::newRow("INT_MIN") << INT_MIN;
    QTest::newRow("INT_MAX") << INT_MAX;
}

void TestMeasurements::channelOutsideRange()
{
    QFETCH(int, chan);
    SlotsModel s;
    // Here chan is the position, so all three calls in refresh() get the bad index. Each must
    // ignore it, leaving every record at its defaults.
    refresh(s, chan, parsed(0, { "3FF0000000000000" }, { 1 }, { 1 }));
    for (const MeasRecord& r : s.vectMeas) {
        QCOMPARE(r.bValid, false);
        QCOMPARE(r.updateCounter, 0);
        QCOMPARE(r.tdevIn[0], quint64(0));
    }
    QCOMPARE(s.getMeasLogRows(0).size(), 0);
}

void TestMeasurements::logRows_data()
{
    // One valid record at position 3 with chan 7; rows 0, 1, 2 are its TDEV,
    // MTIE and df_F rows. A missing MTIE or df_F value passes as NaN.
    QTest::addColumn<int>("row");
    // Counted from 1, so logRows() subtracts one for the index. Columns 4 to 8 hold the five tau
    // values, between the time and the two slots.
    QTest::addColumn<int>("column"); // 1..10
    QTest::addColumn<QVariant>("value");
    const QVariant nan(qQNaN());
    const qint64 time = 1700000000;
    for (int row = 0; row < 3; ++row) {
        const QByteArray type = QByteArray::number(row);
        QTest::newRow("type " + type + " channel is the position") << row << 1 << QVariant(3);
        QTest::newRow("type " + type + " type") << row << 2 << QVariant(row);
        QTest::newRow("type " + type + " time") << row << 3 << QVariant(time);
        QTest::newRow("type " + type + " outSlot") << row << 9 << QVariant(10);
        QTest::newRow("type " + type + " genSlot") << row << 10 << QVariant(6);
    }
    QTest::newRow("TDEV tau 1") << 0 << 4 << QVariant(1.0);
    QTest::newRow("TDEV tau 10") << 0 << 5 << QVariant(0.0);
    QTest::newRow("TDEV NaN tau 10000") << 0 << 8 << nan;
    // MTIE is read as unsigned, so only -1 means missing and other negative ints become large
    // numbers: -2 gives 4294967296 - 2 = 4294967294.
    QTest::newRow("MTIE -1") << 1 << 4 << nan;
    QTest::newRow("MTIE -2") << 1 << 5 << QVariant(4294967294u);
    QTest::newRow("MTIE 0") << 1 << 6 << QVariant(0u);
    QTest::newRow("MTIE INT_MAX") << 1 << 7 << QVariant(2147483647u);
    QTest::newRow("MTIE INT_MIN") << 1 << 8 << QVariant(2147483648u);
    // df_F stays signed and has INT_MAX as its missing mark, so -1 is a normal value here, unlike
    // in MTIE.
    QTest::newRow("df_F INT_MAX") << 2 << 4 << nan;
    QTest::newRow("df_F -5") << 2 << 5 << QVariant(-5);
    QTest::newRow("df_F -1") << 2 << 6 << QVariant(-1);
    QTest::newRow("df_F INT_MIN") << 2 << 7 << QVariant(INT_MIN);
    QTest::newRow("df_F 0") << 2 << 8 << QVariant(0);
}

void TestMeasurements::logRows()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QVariant, value);
    SlotsModel s;
    refresh(s, 3,
            parsed(7, { "3FF0000000000000", "0", "0", "0", "7FF8000000000000" }, { -1, -2, 0, INT_MAX, INT_MIN },
                   { INT_MAX, -5, -1, INT_MIN, 0 }, 10, 6));
    // The time must equal the one in logRows_data(), which the "time" rows expect back unchanged.
    const QList<MeasLogRow> rows = s.getMeasLogRows(1700000000);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(row).size(), 10);
    const QVariant got = rows.at(row).at(column - 1);
    // The type is compared separately because QVariant can treat equal numbers of different types
    // as equal, which would let an int pass for an unsigned value.
    QCOMPARE(got.userType(), value.userType());
    // NaN is unequal to itself, so it can't go through the plain comparison.
    if (value.userType() == QMetaType::Double && qIsNaN(value.toDouble()))
        QVERIFY(qIsNaN(got.toDouble()));
    else
        QCOMPARE(got, value);
}

void TestMeasurements::logRowsOrderAndTrace()
{
    LogCapture log(false);
    SlotsModel s;
    // Position 12 is filled before 2, so the expected order can only come from the position and
    // not from the time of storing.
    refresh(s, 12, parsed(12, {}, {}, {}));
    refresh(s, 2, parsed(2, {}, {}, {}));
    s.setMeasRecord(5, parsed(5, {}, {}, {})); // stored, never valid
    const QList<MeasLogRow> rows = s.getMeasLogRows(99);
    QStringList order;
    for (const MeasLogRow& r : rows)
        order << QStringLiteral("%1/%2").arg(r.at(0).toInt()).arg(r.at(1).toInt());
    QCOMPARE(order, (QStringList { "2/0", "2/1", "2/2", "12/0", "12/1", "12/2" }));

    QStringList trace;
    // One getMeasLogRows() call traces all 20 positions with their valid flag, including those
    // that yield no rows. Position 5 holds a record but still reads "false".
    for (int chan = 0; chan < 20; ++chan)
        trace << QStringLiteral("%1 %2").arg(chan).arg(chan == 2 || chan == 12 ? "true" : "false");
    QCOMPARE(log.lines(), trace);
}

void TestMeasurements::stat_data()
{
    QTest::addColumn<QList<int>>("positions"); // each gets the record below, valid
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QList<int>>("mtie");
    QTest::addColumn<QList<int>>("dfF");
    QTest::addColumn<QStringList>("tdevLines");
    QTest::addColumn<QStringList>("mtieLines");
    QTest::addColumn<QStringList>("dfFLines");

    QTest::newRow("position, not chan") << QList<int> { 3 } << QStringList { "3FF0000000000000" } << QList<int> {}
                                        << QList<int> {} << QStringList { "3, TDEV, 1, 0, 0, 0, 0" }
                                        << QStringList { "3, MTIE, 0, 0, 0, 0, 0" }
                                        << QStringList { "3, df_F, 0, 0, 0, 0, 0" };
    // Both missing marks and the NaN print as "-". The other values follow the log rows: MTIE
    // unsigned, so INT_MIN reads 2147483648, and df_F signed.
    QTest::newRow("missing and negative values")
        << QList<int> { 0 } << QStringList { "7FF8000000000000", "3E8091F16677E7AF" }
        << QList<int> { -1, -2, 1, INT_MAX, INT_MIN } << QList<int> { INT_MAX, -5, 5, INT_MIN, -1 }
        << QStringList { "0, TDEV, -, 1.23457e-07, 0, 0, 0" }
        << QStringList { "0, MTIE, -, 4294967294, 1, 2147483647, 2147483648" }
        << QStringList { "0, df_F, -, -5, 5, -2147483648, -1" };
    // Stored as 19, 0, 11 but listed as 0, 11, 19.
    QTest::newRow("channel order") << QList<int> { 19, 0, 11 } << QStringList {} << QList<int> { 1 }
                                   << QList<int> { 2 }
                                   << QStringList { "0, TDEV, 0, 0, 0, 0, 0", "11, TDEV, 0, 0, 0, 0, 0",
                                                    "19, TDEV, 0, 0, 0, 0, 0" }
                                   << QStringList { "0, MTIE, 1, 0, 0, 0, 0", "11, MTIE, 1, 0, 0, 0, 0",
                                                    "19, MTIE, 1, 0, 0, 0, 0" }
                                   << QStringList { "0, df_F, 2, 0, 0, 0, 0", "11, df_F, 2, 0, 0, 0, 0",
                                                    "19, df_F, 2, 0, 0, 0, 0" };
    QTest::newRow("no valid record") << QList<int> {} << QStringList {} << QList<int> {} << QList<int> {}
                                     << QStringList {} << QStringList {} << QStringList {};
}

void TestMeasurements::stat()
{
    QFETCH(QList<int>, positions);
    QFETCH(QStringList, words);
    QFETCH(QList<int>, mtie);
    QFETCH(QList<int>, dfF);
    QFETCH(QStringList, tdevLines);
    QFETCH(QStringList, mtieLines);
    QFETCH(QStringList, dfFLines);
    SlotsModel s;
    // This record must not show in any data row, so the expected lists never contain a line for
    // position 4.
    s.setMeasRecord(4, parsed(4, { "3FF0000000000000" }, {}, {})); // stored, not valid
    for (int p : positions)
        refresh(s, p, parsed(7, words, mtie, dfF));
    const QList<QStringList> stat = s.getMeasStat();
    // The three lists are there even when no record is valid; they are then empty.
    QCOMPARE(stat.size(), 3);
    QCOMPARE(stat.at(0), tdevLines);
    QCOMPARE(stat.at(1), mtieLines);
    QCOMPARE(stat.at(2), dfFLines);
}

QTEST_GUILESS_MAIN(TestMeasurements)
#include "tst_measurements.moc"
