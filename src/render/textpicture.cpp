#include "render/textpicture.h"

#include "app/error.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace parvenor {

namespace {

// FreeType takes pixel sizes up to this. A larger font is drawn at this size;
// any picture drawn in it is far beyond the pixel limit anyway.
constexpr qint64 maxFontPixelSize = 65535;

// Qt's font metrics are exact up to this pixel size. Far above it they wrap
// around: a face's ascent in its own units times the pixel size must stay
// below 2^25 (the ascent of a face with 2048 units per em turns negative near
// 17,600 pixels), and a line's advance below 2^25 pixels. A larger font is
// measured at this size and its metrics scaled.
constexpr qint64 maxMeasuredPixelSize = 1024;

constexpr qint64 int32Max = std::numeric_limits<qint32>::max();

// The picture's height n * (h + s) - s + 2m, or nothing when it leaves 64 bits.
std::optional<qint64> pictureHeight(qint64 lines, qint64 lineHeight, qint64 spacing, qint64 margin)
{
    qint64 step = 0, body = 0, twoMargins = 0, height = 0;
    if (__builtin_add_overflow(lineHeight, spacing, &step)
        || __builtin_mul_overflow(lines, step, &body)
        || __builtin_mul_overflow(margin, qint64(2), &twoMargins)
        || __builtin_sub_overflow(body, spacing, &height)
        || __builtin_add_overflow(height, twoMargins, &height))
        return std::nullopt;
    return height;
}

// A size change to width x height, both non-zero: refused when either is
// negative, beyond 32 bits, or the pixels would pass the limit.
void checkPictureSize(qint64 width, const std::optional<qint64> &height)
{
    if (!height || width < 0 || *height < 0 || width > int32Max || *height > int32Max
        || width * *height > maxPictureBytes / 4)
        throw outOfSystemResources();
}

struct Measured
{
    QFont font;          // drawn
    QFont measuringFont; // measured: font itself, or at maxMeasuredPixelSize
    qreal scale = 1;     // from the measuring font to the font asked for
    qint64 lineHeight = 0;
    qint64 ascent = 0;

    // Whole pixels as Qt rounds them at the font's own size; scaled from the
    // unrounded values of a larger one.
    qint64 width(const QString &line) const
    {
        if (scale == 1)
            return QFontMetrics(measuringFont).horizontalAdvance(line);
        return qRound64(QFontMetricsF(measuringFont).horizontalAdvance(line) * scale);
    }
};

Measured measureFont(const TextPictureRequest &request)
{
    Measured measured;
    const QStringList families = mappedFamilies(request.faceName);
    const qint64 pixelSize = pixelSizeForHeight(families, request.height);
    measured.font = makeFont(request.faceName, -std::min(pixelSize, maxFontPixelSize), request.style);
    const qint64 measuredSize = std::min(pixelSize, maxMeasuredPixelSize);
    measured.measuringFont = makeFont(request.faceName, -measuredSize, request.style);
    measured.scale = qreal(pixelSize) / measuredSize;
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

// Each line takes the direction of its first strong character, both when it
// is laid out here and when a painter draws it.
constexpr Qt::LayoutDirection lineDirection = Qt::LayoutDirectionAuto;

// QFontMetrics' rounding of an advance: halves upwards, as QFixed rounds.
qint64 roundedAdvance(qreal advance)
{
    return qint64(std::floor(advance + 0.5));
}

// One line of the picture, shaped once at the font it is drawn in: the same
// glyphs give its width and are drawn. A line this cannot take, and every line
// of a font measured at another size, has no layout: QFontMetrics measures it
// and QPainter::drawText draws it.
struct PictureLine
{
    std::unique_ptr<QTextLayout> layout;
    qint64 width = 0;
};

PictureLine shapeLine(const QString &text, const Measured &measured)
{
    // QFontMetrics measures a text only up to U+009C, its separator of
    // length variants; such a line keeps that measure.
    if (measured.scale != 1 || text.isEmpty() || text.contains(QChar(0x9c)))
        return {nullptr, text.isEmpty() ? 0 : measured.width(text)};
    auto layout = std::make_unique<QTextLayout>(text, measured.font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(lineDirection);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout->setTextOption(option);
    layout->setCacheEnabled(true); // keeps the glyphs for drawing
    layout->beginLayout();
    const QTextLine line = layout->createLine();
    layout->endLayout();
    // A line separator inside the text would end the laid-out line early.
    if (!line.isValid() || line.textLength() != text.size())
        return {nullptr, measured.width(text)};
    return {std::move(layout), roundedAdvance(line.horizontalAdvance())};
}

// Draws the line with its baseline at baseline.
void drawLine(QPainter &painter, const PictureLine &line, const QString &text, QPointF baseline)
{
    if (!line.layout) {
        painter.drawText(baseline, text);
        return;
    }
    const QTextLine laidOut = line.layout->lineAt(0);
    laidOut.draw(&painter, baseline - QPointF(0, laidOut.ascent()));
}

// Each line is one run of its characters: a tab moves to no tab stop but
// takes the place of one blank. Only lines holding a tab are copied.
QStringList withoutTabStops(QStringList lines)
{
    for (QString &line : lines) {
        if (line.contains(u'\t'))
            line.replace(u'\t', u' ');
    }
    return lines;
}

} // namespace

QImage drawTextPicture(const TextPictureRequest &request)
{
    const Measured measured = measureFont(request);
    const QStringList texts = withoutTabStops(request.lines);
    const qint64 lineCount = request.lines.size();
    const qint64 margin = request.margin;
    const qint64 spacing = request.spacing;
    const std::optional<qint64> height = pictureHeight(lineCount, measured.lineHeight, spacing, margin);

    // Follow the picture's widening line by line without touching pixels: the
    // width each line is drawn at, and every size change checked in order.
    std::vector<PictureLine> lines(lineCount);
    std::vector<qint64> widthWhenDrawn(lineCount);
    qint64 widest = 0;
    qint64 width = 0;
    for (qint64 i = 0; i < lineCount; ++i) {
        lines[i] = shapeLine(texts[i], measured);
        if (lines[i].width > widest) {
            widest = lines[i].width;
            width = 2 * margin + widest;
            if (width != 0 && height != 0)
                checkPictureSize(width, height);
        }
        widthWhenDrawn[i] = width;
    }
    if (width <= 0 || !height || *height <= 0)
        return QImage(); // a picture without pixels

    QImage picture(int(width), int(*height), QImage::Format_RGB32);
    if (picture.isNull())
        throw outOfSystemResources();
    picture.fill(Qt::white);

    QPainter painter(&picture);
    painter.setFont(measured.font);
    painter.setPen(request.color);
    painter.setLayoutDirection(lineDirection);
    for (qint64 i = 0; i < lineCount; ++i) {
        const qint64 top = margin + i * (measured.lineHeight + spacing);
        if (lines[i].width <= 0 || widthWhenDrawn[i] <= 0 || top >= *height
            || top + measured.lineHeight <= 0)
            continue;
        painter.setClipRect(0, 0, int(widthWhenDrawn[i]), picture.height());
        painter.fillRect(QRectF(margin, top, lines[i].width, measured.lineHeight), Qt::white);
        drawLine(painter, lines[i], texts[i], QPointF(margin, top + measured.ascent));
    }
    return picture;
}

} // namespace parvenor
