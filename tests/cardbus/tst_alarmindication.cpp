// The alarm indication without a worker: which indicator frames and which
// sound frame a recount's counts give, and the partner slots of the
// redundant pairs.

#include "alarmindication.h"
#include "frame_builders.h"

#include <QTest>
#include <QSignalSpy>

namespace {

// The frames the worker sends for one recount, in order.
QList<QByteArray> framesFor(const QVector<int>& all, const QVector<int>& changed, const QVector<int>& notConf,
                            bool soundSetting)
{
    using alarmindication::Indicator;
    // The position in the list returned by indicators() is the indicator number put in the frame.
    // Keep sends nothing, so the result can be shorter than the number of indicators.
    QList<QByteArray> out;
    const QVector<Indicator> levels = alarmindication::indicators(all, changed, notConf);
    for (int i = 0; i < levels.size(); ++i) {
        if (levels.at(i) != Indicator::Keep)
            out << frames::slotAlarm(i, levels.at(i) == Indicator::On ? 1 : 0);
    }
    // The sound frame goes out on every recount, after the indicators, even when they are all
    // Keep. It depends only on the setting and the unconfirmed counts, not on what changed.
    out << frames::alarmSound(alarmindication::soundOn(soundSetting, notConf));
    return out;
}

QList<QByteArray> hexList(const QStringList& hex)
{
    QList<QByteArray> out;
    for (const QString& h : hex)
        out << QByteArray::fromHex(h.toLatin1());
    return out;
}

} // namespace

class TestAlarmIndication : public QObject {
    Q_OBJECT
private slots:
    void indication_data();
    void indication();
    void pairPartner_data();
    void pairPartner();
};

// The rows pin one rule per level: a changed count above zero gives On; otherwise an unconfirmed
// count above zero gives Keep; otherwise Off. The totals alone light nothing: MAJOR with all 1,
// changed 0 and notConf 0 expects off1.
void TestAlarmIndication::indication_data()
{
    // Counts: all MINOR, MAJOR, CRITICAL, NOT_ALARM; changed and not
    // confirmed MINOR, MAJOR, CRITICAL.
    QTest::addColumn<QVector<int>>("all");
    QTest::addColumn<QVector<int>>("changed");
    QTest::addColumn<QVector<int>>("notConf");
    QTest::addColumn<bool>("soundSetting");
    QTest::addColumn<QStringList>("frames"); // with the CRC placeholder

    // The sixth byte is the indicator, 0 MINOR, 1 MAJOR, 2 CRITICAL, or 3 for the sound; the
    // seventh is 1 for on and 0 for off. So on1, ending 01 01 00, is MAJOR on with the checksum
    // byte left at zero.
    const QString off0 = "7706081203000000";
    const QString on1 = "7706081203010100";
    const QString off1 = "7706081203010000";
    const QString off2 = "7706081203020000";
    const QString on2 = "7706081203020100";
    const QString soundOn = "7706081203030100";
    const QString soundOff = "7706081203030000";

    QTest::newRow("no alarm: every indicator and the sound off")
        << QVector<int> { 0, 0, 0, 0 } << QVector<int> { 0, 0, 0 } << QVector<int> { 0, 0, 0 } << true
        << QStringList { off0, off1, off2, soundOff };
    QTest::newRow("a new MAJOR alarm: on, and the sound")
        << QVector<int> { 0, 1, 0, 0 } << QVector<int> { 0, 1, 0 } << QVector<int> { 0, 1, 0 } << true
        << QStringList { off0, on1, off2, soundOn };
    // Counting clears the changed flags, so these are the counts a second recount gives for an
    // alarm nobody has confirmed.
    QTest::newRow("the same alarm unchanged, unconfirmed: no frame for it, the sound again")
        << QVector<int> { 0, 1, 0, 0 } << QVector<int> { 0, 0, 0 } << QVector<int> { 0, 1, 0 } << true
        << QStringList { off0, off2, soundOn };
    QTest::newRow("confirmed: off, and the sound off")
        << QVector<int> { 0, 1, 0, 0 } << QVector<int> { 0, 0, 0 } << QVector<int> { 0, 0, 0 } << true
        << QStringList { off0, off1, off2, soundOff };
    // The setting silences only the sound; the MAJOR indicator still lights.
    QTest::newRow("sound setting off: silent while unconfirmed")
        << QVector<int> { 0, 1, 0, 0 } << QVector<int> { 0, 1, 0 } << QVector<int> { 0, 1, 0 } << false
        << QStringList { off0, on1, off2, soundOff };
    QTest::newRow("changed wins over confirmed")
        << QVector<int> { 0, 0, 2, 0 } << QVector<int> { 0, 0, 1 } << QVector<int> { 0, 0, 0 } << true
        << QStringList { off0, off1, on2, soundOff };
    QTest::newRow("NOT_ALARM events light no indicator")
        << QVector<int> { 0, 0, 0, 3 } << QVector<int> { 0, 0, 0 } << QVector<int> { 0, 0, 0 } << true
        << QStringList { off0, off1, off2, soundOff };
    // MINOR is present but confirmed, so it goes off; CRITICAL is unconfirmed but unchanged, so it
    // gets no frame and alone keeps the sound on.
    QTest::newRow("one unconfirmed level sounds for all")
        << QVector<int> { 1, 0, 1, 0 } << QVector<int> { 0, 0, 0 } << QVector<int> { 0, 0, 1 } << true
        << QStringList { off0, off1, soundOn };
    // Empty lists must still yield three Off indicators, so the counts can't be indexed without
    // regard to their size.
    QTest::newRow("counts not sized yet read as none")
        << QVector<int> {} << QVector<int> {} << QVector<int> {} << true
        << QStringList { off0, off1, off2, soundOff };
}

void TestAlarmIndication::indication()
{
    QFETCH(QVector<int>, all);
    QFETCH(QVector<int>, changed);
    QFETCH(QVector<int>, notConf);
    QFETCH(bool, soundSetting);
    QFETCH(QStringList, frames);

    // Comparing whole lists checks order and length too, so a frame sent for a Keep level fails
    // the row.
    QCOMPARE(framesFor(all, changed, notConf, soundSetting), hexList(frames));
}

void TestAlarmIndication::pairPartner_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("partner");

    // Within 0 to 5 and 12 to 17 an even slot pairs with the next one up and an odd slot with the
    // one below, so each pair is listed both ways. The other slots listed, and the invalid slot
    // -1, expect -1 for no partner.
    const QList<QPair<int, int>> pairs { { 0, 1 },   { 1, 0 },   { 2, 3 },   { 3, 2 },   { 4, 5 },
                                         { 5, 4 },   { 6, -1 },  { 9, -1 },  { 10, -1 }, { 11, -1 },
                                         { 12, 13 }, { 13, 12 }, { 14, 15 }, { 15, 14 }, { 16, 17 },
                                         { 17, 16 }, { 18, -1 }, { 19, -1 }, { -1, -1 } };
    for (const auto& p : pairs)
        QTest::addRow("slot %d", p.first) << p.first << p.second;
}

void TestAlarmIndication::pairPartner()
{
    QFETCH(int, slot);
    QFETCH(int, partner);
    QCOMPARE(alarmindication::pairPartner(slot), partner);
}

QTEST_GUILESS_MAIN(TestAlarmIndication)
#include "tst_alarmindication.moc"
