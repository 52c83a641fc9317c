#include "render/picturecut.h"

#include "platform/fontmapping.h"
#include "platform/memory.h"
#include "render/drawingthreads.h"

#include <algorithm>
#include <optional>

namespace parvenor {

namespace {

// A smaller picture takes fewer strips.
constexpr qint64 rowsPerStrip = 32;
constexpr qint64 linesPerStrip = 8;

// Every thread that draws keeps its own copy of every glyph it has drawn
// (Qt's glyph caches are per thread), about 2 MB for a text of 4,000
// different characters, for as long as it lives. Beyond this many, more
// threads drawing would add little speed but keep that much more; other
// threads may still help the file's writer.
constexpr int maxDrawingParts = 5;

// Under a limit of the address space this tight, each part cuts its share
// into this many times more strips: a strip's memory, and what the sink
// keeps of it, takes that much less of what the limit leaves.
constexpr qint64 tightLimit = qint64(2) << 30;
constexpr int stripsWhenTight = 16;

// Under a limit of the address space, as many threads as it leaves room
// for. A thread that draws maps every font file it draws from for itself,
// and the libraries that load fonts do not survive an allocation that
// fails: what a thread will take must be there before it starts. One part
// alone runs on the window's thread, which has its fonts already.
void affordThreads(qint64 left, const MeasuredFont &measured, qint64 *parts, qint64 *helpers)
{
    constexpr qint64 megabyte = 1 << 20;
    // For what Qt, fontconfig and the writers take besides, and the arenas
    // malloc may yet open for the threads.
    constexpr qint64 spare = 128 * megabyte + 3 * 64 * megabyte;
    // A stack, the glyphs a thread keeps, and (for a part) its fonts.
    const qint64 drawer = 8 * megabyte + fontFileBytes(measured.families);
    constexpr qint64 helper = 4 * megabyte;
    const qint64 budget = left - spare;
    *parts = std::clamp<qint64>(budget / drawer, 1, *parts);
    *helpers = *parts > 1 ? std::clamp<qint64>((budget - *parts * drawer) / helper, 0, *helpers) : 0;
}

} // namespace

Cut cutFor(qint64 height, qint64 lineCount, const MeasuredFont &measured, int stripsPerPart, int helpersWanted,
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
    qint64 perPart = std::max(stripsPerPart, 1);
    if (const std::optional<qint64> left = addressSpaceLeft()) {
        affordThreads(*left, measured, &parts, &helpers);
        if (*left < tightLimit && perPart > 1)
            perPart *= stripsWhenTight;
    }
    const qint64 strips = std::clamp<qint64>(parts * perPart, 1, wanted);
    const qint64 drawing = std::min(parts, strips);
    return {int(strips), int(drawing), int(helpers)};
}

} // namespace parvenor
