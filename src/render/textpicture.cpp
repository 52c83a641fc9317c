#include "render/textpicture.h"

#include "platform/error.h"
#include "platform/facecoverage.h"
#include "platform/fontfallback.h"
#include "platform/memory.h"
#include "render/picturesink.h"
#include "render/stripplan.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QtGui/private/qfontengine_p.h>
#include <QtGui/private/qrawfont_p.h>
#include <QtGui/private/qtextengine_p.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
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
    copy.fallbackFormats = FallbackFormats(*measured.fallback);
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
    // Without a layout: whether Qt's own fallback draws some of its text.
    bool leavesToQt = false;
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
    const qint64 slack = 2 + measured.font.pixelSize() / 4;
    line.inkTop = qint64(std::floor(inkTop)) - slack;
    line.inkBottom = qint64(std::ceil(inkBottom)) + slack;
}

// Qt reads a glyph's outline, to draw it as a path above 64 pixels and for
// the anchor points that place stacked marks, from the thread's FreeType
// face without setting the face's transform: the outline moves by the
// sub-pixel offset at which the face last rasterised a glyph, whatever the
// thread drew before. Each face of the line is put back to no offset; says
// whether one had an offset.
bool forgetSubPixelOffsets(const QTextLine &line)
{
    bool hadOffset = false;
    for (const QGlyphRun &run : line.glyphRuns()) {
        const QRawFont font = run.rawFont();
        QFontEngine *engine = QRawFontPrivate::get(font)->fontEngine;
        if (!engine || engine->type() != QFontEngine::Freetype)
            continue;
        const auto face = static_cast<FT_Face>(engine->handle());
        FT_Vector offset{0, 0};
        FT_Get_Transform(face, nullptr, &offset);
        if (offset.x != 0 || offset.y != 0) {
            hadOffset = true;
            FT_Set_Transform(face, nullptr, nullptr);
        }
    }
    return hadOffset;
}

// What the installed faces have, and each family's faces, as one line asks:
// taken from the program-wide tables, which lock, once per line.
class Coverages
{
public:
    bool installed(char32_t c)
    {
        if (!m_installed)
            m_installed = installedCoverage();
        return m_installed->contains(c);
    }
    bool family(const QString &name, char32_t c)
    {
        auto it = m_families.constFind(name);
        if (it == m_families.constEnd())
            it = m_families.insert(name, familyCoverage(name));
        return (*it)->contains(c);
    }

private:
    std::shared_ptr<const FaceCoverage> m_installed;
    QHash<QString, std::shared_ptr<const FaceCoverage>> m_families;
};

// Qt's own fallback, for a character the face lacks, asks the fallback
// families in turn: one whose face is loaded already whatever it was loaded
// for, one not yet loaded only where fontconfig's regular face of that family
// has the character. A bold or italic face may have characters its family's
// regular face lacks (DejaVu Serif Bold Italic has mathematical letters that
// DejaVu Serif Book has not), so the face that drew such a character would
// depend on what its thread had drawn before. Loading every family before the
// first whose face has it (among those with a face that has it at all) makes
// Qt take that first one, whatever was loaded before. Says whether it loaded
// a face.
bool settleFallback(QFontEngineMulti &multi, char32_t c, Coverages &coverages)
{
    if (!coverages.installed(c))
        return false; // every family is passed by: the face's own glyph stays
    bool loaded = false;
    const int families = std::min(multi.fallbackFamilyCount(), 255);
    for (int at = 1; at <= families; ++at) {
        if (!coverages.family(multi.fallbackFamilyAt(at - 1), c))
            continue;
        if (!multi.engine(at)) {
            multi.ensureEngineAt(at);
            loaded = true;
        }
        const QFontEngine *face = multi.engine(at);
        if (face->type() != QFontEngine::Box && face->glyphIndex(c) != 0)
            break;
    }
    return loaded;
}

// Settles Qt's fallback for every character of the laid-out text that Qt's
// merged fonts draw and their first face lacks; says whether it loaded a
// face, after which the text must be laid out again. The layout must keep
// its data (setCacheEnabled).
bool loadQtFallbacks(const QTextLayout &layout)
{
    QTextEngine *engine = layout.engine();
    if (!engine->layoutData)
        return false;
    const QString &text = engine->layoutData->string;
    Coverages coverages;
    bool loaded = false;
    for (const QScriptItem &item : std::as_const(engine->layoutData->items)) {
        QFontEngine *font = engine->fontEngine(item);
        if (!font || font->type() != QFontEngine::Multi)
            continue;
        auto &multi = static_cast<QFontEngineMulti &>(*font);
        const qsizetype end = std::min<qsizetype>(item.position + engine->length(&item), text.size());
        for (qsizetype i = item.position; i < end; ++i) {
            char32_t c = text[i].unicode();
            if (QChar::isHighSurrogate(c) && i + 1 < end && text[i + 1].isLowSurrogate())
                c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
            if (multi.engine(0)->glyphIndex(c) == 0)
                loaded |= settleFallback(multi, c, coverages);
        }
    }
    return loaded;
}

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
    while (loadQtFallbacks(layout))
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

std::unique_ptr<QTextLayout> layOut(const QString &text, const Measured &measured)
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

PictureLine shapeLine(const QString &text, const Measured &measured)
{
    // QFontMetrics measures a text only up to U+009C, its separator of
    // length variants; such a line keeps that measure.
    if (measured.scale != 1 || text.isEmpty() || text.contains(QChar(0x9c))) {
        if (text.isEmpty())
            return {nullptr, 0};
        const bool leavesToQt = measured.fallback->leavesToQt(text, {});
        if (leavesToQt) {
            QTextLayout measuring(text, measured.measuringFont);
            layOutWhole(measuring, leavesToQt);
        }
        return {nullptr, measured.width(text), 0, 0, leavesToQt};
    }
    auto layout = layOut(text, measured);
    // Marks placed while a face had an offset are placed again without it.
    if (forgetSubPixelOffsets(layout->lineAt(0)))
        layout = layOut(text, measured);
    const QTextLine line = layout->lineAt(0);
    // A line separator inside the text would end the laid-out line early.
    if (!line.isValid() || line.textLength() != text.size())
        return {nullptr, measured.width(text)};
    return {std::move(layout), roundedAdvance(line.horizontalAdvance())};
}

// Draws the line with its baseline at baseline, its faces without an offset
// before and after.
void drawLine(QPainter &painter, const PictureLine &line, const QString &text, QPointF baseline)
{
    if (!line.layout) {
        QTextLayout faces(text, painter.font());
        layOutWhole(faces, line.leavesToQt);
        const QTextLine all = faces.lineAt(0);
        forgetSubPixelOffsets(all);
        painter.drawText(baseline, text);
        forgetSubPixelOffsets(all);
        return;
    }
    const QTextLine laidOut = line.layout->lineAt(0);
    forgetSubPixelOffsets(laidOut);
    laidOut.draw(&painter, linePosition(laidOut, baseline));
    forgetSubPixelOffsets(laidOut);
}

bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control;
}

// Each line is one run of its characters: a tab moves to no tab stop but
// takes the place of one blank. Other control characters show nothing, as
// zero-width spaces: left as they are, each would take whichever face Qt
// happens to have loaded on the thread, and show as a box in some. U+009C,
// which Qt's measuring takes for its separator of length variants, stays.
// Only lines holding a control character are copied.
QStringList withoutControls(QStringList lines)
{
    for (QString &line : lines) {
        if (std::none_of(line.cbegin(), line.cend(), isControl))
            continue;
        for (QChar &c : line) {
            if (c == u'\t')
                c = u' ';
            else if (isControl(c) && c != QChar(0x9c))
                c = QChar(0x200b);
        }
    }
    return lines;
}

// Pictures of this many lines or more are refused for their height before
// their lines are shaped; with fewer it costs less to shape them.
constexpr qint64 refusedEarlyFrom = 16;

// A smaller picture takes fewer strips.
constexpr qint64 rowsPerStrip = 32;
constexpr qint64 linesPerStrip = 8;

// Every thread that draws keeps its own copy of every glyph it has drawn
// (Qt's glyph caches are per thread), about 2 MB for a text of 4,000
// different characters, for as long as it lives. Beyond this many, more
// threads drawing would add little speed but keep that much more; other
// threads may still help the file's writer.
constexpr int maxDrawingParts = 5;

// How a picture is cut: into strips of rows, strip j drawn by part j % parts,
// each part on a thread of its own. One strip for a small picture, and for a
// font measured at another size, whose lines have no layout and so would
// reach into every strip; else up to stripsPerPart strips for each part, and
// as many parts as threads can run at the same time.
struct Cut
{
    int strips = 1;
    int parts = 1;   // that draw
    int helpers = 0; // that help the sink
};

// Under a limit of the address space, as many threads as it leaves room
// for. A thread that draws maps every font file it draws from for itself,
// and the libraries that load fonts do not survive an allocation that
// fails: what a thread will take must be there before it starts. One part
// alone runs on the window's thread, which has its fonts already.
void affordThreads(const Measured &measured, qint64 *parts, qint64 *helpers)
{
    const std::optional<qint64> left = addressSpaceLeft();
    if (!left)
        return;
    constexpr qint64 megabyte = 1 << 20;
    // For what Qt, fontconfig and the writers take besides, and the arenas
    // malloc may yet open for the threads.
    constexpr qint64 spare = 128 * megabyte + 3 * 64 * megabyte;
    // A stack, the glyphs a thread keeps, and (for a part) its fonts.
    const qint64 drawer = 8 * megabyte + fontFileBytes(measured.families);
    constexpr qint64 helper = 4 * megabyte;
    const qint64 budget = *left - spare;
    *parts = std::clamp<qint64>(budget / drawer, 1, *parts);
    *helpers = *parts > 1 ? std::clamp<qint64>((budget - *parts * drawer) / helper, 0, *helpers) : 0;
}

Cut cutFor(qint64 height, qint64 lineCount, const Measured &measured, int stripsPerPart, int helpersWanted,
           DrawingThreads *threads)
{
    if (height <= 0 || measured.scale != 1)
        return {};
    const qint64 wanted = std::min(height / rowsPerStrip, lineCount / linesPerStrip);
    if (wanted <= 1)
        return {};
    const qint64 available = threads ? threads->available() : 1;
    qint64 parts = std::clamp<qint64>(available, 1, std::min<qint64>(wanted, maxDrawingParts));
    qint64 helpers = std::clamp<qint64>(available - parts, 0, helpersWanted);
    affordThreads(measured, &parts, &helpers);
    const qint64 strips = std::clamp<qint64>(parts * std::max(stripsPerPart, 1), 1, wanted);
    const qint64 drawing = std::min(parts, strips);
    return {int(strips), int(drawing), int(helpers)};
}

// The first failure of any part, passed on to the caller once all are done.
class Failures
{
public:
    template<typename Work>
    bool guard(Work &&work) noexcept
    {
        try {
            work();
            return true;
        } catch (...) {
            std::lock_guard lock(m_mutex);
            if (!m_first)
                m_first = std::current_exception();
            return false;
        }
    }
    bool any()
    {
        std::lock_guard lock(m_mutex);
        return bool(m_first);
    }
    void rethrow()
    {
        if (m_first)
            std::rethrow_exception(m_first);
    }

private:
    std::mutex m_mutex;
    std::exception_ptr m_first;
};

// Runs count parts, part k on thread k of the group (on the calling thread
// when there is one part, or no group): each part first makes its state, then,
// once every part has, decide() runs once, then each part finishes with its
// state. A part's state is made, used and released on its own thread, on
// every path: Qt keeps fonts and shaped text per thread. The first failure
// ends the work, tells abandoned(), and is thrown here.
template<typename State, typename Make, typename Decide, typename Finish, typename Abandoned>
void inParts(DrawingThreads *threads, int count, Make make, Decide decide, Finish finish,
             Abandoned abandoned)
{
    Failures failures;
    auto decideOnce = [&]() noexcept { failures.guard(decide); };
    std::barrier meeting(count, decideOnce);
    const std::function<void(int)> part = [&](int k) {
        State state;
        failures.guard([&] { make(k, state); });
        meeting.arrive_and_wait();
        if (!failures.any() && !failures.guard([&] { finish(k, state); }))
            abandoned();
    };
    if (count == 1)
        part(0);
    else
        threads->run(count, part);
    failures.rethrow();
}

// What a line's drawing needs beyond its layout, shared between the parts.
struct LineFacts
{
    qint64 width = 0;
    bool laidOut = false;
    // The rows its glyphs may cover, from the line's top; only in strips.
    qint64 inkTop = 0;
    qint64 inkBottom = 0;
};

// A part's own font copies, and with one strip the layouts of its lines.
struct PartState
{
    Measured fonts;
    std::vector<PictureLine> lines;
};

// One picture drawn in parts. Before the parts meet, each measures its share
// of the lines and writes only their facts; then the picture's size is
// decided; then each draws only its own strips and hands each to the sink.
// A picture of one strip keeps the layouts it measured for drawing; in
// strips, what a line's measuring made is let go at once and the line shaped
// again where it is drawn, so that no more than the strips being drawn are
// ever shaped at a time.
class PictureDrawing
{
public:
    PictureDrawing(const TextPictureRequest &request, DrawingThreads *threads, PictureSink &sink)
        : m_request(request)
        , m_measured(measureFont(request))
        , m_texts(withoutControls(request.lines))
        , m_height(pictureHeight(request.lines.size(), m_measured.lineHeight, request.spacing, request.margin))
        , m_cut((refuseTooTall(), cutFor(m_height.value_or(0), request.lines.size(), m_measured,
                                        sink.stripsPerPart(), sink.helpersWanted(), threads)))
        , m_strips(m_height.value_or(0), m_cut.strips)
        , m_inStrips(m_cut.strips > 1)
        , m_sink(sink)
        , m_facts(static_cast<size_t>(request.lines.size()))
    {
    }

    // The parts that draw, then those that help the sink.
    int parts() const { return m_cut.parts + m_cut.helpers; }
    void measure(int k, PartState &state);
    void decide();
    void draw(int k, const PartState &state);

private:
    qint64 lineCount() const { return qint64(m_texts.size()); }
    qint64 lineTop(qint64 i) const
    {
        return m_request.margin + i * (m_measured.lineHeight + m_request.spacing);
    }
    void refuseTooTall() const;
    std::vector<qint64> followWidening(qint64 *width) const;
    RowSpan rowsOf(qint64 i) const;
    void drawStrip(int j, QImage &strip, const PartState &state);

    const TextPictureRequest &m_request;
    const Measured m_measured;
    const QStringList m_texts;
    const std::optional<qint64> m_height;
    const Cut m_cut;
    const Strips m_strips;
    const bool m_inStrips;
    PictureSink &m_sink;
    std::vector<LineFacts> m_facts;
    // Decided once every line is measured.
    std::vector<qint64> m_widthWhenDrawn;
    std::vector<std::vector<qint64>> m_drawnIn;
    int m_width = 0;
    std::atomic<int> m_drawing{0}; // parts still drawing
};

void PictureDrawing::measure(int k, PartState &state)
{
    if (k >= m_cut.parts)
        return; // a helper
    // Qt resolves a font to its face per thread in data the copies of one
    // QFont share: each part works with fonts of its own.
    state.fonts = parts() > 1 ? ownCopy(m_measured) : m_measured;
    const qint64 first = lineCount() * k / m_cut.parts;
    const qint64 end = lineCount() * (k + 1) / m_cut.parts;
    for (qint64 i = first; i < end; ++i) {
        PictureLine line = shapeLine(m_texts[i], state.fonts);
        if (line.layout && m_inStrips)
            findInk(line, state.fonts);
        m_facts[size_t(i)] = {line.width, bool(line.layout), line.inkTop, line.inkBottom};
        if (!m_inStrips)
            state.lines.push_back(std::move(line));
    }
}

// The picture's first widening comes with the first line of any width. When
// that makes it too large, which only its height can cause, the picture is
// refused right then, as it would be once every line is shaped, but before
// the others are: that is most of what a refused click would cost.
void PictureDrawing::refuseTooTall() const
{
    if (lineCount() < refusedEarlyFrom)
        return;
    for (qint64 i = 0; i < lineCount(); ++i) {
        const qint64 width = shapeLine(m_texts[i], m_measured).width;
        if (width <= 0)
            continue;
        const qint64 pictureWidth = 2 * qint64(m_request.margin) + width;
        if (pictureWidth != 0 && m_height != 0 && !isPictureSize(pictureWidth, m_height))
            throw outOfSystemResources();
        return;
    }
}

// Follows the picture's widening line by line without touching pixels: the
// width each line is drawn at, and every size change checked in order.
std::vector<qint64> PictureDrawing::followWidening(qint64 *width) const
{
    std::vector<qint64> widthWhenDrawn(static_cast<size_t>(lineCount()));
    qint64 widest = 0;
    *width = 0;
    for (qint64 i = 0; i < lineCount(); ++i) {
        if (m_facts[size_t(i)].width > widest) {
            widest = m_facts[size_t(i)].width;
            *width = 2 * qint64(m_request.margin) + widest;
            if (*width != 0 && m_height != 0 && !isPictureSize(*width, m_height))
                throw outOfSystemResources();
        }
        widthWhenDrawn[size_t(i)] = *width;
    }
    return widthWhenDrawn;
}

// The rows line i may draw on. A line without a layout may reach anywhere;
// so may every line when there is one strip.
RowSpan PictureDrawing::rowsOf(qint64 i) const
{
    const LineFacts &facts = m_facts[size_t(i)];
    const qint64 top = lineTop(i);
    if (facts.width <= 0 || m_widthWhenDrawn[size_t(i)] <= 0 || top >= *m_height
        || top + m_measured.lineHeight <= 0)
        return {};
    if (!facts.laidOut || !m_inStrips)
        return {0, *m_height - 1};
    return {std::min(top, top + facts.inkTop),
            std::max(top + m_measured.lineHeight, top + facts.inkBottom) - 1};
}

void PictureDrawing::decide()
{
    qint64 width = 0;
    m_widthWhenDrawn = followWidening(&width);
    if (width <= 0 || !m_height || *m_height <= 0) {
        m_sink.begin(0, 0); // a picture without pixels
        return;
    }
    m_width = int(width);
    m_drawing = m_cut.parts;
    m_sink.begin(m_width, int(*m_height));
    std::vector<RowSpan> spans(static_cast<size_t>(lineCount()));
    for (qint64 i = 0; i < lineCount(); ++i)
        spans[size_t(i)] = rowsOf(i);
    m_drawnIn = linesDrawnIn(m_strips, spans);
}

void PictureDrawing::draw(int k, const PartState &state)
{
    if (m_width <= 0)
        return;
    if (k >= m_cut.parts) {
        m_sink.help();
        return;
    }
    // The last part to finish its strips tells the sink.
    struct Done
    {
        PictureDrawing &drawing;
        ~Done()
        {
            if (--drawing.m_drawing == 0)
                drawing.m_sink.drawingDone();
        }
    } done{*this};
    // The part's strips in row order, each drawn into the sink's own rows or,
    // where it has none, into one buffer of the part's that each reuses.
    qint64 mostRows = 0;
    for (int j = k; j < m_strips.count(); j += m_cut.parts)
        mostRows = std::max(mostRows, m_strips.rows(j));
    QImage buffer;
    for (int j = k; j < m_strips.count(); j += m_cut.parts) {
        const int top = int(m_strips.top(j));
        const int rows = int(m_strips.rows(j));
        QImage strip;
        if (uchar *memory = m_sink.rows(top, rows)) {
            strip = QImage(memory, m_width, rows, m_sink.bytesPerLine(), QImage::Format_RGB32);
        } else {
            if (buffer.isNull()) {
                buffer = QImage(m_width, int(mostRows), QImage::Format_RGB32);
                if (buffer.isNull())
                    throw outOfSystemResources();
            }
            strip = QImage(buffer.bits(), m_width, rows, buffer.bytesPerLine(), QImage::Format_RGB32);
        }
        drawStrip(j, strip, state);
        m_sink.strip(j, top, strip);
    }
}

// A strip is painted as if on the whole picture, clipped to its rows: its
// memory is that picture's rows from its top, at the picture's own
// coordinates. Painted in its own coordinates instead, the strip would see
// lines above its top at coordinates below zero, and Qt's path rasteriser
// halves coordinates rounding towards zero: a curve crossing the strip's
// edge would come out a shade different from the same curve in one piece.
void PictureDrawing::drawStrip(int j, QImage &strip, const PartState &state)
{
    const int stripTop = int(m_strips.top(j));
    strip.fill(Qt::white);
    // The picture's row 0 lies stripTop rows before the strip's memory; the
    // painter never reaches outside the strip, to which it is clipped.
    const auto origin = reinterpret_cast<uchar *>(reinterpret_cast<quintptr>(strip.bits())
                                                  - quintptr(stripTop) * quintptr(strip.bytesPerLine()));
    QImage whole(origin, m_width, int(*m_height), strip.bytesPerLine(), QImage::Format_RGB32);
    const QRect rows(0, stripTop, m_width, strip.height());
    QPainter painter(&whole);
    painter.setFont(state.fonts.font);
    painter.setPen(m_request.color);
    painter.setLayoutDirection(lineDirection);
    for (const qint64 i : m_drawnIn[size_t(j)]) {
        const qint64 top = lineTop(i);
        painter.setClipRect(rows.intersected(QRect(0, 0, int(m_widthWhenDrawn[size_t(i)]), int(*m_height))));
        painter.fillRect(QRectF(m_request.margin, top, m_facts[size_t(i)].width, m_measured.lineHeight),
                         Qt::white);
        const QPointF baseline(m_request.margin, top + m_measured.ascent);
        if (!m_inStrips)
            drawLine(painter, state.lines[size_t(i)], m_texts[i], baseline);
        else
            drawLine(painter, shapeLine(m_texts[i], state.fonts), m_texts[i], baseline);
    }
}

// The whole picture in memory: the strips are drawn straight into it.
class ImageSink : public PictureSink
{
public:
    int stripsPerPart() const override { return 1; }
    void begin(int width, int height) override
    {
        if (width <= 0 || height <= 0)
            return;
        m_picture = QImage(width, height, QImage::Format_RGB32);
        if (m_picture.isNull())
            throw outOfSystemResources();
    }
    uchar *rows(int top, int) override { return m_picture.bits() + qsizetype(top) * m_picture.bytesPerLine(); }
    qsizetype bytesPerLine() const override { return m_picture.bytesPerLine(); }
    void strip(int, int, QImage &) override {}
    void finish() override {}

    QImage picture() const { return m_picture; }

private:
    QImage m_picture;
};

} // namespace

void drawTextPicture(const TextPictureRequest &request, DrawingThreads *threads, PictureSink &sink)
{
    // What drawing on threads leaves behind goes back once it is over,
    // however it ends. A picture drawn on this thread alone leaves little to
    // give back, and looking for it would take longer than drawing it.
    std::optional<LargeWork> work;
    for (;;) {
        PictureDrawing drawing(request, threads, sink);
        if (drawing.parts() > 1 && !work)
            work.emplace();
        // Every part measures its lines; once all have, the picture's size is
        // followed and checked and handed to the sink; then every part draws.
        try {
            inParts<PartState>(
                threads, drawing.parts(), [&](int k, PartState &state) { drawing.measure(k, state); },
                [&] { drawing.decide(); }, [&](int k, const PartState &state) { drawing.draw(k, state); },
                [&] { sink.abandon(); });
        } catch (const DrawAgain &) {
            continue;
        }
        sink.finish();
        return;
    }
}

QImage drawTextPicture(const TextPictureRequest &request, DrawingThreads *threads)
{
    ImageSink sink;
    drawTextPicture(request, threads, sink);
    return sink.picture();
}

} // namespace parvenor
