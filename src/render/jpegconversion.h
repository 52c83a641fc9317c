#pragma once

#include <QImage>
#include <QString>

namespace parvenor {

// Turns the bitmap file fileName (in the working folder) into a baseline JFIF
// JPEG at quality 75, written over the same file once it is complete in memory,
// then deletes "temp.bmp". Raises an Error on any failure, leaving the file as
// it was.
void convertToJpeg(const QString &fileName);

// The same for a bitmap file just written from picture at bitsPerPixel: a
// 32-bit file holds the picture's very pixels, so they are encoded from memory
// instead of being read back; a file at another depth is read.
void convertToJpeg(const QString &fileName, const QImage &picture, int bitsPerPixel);

} // namespace parvenor
