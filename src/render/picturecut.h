#pragma once

#include "render/measuredfont.h"

#include <QtGlobal>

namespace parvenor {

class DrawingThreads;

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

// The cut of a picture height rows high of lineCount lines, for a sink that
// takes stripsPerPart strips a part and helpersWanted helpers: as many parts
// as the group has threads running, and as the address space leaves room for.
Cut cutFor(qint64 height, qint64 lineCount, const MeasuredFont &measured, int stripsPerPart, int helpersWanted,
           DrawingThreads *threads);

} // namespace parvenor
