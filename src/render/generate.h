#pragma once

#include "render/textpicture.h"

#include <QString>

namespace parvenor {

// The texts of the settings the picture needs, as the window holds them.
struct SettingTexts
{
    QString text;
    QString fontSize;
    QString margin;
    QString spacing;
    QString fontName;
    QString outputType;
};

// Deletes "temp.bmp" and "temp.jpg" in the working folder, whether or not
// they exist.
void removeOldOutput();

// The message for the first setting, in the order checked, whose text is
// empty; an empty string when all are filled. Blanks count as filled.
QString firstEmptySettingMessage(const SettingTexts &settings);

// "temp." followed by the output type. A type holding a path separator (the
// name would leave the working folder) or a NUL (it would be cut short) is
// refused.
QString outputFileName(const QString &outputType);

// Draws the picture, with threads when given, and writes it as a bitmap file;
// with asJpeg the file then becomes the JPEG of the same pixels.
void writePicture(const QString &fileName, const TextPictureRequest &request, int bitsPerPixel,
                  bool asJpeg, DrawingThreads *threads = nullptr);

} // namespace parvenor
