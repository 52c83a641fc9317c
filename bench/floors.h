#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

// The two references a click is held against: the least work any program
// must do to make a picture file of the same size.

namespace bench {

struct FloorRun
{
    double seconds = 0;
    qint64 peakOverStart = 0; // bytes of peak memory above the resident size before
};

// Allocates a 32-bit picture of the given size, fills it white and writes it as
// a bitmap file (headers, then the rows in the order the file stores them), the
// file closed when this returns. The pixels are laid out in file order, so the
// rows are written straight from the picture, a few megabytes per call.
FloorRun fillAndWriteBitmap(QSize size, const QString &fileName);

// The floor of a compressed file: the same picture allocated and filled
// white, and the file's own bytes (those the click wrote) written, without
// any encoding between them.
FloorRun fillAndWriteBytes(QSize size, const QByteArray &file, const QString &fileName);

// Encodes the pixels of a 32-bit bitmap file (as the click writes it) with
// libjpeg-turbo at the click's settings: quality 75, baseline, floating-point
// DCT, blue-green-red-unused input, 4:2:0, into memory. The file is read before
// the clock starts; only the encoding is timed. Returns the JPEG in jpeg.
FloorRun encodeJpeg(const QString &bitmapFile, QByteArray *jpeg = nullptr);

} // namespace bench
