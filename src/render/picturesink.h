#pragma once

#include <QImage>

namespace parvenor {

// Raised by a sink that wants the picture drawn once more from the start:
// say, a writer that has learnt in a strip that the picture needs another
// form of file.
struct DrawAgain {};

// Where a picture goes while it is drawn: strip by strip, so that a picture
// written to a file is never whole in memory.
class PictureSink
{
public:
    virtual ~PictureSink() = default;

    // How many strips each drawing thread may cut its share of the picture
    // into: more strips hold less of the picture at a time.
    virtual int stripsPerPart() const { return 16; }

    // Once, before any strip, with the picture's final size: 0 x 0 for a
    // picture without pixels, which has no strips. It may raise an error,
    // which ends the drawing.
    virtual void begin(int width, int height) = 0;

    // Memory of the sink's own that rows top to top + count - 1 may be drawn
    // into (Format_RGB32, bytesPerLine() apart), or nullptr for the drawing's
    // own buffer.
    virtual uchar *rows(int top, int count)
    {
        Q_UNUSED(top);
        Q_UNUSED(count);
        return nullptr;
    }
    virtual qsizetype bytesPerLine() const { return 0; }

    // Every strip once, as soon as it is drawn, on the drawing thread that
    // drew it: strips of one thread in row order, those of different threads
    // at the same time. pixels are rows top to top + pixels.height() - 1; the
    // sink may change them, and their memory is drawn into again once this
    // returns. It may raise an error, which ends the drawing, or DrawAgain.
    virtual void strip(int index, int top, QImage &pixels) = 0;

    // At most how many threads besides the drawing ones the sink could keep
    // busy with work of its own on the strips (say, compressing them).
    virtual int helpersWanted() const { return 0; }

    // On such a thread, while the strips are drawn: does the sink's work as
    // it comes, and returns once drawingDone() has come and nothing is left,
    // or once the drawing has been abandoned. It may raise an error, which
    // ends the drawing.
    virtual void help() {}

    // About how much memory the sink takes while it writes a picture of
    // width x height pixels handed over in strips of at most stripRows rows
    // by parts drawing threads, beyond the strips themselves: what must be
    // free before the drawing begins.
    virtual qint64 memoryWanted(qint64 width, qint64 height, qint64 stripRows, int parts) const
    {
        Q_UNUSED(width);
        Q_UNUSED(height);
        Q_UNUSED(stripRows);
        Q_UNUSED(parts);
        return 0;
    }

    // Every strip has been handed over.
    virtual void drawingDone() noexcept {}

    // Once, after every strip, on the thread that asked for the drawing.
    virtual void finish() = 0;

    // The drawing has failed: no more strips come. A sink that makes a strip
    // wait for others lets it go.
    virtual void abandon() noexcept {}
};

} // namespace parvenor
