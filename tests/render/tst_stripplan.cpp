/*
 * Checks the arithmetic of the strip plan against tables worked out by hand. Strips divides a
 * height into a number of strips and finds the strip of a row. linesShapedIn and linesDrawnIn
 * build on it: they take one middle or one row span for each line and return, for each strip, the
 * indices of its lines. No picture is drawn, so a failure here points to the plan itself.
 */
#include "render/stripplan.h"

#include <QtTest>

#include <limits>

using parvenor::RowSpan;
using parvenor::Strips;

// The plan of a picture drawn in strips, without threads: every row belongs to
// exactly one strip, each line is shaped by one strip, and a line is drawn into
// every strip its rows reach and into no other.
class TestStripPlan : public QObject
{
    Q_OBJECT

private slots:
    void stripsCoverEveryRowOnce_data();
    void stripsCoverEveryRowOnce();
    void eachLineIsShapedByTheStripOfItsMiddle_data();
    void eachLineIsShapedByTheStripOfItsMiddle();
    void linesAreDrawnWhereTheyReach_data();
    void linesAreDrawnWhereTheyReach();
};

using Lists = std::vector<std::vector<qint64>>;
// The outer vector has one entry for each strip, the inner ones hold line indices in rising order.
// The declarations let these types be used as test data columns.
Q_DECLARE_METATYPE(Lists)
Q_DECLARE_METATYPE(std::vector<qint64>)
Q_DECLARE_METATYPE(std::vector<RowSpan>)

void TestStripPlan::stripsCoverEveryRowOnce_data()
{
    QTest::addColumn<qint64>("height");
    QTest::addColumn<int>("count");
    QTest::newRow("even") << qint64(64) << 4;
    QTest::newRow("uneven") << qint64(1000) << 7;
    QTest::newRow("one strip") << qint64(33) << 1;
    // Leaves exactly one row for each strip, the tightest case in which none is empty.
    QTest::newRow("as many strips as rows") << qint64(16) << 16;
    QTest::newRow("tall") << qint64(340016) << 15;
}

void TestStripPlan::stripsCoverEveryRowOnce()
{
    QFETCH(qint64, height);
    QFETCH(int, count);
    const Strips strips(height, count);
    QCOMPARE(strips.count(), count);
    QCOMPARE(strips.top(0), 0);
    // One past the last strip is a valid argument and gives the height, so top(k + 1) below also
    // works for the last strip.
    QCOMPARE(strips.top(count), height);
    qint64 rows = 0;
    for (int k = 0; k < count; ++k) {
        QVERIFY(strips.rows(k) > 0);
        rows += strips.rows(k);
    }
    QCOMPARE(rows, height);
    // Samples tall pictures: 340016 / 997 gives steps of 341 rows. For a height of 64 the division
    // gives 0, and without the minimum of 1 the loop would never end.
    for (qint64 y = 0; y < height; y += std::max<qint64>(1, height / 997)) {
        const int k = strips.at(y);
        QVERIFY2(strips.top(k) <= y && y < strips.top(k + 1), qPrintable(QString::number(y)));
    }
    // Rows above and below the picture count to the nearest strip.
    QCOMPARE(strips.at(-5), 0);
    // At the limits of qint64, scaling the row before clamping it would overflow.
    QCOMPARE(strips.at(std::numeric_limits<qint64>::min()), 0);
    QCOMPARE(strips.at(height), count - 1);
    QCOMPARE(strips.at(std::numeric_limits<qint64>::max()), count - 1);
}

void TestStripPlan::eachLineIsShapedByTheStripOfItsMiddle_data()
{
    QTest::addColumn<qint64>("height");
    QTest::addColumn<int>("count");
    QTest::addColumn<std::vector<qint64>>("middles");
    QTest::addColumn<Lists>("shaped");

    // Four strips of 25 rows.
    QTest::newRow("in order") << qint64(100) << 4 << std::vector<qint64>{5, 30, 55, 80} << Lists{{0}, {1}, {2}, {3}};
    // Row 24 is the last of strip 0, while 25 and 49 are the first and last of strip 1, and 50
    // opens strip 2.
    QTest::newRow("on the edges") << qint64(100) << 4 << std::vector<qint64>{24, 25, 49, 50}
                                  << Lists{{0}, {1, 2}, {3}, {}};
    QTest::newRow("all at one place") << qint64(100) << 4 << std::vector<qint64>{60, 60, 60}
                                      << Lists{{}, {}, {0, 1, 2}, {}};
    // Lines climbing upwards (negative spacing): later lines lie higher.
    QTest::newRow("climbing") << qint64(100) << 4 << std::vector<qint64>{90, 60, 30, 0}
                              << Lists{{3}, {2}, {1}, {0}};
    // A middle outside the picture goes to the nearest strip, so the line is still shaped exactly
    // once.
    QTest::newRow("outside the picture") << qint64(100) << 4 << std::vector<qint64>{-40, 140}
                                         << Lists{{0}, {}, {}, {1}};
    QTest::newRow("one strip") << qint64(100) << 1 << std::vector<qint64>{-3, 50, 700} << Lists{{0, 1, 2}};
}

void TestStripPlan::eachLineIsShapedByTheStripOfItsMiddle()
{
    QFETCH(qint64, height);
    QFETCH(int, count);
    QFETCH(std::vector<qint64>, middles);
    QFETCH(Lists, shaped);
    // Strips without lines must be present as empty lists, or the sizes differ.
    QCOMPARE(parvenor::linesShapedIn(Strips(height, count), middles), shaped);
}

void TestStripPlan::linesAreDrawnWhereTheyReach_data()
{
    QTest::addColumn<std::vector<RowSpan>>("spans");
    QTest::addColumn<Lists>("drawn");

    // Four strips of 25 rows: 0-24, 25-49, 50-74, 75-99.
    constexpr qint64 huge = std::numeric_limits<qint64>::max();
    // Both ends of a span are included: {0, 24} fills strip 0 and doesn't touch strip 1.
    QTest::newRow("within one strip") << std::vector<RowSpan>{{0, 24}, {30, 40}} << Lists{{0}, {1}, {}, {}};
    QTest::newRow("across an edge") << std::vector<RowSpan>{{20, 30}} << Lists{{0}, {0}, {}, {}};
    QTest::newRow("one row each side of an edge")
        << std::vector<RowSpan>{{24, 24}, {25, 25}, {49, 50}} << Lists{{0}, {1, 2}, {2}, {}};
    QTest::newRow("over three strips, in order")
        << std::vector<RowSpan>{{10, 60}, {26, 27}} << Lists{{0}, {0, 1}, {0}, {}};
    // The number of rows in this span doesn't fit in qint64, so the plan can't rely on computing
    // its length.
    QTest::newRow("anywhere") << std::vector<RowSpan>{{-huge, huge}} << Lists{{0}, {0}, {0}, {0}};
    QTest::newRow("partly outside") << std::vector<RowSpan>{{-8, 3}, {96, 130}} << Lists{{0}, {}, {}, {1}};
    // A default span and one whose last row lies before its first reach no strip, yet still count
    // as lines, so {50, 50} keeps index 2.
    QTest::newRow("nothing to draw") << std::vector<RowSpan>{{}, {5, 4}, {50, 50}} << Lists{{}, {}, {2}, {}};
}

void TestStripPlan::linesAreDrawnWhereTheyReach()
{
    QFETCH(std::vector<RowSpan>, spans);
    QFETCH(Lists, drawn);
    QCOMPARE(parvenor::linesDrawnIn(Strips(100, 4), spans), drawn);
}

// Plain arithmetic needs no application object.
QTEST_APPLESS_MAIN(TestStripPlan)
#include "tst_stripplan.moc"
