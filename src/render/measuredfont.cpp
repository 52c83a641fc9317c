#include "render/measuredfont.h"

#include "platform/fontmapping.h"
#include "platform/qtworkarounds.h"

#include <algorithm>

namespace parvenor {

namespace {

// FreeType takes pixel sizes up to this. A larger font is drawn at this size;
// any picture drawn in it is far beyond the pixel limit anyway.
constexpr qint64 maxFontPixelSize = 65535;

} // namespace

MeasuredFont measureFont(const TextPictureRequest &request)
{
    MeasuredFont measured;
    const QStringList families = mappedFamilies(request.faceName);
    const qint64 pixelSize = pixelSizeForHeight(families, request.height);
    measured.font = makeFont(request.faceName, -std::min(pixelSize, maxFontPixelSize), request.style);
    const qint64 measuredSize = std::min(pixelSize, qtworkaround::maxExactMetricsPixelSize);
    measured.measuringFont = measuredSize == pixelSize
        ? measured.font
        : makeFont(request.faceName, -measuredSize, request.style);
    measured.scale = qreal(pixelSize) / measuredSize;
    measured.fallback = std::make_shared<const FontFallback>(request.faceName);
    measured.fallbackFormats = FallbackFormats(*measured.fallback);
    measured.families = families + measured.fallback->families();
    // The character cell: ascent plus descent, the same for any one-line text.
    if (measured.scale == 1) {
        const QFontMetrics metrics(measured.measuringFont);
        measured.lineHeight = metrics.ascent() + metrics.descent();
        measured.ascent = metrics.ascent();
    } else {
        const QFontMetricsF metrics(measured.measuringFont);
        measured.lineHeight = qRound64((metrics.ascent() + metrics.descent()) * measured.scale);
        measured.ascent = qRound64(metrics.ascent() * measured.scale);
    }
    return measured;
}

MeasuredFont copyForThread(const MeasuredFont &measured)
{
    MeasuredFont copy = measured;
    copy.font = qtworkaround::ownFont(measured.font);
    copy.measuringFont = measured.scale == 1 ? copy.font : qtworkaround::ownFont(measured.measuringFont);
    copy.fallbackFormats = FallbackFormats(*measured.fallback);
    return copy;
}

} // namespace parvenor
