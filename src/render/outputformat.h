#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace parvenor {

class DrawingThreads;

// What the picture's file holds. Decided once, from the output type's text.
enum class OutputFormat {
    Bitmap, // a Windows bitmap file, whatever the name says
    Jpeg,   // the bitmap, then the JPEG of the same pixels over it
};

// The format the output type asks for: the type that names a format, compared
// byte for byte (so "JPG" is no JPEG), or a bitmap for any other type.
OutputFormat outputFormat(const QString &outputType);

// The file each format leaves, which every click deletes first.
QString outputName(OutputFormat format);
QStringList allOutputNames();

// Writes picture in the format to the file, with threads when given.
void writeOutput(OutputFormat format, const QString &fileName, const QImage &picture, int bitsPerPixel,
                 DrawingThreads *threads);

} // namespace parvenor
