#include "render/measuredfont.h"
#include "render/pictureline.h"
#include "render/textpicture.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

using parvenor::FontStyle;
using parvenor::FontStyles;
using parvenor::TextPictureRequest;

// One line of the picture: the rows it says its ink covers decide which strips
// draw it, so its ink must never lie outside them; and its width must be what
// Qt draws of it.
class TestPictureLine : public QObject
{
    Q_OBJECT

private slots:
    void inkLiesWithinItsRows_data();
    void inkLiesWithinItsRows();
    void separatorEndsTheLine();
};

namespace {

TextPictureRequest request(const QString &face, qint64 pixels, FontStyles style, const QStringList &lines = {})
{
    TextPictureRequest r;
    r.faceName = face;
    r.height = -pixels;
    r.style = style;
    r.lines = lines;
    return r;
}

// The first and one past the last row of ink in picture, -1 for none.
std::pair<int, int> inkRows(const QImage &picture)
{
    int first = -1, end = -1;
    for (int y = 0; y < picture.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (row[x] != 0xffffffff) {
                if (first < 0)
                    first = y;
                end = y + 1;
                break;
            }
        }
    }
    return {first, end};
}

} // namespace

// The full-width brackets of the Song face rasterise a row or two beyond their
// outline boxes, in bold most of all.
void TestPictureLine::inkLiesWithinItsRows_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<FontStyles>("style");
    const QString song = QStringLiteral("宋体");
    for (const int pixels : {8, 13, 15, 16, 63}) {
        QTest::addRow("宋体 %d bold", pixels) << song << pixels << FontStyles(FontStyle::Bold);
        QTest::addRow("宋体 %d bold italic", pixels) << song << pixels << (FontStyle::Bold | FontStyle::Italic);
    }
    QTest::newRow("宋体 63 bold underlined") << song << 63 << (FontStyle::Bold | FontStyle::Underline);
    QTest::newRow("黑体 40 italic") << QStringLiteral("黑体") << 40 << FontStyles(FontStyle::Italic);
    QTest::newRow("Default 27") << QStringLiteral("Default") << 27 << FontStyles();
}

void TestPictureLine::inkLiesWithinItsRows()
{
    QFETCH(QString, face);
    QFETCH(int, pixels);
    QFETCH(FontStyles, style);
    const parvenor::MeasuredFont font = parvenor::measureFont(request(face, pixels, style));
    const QString sample = QStringLiteral("（）｛｝〔〕中gjÁ😀");
    for (int i = 0; i < sample.size(); ++i) {
        const QString text = sample.mid(i, sample[i].isHighSurrogate() ? 2 : 1);
        i += text.size() - 1;
        parvenor::PictureLine line = parvenor::shapeLine(text, font);
        QVERIFY(line.layout);
        parvenor::findInk(line, font);
        // The line's top at row margin, with room for ink far beyond its cell.
        const int margin = 2 * pixels + 20;
        QImage picture(4 * pixels + 40, int(font.lineHeight) + 2 * margin, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        painter.setPen(Qt::black);
        parvenor::drawLine(painter, line, text, QPointF(10, margin + font.ascent));
        painter.end();
        const auto [first, end] = inkRows(picture);
        QVERIFY2(first >= 0, qPrintable(text));
        QVERIFY2(first - margin >= line.inkTop,
                 qPrintable(QStringLiteral("%1: ink from row %2, the line counts from %3")
                                .arg(text).arg(first - margin).arg(line.inkTop)));
        QVERIFY2(end - margin <= line.inkBottom,
                 qPrintable(QStringLiteral("%1: ink to row %2, the line counts to %3")
                                .arg(text).arg(end - margin).arg(line.inkBottom)));
    }
}

// Qt measures and draws a text only up to U+009C, its separator of length
// variants: the picture of a line holding one is the picture of what comes
// before it, neither wider nor cut through a character.
void TestPictureLine::separatorEndsTheLine()
{
    const QString before = QStringLiteral("中文ab");
    const QString line = before + QChar(0x9c) + QStringLiteral("中文cd");
    TextPictureRequest withSeparator = request(QStringLiteral("宋体"), 13, {}, {line});
    withSeparator.margin = 10;
    TextPictureRequest cut = withSeparator;
    cut.lines = {before};
    const QImage drawn = parvenor::drawTextPicture(withSeparator);
    QCOMPARE(drawn.size(), parvenor::drawTextPicture(cut).size());
    QVERIFY(drawn == parvenor::drawTextPicture(cut));
}

QTEST_MAIN(TestPictureLine)
#include "tst_pictureline.moc"
