#pragma once

#include "platform/fontfallback.h"
#include "render/textpicture.h"

#include <QFont>
#include <QFontMetrics>
#include <QStringList>

#include <memory>

namespace parvenor {

// The picture's font as it is drawn and measured, with the faces its
// characters fall back to.
struct MeasuredFont
{
    QFont font;          // drawn
    QFont measuringFont; // measured: font itself, or at maxMeasuredPixelSize
    qreal scale = 1;     // from the measuring font to the font asked for
    qint64 lineHeight = 0;
    qint64 ascent = 0;
    // The faces characters fall back to, shared by all threads, and the
    // formats that name them with the fonts loaded from them, each thread's
    // own.
    std::shared_ptr<const FontFallback> fallback;
    FallbackFormats fallbackFormats;
    // Every family the picture may be drawn in: the face's and the fallbacks'.
    QStringList families;

    // Whole pixels as Qt rounds them at the font's own size; scaled from the
    // unrounded values of a larger one.
    qint64 width(const QString &line) const
    {
        if (scale == 1)
            return QFontMetrics(measuringFont).horizontalAdvance(line);
        return qRound64(QFontMetricsF(measuringFont).horizontalAdvance(line) * scale);
    }
};

// The request's font: its size, its cell and its fallback.
MeasuredFont measureFont(const TextPictureRequest &request);

// The same fonts with data of their own, for another thread to draw with.
MeasuredFont copyForThread(const MeasuredFont &measured);

} // namespace parvenor
