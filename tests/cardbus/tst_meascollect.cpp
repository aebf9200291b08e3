// The measurement blocks (3Ah) and threshold replies (43h) without a worker: frames go into
// the collection state; the results, the completed channels, the counters, the threshold
// records and the debug lines come out.

#include "card.h"
#include "logcapture.h"
#include "meascollect.h"

#include <QTest>
#include <QSignalSpy>

#include <memory>

namespace {

// Writes the lowest byte first: 3FF00000h becomes "0000f03f". The cast to char keeps just the low
// eight bits of each shift.
QString hex4(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (8 * i));
    return QString::fromLatin1(b.toHex());
}

// A 3Ah message of slot 10: channel, tau and part in byte 5, the value little-endian, a CRC byte.
QString measMsg(int channel, int tau, int part, quint32 value = 0)
{
    // Part sits in the top two bits of byte 5 and tau below: part 3 of tau 4 gives 3 << 6 | 4,
    // C4h. The blank is for the reader, since fromHex skips it. The message has 11 bytes, the
    // shortest length that is taken.
    return QString("77093A0A%1%2%3 00")
        .arg(channel, 2, 16, QLatin1Char('0'))
        .arg(part << 6 | tau, 2, 16, QLatin1Char('0'))
        .arg(hex4(value));
}

// The twenty messages of a channel, tau by tau, parts 0 to 3; `values` by "tau/part".
QStringList channelBlock(int channel, const QMap<QString, quint32>& values = {})
{
    // Values not named in the map are 0, so a row lists just the words it cares about. The fixed
    // order lets rows cut the list with mid() and know which message is missing.
    QStringList out;
    for (int tau = 0; tau < 5; ++tau) {
        for (int part = 0; part < 4; ++part)
            out << measMsg(channel, tau, part, values.value(QString("%1/%2").arg(tau).arg(part)));
    }
    return out;
}

QString blockBegin(int channels)
{
    // Byte 4 holds 88h where a measurement has its channel, and byte 5 the number of channels.
    // Each channel adds 20 expected messages, so two channels make 40.
    return QString("77053A0A88%1 00").arg(channels, 2, 16, QLatin1Char('0'));
}

// A 43h reply of slot 10: channel and part in byte 4, kind and tau in byte 5.
QString thrReply(int channel, int tau, int kind, quint32 value, int part = 2)
{
    // Channel 2 with part 2 gives 2 << 3 | 2, 12h, in byte 4; kind 1 with tau 3 gives 43h in byte
    // 5. Part 2 is the default because part 1 is ignored by the parser.
    return QString("770943 0A%1%2%3 00")
        .arg(channel << 3 | part, 2, 16, QLatin1Char('0'))
        .arg(kind << 6 | tau, 2, 16, QLatin1Char('0'))
        .arg(hex4(value));
}

// The fifteen replies of a channel; value = base + 10 * kind + tau.
QStringList thrChannel(int channel, quint32 base)
{
    // Kinds 0, 1 and 2 end up in TDEV, MTIE and dfF. With base 1 they hold 1 to 5, 11 to 15 and 21
    // to 25, so a value in the wrong place is easy to recognise.
    QStringList out;
    for (int kind = 0; kind < 3; ++kind) {
        for (int tau = 0; tau < 5; ++tau)
            out << thrReply(channel, tau, kind, base + 10 * kind + tau);
    }
    return out;
}

// TDEV is printed as the raw 64-bit word in hex, which keeps swapped halves visible and avoids
// rounding; the other two groups are signed decimals.
QString recordText(const MeasRecord& r)
{
    QStringList items { QString("chan %1 out %2 gen %3 tdev").arg(r.chan).arg(r.outSlot).arg(r.genSlot) };
    for (quint64 w : r.tdevIn)
        items << QString::number(w, 16);
    items << "mtie";
    for (qint32 v : r.mtie)
        items << QString::number(v);
    items << "dfF";
    for (qint32 v : r.dfF)
        items << QString::number(v);
    return items.join(' ');
}

QString thresholdText(const ThresholdRecord& t)
{
    QStringList items { "TDEV" };
    for (qint32 v : t.TDEV_thr)
        items << QString::number(v);
    items << "MTIE";
    for (qint32 v : t.MTIE_thr)
        items << QString::number(v);
    items << "dfF";
    for (qint32 v : t.df_F_thr)
        items << QString::number(v);
    return items.join(' ');
}

// Output cards as "slot:a|p:actH", and a distribution card as "slot:d".
QVector<Card> shelf(const QString& layout)
{
    // One entry per slot, indexed by the slot number itself. Slots the layout does not name keep a
    // default card, and an empty layout gives a shelf without cards.
    QVector<Card> cards(SlotCount);
    for (const QString& item : layout.split(' ', Qt::SkipEmptyParts)) {
        const QStringList f = item.split(':');
        Card& card = cards[f.at(0).toInt()];
        card.present = true;
        card.slot = f.at(0).toInt();
        card.type = f.at(1) == "d" ? CardDistrib : CardOutput;
        // Section 0 of the card's status: byte 5 bit 0 active, byte 6 the active home.
        QByteArray part0 = QByteArray::fromHex("770B44000000000000000000000000");
        // Anything but "p" is active, so a "d" card gets an active status too. Only its type can
        // then keep it from being chosen, which the last activeOutput row relies on.
        part0[5] = char(f.at(1) == "p" ? 0 : 1);
        // A missing third field converts to 0.
        part0[6] = char(f.value(2).toInt());
        int reported = 0;
        card.outputPart.parseStat1(part0, &reported);
    }
    return cards;
}

using Records = QMap<int, QString>; // threshold channel -> record text

} // namespace

class TestMeasCollect : public QObject {
    Q_OBJECT
private slots:
    // One capture serves the whole class, so the test functions clear it before each row. It is
    // released in cleanupTestCase.
    void initTestCase() { mLog.reset(new LogCapture(false)); }
    void cleanupTestCase() { mLog.reset(); }

    void activeOutput_data();
    void activeOutput();
    void measurements_data();
    void measurements();
    void thresholds_data();
    void thresholds();

private:
    std::unique_ptr<LogCapture> mLog;
};

void TestMeasCollect::activeOutput_data()
{
    QTest::addColumn<QString>("cards");
    QTest::addColumn<int>("outSlot");
    QTest::addColumn<int>("genSlot");

    QTest::newRow("no card") << "" << -1 << -1;
    QTest::newRow("active home 18 gives generator 6") << "10:a:18" << 10 << 6;
    QTest::newRow("active home 19 gives generator 8") << "11:a:19" << 11 << 8;
    // The output slot is reported even if its home leads to no generator; the two results can fail
    // independently.
    QTest::newRow("another home gives none") << "10:a:3" << 10 << -1;
    // Both fields come from the same card: slot 11 wins and brings generator 8 with it, not the 6
    // of slot 10.
    QTest::newRow("two active cards: the higher slot") << "10:a:18 11:a:19" << 11 << 8;
    QTest::newRow("passive cards do not count") << "10:a:18 11:p:19" << 10 << 6;
    QTest::newRow("only passive") << "10:p:18" << -1 << -1;
    QTest::newRow("an active distribution card does not count") << "10:a:18 12:d:19" << 10 << 6;
}

void TestMeasCollect::activeOutput()
{
    QFETCH(QString, cards);
    QFETCH(int, outSlot);
    QFETCH(int, genSlot);

    const meas::ActiveOutput found = meas::activeOutput(shelf(cards));
    QCOMPARE(found.outSlot, outSlot);
    QCOMPARE(found.genSlot, genSlot);
}

void TestMeasCollect::measurements_data()
{
    QTest::addColumn<QStringList>("frames");
    // 2 for a block begin, 1 for a measurement that was taken, 0 for a refusal, separated by
    // blanks.
    QTest::addColumn<QString>("results"); // one per frame
    QTest::addColumn<QStringList>("completed"); // records in the order completed
    // The block flag and both counters, then an entry "channel=number of non-zero values" for each
    // channel in the map.
    QTest::addColumn<QString>("state");
    // An empty list is stricter than it looks: it demands that nothing at all was logged.
    QTest::addColumn<QStringList>("log"); // lines that must be written

    // Nineteen with a blank and one without, because the results are joined with no blank at the
    // end.
    const QString twenties = QString("1 ").repeated(19) + "1";
    const QString zeroRecord = "chan 3 out 10 gen 6 tdev 0 0 0 0 0 mtie 0 0 0 0 0 dfF 0 0 0 0 0";
    // 3FF00000h is the upper half of the double 1.0. With a lower half of 0 the word reads
    // 3ff0000000000000.
    const QMap<QString, quint32> one { { "0/1", 0x3FF00000 } };

    QTest::newRow("block begin") << QStringList { blockBegin(1) } << "2" << QStringList()
                                 << "block 1 expected 20 received 0 map" << QStringList();
    // Parts 0 and 1 are the lower and upper half of TDEV: 12345678h and 9ABCDEF0h join to
    // 9abcdef012345678. Part 2 goes to mtie and part 3 to dfF, both signed, so FFFFFFFFh is -1 and
    // FFFFFFFBh is -5. The finished channel remains in the map with zeroed values.
    QTest::newRow("twenty messages complete channel 3 and end the block")
        << QStringList { blockBegin(1) }
               + channelBlock(3, { { "0/1", 0x3FF00000 }, { "1/0", 0x12345678 }, { "1/1", 0x9ABCDEF0 },
                                   { "2/2", 0xFFFFFFFF }, { "4/3", 0xFFFFFFFB } })
        << "2 " + twenties
        << QStringList { "chan 3 out 10 gen 6 tdev 3ff0000000000000 9abcdef012345678 0 0 0 mtie 0 0 -1 0 0 "
                         "dfF 0 0 0 0 -5" }
        << "block 0 expected 20 received 20 map 3=0" << QStringList();
    // mid(1) drops part 0 of tau 0, so the list still has 20 messages, one of them doubled.
    // Completion goes by the count, not by which parts came. The half must be replaced: adding it
    // twice would give 7fe00000 in the upper half.
    QTest::newRow("a tau-1 part 1 that comes twice still gives TDEV 1")
        << QStringList { blockBegin(1), measMsg(3, 0, 1, 0x3FF00000) } + channelBlock(3, one).mid(1)
        << "2 " + twenties << QStringList { "chan 3 out 10 gen 6 tdev 3ff0000000000000 0 0 0 0 mtie 0 0 0 0 0 "
                                            "dfF 0 0 0 0 0" }
        << "block 0 expected 20 received 20 map 3=0" << QStringList();
    // The first lower half is all ones and the repeated one is 0, so combining them with OR would
    // leave ffffffff behind. mid(0, 19) drops the last message to keep the total at 20.
    QTest::newRow("a half that comes again replaces itself")
        << QStringList { blockBegin(1), measMsg(3, 0, 0, 0xFFFFFFFF) } + channelBlock(3, one).mid(0, 19)
        << "2 " + twenties << QStringList { "chan 3 out 10 gen 6 tdev 3ff0000000000000 0 0 0 0 mtie 0 0 0 0 0 "
                                            "dfF 0 0 0 0 0" }
        << "block 0 expected 20 received 20 map 3=0" << QStringList();
    // The second announced channel keeps the block open. The extra message lands in the zeroed
    // entry of channel 3, hence 3=1, and raises the total to 21, but no second record is
    // completed.
    QTest::newRow("a 21st message for a channel only counts")
        << QStringList { blockBegin(2) } + channelBlock(3) + QStringList { measMsg(3, 0, 0, 7) } << "2 " + twenties + " 1"
        << QStringList { zeroRecord } << "block 1 expected 40 received 21 map 3=1" << QStringList();
    // Messages are counted per channel: channel 19 is complete after its own 20, while channel 3
    // waits at 10. The records therefore appear in the order of completion, not of arrival.
    QTest::newRow("two channels interleaved")
        << QStringList { blockBegin(2) } + channelBlock(3).mid(0, 10) + channelBlock(19) + channelBlock(3).mid(10)
        << "2 " + twenties + " " + twenties
        << QStringList { "chan 19 out 10 gen 6 tdev 0 0 0 0 0 mtie 0 0 0 0 0 dfF 0 0 0 0 0", zeroRecord }
        << "block 0 expected 40 received 40 map 3=0 19=0" << QStringList();
    // The partial channel is discarded with its 12 messages: the map is empty and the counter back
    // at 0. The loss is logged, but the new begin itself is accepted with 2.
    QTest::newRow("a new block begin after 12 messages starts again")
        << QStringList { blockBegin(1) } + channelBlock(3).mid(0, 12) + QStringList { blockBegin(1) }
        << "2 " + QString("1 ").repeated(12) + "2" << QStringList() << "block 1 expected 20 received 0 map"
        << QStringList { "Error, previous meas data not full:  12  !=  20  !!!!!" };
    // The twentieth message closes the block by itself, so a late one finds no open block. It is
    // not counted and leaves the map as it was.
    QTest::newRow("messages after the block has ended are refused")
        << QStringList { blockBegin(1) } + channelBlock(3) + QStringList { measMsg(3, 0, 0) }
        << "2 " + twenties + " 0" << QStringList { zeroRecord } << "block 0 expected 20 received 20 map 3=0"
        << QStringList { "parseMeas error: no block begin message (0x88), return" };
    QTest::newRow("message without a block") << QStringList { measMsg(3, 0, 0) } << "0" << QStringList()
                                             << "block 0 expected 0 received 0 map"
                                             << QStringList { "parseMeas error: no block begin message (0x88), return" };
    QTest::newRow("block begin of 6 bytes refused, 7 taken")
        << QStringList { "77043A0A8801", "77053A0A880100" } << "0 2" << QStringList()
        << "block 1 expected 20 received 0 map" << QStringList { "OutputCard", "3a h Parse error, short message!", "6  <=  6" };
    // A short message changes neither the counter nor the map, so the block can go on: the next
    // one is number 1.
    QTest::newRow("message of 10 bytes refused, 11 taken")
        << QStringList { blockBegin(1), "77083A0A030000000000", measMsg(3, 0, 0) } << "2 0 1" << QStringList()
        << "block 1 expected 20 received 1 map 3=0"
        << QStringList { "OutputCard", "3a h Parse error, short message!", "10  <=  10" };
    QTest::newRow("channel 20 refused") << QStringList { blockBegin(1), measMsg(20, 0, 0) } << "2 0" << QStringList()
                                        << "block 1 expected 20 received 0 map" << QStringList { "Wrong channel  20" };
    // Channel 3 appears in the map although the message was refused, because its entry is made
    // before tau is checked. The bad channel in the row above stops earlier and leaves no entry.
    // Neither message is counted.
    QTest::newRow("tau 5 refused") << QStringList { blockBegin(1), measMsg(3, 5, 0) } << "2 0" << QStringList()
                                   << "block 1 expected 20 received 0 map 3=0" << QStringList { "Wrong tau index  5" };
    // Byte 5 is 2 << 6 | 20h, A0h. The parser has to see part 2 and tau 0, not tau 32, which would
    // be refused like the 5 above.
    QTest::newRow("bit 5 of byte 5 is not read")
        << QStringList { blockBegin(1), measMsg(3, 0x20, 2, 9) } << "2 1" << QStringList()
        << "block 1 expected 20 received 1 map 3=1" << QStringList();
}

void TestMeasCollect::measurements()
{
    QFETCH(QStringList, frames);
    QFETCH(QString, results);
    QFETCH(QStringList, completed);
    QFETCH(QString, state);
    QFETCH(QStringList, log);

    // Slot 10 is active with home 18, which is where the "out 10 gen 6" of the expected records
    // comes from.
    const QVector<Card> cards = shelf("10:a:18");
    // Lives across all frames of a row, as the parser keeps its whole state in it between calls.
    meas::BlockCollect collect;
    mLog->clear();
    QStringList got;
    QStringList done;
    for (const QString& f : frames) {
        const meas::MeasResult r = meas::parseMeas(collect, QByteArray::fromHex(f.toLatin1()), cards);
        got << QString::number(r.result);
        // The record is read only when the result says that this very frame completed a channel.
        if (r.completed)
            done << recordText(r.record);
    }
    QCOMPARE(got.join(' '), results);
    QCOMPARE(done, completed);
    QString now = QString("block %1 expected %2 received %3 map")
                      .arg(int(collect.bMeasBlock))
                      .arg(collect.measExpected)
                      .arg(collect.measReceived);
    // The map iterates by ascending key, so the state text lists channel 3 before 19 whichever
    // came first.
    for (auto it = collect.mapMeasParts.constBegin(); it != collect.mapMeasParts.constEnd(); ++it) {
        const MeasRecord& r = it.value();
        const int nonZero = int(std::count_if(r.tdevIn.begin(), r.tdevIn.end(), [](quint64 v) { return v; })
                                + std::count_if(r.mtie.begin(), r.mtie.end(), [](qint32 v) { return v; })
                                + std::count_if(r.dfF.begin(), r.dfF.end(), [](qint32 v) { return v; }));
        now += QString(" %1=%2").arg(it.key()).arg(nonZero);
    }
    QCOMPARE(now, state);
    for (const QString& line : log)
        QVERIFY2(mLog->contains(line), qPrintable(mLog->lines().join('\n')));
    // Without this a row expecting silence would pass whatever was logged, since the loop above
    // has nothing to look for.
    if (log.isEmpty())
        QVERIFY2(mLog->lines().isEmpty(), qPrintable(mLog->lines().join('\n')));
}

void TestMeasCollect::thresholds_data()
{
    QTest::addColumn<bool>("requested"); // a request went out before the first frame
    QTest::addColumn<QStringList>("frames"); // "request" stands for another request
    // A "request" leaves a "-" in the results, which keeps them aligned with the frames.
    QTest::addColumn<QString>("results");
    QTest::addColumn<Records>("records"); // the records that are not all zero
    // The first reply that is neither too short for its part nor of part 1 turns "1 0" into "0 1".
    // The flags therefore show how far a refused reply got.
    QTest::addColumn<QString>("flags"); // replyExpected, received after
    QTest::addColumn<QStringList>("log");

    const QString fifteen = QString("1 ").repeated(14) + "1";
    const QString channel2 = "TDEV 1 2 3 4 5 MTIE 11 12 13 14 15 dfF 21 22 23 24 25";

    QTest::newRow("fifteen replies after a request fill channel 2")
        << true << thrChannel(2, 1) << fifteen << Records { { 2, channel2 } } << "0 1" << QStringList();
    // mid(1) removes the first reply and mid(2) one "1 " from the results. The table stays all
    // zero: values reach it with the fifteenth reply and not one by one. The flags change all the
    // same.
    QTest::newRow("fourteen complete nothing") << true << QStringList(thrChannel(2, 1).mid(1)) << fifteen.mid(2) << Records()
                                               << "0 1" << QStringList();
    // The 99 is taken with result 1 but must not overwrite the finished record, whose first value
    // stays 1.
    QTest::newRow("a sixteenth reply completes nothing more")
        << true << thrChannel(2, 1) + QStringList { thrReply(2, 0, 0, 99) } << fifteen + " 1"
        << Records { { 2, channel2 } } << "0 1" << QStringList();
    // The same channel is filled again. Without a fresh start its count would already be past
    // fifteen and the new values would not reach the table.
    QTest::newRow("the next request starts a fresh collection")
        << true << thrChannel(2, 1) + QStringList { "request" } + thrChannel(2, 101) << fifteen + " - " + fifteen
        << Records { { 2, "TDEV 101 102 103 104 105 MTIE 111 112 113 114 115 dfF 121 122 123 124 125" } } << "0 1"
        << QStringList();
    // Seven replies before the request and eight after it make fifteen in total, yet neither
    // collection is full, so no record is written.
    QTest::newRow("a request in the middle drops the partial values")
        << true << QStringList(thrChannel(2, 1).mid(0, 7)) + QStringList { "request" } + thrChannel(2, 1).mid(7)
        << QString("1 ").repeated(7) + "- " + QString("1 ").repeated(7) + "1" << Records() << "0 1" << QStringList();
    // "received" stays 0 because it is set together with taking back an expected reply, and none
    // was expected.
    QTest::newRow("without a request the replies still collect")
        << false << thrChannel(17, 1) << fifteen
        << Records { { 17, "TDEV 1 2 3 4 5 MTIE 11 12 13 14 15 dfF 21 22 23 24 25" } } << "0 0" << QStringList();
    QTest::newRow("the TDEV threshold is the low 32 bits, read signed")
        << true << QStringList { thrReply(0, 0, 0, 0xFFFFFFFF) } + thrChannel(0, 1).mid(1) << fifteen
        << Records { { 0, "TDEV -1 2 3 4 5 MTIE 11 12 13 14 15 dfF 21 22 23 24 25" } } << "0 1" << QStringList();
    // Byte 4 is 11h: channel 2, part 1. The reply is dropped before the flags are touched, so the
    // request remains open for part 2.
    QTest::newRow("part 1 ignored, the request still waits")
        << true << QStringList { "770943 0A 11 00 01000000 00" } << "0" << Records() << "1 0"
        << QStringList { "OutputCard", "43 h Ignore message part 1!" };
    // 92h is 18 << 3 | 2. The table has 18 records, so 17 is the last valid channel. The flags
    // have already changed when the channel is refused.
    QTest::newRow("channel 18 refused after the fresh start")
        << true << QStringList { "770943 0A 92 00 01000000 00" } << "0" << Records() << "0 1"
        << QStringList { "Wrong channel  18" };
    QTest::newRow("kind 3 refused") << true << QStringList { thrReply(2, 0, 3, 1) } << "0" << Records() << "0 1"
                                    << QStringList { "Wrong part  3" };
    QTest::newRow("tau 5 refused") << true << QStringList { thrReply(2, 5, 0, 1) } << "0" << Records() << "0 1"
                                   << QStringList { "Wrong tau index  5" };
    // Six bytes end before the part can be handled, so the request is still pending, unlike in the
    // ten-byte case below.
    QTest::newRow("6 bytes refused before anything")
        << true << QStringList { "770443 0A 12 00" } << "0" << Records() << "1 0"
        << QStringList { "OutputCard", "43 h Parse error, short message!", "6  <=  6" };
    // The part is known after the first check, so the request counts as answered even though the
    // value is cut off. The following reply then collects without another request.
    QTest::newRow("10 bytes refused after the fresh start, 11 taken")
        << true << QStringList { "770843 0A 12 00 01000000", "770943 0A 12 00 01000000 00" } << "0 1" << Records()
        << "0 1" << QStringList { "OutputCard", "43 h Parse error, short message!", "10  <=  10" };
}

void TestMeasCollect::thresholds()
{
    QFETCH(bool, requested);
    QFETCH(QStringList, frames);
    QFETCH(QString, results);
    // The alias is needed here: the comma in QMap<int, QString> would split the macro's arguments.
    QFETCH(Records, records);
    QFETCH(QString, flags);
    QFETCH(QStringList, log);

    meas::ThrsCollect collect;
    bool expected = requested;
    bool received = false;
    QVector<ThresholdRecord> table(18);
    mLog->clear();
    QStringList got;
    for (const QString& f : frames) {
        // Imitates a sent request by its flags alone and leaves the collection untouched. Dropping
        // the old values is up to the parser when it next sees an expected reply.
        if (f == "request") {
            expected = true;
            received = false;
            got << "-";
            continue;
        }
        // The parser changes both flags, and their final values are compared after the loop.
        got << QString::number(
            meas::parseOutMeas(collect, { expected, received }, QByteArray::fromHex(f.toLatin1()), table));
    }
    QCOMPARE(got.join(' '), results);
    // Checks all 18 channels, so a value written to a wrong channel is noticed as well.
    for (int channel = 0; channel < table.size(); ++channel) {
        if (records.contains(channel))
            QCOMPARE(thresholdText(table.at(channel)), records.value(channel));
        else
            QCOMPARE(table.at(channel), ThresholdRecord());
    }
    QCOMPARE(QString("%1 %2").arg(int(expected)).arg(int(received)), flags);
    // The whole log must match in content and order, which is stricter than the search used for
    // the measurements.
    QCOMPARE(mLog->lines(), log);
}

QTEST_GUILESS_MAIN(TestMeasCollect)
#include "tst_meascollect.moc"
