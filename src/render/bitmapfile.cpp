#include "render/bitmapfile.h"

#include "platform/error.h"
#include "render/outputfile.h"

#include <QtEndian>

#include <algorithm>
#include <limits>
#include <vector>

namespace parvenor {

namespace {

constexpr qint64 fileHeaderSize = 14; // BITMAPFILEHEADER
constexpr qint64 infoHeaderSize = 40; // BITMAPINFOHEADER
constexpr qint64 headersSize = fileHeaderSize + infoHeaderSize;
static_assert(headersSize == bitmapHeadersSize);
constexpr quint32 biRgb = 0; // biCompression: uncompressed rows

bool isSupportedDepth(qint64 bitsPerPixel)
{
    return bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32;
}

// Bytes of one stored row: whole 32-bit words.
qint64 strideOf(qint64 width, qint64 bitsPerPixel)
{
    return ((width * bitsPerPixel + 31) & ~qint64(31)) / 8;
}

void put2(uchar *at, quint16 value) { qToLittleEndian(value, at); }
void put4(uchar *at, quint32 value) { qToLittleEndian(value, at); }
quint16 get2(const uchar *at) { return qFromLittleEndian<quint16>(at); }
quint32 get4(const uchar *at) { return qFromLittleEndian<quint32>(at); }

// --- Writing -----------------------------------------------------------------

// Fills the two headers into the headersSize bytes at headers, which are 0.
void fillHeaders(uchar *headers, int width, int height, int bitsPerPixel, quint32 imageSize)
{
    uchar *fileHeader = headers;
    uchar *infoHeader = headers + fileHeaderSize;

    // Fill the file header
    fileHeader[0] = 'B'; // bfType: ASCII "BM"
    fileHeader[1] = 'M';
    put4(fileHeader + 2, quint32(headersSize + imageSize)); // bfSize
    // bfReserved1 and bfReserved2 (offsets 6 and 8) stay 0
    put4(fileHeader + 10, quint32(headersSize)); // bfOffBits: no colour table

    // Fill the info header (BITMAPINFOHEADER)
    put4(infoHeader + 0, quint32(infoHeaderSize)); // biSize
    put4(infoHeader + 4, quint32(width));          // biWidth
    put4(infoHeader + 8, quint32(height));         // biHeight: positive, bottom row first
    put2(infoHeader + 12, 1);                      // biPlanes
    put2(infoHeader + 14, quint16(bitsPerPixel));  // biBitCount
    put4(infoHeader + 16, biRgb);                  // biCompression
    put4(infoHeader + 20, imageSize);              // biSizeImage
    // biXPelsPerMeter and biYPelsPerMeter (offsets 24 and 28) stay 0
    // biClrUsed (32) stays 0: there is no colour table at these depths
    // biClrImportant (36) stays 0
}

// Each packer turns one row of Format_RGB32 pixels into its stored form, out
// being the row's own memory or another's. The padding at the end of the
// row is not touched.
using RowPacker = void (*)(const QRgb *pixels, int width, uchar *out);

// Blue, green, red, 0. A Format_RGB32 pixel is 0xffRRGGBB: its top byte is
// cleared.
void packRow32(const QRgb *pixels, int width, uchar *out)
{
    for (int x = 0; x < width; ++x)
        put4(out + 4 * x, pixels[x] & 0x00ffffffu);
}

// Blue, green, red.
void packRow24(const QRgb *pixels, int width, uchar *out)
{
    for (int x = 0; x < width; ++x) {
        const QRgb p = pixels[x]; // read whole before out, which may lie over it, is written
        out[3 * x + 0] = uchar(qBlue(p));
        out[3 * x + 1] = uchar(qGreen(p));
        out[3 * x + 2] = uchar(qRed(p));
    }
}

// 5 bits each of red, green and blue, blue in the lowest bits, the top bit 0.
void packRow16(const QRgb *pixels, int width, uchar *out)
{
    for (int x = 0; x < width; ++x) {
        const QRgb p = pixels[x];
        put2(out + 2 * x, quint16((qRed(p) >> 3) << 10 | (qGreen(p) >> 3) << 5 | qBlue(p) >> 3));
    }
}

RowPacker packerFor(int bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 32: return packRow32;
    case 24: return packRow24;
    default: return packRow16;
    }
}

// --- Reading -----------------------------------------------------------------

struct Headers
{
    int width = 0;
    int rows = 0;
    bool bottomUp = true;
    int bitsPerPixel = 0;
    qint64 pixelOffset = 0;
    qint64 stride = 0;
};

// Reads and checks the two headers; only the first 54 bytes are looked at.
std::optional<Headers> readHeaders(const QByteArray &file)
{
    if (file.size() < headersSize)
        return std::nullopt;
    const auto *fileHeader = reinterpret_cast<const uchar *>(file.constData());
    const uchar *infoHeader = fileHeader + fileHeaderSize;

    const qint64 pixelOffset = get4(fileHeader + 10);        // bfOffBits
    const qint64 infoSize = get4(infoHeader + 0);            // biSize
    const qint64 width = qint32(get4(infoHeader + 4));       // biWidth
    const qint64 height = qint32(get4(infoHeader + 8));      // biHeight: < 0 for top row first
    const quint16 planes = get2(infoHeader + 12);            // biPlanes
    const quint16 bitsPerPixel = get2(infoHeader + 14);      // biBitCount
    const quint32 compression = get4(infoHeader + 16);       // biCompression

    if (fileHeader[0] != 'B' || fileHeader[1] != 'M')
        return std::nullopt;
    // Later header versions (V4, V5) begin with the same 40 bytes.
    if (infoSize < infoHeaderSize || pixelOffset < fileHeaderSize + infoSize)
        return std::nullopt;
    if (planes != 1 || !isSupportedDepth(bitsPerPixel) || compression != biRgb)
        return std::nullopt;
    const qint64 rows = height < 0 ? -height : height;
    if (width <= 0 || rows <= 0 || rows > std::numeric_limits<int>::max())
        return std::nullopt;

    return Headers{int(width), int(rows), height > 0, bitsPerPixel, pixelOffset,
                   strideOf(width, bitsPerPixel)};
}

} // namespace

BitmapFileSink::BitmapFileSink(const QString &fileName, int bitsPerPixel)
    : m_fileName(fileName)
    // e.g. a 30-bit screen: the usual true-colour depth
    , m_bitsPerPixel(isSupportedDepth(bitsPerPixel) ? bitsPerPixel : 32)
{
}

BitmapFileSink::~BitmapFileSink() = default;

void BitmapFileSink::begin(int width, int height)
{
    if (width > 0 && height > 0) {
        m_stride = strideOf(width, m_bitsPerPixel);
        if (headersSize + m_stride * height > std::numeric_limits<quint32>::max())
            throw outOfSystemResources(); // beyond what bfSize can state
    }
    m_file = std::make_unique<OutputFile>(m_fileName);
    if (width <= 0 || height <= 0)
        return; // a picture without pixels: the file stays empty
    m_width = width;
    m_height = height;
    uchar headers[headersSize] = {};
    fillHeaders(headers, width, height, m_bitsPerPixel, quint32(m_stride * height));
    m_file->writeAt(0, headers, headersSize);
}

// Rows top to top + count - 1 are the file's bytes from the one of the
// lowest, the rows being stored bottom row first. Each row is packed where it
// lies, its padding zeroed, and all go out in one write from there, the last
// row first.
void BitmapFileSink::strip(int, int top, QImage &pixels)
{
    const RowPacker pack = packerFor(m_bitsPerPixel);
    const qint64 used = (qint64(m_width) * m_bitsPerPixel + 7) / 8;
    std::vector<iovec> rows(size_t(pixels.height()));
    for (int y = 0; y < pixels.height(); ++y) {
        uchar *row = pixels.scanLine(y);
        // A packed pixel is no larger than the pixel, so packing forwards
        // never overwrites a pixel still to be read.
        pack(reinterpret_cast<const QRgb *>(row), m_width, row);
        std::fill(row + used, row + m_stride, uchar(0));
        rows[size_t(pixels.height() - 1 - y)] = {row, size_t(m_stride)};
    }
    const qint64 offset = headersSize + (qint64(m_height) - top - pixels.height()) * m_stride;
    m_file->writeAt(offset, std::move(rows));
}

void BitmapFileSink::finish()
{
    m_file->commit();
}

void writeBitmapFile(const QString &fileName, const QImage &image, int bitsPerPixel)
{
    BitmapFileSink sink(fileName, bitsPerPixel);
    if (image.isNull()) {
        sink.begin(0, 0);
        sink.finish();
        return;
    }
    sink.begin(image.width(), image.height());
    // A shallow copy when the picture already is Format_RGB32.
    QImage picture = image.convertToFormat(QImage::Format_RGB32);
    if (picture.isNull())
        throw outOfSystemResources();
    sink.strip(0, 0, picture);
    sink.finish();
}

std::optional<BitmapView> parseBitmap(const QByteArray &file)
{
    const std::optional<Headers> headers = readHeaders(file);
    if (!headers)
        return std::nullopt;
    // The pixel rows must lie within the bytes; divided, so nothing overflows.
    const qint64 available = file.size() - headers->pixelOffset;
    if (available < 0 || headers->rows > available / headers->stride)
        return std::nullopt;

    BitmapView view;
    view.width = headers->width;
    view.height = headers->rows;
    view.bitsPerPixel = headers->bitsPerPixel;
    view.bits = reinterpret_cast<const uchar *>(file.constData()) + headers->pixelOffset;
    view.stride = qsizetype(headers->stride);
    view.bottomUp = headers->bottomUp;
    return view;
}

std::optional<QSize> bitmapSize(const QByteArray &file)
{
    const std::optional<Headers> headers = readHeaders(file);
    if (!headers)
        return std::nullopt;
    return QSize(headers->width, headers->rows);
}

} // namespace parvenor
