#include "render/textpicture.h"

#include "platform/error.h"
#include "platform/memory.h"
#include "render/inparts.h"
#include "render/picturedrawing.h"
#include "render/picturesink.h"

#include <optional>

namespace parvenor {

namespace {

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
