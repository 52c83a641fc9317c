#pragma once

#include "render/measuredfont.h"
#include "render/textpicture.h"

#include <QStringList>

#include <vector>

namespace parvenor {

class DrawingThreads;

// Makes a group of drawing threads ready for a picture before it is asked
// for. Each thread's first drawing of a text costs many times its later ones:
// its font engines shape and rasterise every glyph for the first time and
// load the fallback faces the text needs, all kept per thread. This does that
// work ahead, on the threads and with the fonts the picture's drawing would
// use (part k on thread k, fonts copied for the thread as a drawing copies
// them), by shaping and drawing the text's different characters into a
// scratch image. It leaves nothing but those caches: the picture drawn later
// is the same with or without it.
//
// The work goes in short steps, each run on the threads and returned from
// before the next, so that whoever drives it can stop between any two.
class DrawingWarmUp
{
public:
    // Nothing to do when the picture would be drawn on the calling thread
    // alone, or has no characters.
    DrawingWarmUp(const TextPictureRequest &request, DrawingThreads *threads);

    bool done() const { return m_done; }

    // About stepMilliseconds of work on every thread, then returns. A step
    // that fails (say, for want of memory) ends the warm-up; the picture's
    // own drawing meets and reports the same failure, should it come.
    void step();

    static constexpr int stepMilliseconds = 8;

private:
    DrawingThreads *m_threads;
    MeasuredFont m_measured;
    QColor m_color;
    int m_parts = 0;
    // The different characters, a few to a line, and how far each part got.
    QStringList m_lines;
    std::vector<qsizetype> m_next;
    bool m_done = true;
};

} // namespace parvenor
