#pragma once

#include <QImage>
#include <QString>

#include <memory>

namespace parvenor {

class PictureSink;

// Turns the bitmap file fileName (in the working folder) into a baseline JFIF
// JPEG at quality 75, written over the same file once it is complete in memory,
// then deletes "temp.bmp". Raises an Error on any failure, leaving the file as
// it was; a picture wider or higher than JPEG allows is renamed to "temp.bmp"
// instead, and the error says so.
void convertToJpeg(const QString &fileName);

// Writes a picture as a bitmap file at bitsPerPixel while it is drawn (see
// BitmapFileSink), then turns it into the JPEG fileName as convertToJpeg does.
// The bitmap never has the JPEG's name: it has none, or a hidden one, until
// it is dropped, or kept as "temp.bmp" when JPEG cannot hold it. At 32 bits
// the bitmap holds the very pixels drawn, so they are encoded as they are
// drawn instead of being read back; a bitmap at another depth is read.
std::unique_ptr<PictureSink> jpegFileSink(const QString &fileName, int bitsPerPixel);

// The JPEG alone of a picture as it is drawn, the same bytes as the one
// jpegFileSink leaves at 32 bits: no bitmap is written and no other file
// touched. A picture wider or higher than JPEG allows raises "JPEG error #41"
// before anything is drawn or written.
std::unique_ptr<PictureSink> jpegOnlyFileSink(const QString &fileName);

// The same for a picture drawn already.
void writeBitmapAndJpeg(const QString &fileName, const QImage &picture, int bitsPerPixel);

} // namespace parvenor
