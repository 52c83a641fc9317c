/*
 * Checks the conversion between a font size in points and a signed height in pixels, in both
 * directions. Each _data() slot fills the table that Qt Test feeds row by row to the slot of the
 * same name, so its column names and types must match the QFETCH lines there. Two tables pin
 * single results with their sign, rounding and saturation. The third lists only resolutions, and
 * its test sends many sizes there and back.
 */
#include "platform/fontsize.h"

#include <QTest>
#include <limits>

using namespace parvenor;

class TestFontSize : public QObject
{
    Q_OBJECT

private slots:
    void heightFromSize_data();
    void heightFromSize();
    void sizeFromHeight_data();
    void sizeFromHeight();
    void roundTrip_data();
    void roundTrip();
};

// The limits are held as qint64 because a row must supply exactly the type its column was declared
// with.
constexpr qint64 int32Max = std::numeric_limits<qint32>::max();
constexpr qint64 int32Min = std::numeric_limits<qint32>::min();
constexpr qint64 int64Max = std::numeric_limits<qint64>::max();
constexpr qint64 int64Min = std::numeric_limits<qint64>::min();

void TestFontSize::heightFromSize_data()
{
    QTest::addColumn<qint64>("points");
    QTest::addColumn<int>("ppi");
    QTest::addColumn<qint64>("height");

    // The height is minus points * ppi / 72, rounded to a whole pixel: 9 * 96 / 72 = 12 gives -12,
    // and 10 * 96 / 72 = 13.33 gives -13.
    QTest::newRow("9 pt") << qint64(9) << 96 << qint64(-12);
    QTest::newRow("10 pt") << qint64(10) << 96 << qint64(-13);
    QTest::newRow("20 pt") << qint64(20) << 96 << qint64(-27);
    QTest::newRow("80 pt") << qint64(80) << 96 << qint64(-107);
    QTest::newRow("1 pt") << qint64(1) << 96 << qint64(-1);
    QTest::newRow("0 pt") << qint64(0) << 96 << qint64(0);
    QTest::newRow("negative size") << qint64(-9) << 96 << qint64(12);
    QTest::newRow("negative, rounds") << qint64(-10) << 96 << qint64(13);
    // 2 * 90 / 72 is exactly 2.5, and with either sign it goes to the larger magnitude, 3.
    QTest::newRow("half rounds away") << qint64(2) << 90 << qint64(-3);
    QTest::newRow("negative half rounds away") << qint64(-2) << 90 << qint64(3);
    QTest::newRow("below half") << qint64(1) << 100 << qint64(-1);
    QTest::newRow("120 ppi") << qint64(10) << 120 << qint64(-17);
    QTest::newRow("120 ppi exact") << qint64(9) << 120 << qint64(-15);
    QTest::newRow("144 ppi") << qint64(9) << 144 << qint64(-18);
    QTest::newRow("72 ppi") << qint64(11) << 72 << qint64(-11);
    QTest::newRow("1 ppi") << qint64(100) << 1 << qint64(-1);
    QTest::newRow("int32 max") << int32Max << 96 << qint64(-2863311529);
    QTest::newRow("int32 min") << int32Min << 96 << qint64(2863311531);
    QTest::newRow("int32 max, ppi max") << int32Max << std::numeric_limits<int>::max()
                                        << qint64(-64051194640728064);
    QTest::newRow("int32 min, ppi max") << int32Min << std::numeric_limits<int>::max()
                                        << qint64(64051194670554226);
    // The true results lie a third beyond 64 bits. Both ends stop at the same magnitude, so the
    // lower limit is -int64Max and not int64Min.
    QTest::newRow("int64 max saturates") << int64Max << 96 << -int64Max;
    QTest::newRow("int64 min saturates") << int64Min << 96 << int64Max;
}

void TestFontSize::heightFromSize()
{
    QFETCH(qint64, points);
    QFETCH(int, ppi);
    QFETCH(qint64, height);

    // The qualifier is needed: inside the class the bare name finds the slot, which takes no
    // arguments.
    QCOMPARE(parvenor::heightFromSize(points, ppi), height);
}

void TestFontSize::sizeFromHeight_data()
{
    QTest::addColumn<qint64>("height");
    QTest::addColumn<int>("ppi");
    QTest::addColumn<qint64>("points");

    QTest::newRow("-12 px") << qint64(-12) << 96 << qint64(9);
    // 13 * 72 / 96 = 9.75 becomes 10, the size that gave -13 in the other table.
    QTest::newRow("-13 px rounds up") << qint64(-13) << 96 << qint64(10);
    QTest::newRow("-27 px") << qint64(-27) << 96 << qint64(20);
    QTest::newRow("-107 px") << qint64(-107) << 96 << qint64(80);
    QTest::newRow("0 px") << qint64(0) << 96 << qint64(0);
    QTest::newRow("cell height") << qint64(12) << 96 << qint64(-9);
    QTest::newRow("half rounds away") << qint64(-2) << 96 << qint64(2);
    QTest::newRow("negative half rounds away") << qint64(2) << 96 << qint64(-2);
    QTest::newRow("120 ppi") << qint64(-17) << 120 << qint64(10);
    QTest::newRow("144 ppi") << qint64(-19) << 144 << qint64(10);
    QTest::newRow("ppi max") << int32Max << std::numeric_limits<int>::max() << qint64(-72);
    QTest::newRow("ppi 1") << int32Min << 1 << qint64(154618822656);
    QTest::newRow("int64 min saturates") << int64Min << 1 << int64Max;
}

void TestFontSize::sizeFromHeight()
{
    QFETCH(qint64, height);
    QFETCH(int, ppi);
    QFETCH(qint64, points);

    QCOMPARE(parvenor::sizeFromHeight(height, ppi), points);
}

// At 72 ppi and above every point is at least one pixel, so the size read back
// is the size that was set, the extremes of 32 bits included.
void TestFontSize::roundTrip_data()
{
    QTest::addColumn<int>("ppi");

    QTest::newRow("72") << 72;
    QTest::newRow("96") << 96;
    QTest::newRow("120") << 120;
    QTest::newRow("144") << 144;
    QTest::newRow("250") << 250;
}

void TestFontSize::roundTrip()
{
    QFETCH(int, ppi);

    QList<qint64> sizes = {int32Min, int32Min + 1, int32Max - 1, int32Max};
    for (qint64 points = -1000; points <= 1000; ++points)
        sizes.append(points);
    // Rounding moves the height by at most half a pixel, which above 72 ppi is less than half a
    // point, so rounding back undoes it. At 250 ppi, 1 point is 3.47 pixels, kept as 3, and 3 * 72
    // / 250 = 0.86 returns to 1.
    for (const qint64 points : sizes) {
        const qint64 height = parvenor::heightFromSize(points, ppi);
        QCOMPARE(parvenor::sizeFromHeight(height, ppi), points);
    }
}

QTEST_APPLESS_MAIN(TestFontSize)
#include "tst_fontsize.moc"
