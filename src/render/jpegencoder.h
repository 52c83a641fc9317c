#pragma once

#include "render/bitmapfile.h"

#include <QByteArray>
#include <QSize>

#include <memory>

namespace parvenor {

// Whether libjpeg can encode a picture of this size: at most 65,500 pixels
// wide and high.
bool fitsJpeg(QSize size);

// The message code libjpeg gives a picture it cannot encode for its size.
int jpegTooBigCode();

// Raises the error libjpeg itself gives ("JPEG error #41") for a picture wider
// or higher than it can encode, so that such a picture is refused before any
// work is done on its pixels.
void checkJpegSize(QSize size);

// Encodes the rows of bitmap with libjpeg as a baseline JFIF file (4:2:0,
// standard Huffman tables, floating-point DCT) at the given quality. The rows
// are handed to libjpeg as they are stored, in blue-green-red order; 16-bit
// rows are widened one at a time. Raises "JPEG error #<code>" with libjpeg's
// message code when libjpeg stops, and "Out of memory while expanding memory
// stream" when the encoded data cannot grow.
QByteArray encodeJpeg(const BitmapView &bitmap, int quality);

struct JpegJob;

// The same encoding fed rows as they come: the rows of the picture, top row
// first, in as many pieces as wanted. Raises the errors encodeJpeg raises.
class JpegEncoder
{
public:
    JpegEncoder(int width, int height, int bitsPerPixel, int quality);
    ~JpegEncoder();

    JpegEncoder(const JpegEncoder &) = delete;
    JpegEncoder &operator=(const JpegEncoder &) = delete;

    void write(const BitmapView &rows);
    QByteArray finish();

private:
    [[noreturn]] void fail();

    std::unique_ptr<JpegJob> m_job;
    QByteArray m_data;
};

} // namespace parvenor
