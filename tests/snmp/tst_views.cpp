// Access views and trap settings.

#include "agentconfig.h"

#include <QTest>
#include <QSignalSpy>

using dovav::MibView;
using dovav::Oid;

// Checks how a MibView reduces its list of subtrees and answers visibility questions, and how
// TrapSettings keeps its destinations. Qt Test runs each private slot as a test, except that
// visibility_data() supplies the rows for which visibility() is run, paired by name. Each test
// builds its own objects, so none depends on another having run.
class TestViews : public QObject {
    Q_OBJECT
private slots:
    void subtreesAreSortedAndMinimal();
    void visibility_data();
    void visibility();
    void trapDestinations();
};

void TestViews::subtreesAreSortedAndMinimal()
{
    // The OID ending in 1.3 lies under the one ending in 1, which is given twice, so a single
    // entry is left.
    const MibView view(1, { Oid("1.3.6.1.4.1.4731.1.3"), Oid("1.3.6.1.4.1.4731.1"), Oid("1.3.6.1.4.1.4731.1") });
    QCOMPARE(view.subtrees(), (QVector<Oid> { Oid("1.3.6.1.4.1.4731.1") }));
    // An empty OID is dropped from the list, and the others come out in ascending order.
    const MibView withEmpty(2, { Oid(), Oid("1.3.6.2"), Oid("1.3.6.1") });
    QCOMPARE(withEmpty.subtrees(), (QVector<Oid> { Oid("1.3.6.1"), Oid("1.3.6.2") }));
}

void TestViews::visibility_data()
{
    QTest::addColumn<QString>("subtree");
    QTest::addColumn<QString>("oid");
    QTest::addColumn<bool>("inside");
    QTest::addColumn<bool>("visible");

    const QString s = "1.3.6.1.4.1.4731.1.3";
    QTest::newRow("the subtree") << s << s << true << true;
    QTest::newRow("inside") << s << "1.3.6.1.4.1.4731.1.3.1.100.0" << true << true;
    QTest::newRow("ancestor") << s << "1.3.6.1.4.1.4731.1" << true << false;
    // Arc 30 starts with the digit of arc 3 but is a different arc, so comparing the dotted text
    // by prefix would fail here.
    QTest::newRow("sibling 30") << s << "1.3.6.1.4.1.4731.1.30" << true << false;
    // With inside false, an ancestor counts as visible because the subtree lies below it; a
    // sibling still does not.
    QTest::newRow("ancestor, walk") << s << "1.3.6.1.4.1.4731.1" << false << true;
    QTest::newRow("enterprises, walk") << s << "1.3.6.1.4.1" << false << true;
    QTest::newRow("sibling, walk") << s << "1.3.6.1.4.1.4731.1.30" << false << false;
    QTest::newRow("empty oid") << s << "" << false << false;
    QTest::newRow("whole tree") << "" << "1.3" << true << true;
    QTest::newRow("whole tree, empty oid") << "" << "" << true << false;
}

void TestViews::visibility()
{
    QFETCH(QString, subtree);
    QFETCH(QString, oid);
    QFETCH(bool, inside);
    QFETCH(bool, visible);
    // An empty subtree column means a view without subtrees, which covers the whole tree.
    const MibView view(2, subtree.isEmpty() ? QVector<Oid>() : QVector<Oid> { Oid(subtree) });
    QCOMPARE(view.isVisible(Oid(oid), inside), visible);
}

void TestViews::trapDestinations()
{
    dovav::TrapSettings traps;
    QVERIFY(traps.isEnabled());
    QCOMPARE(traps.port(), quint16(162));
    QCOMPARE(traps.community(), QString("vorlen"));
    traps.addDestination(QHostAddress("127.0.0.1"));
    // Adding the same address again must not create a second entry.
    traps.addDestination(QHostAddress("127.0.0.1"));
    QCOMPARE(traps.destinations().size(), 1);
    traps.removeDestination(QHostAddress("10.0.0.1"));
    QCOMPARE(traps.destinations().size(), 1);
    traps.removeDestination(QHostAddress("127.0.0.1"));
    QVERIFY(traps.destinations().isEmpty());
}

QTEST_GUILESS_MAIN(TestViews)
#include "tst_views.moc"
