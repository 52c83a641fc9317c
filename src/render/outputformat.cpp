#include "render/outputformat.h"

#include "render/bitmapfile.h"
#include "render/jpegconversion.h"

namespace parvenor {

namespace {

void writeBitmap(const QString &fileName, const QImage &picture, int bitsPerPixel, DrawingThreads *)
{
    writeBitmapFile(fileName, picture, bitsPerPixel);
}

using Writer = void (*)(const QString &fileName, const QImage &picture, int bitsPerPixel,
                        DrawingThreads *threads);

// One row per format: the output type that asks for it, the file a click
// deletes first, and its writer.
struct Row
{
    OutputFormat format;
    const char *type;
    const char *name;
    Writer write;
};

constexpr Row rows[] = {
    {OutputFormat::Bitmap, "bmp", "temp.bmp", writeBitmap},
    {OutputFormat::Jpeg, "jpg", "temp.jpg", writeBitmapAndJpeg},
};

const Row &rowOf(OutputFormat format)
{
    for (const Row &row : rows) {
        if (row.format == format)
            return row;
    }
    Q_UNREACHABLE();
}

} // namespace

OutputFormat outputFormat(const QString &outputType)
{
    for (const Row &row : rows) {
        if (outputType == QLatin1String(row.type))
            return row.format;
    }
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

void writeOutput(OutputFormat format, const QString &fileName, const QImage &picture, int bitsPerPixel,
                 DrawingThreads *threads)
{
    rowOf(format).write(fileName, picture, bitsPerPixel, threads);
}

} // namespace parvenor
