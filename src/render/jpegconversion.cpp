#include "render/jpegconversion.h"

#include "platform/error.h"
#include "render/bitmapfile.h"
#include "render/drawingthreads.h"
#include "render/jpegencoder.h"
#include "render/outputfile.h"
#include "render/outputformat.h"

#include <QFile>
#include <QSysInfo>

#include <cstdio>
#include <exception>
#include <functional>

namespace parvenor {

namespace {

constexpr int jpegQuality = 75;

// A picture too large for JPEG stays the bitmap just written, under the
// bitmap's own name, so that no file named for a JPEG holds a bitmap. Should
// the name be refused, the bitmap stays where it is; the message says where.
[[noreturn]] void keepAsBitmap(const QString &fileName)
{
    const QString bitmapName = outputName(OutputFormat::Bitmap);
    const bool renamed =
        ::rename(QFile::encodeName(fileName).constData(), QFile::encodeName(bitmapName).constData()) == 0;
    throw jpegTooLarge(jpegTooBigCode(), renamed ? bitmapName : fileName);
}

// The whole file in one buffer. A picture too large for JPEG is refused by its
// headers, before the rest of the file is read. When the headers are no
// bitmap's, nothing more is read: the headers alone are refused all the same,
// and a file that never ends (another program may have put a link to a
// device in its place) is not read forever.
QByteArray readBitmapFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw cannotOpenFile(fileName, file.errorString());
    const QByteArray headers = file.peek(bitmapHeadersSize);
    const std::optional<QSize> size = bitmapSize(headers);
    if (size && !fitsJpeg(*size)) {
        file.close();
        keepAsBitmap(fileName);
    }
    QByteArray bytes = size ? file.readAll() : headers;
    if (file.error() != QFileDevice::NoError)
        throw cannotOpenFile(fileName, file.errorString());
    return bytes;
}

// The JPEG file for the bytes of a bitmap file; an empty file is a picture
// without pixels and gives no bytes.
QByteArray encodeBitmapFile(const QByteArray &file)
{
    if (file.isEmpty())
        return {};
    const std::optional<BitmapView> bitmap = parseBitmap(file);
    if (!bitmap)
        throw bitmapNotValid();
    return encodeJpeg(*bitmap, jpegQuality);
}

// Creates or empties the file and writes data in one piece.
void writeFile(const QString &fileName, const QByteArray &data)
{
    OutputFile file(fileName);
    file.write(data.constData(), data.size());
    file.commit();
}

// The JPEG file for a Format_RGB32 picture, whose pixels are blue, green,
// red and an unused byte in memory, as in a 32-bit bitmap file.
QByteArray encodePicture(const QImage &picture)
{
    if (picture.isNull())
        return {};
    checkJpegSize(picture.size());
    BitmapView view;
    view.width = picture.width();
    view.height = picture.height();
    view.bitsPerPixel = 32;
    view.bits = picture.constBits();
    view.stride = picture.bytesPerLine();
    view.bottomUp = false;
    return encodeJpeg(view, jpegQuality);
}

} // namespace

void writeBitmapAndJpeg(const QString &fileName, const QImage &picture, int bitsPerPixel,
                        DrawingThreads *threads)
{
    const bool sameBytes = bitsPerPixel == 32 && QSysInfo::ByteOrder == QSysInfo::LittleEndian
        && (picture.isNull() || picture.format() == QImage::Format_RGB32);
    if (!sameBytes) {
        writeBitmapFile(fileName, picture, bitsPerPixel);
        convertToJpeg(fileName);
        return;
    }
    if (!picture.isNull() && !fitsJpeg(picture.size())) {
        writeBitmapFile(fileName, picture, bitsPerPixel);
        keepAsBitmap(fileName);
    }
    // The bitmap is written on one drawing thread while the same pixels are
    // encoded on another. Its failure counts first, as if it had been written
    // before the encoding began.
    QByteArray jpeg;
    std::exception_ptr failures[2];
    const std::function<void(int)> step = [&](int k) {
        try {
            if (k == 0)
                writeBitmapFile(fileName, picture, bitsPerPixel);
            else
                jpeg = encodePicture(picture);
        } catch (...) {
            failures[k] = std::current_exception();
        }
    };
    if (threads) {
        threads->run(2, step);
    } else {
        step(0);
        if (!failures[0])
            step(1);
    }
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
    writeFile(fileName, jpeg);
    QFile::remove(outputName(OutputFormat::Bitmap));
}

void convertToJpeg(const QString &fileName)
{
    // The bitmap's bytes are released before the JPEG is written.
    const QByteArray jpeg = encodeBitmapFile(readBitmapFile(fileName));
    writeFile(fileName, jpeg);
    QFile::remove(outputName(OutputFormat::Bitmap));
}

} // namespace parvenor
