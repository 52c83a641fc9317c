#pragma once

#include "render/measuredfont.h"

#include <QPointF>
#include <QString>
#include <QStringList>
#include <QTextLayout>

#include <memory>

class QPainter;

namespace parvenor {

// Each line takes the direction of its first strong character, both when it
// is laid out here and when a painter draws it.
constexpr Qt::LayoutDirection lineDirection = Qt::LayoutDirectionAuto;

// One line of the picture, shaped once at the font it is drawn in: the same
// glyphs give its width and are drawn. A line this cannot take, and every line
// of a font measured at another size, has no layout: QFontMetrics measures it
// and QPainter::drawText draws it (or, where it needs the program's faces, a
// layout of what drawText would draw).
struct PictureLine
{
    std::unique_ptr<QTextLayout> layout;
    qint64 width = 0;
    // The rows its glyphs may cover, from the line's top; only with a layout.
    qint64 inkTop = 0;
    qint64 inkBottom = 0;
    // Without a layout: whether Qt's own fallback draws some of its text.
    bool leavesToQt = false;
    // Without a layout, where the part QPainter::drawText would draw holds
    // characters of the program's faces: that part laid out in the drawn
    // font with them, and drawn in its place. drawText knows only Qt's
    // fallback, which draws boxes, emoji and empty glyphs as blanks.
    std::unique_ptr<QTextLayout> drawn;
};

// The line shaped in the picture's font, with its width in whole pixels.
PictureLine shapeLine(const QString &text, const MeasuredFont &measured);

// The rows the glyphs of a laid-out line may cover: each glyph's own box (a
// run's bounding rectangle is only its line's height, while marks may stack
// far above it), and a little around them for the rasterised images and the
// lines under and through the text.
void findInk(PictureLine &line, const MeasuredFont &measured);

// Draws the line with its baseline at baseline, its faces without an offset
// before and after.
void drawLine(QPainter &painter, const PictureLine &line, const QString &text, QPointF baseline);

// Each line is one run of its characters: a tab moves to no tab stop but
// takes the place of one blank. Other control characters show nothing, as
// zero-width spaces: left as they are, each would take whichever face Qt
// happens to have loaded on the thread, and show as a box in some. U+009C,
// which Qt's measuring takes for its separator of length variants, stays.
// Only lines holding a control character are copied.
QStringList withoutControls(QStringList lines);

} // namespace parvenor
