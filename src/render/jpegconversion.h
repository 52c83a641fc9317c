#pragma once

#include <QImage>
#include <QString>

namespace parvenor {

class DrawingThreads;

// Turns the bitmap file fileName (in the working folder) into a baseline JFIF
// JPEG at quality 75, written over the same file once it is complete in memory,
// then deletes "temp.bmp". Raises an Error on any failure, leaving the file as
// it was; a picture wider or higher than JPEG allows is renamed to "temp.bmp"
// instead, and the error says so.
void convertToJpeg(const QString &fileName);

// Writes picture as the bitmap file fileName at bitsPerPixel (see
// writeBitmapFile), then turns it into the JPEG as convertToJpeg does. A
// 32-bit file holds the picture's very pixels, so they are encoded from memory
// instead of being read back, with threads while the file is being written; a
// file at another depth is read.
void writeBitmapAndJpeg(const QString &fileName, const QImage &picture, int bitsPerPixel,
                        DrawingThreads *threads = nullptr);

} // namespace parvenor
