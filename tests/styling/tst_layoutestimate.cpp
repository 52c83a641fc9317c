/*
 * Checks the estimator's lines, height, paragraph count, cost and limits, using a live rich text
 * editor as the reference. The editor, font fallback and estimator are built once and shared by
 * the tests, so a font size set by one test stays until another changes it. The estimate() helper
 * reads font, width and tab stops from that editor, which keeps both sides on the same settings.
 * One test lays text out in the editor and compares the two results; the others compare estimates
 * with each other or with worked-out figures.
 */
#include "platform/fontfallback.h"
#include "styling/layoutestimate.h"
#include "styling/richedit.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

using parvenor::LayoutEstimate;
using parvenor::LayoutEstimator;
using parvenor::LayoutLimits;

// The estimate of a text's layout against the editor's own layout of it.
class TestLayoutEstimate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void againstTheEditor_data();
    void againstTheEditor();
    void stopsAtTheFirstLimit_data();
    void stopsAtTheFirstLimit();
    void piecesAreOneText();
    void costs_data();
    void costs();

private:
    LayoutEstimate estimate(std::initializer_list<QStringView> text, const LayoutLimits &limits = {}) const;

    // Members are destroyed in reverse order, so the estimator goes before the fallback it was
    // made from.
    std::unique_ptr<parvenor::RichEdit> editor;
    std::unique_ptr<parvenor::FontFallback> fallback;
    std::unique_ptr<LayoutEstimator> estimator;
};

// Qt Test runs this before the other slots. The editor is sized and shown first because estimate()
// takes the wrapping width from its document, and the fallback starts from the editor's own text
// font.
void TestLayoutEstimate::initTestCase()
{
    editor = std::make_unique<parvenor::RichEdit>(96);
    editor->resize(570, 169);
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    fallback = std::make_unique<parvenor::FontFallback>(editor->textFont().name);
    estimator = std::make_unique<LayoutEstimator>(*fallback);
}

LayoutEstimate TestLayoutEstimate::estimate(std::initializer_list<QStringView> text, const LayoutLimits &limits) const
{
    // The document's text width includes a margin on each side, so both are taken off to leave the
    // width in which lines wrap.
    const QTextDocument *document = editor->document();
    return estimator->estimate(text, editor->font(), document->textWidth() - 2 * document->documentMargin(),
                               document->defaultTextOption().tabStopDistance(), limits);
}

void TestLayoutEstimate::againstTheEditor_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("within"); // the largest ratio either way, of lines and of height
    QTest::addColumn<int>("size");      // points
    const struct
    {
        const char *name;
        const char16_t *unit;
        double within;
    } kinds[] = {
        {"ideographs", u"中国人民万岁", 1.02},
        {"one-character lines", u"中\n", 1.02},
        {"empty lines", u"\n", 1.02},
        {"words", u"internationalization a quick brown fox ", 1.02},
        {"lines of words and digits", u"中国人民万岁 0123456789 abcdefghijklmnopqrstuvwxyz\n", 1.02},
        {"tabs", u"a\tbb\tccc\t中\t", 1.02},
        {"Extension B and GBK", u"𠀀𠀁𠀂镕堃喆", 1.02},
        {"line separators", u"中国\u2028人民", 1.02},
        // Taller at the smallest sizes, where the emoji face's lines are;
        // at 4 points Qt 6.8 draws the emoji narrower still than Qt 6.4 (7
        // lines where 6.4 has 8, against 12 estimated).
        {"emoji", u"😀👍🏽🇨🇳", 2.75},
        // Each letter measured alone, wider than joined.
        {"right to left", u"العربية עברית ", 2.1},
        {"stacked marks", u"e\u0301\u0302 ", 1.6},
    };
    for (const auto &kind : kinds) {
        // Eleven kinds at four sizes give 44 rows. Small sizes fit many characters on a line,
        // while large ones wrap after a few.
        for (int size : {4, 9, 60, 225}) {
            QTest::addRow("%s, %d points", kind.name, size)
                << QString::fromUtf16(kind.unit) << kind.within << size;
        }
    }
}

void TestLayoutEstimate::againstTheEditor()
{
    QFETCH(QString, unit);
    QFETCH(double, within);
    QFETCH(int, size);
    editor->setFontSize(size);
    // The size counts UTF-16 units, not visible characters: the emoji unit is 10 units long and so
    // repeats 300 times. A unit ending in a newline leaves an empty last paragraph, which both
    // sides must count.
    const QString text = unit.repeated(3000 / unit.size());
    editor->setPlainText(text);
    const QTextDocument *document = editor->document();
    // The document size includes the top and bottom margins, which the estimate leaves out.
    const qreal height = document->documentLayout()->documentSize().height() - 2 * document->documentMargin();
    qint64 lines = 0;
    // Lines are summed over the blocks because one block holds several when it wraps or contains a
    // line separator.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        lines += block.layout()->lineCount();

    const LayoutEstimate estimated = estimate({text});
    // Bounds the ratio in both directions, so an estimate may be neither too high nor too low. At
    // 1.02 short layouts must match exactly: 49 lines against 50 fail, as 49 × 1.02 is 49.98.
    const auto near = [within](double a, double b) { return a <= b * within && b <= a * within; };
    QVERIFY2(near(estimated.lines, lines), qPrintable(QString("%1 lines, estimated %2").arg(lines).arg(estimated.lines)));
    QVERIFY2(near(estimated.height, height), qPrintable(QString("%1 px, estimated %2").arg(height).arg(estimated.height)));
    QCOMPARE(estimated.paragraphs, document->blockCount());
    QVERIFY(!estimated.passedLimit);
}

// Each limit stops the estimate once passed, and only then.
void TestLayoutEstimate::stopsAtTheFirstLimit_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("passed");
    // 10,000 lines of 20 ideographs in 11-pixel cells, each line 220 pixels wide.
    QTest::newRow("height, below") << "height" << 10000.0 * 13 << false;
    QTest::newRow("height, passed") << "height" << 5000.0 << true;
    QTest::newRow("pixels, below") << "pixels" << 10000.0 * 11 * 220 << false;
    QTest::newRow("pixels, passed") << "pixels" << 10000.0 * 11 * 100 << true;
    // The sum is 120,000 + 70,000 + 160 = 190,160, which the whole text must stay within; the next
    // row's 100,000 is passed partway.
    QTest::newRow("cost, below") << "cost" << 10000.0 * 12 + 200000 * 0.35 + 60 + 100 << false;
    QTest::newRow("cost, passed") << "cost" << 100000.0 << true;
}

void TestLayoutEstimate::stopsAtTheFirstLimit()
{
    QFETCH(QString, limit);
    QFETCH(double, value);
    QFETCH(bool, passed);
    editor->setFontSize(8); // 11 pixels
    // Dropping the last newline keeps the count at 10,000 paragraphs; with it there would be an
    // empty one more.
    const QString text = (QString(20, QChar(0x4e2d)) + u'\n').repeated(10000).chopped(1);
    LayoutLimits limits;
    (limit == "height" ? limits.height : limit == "pixels" ? limits.pixels : limits.cost) = value;
    // Run with default limits as the baseline. It must reach all 10,000 lines, which also shows
    // that the limits left at their defaults don't stop this text.
    const LayoutEstimate all = estimate({text});
    QCOMPARE(all.lines, 10000);
    QCOMPARE(all.widest, 220.0);
    QCOMPARE(all.cell, 11);
    QVERIFY2(all.height >= 10000 * 11 && all.height <= 10000 * 13, qPrintable(QString::number(all.height)));
    const LayoutEstimate stopped = estimate({text}, limits);
    QCOMPARE(stopped.passedLimit, passed);
    // A stopped estimate holds only the lines counted so far, so it has fewer than the full one
    // exactly when the limit was passed.
    QCOMPARE(stopped.lines < all.lines, passed);
}

// A text in pieces is estimated as the pieces joined: a paragraph goes on
// across them.
void TestLayoutEstimate::piecesAreOneText()
{
    editor->setFontSize(10);
    const QString text = QStringLiteral("中国人民万岁\n").repeated(100) + QString(500, QChar(0x4eba)) + "\n\nabc";
    const LayoutEstimate whole = estimate({text});
    // The cuts give an empty first piece, a piece ending just after a newline, one ending just
    // before a newline (650 is 92 × 7 + 6), a split inside "abc" and an empty last piece. The null
    // view between the halves must change nothing.
    for (qsizetype cut : {qsizetype(0), qsizetype(7), qsizetype(650), text.size() - 1, text.size()}) {
        const LayoutEstimate pieces = estimate({QStringView(text).first(cut), QStringView(), QStringView(text).sliced(cut)});
        QCOMPARE(pieces.lines, whole.lines);
        QCOMPARE(pieces.paragraphs, whole.paragraphs);
        QCOMPARE(pieces.height, whole.height);
        QCOMPARE(pieces.cost, whole.cost);
    }
}

// What each kind of text costs: per paragraph, per unit of Latin or CJK
// text, per unit of another script, per emoji, per distinct character.
void TestLayoutEstimate::costs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("cost");
    // Empty text still counts as one paragraph.
    QTest::newRow("empty") << QString() << LayoutEstimator::paragraphCost;
    QTest::newRow("one ideograph 1,000 times") << QString(1000, QChar(0x4e2d))
        << LayoutEstimator::paragraphCost + 1000 * LayoutEstimator::simpleUnitCost + LayoutEstimator::glyphCost;
    // The character is charged as a unit on each line, but as a glyph once for the whole text.
    QTest::newRow("1,000 one-character lines") << QStringLiteral("中\n").repeated(1000).chopped(1)
        << 1000 * (LayoutEstimator::paragraphCost + LayoutEstimator::simpleUnitCost) + LayoutEstimator::glyphCost;
    QTest::newRow("Arabic") << QStringLiteral("عربي")
        << LayoutEstimator::paragraphCost + 4 * (LayoutEstimator::complexUnitCost + LayoutEstimator::glyphCost);
    // Two emoji take four UTF-16 units, yet are charged as two emoji and, being the same
    // character, one glyph.
    QTest::newRow("emoji") << QStringLiteral("😀😀")
        << LayoutEstimator::paragraphCost + 2 * LayoutEstimator::emojiCost + LayoutEstimator::glyphCost;
    QTest::newRow("an emoji by its selector") << QStringLiteral("❤\uFE0F")
        << LayoutEstimator::paragraphCost + LayoutEstimator::complexUnitCost + LayoutEstimator::emojiCost
               + 2 * LayoutEstimator::glyphCost;
}

// No font size is set here, since the expected costs contain no term that depends on it.
void TestLayoutEstimate::costs()
{
    QFETCH(QString, text);
    QFETCH(double, cost);
    QCOMPARE(estimate({text}).cost, cost);
}

QTEST_MAIN(TestLayoutEstimate)
#include "tst_layoutestimate.moc"
