/*
 * Keeps what differs between the output formats in one constant table, which the lookups below
 * read. Text from a request becomes a format through namedFormat, and a format leads through rowOf
 * to its row, whose function pointers make the sink. Nothing here changes after start-up, so calls
 * need no order.
 */
#include "render/outputformat.h"

#include "render/bitmapfile.h"
#include "render/jpegconversion.h"
#include "render/pngfile.h"

namespace parvenor {

namespace {

// A plain function because the table needs a pointer returning the base type: a unique_ptr to
// BitmapFileSink converts to one, but a pointer to a function returning it does not.
std::unique_ptr<PictureSink> bitmapFileSink(const QString &fileName, int bitsPerPixel)
{
    return std::make_unique<BitmapFileSink>(fileName, bitsPerPixel);
}

std::unique_ptr<PictureSink> pngFileSink(const QString &fileName, int bitsPerPixel)
{
    return std::make_unique<PngFileSink>(fileName, bitsPerPixel);
}

std::unique_ptr<PictureSink> bitmapOnlySink(const QString &fileName)
{
    return std::make_unique<BitmapFileSink>(fileName, 32);
}

std::unique_ptr<PictureSink> pngOnlySink(const QString &fileName)
{
    return std::make_unique<PngFileSink>(fileName, 32);
}

using SinkMaker = std::unique_ptr<PictureSink> (*)(const QString &fileName, int bitsPerPixel);
using FileSinkMaker = std::unique_ptr<PictureSink> (*)(const QString &fileName);

// One row per format: the output type that asks for it, the file a click
// deletes first, what writes the file while the picture is drawn, and what
// writes a file of that format alone.
struct Row
{
    OutputFormat format;
    const char *type;
    const char *name;
    SinkMaker sink;
    FileSinkMaker fileSink;
};

// Every OutputFormat value needs a row here, since rowOf has no answer for one without.
constexpr Row rows[] = {
    {OutputFormat::Bitmap, "bmp", "temp.bmp", bitmapFileSink, bitmapOnlySink},
    {OutputFormat::Jpeg, "jpg", "temp.jpg", jpegFileSink, jpegOnlyFileSink},
    {OutputFormat::Png, "png", "temp.png", pngFileSink, pngOnlySink},
};

// One text of every row, in the table's order.
QStringList column(const char *const Row::*field)
{
    QStringList texts;
    for (const Row &row : rows)
        texts.append(QString::fromLatin1(row.*field));
    return texts;
}

const Row &rowOf(OutputFormat format)
{
    for (const Row &row : rows) {
        if (row.format == format)
            return row;
    }
    // Reaching this is undefined behaviour in a release build, not an error a caller could catch.
    Q_UNREACHABLE();
}

} // namespace

OutputFormat outputFormat(const QString &outputType)
{
    // "gif" matches no row, so namedFormat gives nullopt and the result is Bitmap.
    return namedFormat(outputType).value_or(OutputFormat::Bitmap);
}

std::optional<OutputFormat> namedFormat(const QString &type)
{
    for (const Row &row : rows) {
        if (type == QLatin1String(row.type))
            return row.format;
    }
    return std::nullopt;
}

QString formatType(OutputFormat format)
{
    return QString::fromLatin1(rowOf(format).type);
}

QStringList formatTypes()
{
    return column(&Row::type);
}

QString outputName(OutputFormat format)
{
    return QString::fromLatin1(rowOf(format).name);
}

QStringList allOutputNames()
{
    return column(&Row::name);
}

std::unique_ptr<PictureSink> outputSink(OutputFormat format, const QString &fileName, int bitsPerPixel)
{
    return rowOf(format).sink(fileName, bitsPerPixel);
}

} // namespace parvenor

namespace parvenor {

std::unique_ptr<PictureSink> pictureFileSink(OutputFormat format, const QString &fileName)
{
    // Takes the row's other maker, which has no depth parameter: for "png" that is PngFileSink at
    // 32.
    return rowOf(format).fileSink(fileName);
}

} // namespace parvenor
