#pragma once

#include "render/measuredfont.h"
#include "render/picturecut.h"
#include "render/pictureline.h"
#include "render/picturesink.h"
#include "render/picturesize.h"
#include "render/stripplan.h"
#include "render/textpicture.h"

#include <QImage>
#include <QStringList>

#include <atomic>
#include <optional>
#include <vector>

namespace parvenor {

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
    MeasuredFont fonts;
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
    PictureDrawing(const TextPictureRequest &request, DrawingThreads *threads, PictureSink &sink);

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
    void refuseWithoutMemory() const;
    std::vector<qint64> followWidening(qint64 *width) const;
    RowSpan rowsOf(qint64 i) const;
    void drawStrip(int j, QImage &strip, const PartState &state);

    const TextPictureRequest &m_request;
    const MeasuredFont m_measured;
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

} // namespace parvenor
