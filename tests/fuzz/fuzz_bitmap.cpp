// Fuzz target: the bitmap reader of the JPEG step. Any bytes may stand in the
// intermediate file, since another program may have changed it between the two
// steps. The reader must refuse what it does not understand, never point
// outside the bytes, and the JPEG step must turn whatever it accepts into a
// JPEG or one of its own errors.

#include "platform/error.h"
#include "render/bitmapfile.h"
#include "render/jpegencoder.h"

#include "fuzzcheck.h"

#include <cstddef>
#include <cstdint>

using namespace parvenor;

namespace {

// Larger pictures are only checked for their bounds, not encoded, so that one
// input stays fast. The reader's work does not depend on the area.
constexpr qint64 maxEncodedPixels = 256 * 256;

// Every stored row lies within the bytes; its first and last pixel bytes are
// read, so AddressSanitizer sees any row placed outside them.
void checkRows(const BitmapView &view, const QByteArray &file)
{
    const auto *begin = reinterpret_cast<const uchar *>(file.constData());
    const qint64 rowBytes = qint64(view.width) * view.bitsPerPixel / 8;
    FUZZ_REQUIRE(view.stride >= rowBytes && view.stride % 4 == 0);
    unsigned sum = 0;
    for (int y = 0; y < view.height; ++y) {
        const uchar *row = view.row(y);
        const qint64 offset = row - begin;
        FUZZ_REQUIRE(offset >= 0 && offset + rowBytes <= file.size());
        sum += row[0] + row[rowBytes - 1];
    }
    // Keeps the reads from being optimised away.
    volatile unsigned sink = sum;
    (void)sink;
}

// The two ways the JPEG step reads the headers agree.
void checkSizeAgrees(const BitmapView &view, const QByteArray &file)
{
    const std::optional<QSize> size = bitmapSize(file.left(bitmapHeadersSize));
    FUZZ_REQUIRE(size && *size == QSize(view.width, view.height));
}

void encode(const BitmapView &view)
{
    try {
        checkJpegSize(QSize(view.width, view.height));
        if (qint64(view.width) * view.height > maxEncodedPixels)
            return;
        const QByteArray jpeg = encodeJpeg(view, 75);
        FUZZ_REQUIRE(jpeg.startsWith("\xff\xd8") && jpeg.endsWith("\xff\xd9"));
    } catch (const Error &) {
        // One of the step's own errors, shown to the user.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Borrowed, not copied: a read past the end is a read past libFuzzer's
    // exactly sized buffer.
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<BitmapView> view = parseBitmap(file);
    if (!view)
        return 0;
    FUZZ_REQUIRE(view->width > 0 && view->height > 0);
    FUZZ_REQUIRE(view->bitsPerPixel == 16 || view->bitsPerPixel == 24 || view->bitsPerPixel == 32);
    checkSizeAgrees(*view, file);
    checkRows(*view, file);
    encode(*view);
    return 0;
}
