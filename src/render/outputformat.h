#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace parvenor {

class PictureSink;

// What the picture's file holds. Decided once, from the output type's text.
enum class OutputFormat {
    Bitmap, // a Windows bitmap file, whatever the name says
    Jpeg,   // the bitmap, then the JPEG of the same pixels over it
    Png,    // a PNG of the same pixels as the bitmap
};

// The format the output type asks for: the type that names a format, compared
// byte for byte (so "JPG" is no JPEG), or a bitmap for any other type.
OutputFormat outputFormat(const QString &outputType);

// The file each format leaves, which every click deletes first.
QString outputName(OutputFormat format);
QStringList allOutputNames();

// What writes the file while the picture is drawn.
std::unique_ptr<PictureSink> outputSink(OutputFormat format, const QString &fileName, int bitsPerPixel);

} // namespace parvenor
