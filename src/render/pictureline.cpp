#include "render/pictureline.h"

#include "platform/qtworkarounds.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>

#include <algorithm>
#include <cmath>

namespace parvenor {

namespace {

// Where the laid-out line is drawn so that its baseline lies at baseline.
QPointF linePosition(const QTextLine &line, QPointF baseline)
{
    return baseline - QPointF(0, line.ascent());
}

// QFontMetrics' rounding of an advance: halves upwards, as QFixed rounds.
qint64 roundedAdvance(qreal advance)
{
    return qint64(std::floor(advance + 0.5));
}

} // namespace

void findInk(PictureLine &line, const MeasuredFont &measured)
{
    const QTextLine laidOut = line.layout->lineAt(0);
    const qreal top = linePosition(laidOut, QPointF(0, measured.ascent)).y();
    qreal inkTop = top;
    qreal inkBottom = top + laidOut.height();
    for (const QGlyphRun &run : laidOut.glyphRuns()) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype g = 0; g < std::min(glyphs.size(), positions.size()); ++g) {
            const QRectF box = font.boundingRect(glyphs[g]);
            inkTop = std::min(inkTop, top + positions[g].y() + box.top());
            inkBottom = std::max(inkBottom, top + positions[g].y() + box.bottom());
        }
    }
    // Qt draws the lines under and through each run in the run's own face,
    // at that face's underline position (kept within its descent unless it
    // lies lower) and thickness: a fallback face's may lie far from the cell.
    if (measured.font.underline() || measured.font.strikeOut()) {
        const qreal baseline = top + laidOut.ascent();
        for (const QGlyphRun &run : laidOut.glyphRuns()) {
            const QRawFont font = run.rawFont();
            const qreal below = std::max(font.descent(), std::ceil(font.underlinePosition()) + 0.5);
            inkBottom = std::max(inkBottom, baseline + below + font.lineThickness());
            inkTop = std::min(inkTop, baseline - font.ascent() - font.lineThickness());
        }
    }
    const qint64 slack = qtworkaround::inkSlack(measured.font.pixelSize());
    line.inkTop = qint64(std::floor(inkTop)) - slack;
    line.inkBottom = qint64(std::ceil(inkBottom)) + slack;
}

namespace {

// The text as one line in font, without wrapping.
void layOutLine(QTextLayout &layout)
{
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
}

// Lays the line out again until Qt's fallback is settled for it.
void settleQtFallbacks(QTextLayout &layout)
{
    while (qtworkaround::loadQtFallbacks(layout))
        layOutLine(layout);
}

// A line without a layout in font, laid out to find its faces, its fallback
// settled where Qt's takes some of it: its text goes to Qt's fallback whole,
// without the program's faces.
void layOutWhole(QTextLayout &layout, bool leavesToQt)
{
    layout.setCacheEnabled(true); // keeps what the fonts were chosen from
    layOutLine(layout);
    if (leavesToQt)
        settleQtFallbacks(layout);
}

std::unique_ptr<QTextLayout> layOut(const QString &text, const MeasuredFont &measured)
{
    const auto runs = measured.fallback->runs(text);
    const bool leavesToQt = measured.fallback->leavesToQt(text, runs);
    if (!runs.empty())
        measured.fallbackFormats.loadFaces(measured.font, runs);
    auto layout = std::make_unique<QTextLayout>(runs.empty() ? text : FontFallback::withPlainBoxes(text, runs),
                                                measured.font);
    if (!runs.empty())
        layout->setFormats(measured.fallbackFormats.ranges(runs));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(lineDirection);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout->setTextOption(option);
    layout->setCacheEnabled(true); // keeps the glyphs for drawing
    layOutLine(*layout);
    if (leavesToQt)
        settleQtFallbacks(*layout);
    return layout;
}

} // namespace

PictureLine shapeLine(const QString &text, const MeasuredFont &measured)
{
    if (measured.scale != 1 || text.isEmpty() || qtworkaround::measuresUpToSeparator(text)) {
        if (text.isEmpty())
            return {nullptr, 0, 0, 0, false, nullptr};
        const bool leavesToQt = measured.fallback->leavesToQt(text, {});
        if (leavesToQt) {
            QTextLayout measuring(text, measured.measuringFont);
            layOutWhole(measuring, leavesToQt);
        }
        PictureLine line{nullptr, measured.width(text), 0, 0, leavesToQt, nullptr};
        // What Qt's metrics take of the text: up to the separator, where
        // they stop at one.
        const QString shown = qtworkaround::measuresUpToSeparator(text)
            ? text.left(text.indexOf(QChar(qtworkaround::lengthVariantSeparator)))
            : text;
        if (!shown.isEmpty() && !measured.fallback->runs(shown).empty()) {
            line.drawn = layOut(shown, measured);
            const QTextLine drawn = line.drawn->lineAt(0);
            if (!drawn.isValid() || drawn.textLength() != shown.size())
                line.drawn.reset(); // ended early by a line separator
        }
        return line;
    }
    auto layout = layOut(text, measured);
    // Marks placed while a face had an offset are placed again without it.
    if (qtworkaround::forgetSubPixelOffsets(layout->lineAt(0)))
        layout = layOut(text, measured);
    const QTextLine line = layout->lineAt(0);
    // A line separator inside the text would end the laid-out line early.
    if (!line.isValid() || line.textLength() != text.size())
        return {nullptr, measured.width(text), 0, 0, false, nullptr};
    return {std::move(layout), roundedAdvance(line.horizontalAdvance()), 0, 0, false, nullptr};
}

void drawLine(QPainter &painter, const PictureLine &line, const QString &text, QPointF baseline)
{
    const QTextLayout *laidOutLayout = line.layout ? line.layout.get() : line.drawn.get();
    if (!laidOutLayout) {
        QTextLayout faces(text, painter.font());
        layOutWhole(faces, line.leavesToQt);
        const QTextLine all = faces.lineAt(0);
        qtworkaround::forgetSubPixelOffsets(all);
        painter.drawText(baseline, text);
        qtworkaround::forgetSubPixelOffsets(all);
        return;
    }
    const QTextLine laidOut = laidOutLayout->lineAt(0);
    qtworkaround::forgetSubPixelOffsets(laidOut);
    laidOut.draw(&painter, linePosition(laidOut, baseline));
    qtworkaround::forgetSubPixelOffsets(laidOut);
}

namespace {

bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control;
}

} // namespace

QStringList withoutControls(QStringList lines)
{
    for (QString &line : lines) {
        if (std::none_of(line.cbegin(), line.cend(), isControl))
            continue;
        for (QChar &c : line) {
            if (c == u'\t')
                c = u' ';
            else if (isControl(c) && c != QChar(qtworkaround::lengthVariantSeparator))
                c = QChar(0x200b);
        }
    }
    return lines;
}

} // namespace parvenor
