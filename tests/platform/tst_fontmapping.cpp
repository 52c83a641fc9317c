#include "platform/fontmapping.h"
#include "platform/systemcolors.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QRawFont>
#include <QtTest>

using namespace parvenor;

// Which installed faces stand in for the names a user picks, and the colours
// that stand in for the system's.
class TestFontMapping : public QObject
{
    Q_OBJECT

private slots:
    void families_data();
    void families();
    void songFaceMetrics();
    void chineseFallsBackToSimplifiedSong();
    void heights_data();
    void heights();
    void styles();
    void systemColoursFollowPalette();
};

void TestFontMapping::families_data()
{
    QTest::addColumn<QString>("faceName");
    QTest::addColumn<QString>("drawnIn");
    QTest::newRow("宋体") << "宋体" << "AR PL SungtiL GB";
    QTest::newRow("SimSun") << "SimSun" << "AR PL SungtiL GB";
    QTest::newRow("MS Sans Serif") << "MS Sans Serif" << "DejaVu Sans";
    QTest::newRow("Default") << "Default" << "DejaVu Sans";
    QTest::newRow("default in lower case") << "default" << "DejaVu Sans";
    QTest::newRow("installed face") << "DejaVu Serif" << "DejaVu Serif";
    // fontconfig's own substitution for a name it does not know, asked for
    // simplified Chinese.
    QTest::newRow("unknown face") << "No Such Face 42" << "Noto Sans CJK SC";
    QTest::newRow("partly typed") << "DejaVu Se" << "Noto Sans CJK SC";
}

void TestFontMapping::families()
{
    QFETCH(QString, faceName);
    QFETCH(QString, drawnIn);
    const QFont font = makeFont(faceName, -13, {});
    QCOMPARE(QFontInfo(font).family(), drawnIn);
    QCOMPARE(mappedFamilies(faceName).first(), drawnIn);
}

void TestFontMapping::songFaceMetrics()
{
    // The classic Song face: a 13-pixel cell at 13 pixels, 13-pixel-wide Chinese.
    const QFontMetrics metrics(makeFont(QStringLiteral("宋体"), -13, {}));
    QCOMPARE(metrics.ascent() + metrics.descent(), 13);
    QCOMPARE(metrics.horizontalAdvance(QStringLiteral("中")), 13);
    const QFontMetrics twelve(makeFont(QStringLiteral("宋体"), -12, {}));
    QCOMPARE(twelve.ascent() + twelve.descent(), 12);
}

void TestFontMapping::chineseFallsBackToSimplifiedSong()
{
    // A Latin face has no Chinese: the characters come from the simplified
    // Song face whatever the locale, never from a Japanese or Korean form.
    const QFont font = makeFont(QStringLiteral("DejaVu Serif"), -40, {});
    const QString text = QStringLiteral("骨");
    QImage drawn(60, 60, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    {
        QPainter painter(&drawn);
        painter.setFont(font);
        painter.drawText(5, 45, text);
    }
    QFont reference(QStringLiteral("Noto Serif CJK SC"));
    reference.setPixelSize(40);
    QImage expected(60, 60, QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
        QPainter painter(&expected);
        painter.setFont(reference);
        painter.drawText(5, 45, text);
    }
    QCOMPARE(drawn, expected);
}

void TestFontMapping::heights_data()
{
    QTest::addColumn<qint64>("height");
    QTest::addColumn<qint64>("pixelSize");
    QTest::newRow("character height") << qint64(-13) << qint64(13);
    QTest::newRow("default") << qint64(0) << qint64(12);
    QTest::newRow("huge") << qint64(-2863311530) << qint64(2863311530);
}

void TestFontMapping::heights()
{
    QFETCH(qint64, height);
    QFETCH(qint64, pixelSize);
    QCOMPARE(pixelSizeForHeight(mappedFamilies(QStringLiteral("宋体")), height), pixelSize);
}

void TestFontMapping::styles()
{
    const QFont bold = makeFont(QStringLiteral("宋体"), -13, FontStyle::Bold | FontStyle::StrikeOut);
    QCOMPARE(bold.weight(), QFont::Bold);
    QVERIFY(bold.strikeOut());
    QVERIFY(!bold.italic());
    const QFont plain = makeFont(QStringLiteral("宋体"), -13, {});
    QCOMPARE(plain.weight(), QFont::Normal);
    // A positive height is the cell height: ascent plus descent.
    const QFontMetrics cell(makeFont(QStringLiteral("DejaVu Sans"), 30, {}));
    QVERIFY(qAbs(cell.ascent() + cell.descent() - 30) <= 1);
}

void TestFontMapping::systemColoursFollowPalette()
{
    const QPalette original = QGuiApplication::palette();
    QPalette scheme = original;
    scheme.setColor(QPalette::Button, QColor(1, 2, 3));
    scheme.setColor(QPalette::Text, QColor(4, 5, 6));
    QGuiApplication::setPalette(scheme);
    QCOMPARE(Color::system(SysColor::BtnFace).resolved(), QColor(1, 2, 3));
    // The window-text colour is the ink on the white paper, whatever the scheme.
    QCOMPARE(Color::system(SysColor::WindowText).resolved(), QColor(Qt::black));
    QGuiApplication::setPalette(original);
    QCOMPARE(Color::rgb(10, 20, 30).resolved(), QColor(10, 20, 30));
    QVERIFY(Color::system(SysColor::ActiveCaption).resolved().isValid());
}

QTEST_MAIN(TestFontMapping)
#include "tst_fontmapping.moc"
