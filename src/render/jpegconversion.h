#pragma once

#include <QString>

namespace parvenor {

// Turns the bitmap file fileName (in the working folder) into a baseline JFIF
// JPEG at quality 75, written over the same file once it is complete in memory,
// then deletes "temp.bmp". Raises an Error on any failure, leaving the file as
// it was.
void convertToJpeg(const QString &fileName);

} // namespace parvenor
