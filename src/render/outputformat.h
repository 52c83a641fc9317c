#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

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

// The format whose type is exactly this ("bmp", "jpg", "png"), or none.
std::optional<OutputFormat> namedFormat(const QString &type);
// The type of a format, which is also its files' extension, and all of them.
QString formatType(OutputFormat format);
QStringList formatTypes();

// The file each format leaves, which every click deletes first.
QString outputName(OutputFormat format);
QStringList allOutputNames();

// What writes the file while the picture is drawn.
std::unique_ptr<PictureSink> outputSink(OutputFormat format, const QString &fileName, int bitsPerPixel);

// What writes a file holding the picture alone in that format, at 32 bits
// per pixel, the same bytes the click's file of that format ends with: no
// other file is written or deleted.
std::unique_ptr<PictureSink> pictureFileSink(OutputFormat format, const QString &fileName);

} // namespace parvenor
