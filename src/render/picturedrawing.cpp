#include "render/picturedrawing.h"

#include "platform/error.h"
#include "platform/memory.h"
#include "platform/qtworkarounds.h"

#include <QPainter>

#include <algorithm>
#include <stdexcept>

namespace parvenor {

namespace {

// Pictures of this many lines or more are refused for their height before
// their lines are shaped; with fewer it costs less to shape them.
constexpr qint64 refusedEarlyFrom = 16;

// Room a drawing must leave free under a limit of the address space for what
// cannot be counted beforehand: the glyph caches and span buffers of Qt's
// raster engine, the fonts a line loads, the shaping of each line. Qt does
// not survive an allocation that fails there (it draws from the null image it
// got back), so a drawing that would leave less is refused instead.
constexpr qint64 unaccountedMemory = qint64(64) << 20;

} // namespace

// Under a limit of the address space, refuses with "Out of system resources"
// a picture whose strips and sink would not leave the drawing the room it
// needs.
void PictureDrawing::refuseWithoutMemory() const
{
    const std::optional<qint64> left = addressSpaceLeft();
    if (!left)
        return;
    qint64 stripRows = 0;
    for (int j = 0; j < m_strips.count(); ++j)
        stripRows = std::max(stripRows, m_strips.rows(j));
    const qint64 strips = qint64(m_cut.parts) * m_width * stripRows * 4;
    const qint64 sink = m_sink.memoryWanted(m_width, *m_height, stripRows, m_cut.parts);
    if (strips + sink + unaccountedMemory > *left)
        throw outOfSystemResources();
}

PictureDrawing::PictureDrawing(const TextPictureRequest &request, DrawingThreads *threads, PictureSink &sink)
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

void PictureDrawing::measure(int k, PartState &state)
{
    if (k >= m_cut.parts)
        return; // a helper
    // Qt resolves a font to its face per thread in data the copies of one
    // QFont share: each part works with fonts of its own.
    if (parts() > 1) {
        state.fonts = copyForThread(m_measured);
        if (qtworkaround::sharesData(state.fonts.font, m_measured.font))
            throw std::logic_error("a drawing thread's font shares its data with another thread's");
    } else {
        state.fonts = m_measured;
    }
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
    refuseWithoutMemory();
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
    {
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
        // The part's strips in row order, each drawn into the sink's own rows
        // or, where it has none, into one buffer of the part's that each
        // reuses.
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
    // Done with its strips, the part helps the sink with what they left
    // (say, strips still to compress) rather than wait for the others.
    m_sink.help();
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

} // namespace parvenor
