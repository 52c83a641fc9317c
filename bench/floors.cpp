/*
 * Times the reference work behind a click: filling a picture white and writing a file, or
 * compressing an existing bitmap's pixels in memory. The two public fill functions share one
 * routine and differ in whether the picture itself or ready-made bytes go to disk. Both kinds of
 * run keep the same order: reset the peak, read the resident size, start the clock, work, then
 * read clock and peak. Files that cannot be opened, written or recognised end the run with a
 * std::runtime_error.
 */
#include "floors.h"

#include "system.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <jpeglib.h>
#include <memory>
#include <stdexcept>

namespace bench {

namespace {

constexpr qint64 writeChunk = 8 << 20;

std::array<uchar, 54> bitmapHeaders(QSize size)
{
    // The header's size fields hold 32 bits, so width × height × 4 + 54 has to stay below 2^32. A
    // picture of 100 by 50 gives 20,000 here and a file size of 20,054.
    const quint32 imageSize = quint32(size.width()) * quint32(size.height()) * 4;
    std::array<uchar, 54> h{};
    h[0] = 'B';
    h[1] = 'M';
    qToLittleEndian<quint32>(54 + imageSize, h.data() + 2);
    qToLittleEndian<quint32>(54, h.data() + 10);
    qToLittleEndian<quint32>(40, h.data() + 14);
    qToLittleEndian<qint32>(size.width(), h.data() + 18);
    // A positive height means the bottom row comes first, the order encodeJpeg expects.
    qToLittleEndian<qint32>(size.height(), h.data() + 22);
    qToLittleEndian<quint16>(1, h.data() + 26);
    qToLittleEndian<quint16>(32, h.data() + 28);
    qToLittleEndian<quint32>(imageSize, h.data() + 34);
    return h;
}

// write may take fewer bytes than it is offered, so the loop goes on from where the last call
// stopped. A size of 0 succeeds without a call.
bool writeAll(int fd, const uchar *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(std::min(size, writeChunk)));
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// The picture filled white, then either the bitmap of it or bytes.
FloorRun fillAndWrite(QSize size, const QByteArray *bytes, const QString &fileName)
{
    const QByteArray name = QFile::encodeName(fileName);
    ::unlink(name.constData());
    settleDisk();
    // Freed heap pages still resident would be reused by the picture and hide part of its memory.
    malloc_trim(0);
    const qint64 pixels = qint64(size.width()) * size.height();

    resetPeakResident();
    const qint64 before = residentBytes();
    QElapsedTimer timer;
    timer.start();

    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + name.toStdString());
    if (pixels > 0) {
        // new without parentheses leaves the pixels unset, so the fill below is the first to touch
        // them and the memory is written once.
        std::unique_ptr<quint32[]> picture(new quint32[size_t(pixels)]);
        std::fill_n(picture.get(), pixels, 0x00ffffffu); // white: blue, green, red, 0
        // The pixels are not written after bytes: the compiler must fill them all the same.
        asm volatile("" : : "r"(picture.get()) : "memory");
        const auto headers = bitmapHeaders(size);
        const bool written = bytes
            ? writeAll(fd, reinterpret_cast<const uchar *>(bytes->constData()), bytes->size())
            : writeAll(fd, headers.data(), qint64(headers.size()))
                && writeAll(fd, reinterpret_cast<const uchar *>(picture.get()), pixels * 4);
        if (!written)
            throw std::runtime_error("cannot write " + name.toStdString());
    }
    ::close(fd);

    FloorRun run;
    // Read after the close, so that counts too. The picture is already freed, but the peak still
    // includes it.
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.peakOverStart = peakResidentBytes() - before;
    return run;
}

} // namespace

FloorRun fillAndWriteBitmap(QSize size, const QString &fileName)
{
    return fillAndWrite(size, nullptr, fileName);
}

FloorRun fillAndWriteBytes(QSize size, const QByteArray &file, const QString &fileName)
{
    return fillAndWrite(size, &file, fileName);
}

FloorRun encodeJpeg(const QString &bitmapFile, QByteArray *jpeg)
{
    QFile file(bitmapFile);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + bitmapFile.toStdString());
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 54 || !bytes.startsWith("BM"))
        throw std::runtime_error(bitmapFile.toStdString() + " is no bitmap");
    const auto *headers = reinterpret_cast<const uchar *>(bytes.constData());
    const int width = qFromLittleEndian<qint32>(headers + 18);
    const int height = qFromLittleEndian<qint32>(headers + 22);
    const quint32 offset = qFromLittleEndian<quint32>(headers + 10);
    if (qFromLittleEndian<quint16>(headers + 28) != 32 || height <= 0
        || bytes.size() < qint64(offset) + qint64(width) * height * 4)
        throw std::runtime_error(bitmapFile.toStdString() + " is no 32-bit bottom-up bitmap");
    const uchar *pixels = headers + offset;

    resetPeakResident();
    const qint64 before = residentBytes();
    QElapsedTimer timer;
    timer.start();

    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // libjpeg's standard handler ends the process on a fatal error, which is why no call below is
    // checked.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    // Starting from null and 0, jpeg_mem_dest allocates and grows the buffer itself; it belongs to
    // this function until the free below.
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 4;
    // Has to be set before jpeg_set_defaults, which derives the file's colour space from it. The
    // DCT method comes after, or the defaults would replace it.
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    cinfo.dct_method = JDCT_FLOAT;
    jpeg_set_quality(&cinfo, 75, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const qint64 stride = qint64(width) * 4;
    // jpeg_write_scanlines advances next_scanline. With a height of 3, scanlines 0, 1 and 2 read
    // stored rows 2, 1 and 0.
    while (cinfo.next_scanline < cinfo.image_height) {
        // The file stores the bottom row first; the JPEG starts at the top.
        auto row = const_cast<JSAMPROW>(pixels + stride * (height - 1 - qint64(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);

    FloorRun run;
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.peakOverStart = peakResidentBytes() - before;
    if (jpeg)
        *jpeg = QByteArray(reinterpret_cast<const char *>(out), qsizetype(outSize));
    free(out);
    return run;
}

} // namespace bench
