#include "render/drawingwarmup.h"

#include "platform/memory.h"
#include "render/drawingthreads.h"
#include "render/picturecut.h"
#include "render/pictureline.h"
#include "render/picturesize.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QSet>

#include <algorithm>

namespace parvenor {

namespace {

// Lines of about this many pixels keep the scratch image small at any size.
constexpr qint64 lineLengthPixels = 1024;
constexpr qsizetype mostCharactersPerLine = 32;

// Every different character of the lines, in the order they first appear,
// a few to a line. Characters are whole code points: a surrogate pair is
// never split.
QStringList differentCharacters(const QStringList &lines, qsizetype perLine)
{
    QSet<char32_t> seen;
    QStringList out;
    QString line;
    qsizetype inLine = 0;
    for (const QString &text : lines) {
        for (const char32_t c : QStringView(text).toUcs4()) {
            if (seen.contains(c))
                continue;
            seen.insert(c);
            line += QString::fromUcs4(&c, 1);
            if (++inLine == perLine) {
                out.append(line);
                line.clear();
                inLine = 0;
            }
        }
    }
    if (!line.isEmpty())
        out.append(line);
    return out;
}

} // namespace

DrawingWarmUp::DrawingWarmUp(const TextPictureRequest &request, DrawingThreads *threads)
    : m_threads(threads)
{
    if (!threads || request.lines.isEmpty())
        return;
    m_measured = measureFont(request);
    const std::optional<qint64> height = pictureHeight(request.lines.size(), m_measured.lineHeight,
                                                       request.spacing, request.margin);
    // As the picture's drawing cuts it; how many strips the file's writer
    // takes does not change how many parts draw.
    m_parts = cutFor(height.value_or(0), request.lines.size(), m_measured, 1, 0, threads).parts;
    if (m_parts <= 1)
        return;
    const qsizetype perLine = std::clamp<qsizetype>(lineLengthPixels / std::max<qint64>(1, m_measured.lineHeight),
                                                    1, mostCharactersPerLine);
    m_lines = differentCharacters(withoutControls(request.lines), perLine);
    m_color = request.color;
    m_next.assign(size_t(m_parts), 0);
    m_done = m_lines.isEmpty();
}

void DrawingWarmUp::step()
{
    if (m_done)
        return;
    try {
        m_threads->run(m_parts, [this](int k) {
            QElapsedTimer clock;
            clock.start();
            const MeasuredFont fonts = copyForThread(m_measured);
            const qint64 cell = std::max<qint64>(1, m_measured.lineHeight);
            qsizetype &next = m_next[size_t(k)];
            QImage scratch;
            while (next < m_lines.size() && clock.elapsed() < stepMilliseconds) {
                const QString &text = m_lines[next++];
                PictureLine line = shapeLine(text, fonts);
                if (line.layout)
                    findInk(line, fonts);
                // Room for the glyphs and what reaches beyond their cell, so
                // that every one of them is drawn, none clipped away unseen.
                const int width = int(std::min<qint64>(line.width + 4 * cell, 16 * lineLengthPixels));
                const int height = int(std::min<qint64>(4 * cell, 4 * lineLengthPixels));
                if (scratch.width() < width || scratch.height() < height)
                    scratch = QImage(std::max(width, scratch.width()), std::max(height, scratch.height()),
                                     QImage::Format_RGB32);
                if (scratch.isNull())
                    throw std::bad_alloc();
                QPainter painter(&scratch);
                painter.setFont(fonts.font);
                painter.setPen(m_color);
                painter.setLayoutDirection(lineDirection);
                drawLine(painter, line, text, QPointF(2 * cell, 2 * cell + m_measured.ascent));
            }
        });
    } catch (...) {
        m_done = true;
        return;
    }
    m_done = std::all_of(m_next.begin(), m_next.end(), [this](qsizetype n) { return n >= m_lines.size(); });
    // What the threads freed and the font pages they touched go back, as
    // after a picture drawn on them; the glyphs they keep stay.
    if (m_done) {
        const LargeWork release;
    }
}

} // namespace parvenor
