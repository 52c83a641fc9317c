#pragma once

#include "platform/fontmapping.h"
#include "render/drawingthreads.h"
#include "render/picturesize.h"

#include <QColor>
#include <QImage>
#include <QStringList>

namespace parvenor {

class PictureSink;

// What the picture is made of: the lines one below the other in one font.
struct TextPictureRequest
{
    QStringList lines;
    QString faceName;
    qint64 height = -12; // font height in pixels, as the font-size rule gives it
    QColor color = Qt::black;
    FontStyles style;
    qint32 margin = 0;
    qint32 spacing = 0;
};

// Draws the lines onto a white picture just large enough for them: width
// 2 * margin + the widest line, height n * (h + spacing) - spacing + 2 * margin,
// line i at (margin, margin + i * (h + spacing)), each line's character cells
// opaque white. The picture starts with no width and widens at each line wider
// than all before it; what a line draws beyond the width of its time is cut
// off, as on a picture that grows line by line. Returns a null image when the
// picture has no pixels (width or height 0). Raises "Out of system resources"
// when a size change makes it negative or too large.
// With threads, a large picture is shaped and drawn in strips on all of them;
// the pixels are the same.
QImage drawTextPicture(const TextPictureRequest &request, DrawingThreads *threads = nullptr);

// The same picture handed to sink strip by strip as it is drawn, then the
// sink finished: with threads, strips are drawn on all of them at once.
void drawTextPicture(const TextPictureRequest &request, DrawingThreads *threads, PictureSink &sink);

} // namespace parvenor
