#pragma once

#include <QString>

// What a strong PNG optimiser makes of a file the click wrote: the file of
// the same pixels that `optipng -o2` gives, its size and whether it holds the
// same pixels as the click's.

namespace bench {

struct Optimised
{
    bool ran = false;        // optipng is installed and made a file
    qint64 bytes = 0;        // of its file
    bool samePixels = false; // both files decode to the same pixels
    double seconds = 0;      // optipng's time, for the record
    QString failure;         // why it did not run
};

// Runs `optipng -o2` on a copy of the file; takes a minute for 200 MB of
// pixels.
Optimised optimisePng(const QString &fileName);

} // namespace bench
