/*
 * Checks the arithmetic of picture sizes without drawing: widths and heights on either side of
 * each bound go through isPictureSize, and pictureHeight gets one sum that fits 64 bits and one
 * that does not.
 */
#include "render/picturesize.h"

#include <QtTest>

#include <limits>

// A picture's size is worked out in 64 bits and refused, never wrapped round,
// beyond the pixel limit or 32 bits.
class TestPictureSize : public QObject
{
    Q_OBJECT

private slots:
    void limit_data();
    void limit();
    void heightLeaving64Bits();
};

void TestPictureSize::limit_data()
{
    QTest::addColumn<qint64>("width");
    QTest::addColumn<qint64>("height");
    QTest::addColumn<bool>("allowed");
    // Held as qint64, so that adding 1 below gives 2147483648 instead of overflowing.
    constexpr qint64 int32Max = std::numeric_limits<qint32>::max();
    QTest::newRow("the limit, square") << qint64(16384) << qint64(16384) << true;
    QTest::newRow("one row more") << qint64(16384) << qint64(16385) << false;
    QTest::newRow("one pixel wide, the limit high") << qint64(1) << qint64(268435456) << true;
    QTest::newRow("one pixel wide, one more") << qint64(1) << qint64(268435457) << false;
    QTest::newRow("a quarter of a gigabyte's worth times two") << qint64(32768) << qint64(16384) << false;
    // The product, -10, is below the pixel limit, so the sign must be refused by itself.
    QTest::newRow("negative width") << qint64(-1) << qint64(10) << false;
    QTest::newRow("negative height") << qint64(10) << qint64(-1) << false;
    // The area is 0, so only the bound on a side can refuse this.
    QTest::newRow("width beyond 32 bits") << int32Max + 1 << qint64(0) << false;
    QTest::newRow("height beyond 32 bits") << qint64(0) << int32Max + 1 << false;
}

void TestPictureSize::limit()
{
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    QFETCH(bool, allowed);
    QCOMPARE(parvenor::isPictureSize(width, height), allowed);
}

void TestPictureSize::heightLeaving64Bits()
{
    // Twice this is one below the qint64 maximum; the third line leaves the range.
    constexpr qint64 big = std::numeric_limits<qint64>::max() / 2;
    QVERIFY(!parvenor::pictureHeight(3, big, 0, 0));
    QVERIFY(!parvenor::isPictureSize(1, parvenor::pictureHeight(3, big, 0, 0)));
    // Two lines of 13, one gap of 4, and the margin of 10 twice: 50.
    QCOMPARE(parvenor::pictureHeight(2, 13, 4, 10), std::optional<qint64>(2 * 13 + 4 + 20));
}

QTEST_APPLESS_MAIN(TestPictureSize)
#include "tst_picturesize.moc"
