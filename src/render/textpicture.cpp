#include "render/textpicture.h"

#include "platform/error.h"

#include <QFontMetrics>
#include <QPainter>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <functional>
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

// Whether a picture may change to width x height, both non-zero: not when
// either is negative, beyond 32 bits, or the pixels would pass the limit.
bool isPictureSize(qint64 width, const std::optional<qint64> &height)
{
    return height && width >= 0 && *height >= 0 && width <= int32Max && *height <= int32Max
        && width * *height <= maxPictureBytes / 4;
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
    measured.measuringFont = measuredSize == pixelSize
        ? measured.font
        : makeFont(request.faceName, -measuredSize, request.style);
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

// A copy of font with data of its own. Qt resolves a font to its face per
// thread in data the copies of one QFont share, so a font used by several
// threads at once is first copied this way, field by field as makeFont sets
// them.
QFont ownCopy(const QFont &font)
{
    QFont copy;
    copy.setFamilies(font.families());
    copy.setPixelSize(font.pixelSize());
    copy.setWeight(font.weight());
    copy.setItalic(font.italic());
    copy.setUnderline(font.underline());
    copy.setStrikeOut(font.strikeOut());
    return copy;
}

Measured ownCopy(const Measured &measured)
{
    Measured copy = measured;
    copy.font = ownCopy(measured.font);
    copy.measuringFont = measured.scale == 1 ? copy.font : ownCopy(measured.measuringFont);
    return copy;
}

// One line of the picture, shaped once at the font it is drawn in: the same
// glyphs give its width and are drawn. A line this cannot take, and every line
// of a font measured at another size, has no layout: QFontMetrics measures it
// and QPainter::drawText draws it.
struct PictureLine
{
    std::unique_ptr<QTextLayout> layout;
    qint64 width = 0;
    // The rows its glyphs may cover, from the line's top; only with a layout.
    qint64 inkTop = 0;
    qint64 inkBottom = 0;
};

// Where the laid-out line is drawn so that its baseline lies at baseline.
QPointF linePosition(const QTextLine &line, QPointF baseline)
{
    return baseline - QPointF(0, line.ascent());
}

// The rows the glyphs of a laid-out line may cover: each glyph's own box (a
// run's bounding rectangle is only its line's height, while marks may stack
// far above it), and a little around them for the rasterised images and the
// lines under and through the text.
void findInk(PictureLine &line, const Measured &measured)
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
    const qint64 slack = 2 + measured.font.pixelSize() / 4;
    line.inkTop = qint64(std::floor(inkTop)) - slack;
    line.inkBottom = qint64(std::ceil(inkBottom)) + slack;
}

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
    laidOut.draw(&painter, linePosition(laidOut, baseline));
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

// A picture of many lines is drawn in horizontal strips, one per thread, each
// strip by the lines that reach into it, in their order and cut at its edges:
// the same pixels as drawing the whole picture line by line. Each thread also
// shapes the lines whose middle lies in its strip and keeps their layouts for
// drawing them; a line reaching into the strip of another thread is shaped
// there once more.
constexpr qint64 rowsPerStrip = 32; // a smaller picture takes fewer strips
constexpr qint64 linesPerStrip = 8;

class Strips
{
public:
    Strips(qint64 height, int count) : m_height(height), m_count(count) {}

    int count() const { return m_count; }
    qint64 top(int k) const { return m_height * k / m_count; }
    qint64 rows(int k) const { return top(k + 1) - top(k); }

    // The strip that holds row y, rows outside the picture counting to the
    // nearest strip.
    int at(qint64 y) const
    {
        if (y <= 0)
            return 0;
        if (y >= m_height)
            return m_count - 1;
        int k = int(y * m_count / m_height);
        while (top(k + 1) <= y)
            ++k;
        while (top(k) > y)
            --k;
        return k;
    }

private:
    qint64 m_height;
    int m_count;
};

int stripCount(qint64 height, qint64 lineCount, const DrawingThreads *threads)
{
    if (!threads || height <= 0)
        return 1;
    const qint64 wanted = std::min(height / rowsPerStrip, lineCount / linesPerStrip);
    return int(std::clamp<qint64>(wanted, 1, threads->count()));
}

// Runs part(k) for each strip: on the calling thread when there is one strip,
// else each on its own thread of the group.
void forEachStrip(DrawingThreads *threads, int count, const std::function<void(int)> &part)
{
    if (count == 1)
        part(0);
    else
        threads->run(count, part);
}

} // namespace

QImage drawTextPicture(const TextPictureRequest &request, DrawingThreads *threads)
{
    const Measured measured = measureFont(request);
    const QStringList texts = withoutTabStops(request.lines);
    const qint64 lineCount = request.lines.size();
    const qint64 margin = request.margin;
    const qint64 spacing = request.spacing;
    const qint64 step = measured.lineHeight + spacing;
    const std::optional<qint64> height = pictureHeight(lineCount, measured.lineHeight, spacing, margin);
    auto lineTop = [&](qint64 i) { return margin + i * step; };

    // A font measured at another size draws every line into every strip, so
    // it takes one.
    const qint64 pixelRows = height.value_or(0);
    const Strips strips(pixelRows, measured.scale == 1 ? stripCount(pixelRows, lineCount, threads) : 1);
    const bool inStrips = strips.count() > 1;
    // Each line belongs to the strip holding its middle: that strip's thread
    // shapes it and keeps its layout.
    std::vector<int> owner(lineCount, 0);
    std::vector<std::vector<qint64>> owned(strips.count());
    for (qint64 i = 0; i < lineCount; ++i) {
        if (inStrips)
            owner[i] = strips.at(lineTop(i) + measured.lineHeight / 2);
        owned[owner[i]].push_back(i);
    }
    std::vector<Measured> fonts(strips.count(), measured);

    std::vector<PictureLine> lines(lineCount);
    forEachStrip(threads, strips.count(), [&](int k) {
        if (inStrips)
            fonts[k] = ownCopy(measured);
        for (const qint64 i : owned[k]) {
            lines[i] = shapeLine(texts[i], fonts[k]);
            if (lines[i].layout && inStrips)
                findInk(lines[i], fonts[k]);
        }
    });

    // What a thread made is released in that thread.
    auto releaseInThread = [&](int k) {
        if (!inStrips)
            return;
        for (const qint64 i : owned[k])
            lines[i].layout.reset();
        fonts[k] = measured;
    };
    auto releaseAll = [&] { forEachStrip(threads, strips.count(), releaseInThread); };

    // Follow the picture's widening line by line without touching pixels: the
    // width each line is drawn at, and every size change checked in order.
    std::vector<qint64> widthWhenDrawn(lineCount);
    qint64 widest = 0;
    qint64 width = 0;
    for (qint64 i = 0; i < lineCount; ++i) {
        if (lines[i].width > widest) {
            widest = lines[i].width;
            width = 2 * margin + widest;
            if (width != 0 && height != 0 && !isPictureSize(width, height)) {
                releaseAll();
                throw outOfSystemResources();
            }
        }
        widthWhenDrawn[i] = width;
    }
    if (width <= 0 || !height || *height <= 0) {
        releaseAll();
        return QImage(); // a picture without pixels
    }

    QImage picture(int(width), int(*height), QImage::Format_RGB32);
    if (picture.isNull()) {
        releaseAll();
        throw outOfSystemResources();
    }

    // The lines each strip draws, in order. A line without a layout may reach
    // anywhere; so may every line when there is one strip.
    std::vector<std::vector<qint64>> stripLines(strips.count());
    for (qint64 i = 0; i < lineCount; ++i) {
        const qint64 top = lineTop(i);
        if (lines[i].width <= 0 || widthWhenDrawn[i] <= 0 || top >= *height
            || top + measured.lineHeight <= 0)
            continue;
        const bool bounded = lines[i].layout && inStrips;
        const qint64 first = bounded ? std::min(top, top + lines[i].inkTop) : 0;
        const qint64 last = bounded ? std::max(top + measured.lineHeight, top + lines[i].inkBottom) - 1
                                    : *height - 1;
        for (int k = strips.at(first); k <= strips.at(last); ++k)
            stripLines[k].push_back(i);
    }

    uchar *const bits = picture.bits();
    const qsizetype bytesPerLine = picture.bytesPerLine();
    auto drawStrip = [&](int k) {
        const qint64 stripTop = strips.top(k);
        QImage strip(bits + stripTop * bytesPerLine, int(width), int(strips.rows(k)), bytesPerLine,
                     QImage::Format_RGB32);
        strip.fill(Qt::white);
        QPainter painter(&strip);
        painter.translate(0, -stripTop);
        painter.setFont(fonts[k].font);
        painter.setPen(request.color);
        painter.setLayoutDirection(lineDirection);
        for (const qint64 i : stripLines[k]) {
            const qint64 top = lineTop(i);
            painter.setClipRect(0, 0, int(widthWhenDrawn[i]), picture.height());
            painter.fillRect(QRectF(margin, top, lines[i].width, measured.lineHeight), Qt::white);
            const QPointF baseline(margin, top + measured.ascent);
            if (owner[i] == k)
                drawLine(painter, lines[i], texts[i], baseline);
            else
                drawLine(painter, shapeLine(texts[i], fonts[k]), texts[i], baseline);
        }
    };
    forEachStrip(threads, strips.count(), [&](int k) {
        drawStrip(k);
        releaseInThread(k);
    });
    return picture;
}

} // namespace parvenor
