#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

// The general text renderers a user would script instead: the same lines, in
// the same face and pixel size, with the same margin and spacing.

namespace bench {

struct PeerRun
{
    bool available = false; // the program is installed
    bool ok = false;        // it made the picture
    double seconds = 0;
    qint64 peakBytes = 0;
    QString note;           // why it failed, or how it had to be run
};

struct PeerInput
{
    QStringList lines;
    QString fontFile;   // the file of the face the click draws in
    QString family;     // that face's family name
    int pixelSize = 13;
    int margin = 10;
    int spacing = 4;
    int lineHeight = 0; // of the click's picture, for placing lines
    QSize picture;      // the click's picture size
};

// The file and family fontconfig gives for the face the window maps "宋体" to.
void resolveFace(PeerInput *input);

// pango-view (cairo, PNG: the only raster file it writes). Cairo takes no
// picture over 32,767 pixels high, so a taller text is rendered in several
// pictures of whole lines, and their times and peaks are summed and maxed;
// joining them would only add to pango-view's cost.
PeerRun runPangoView(const PeerInput &input);

// ImageMagick, drawing each line with an MVG text primitive into a bitmap
// file. Debian's policy refuses "label:@file" and pictures over 16K pixels; a
// policy of the benchmark's own lifts the size limits only.
PeerRun runImageMagick(const PeerInput &input);

} // namespace bench
