/*
 * Ties each output format to the text that asks for it, the file name it leaves and the function
 * that makes its sink, all in one constant table. The functions below search that table by text or
 * by format, or walk it whole for the names.
 */
#include "render/outputformat.h"

#include "render/bitmapfile.h"
#include "render/jpegconversion.h"
#include "render/pngfile.h"

namespace parvenor {

namespace {

// Returns the base type because the table holds plain function pointers of one signature; the
// caller owns the sink.
std::unique_ptr<PictureSink> bitmapFileSink(const QString &fileName, int bitsPerPixel)
{
    return std::make_unique<BitmapFileSink>(fileName, bitsPerPixel);
}

std::unique_ptr<PictureSink> pngFileSink(const QString &fileName, int bitsPerPixel)
{
    return std::make_unique<PngFileSink>(fileName, bitsPerPixel);
}

using SinkMaker = std::unique_ptr<PictureSink> (*)(const QString &fileName, int bitsPerPixel);

// One row per format: the output type that asks for it, the file a click
// deletes first, and what writes the file while the picture is drawn.
struct Row
{
    OutputFormat format;
    const char *type;
    const char *name;
    SinkMaker sink;
};

constexpr Row rows[] = {
    {OutputFormat::Bitmap, "bmp", "temp.bmp", bitmapFileSink},
    {OutputFormat::Jpeg, "jpg", "temp.jpg", jpegFileSink},
    {OutputFormat::Png, "png", "temp.png", pngFileSink},
};

const Row &rowOf(OutputFormat format)
{
    for (const Row &row : rows) {
        if (row.format == format)
            return row;
    }
    // Reaching this is undefined behaviour, so a new OutputFormat value needs its row in the
    // table.
    Q_UNREACHABLE();
}

} // namespace

OutputFormat outputFormat(const QString &outputType)
{
    for (const Row &row : rows) {
        if (outputType == QLatin1String(row.type))
            return row.format;
    }
    // For example, "JPG" matches no row and ends here, so outputName() then gives "temp.bmp".
    return OutputFormat::Bitmap;
}

QString outputName(OutputFormat format)
{
    return QString::fromLatin1(rowOf(format).name);
}

QStringList allOutputNames()
{
    QStringList names;
    for (const Row &row : rows)
        names.append(QString::fromLatin1(row.name));
    return names;
}

std::unique_ptr<PictureSink> outputSink(OutputFormat format, const QString &fileName, int bitsPerPixel)
{
    return rowOf(format).sink(fileName, bitsPerPixel);
}

} // namespace parvenor
