#pragma once

#include "render/outputformat.h"
#include "render/textpicture.h"

#include <QString>

namespace parvenor {

class DrawingThreads;

// The picture a click makes and where it goes.
struct PictureJob
{
    TextPictureRequest picture;
    QString fileName;
    OutputFormat format = OutputFormat::Bitmap;
    int bitsPerPixel = 32;
};

// Deletes the file every output format leaves, in the working folder, whether
// or not they exist.
void removeOldOutput();

// Draws the picture, with threads when given, and writes its file.
void makePicture(const PictureJob &job, DrawingThreads *threads = nullptr);

} // namespace parvenor
