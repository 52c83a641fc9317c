/*
 * Turns one picture into a PNG file in memory by many routes, so that compressors and writers can
 * be compared on the same pixels. makeScanlines makes rows of palette indices, or of RGB where 256
 * colours are not enough; the writers take these rows or the picture itself and return the file's
 * bytes, and compareDecoded checks such a file against the picture. The strip writers share
 * writeInStrips, which compresses parts on a Threads pool and joins them into one zlib stream for
 * pngFile to wrap in chunks. Each row carries its filter byte in front, and the libspng and libpng
 * routes step over it.
 */
#include "pngwriters.h"

#include "render/deflatestrip.h"
#include "render/pngfile.h"
#include "render/stripcolours.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QSemaphore>

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <png.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace bench::png {

namespace {

constexpr quint32 pixelsPerMetre = 3780; // 96 dpi

// PNG wants its numbers with the highest byte first: 3780 is 0x0ec4 and goes out as 00 00 0e c4.
void put32(Bytes &out, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uchar(value >> shift));
}

// The length counts the data alone, while the CRC runs over type and data. That is why start lies
// behind the length and the CRC takes size + 4 bytes. IEND passes no data at all: length 0, and a
// CRC over its four letters.
void appendChunk(Bytes &out, const char *type, const uchar *data, size_t size)
{
    put32(out, quint32(size));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    put32(out, quint32(crc32(0, out.data() + start, uInt(size + 4))));
}

// A file of our own making: signature, IHDR, PLTE, pHYs, then each piece of
// the zlib stream as one IDAT chunk, and IEND.
Bytes pngFile(const Scanlines &rows, const std::vector<Bytes> &pieces)
{
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    put32(header, quint32(rows.width));
    put32(header, quint32(rows.height));
    header.insert(header.end(), {8, uchar(rows.indexed() ? 3 : 2), 0, 0, 0});
    appendChunk(out, "IHDR", header.data(), header.size());
    if (rows.indexed()) {
        Bytes palette;
        for (const QRgb c : rows.palette)
            palette.insert(palette.end(), {uchar(qRed(c)), uchar(qGreen(c)), uchar(qBlue(c))});
        appendChunk(out, "PLTE", palette.data(), palette.size());
    }
    Bytes density;
    put32(density, pixelsPerMetre);
    put32(density, pixelsPerMetre);
    density.push_back(1); // per metre
    appendChunk(out, "pHYs", density.data(), density.size());
    // PNG lets the zlib stream be cut anywhere between IDAT chunks, so the strips need not be
    // joined in a buffer of their own first.
    for (const Bytes &piece : pieces)
        appendChunk(out, "IDAT", piece.data(), piece.size());
    appendChunk(out, "IEND", nullptr, 0);
    return out;
}

// --- Compressing strips ----------------------------------------------------

// Each strip's rows compressed on their own as raw deflate data that ends on
// a byte boundary without a final block, with the Adler-32 of its bytes.
struct Strip
{
    Bytes deflated;
    quint32 adler = 1;
    size_t rawBytes = 0;
};

using StripCompressor = std::function<Strip(const uchar *data, size_t size)>;

// The strips joined into one zlib stream: a header in front of the first,
// an empty final block and the combined checksum after the last.
Bytes writeInStrips(const Scanlines &rows, int strips, Threads &threads, const StripCompressor &compress)
{
    // Sized beforehand, so that each job writes to its own element and needs no lock. strips must
    // be at least 1, as pieces.front() below needs a piece.
    std::vector<Strip> parts(static_cast<size_t>(strips));
    threads.run(strips, [&](int k) {
        // Neighbouring strips meet without gap or overlap: 10 rows in 3 strips give rows 0 to 2, 3
        // to 5 and 6 to 9. The product is taken in 64 bits.
        const qint64 top = qint64(rows.height) * k / strips;
        const qint64 bottom = qint64(rows.height) * (k + 1) / strips;
        parts[size_t(k)] = compress(rows.row(int(top)), size_t((bottom - top) * rows.rowBytes));
    });
    std::vector<Bytes> pieces;
    quint32 adler = 1;
    for (Strip &part : parts) {
        // Joined in picture order, since the checksum of the whole depends on the order of its
        // parts. Which thread finished first plays no part.
        adler = quint32(adler32_combine(adler, part.adler, z_off_t(part.rawBytes)));
        pieces.push_back(std::move(part.deflated));
    }
    pieces.front().insert(pieces.front().begin(), {0x78, 0x01}); // deflate, 32 KiB window, fastest
    // The strips have no final block, so the stream is closed here. 0x03 sets the final bit and
    // the fixed code type; the end code is seven zero bits, which run on into the second byte.
    Bytes tail = {0x03, 0x00};                                  // a final block of nothing
    put32(tail, adler);
    pieces.push_back(std::move(tail));
    return pngFile(rows, pieces);
}

// A strip through zlib at a level and strategy; its sync flush ends on a
// byte boundary by itself.
Strip zlibStrip(const uchar *data, size_t size, int level, int strategy)
{
    Strip strip{{}, quint32(adler32(1, data, uInt(size))), size};
    z_stream stream{};
    // -15 asks for raw deflate data with the full 32 KiB window. A zlib header and checksum in
    // each strip would break the joined stream, which gets one of each from writeInStrips.
    deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy);
    strip.deflated.resize(deflateBound(&stream, uLong(size)) + 16);
    stream.next_in = const_cast<uchar *>(data);
    stream.avail_in = uInt(size);
    stream.next_out = strip.deflated.data();
    stream.avail_out = uInt(strip.deflated.size());
    deflate(&stream, Z_SYNC_FLUSH);
    strip.deflated.resize(stream.total_out);
    deflateEnd(&stream);
    return strip;
}

// zlib's fastest level.
Strip zlibFastStrip(const uchar *data, size_t size)
{
    return zlibStrip(data, size, 1, Z_DEFAULT_STRATEGY);
}

// zlib's level 6 with the strategy for filtered data, which suits palette
// indices of text.
Strip zlibFilteredStrip(const uchar *data, size_t size)
{
    return zlibStrip(data, size, 6, Z_FILTERED);
}

// ISA-L as the program called it until libdeflate: stateless, a full flush,
// no end of stream.
template<int level>
Strip isalStrip(const uchar *data, size_t size)
{
    Strip strip{{}, isal_adler32(1, data, size), size};
    // One work buffer for each thread, kept from strip to strip. Each level's instance of the
    // template has its own, so its size fits the level.
    thread_local Bytes levelBuffer(level == 1 ? ISAL_DEF_LVL1_DEFAULT : ISAL_DEF_LVL3_DEFAULT);
    isal_zstream stream;
    isal_deflate_stateless_init(&stream);
    stream.level = level;
    stream.level_buf = levelBuffer.data();
    stream.level_buf_size = quint32(levelBuffer.size());
    stream.flush = FULL_FLUSH;
    stream.end_of_stream = 0;
    // Room for data that does not shrink: a strip of 1 MiB gets 128 + 64 bytes more than its own
    // size. The whole strip goes through in one call with no second try, so output that does not
    // fit ends in the exception.
    strip.deflated.resize(size + size / 8192 + 64);
    stream.next_in = const_cast<uchar *>(data);
    stream.avail_in = quint32(size);
    stream.next_out = strip.deflated.data();
    stream.avail_out = quint32(strip.deflated.size());
    if (isal_deflate_stateless(&stream) != COMP_OK)
        throw std::runtime_error("ISA-L could not compress a strip");
    strip.deflated.resize(stream.total_out);
    return strip;
}

// libdeflate always ends its data with a final block and knows no flush. To
// join strips, zlib's inflate walks the blocks (stopping after each, as zlib's
// gzjoin example does), the last block's final bit is cleared, and an empty
// stored block brings the end to a byte boundary: a pass over every byte
// again.
template<int level>
Strip libdeflateStrip(const uchar *data, size_t size)
{
    Strip strip{{}, quint32(libdeflate_adler32(1, data, size)), size};
    thread_local std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor *)> compressor(
        libdeflate_alloc_compressor(level), libdeflate_free_compressor);
    Bytes &out = strip.deflated;
    out.resize(libdeflate_deflate_compress_bound(compressor.get(), size) + 8);
    out.resize(libdeflate_deflate_compress(compressor.get(), data, size, out.data(), out.size()));

    z_stream stream{};
    inflateInit2(&stream, -15);
    // The inflated bytes are of no interest, just where the blocks begin, so each round writes
    // over the last. inflate keeps its own window for references to earlier bytes.
    thread_local Bytes discard(1 << 16);
    stream.next_in = out.data();
    stream.avail_in = uInt(out.size());
    // The start values already hold for a stream of one block, whose header is at the very
    // beginning.
    size_t headerByte = 0; // where the last block's header starts
    int headerBit = 0;
    for (;;) {
        stream.next_out = discard.data();
        stream.avail_out = uInt(discard.size());
        if (inflate(&stream, Z_BLOCK) != Z_OK)
            throw std::runtime_error("libdeflate's data does not inflate");
        // After the last block's end code, before inflate drops the bits up
        // to the byte boundary.
        if ((stream.data_type & 128) && (stream.data_type & 64))
            break;
        // A block has ended that is not the last, so the next header starts here. data_type & 7
        // gives the bits not yet used in the last byte read. Deflate fills bytes from the low end:
        // with 3 unused, the header begins in that byte at bit 5; with none, at bit 0 of the byte
        // at next_in.
        if (stream.data_type & 128) {
            const int unused = stream.data_type & 7;
            headerByte = size_t(stream.next_in - out.data()) - (unused ? 1 : 0);
            headerBit = unused ? 8 - unused : 0;
        }
    }
    const int unused = stream.data_type & 7;
    inflateEnd(&stream);
    // A block's first header bit says whether it is the last one. Left set, it would make a
    // decoder stop here and miss the strips that follow.
    out[headerByte] &= uchar(~(1u << headerBit));
    // Zero bits make the header of a stored block, whose length 0 and its complement follow at the
    // next byte boundary. With 3 bits unused, the mask 0x1f keeps the five in use and the header
    // just fits; with 2, its third bit needs one more byte. With none unused the strip ends on a
    // boundary already.
    if (unused) {
        out.back() &= uchar(0xff >> unused);
        if (unused < 3)
            out.push_back(0); // the stored block's 3 header bits spill over
        out.insert(out.end(), {0x00, 0x00, 0xff, 0xff});
    }
    return strip;
}

// The program's way: libdeflate's level 6, the last block found by walking
// the codes.
Strip programStrip(const uchar *data, size_t size)
{
    Strip strip{{}, parvenor::adler32Of(data, size), size};
    thread_local parvenor::StripDeflater deflater;
    deflater.deflate(data, size, strip.deflated);
    return strip;
}

// --- Whole pictures ------------------------------------------------------

Bytes zlibWhole(const Scanlines &rows)
{
    // deflateInit has zlib write header and checksum itself, so the result goes to pngFile as a
    // single piece. deflateBound makes the buffer large enough for one call with Z_FINISH.
    z_stream stream{};
    deflateInit(&stream, 1);
    Bytes z(deflateBound(&stream, uLong(rows.bytes.size())));
    stream.next_in = const_cast<uchar *>(rows.bytes.data());
    stream.avail_in = uInt(rows.bytes.size());
    stream.next_out = z.data();
    stream.avail_out = uInt(z.size());
    deflate(&stream, Z_FINISH);
    z.resize(stream.total_out);
    deflateEnd(&stream);
    return pngFile(rows, {z});
}

Bytes libdeflateWhole(const Scanlines &rows)
{
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(1);
    Bytes z(libdeflate_zlib_compress_bound(compressor, rows.bytes.size()));
    z.resize(libdeflate_zlib_compress(compressor, rows.bytes.data(), rows.bytes.size(), z.data(), z.size()));
    libdeflate_free_compressor(compressor);
    return pngFile(rows, {z});
}

// libspng and libpng take the rows without their filter byte and filter
// them themselves: here with "none", as the program does.
Bytes viaLibspng(const Scanlines &rows)
{
    spng_ctx *ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 1);
    spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE);
    spng_ihdr ihdr{quint32(rows.width), quint32(rows.height), 8,
                   uchar(rows.indexed() ? SPNG_COLOR_TYPE_INDEXED : SPNG_COLOR_TYPE_TRUECOLOR), 0, 0, 0};
    spng_set_ihdr(ctx, &ihdr);
    if (rows.indexed()) {
        spng_plte plte{};
        plte.n_entries = quint32(rows.palette.size());
        for (size_t i = 0; i < rows.palette.size(); ++i)
            plte.entries[i] = {uchar(qRed(rows.palette[i])), uchar(qGreen(rows.palette[i])),
                               uchar(qBlue(rows.palette[i])), 0};
        spng_set_plte(ctx, &plte);
    }
    spng_phys phys{pixelsPerMetre, pixelsPerMetre, 1};
    spng_set_phys(ctx, &phys);
    // Passes no pixels yet: progressive encoding just starts here, the rows follow one by one, and
    // the finalize flag has the file closed after the last row.
    int error = spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    // The + 1 and - 1 step over the filter byte in front of each row. While rows are still to come
    // a call returns 0; the last returns SPNG_EOI, so that is the value of success below.
    for (int y = 0; y < rows.height && !error; ++y)
        error = spng_encode_row(ctx, rows.row(y) + 1, size_t(rows.rowBytes - 1));
    if (error != SPNG_EOI)
        throw std::runtime_error(std::string("libspng: ") + spng_strerror(error));
    size_t size = 0;
    // With this call the buffer passes to the caller, hence the free() after copying it.
    auto *data = static_cast<uchar *>(spng_get_png_buffer(ctx, &size, &error));
    Bytes file(data, data + size);
    free(data);
    spng_ctx_free(ctx);
    return file;
}

void appendToBytes(png_structp png, png_bytep data, png_size_t size)
{
    auto *out = static_cast<Bytes *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

Bytes viaLibpng(const Scanlines &rows)
{
    Bytes file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng failed");
    }
    png_set_write_fn(png, &file, appendToBytes, nullptr);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, quint32(rows.width), quint32(rows.height), 8,
                 rows.indexed() ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    std::vector<png_color> colours;
    for (const QRgb c : rows.palette)
        colours.push_back({png_byte(qRed(c)), png_byte(qGreen(c)), png_byte(qBlue(c))});
    if (rows.indexed())
        png_set_PLTE(png, info, colours.data(), int(colours.size()));
    png_set_pHYs(png, info, pixelsPerMetre, pixelsPerMetre, PNG_RESOLUTION_METER);
    // Writes the chunks in front of the pixels, so header, palette and density have to be set by
    // now.
    png_write_info(png, info);
    for (int y = 0; y < rows.height; ++y)
        png_write_row(png, rows.row(y) + 1);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}

Bytes viaQt(const QImage &picture, int quality)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(quality);
    if (!writer.write(picture))
        throw std::runtime_error("Qt's writer failed: " + writer.errorString().toStdString());
    return Bytes(data.begin(), data.end());
}

Bytes readFile(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + name.toStdString());
    const QByteArray data = file.readAll();
    return Bytes(data.begin(), data.end());
}

} // namespace

// An expiry of -1 keeps idle threads alive, and with them the thread_local buffers and compressors
// above, so later runs on the pool need not set them up again.
Threads::Threads(int count)
    : m_count(count)
{
    m_pool.setMaxThreadCount(count);
    m_pool.setExpiryTimeout(-1);
}

// Blocks until every job has run. Each worker draws the next job number from a shared counter, so
// a thread with quick jobs takes more of them. There are no more workers than jobs: 4 jobs on 16
// threads start 4.
void Threads::run(int jobs, const std::function<void(int)> &job)
{
    std::atomic<int> next{0};
    const int workers = std::min(jobs, m_count);
    QSemaphore done;
    for (int i = 0; i < workers; ++i) {
        m_pool.start([&] {
            for (int k; (k = next++) < jobs;)
                job(k);
            done.release();
        });
    }
    // The workers hold references to next, done and job, which may end with this call, so it has
    // to wait for one release from each of them.
    done.acquire(workers);
}

// Tries a palette first and falls back to RGB rows when the picture has more than 256 colours.
// Each strip collects its colours without locks, and the palettes are merged afterwards. The
// picture has to hold 32-bit pixels, as its lines are read as QRgb. Each row begins with filter
// byte 0, meaning unfiltered.
Scanlines makeScanlines(const QImage &picture, int strips, Threads &threads)
{
    Scanlines rows;
    rows.width = picture.width();
    rows.height = picture.height();
    rows.rowBytes = 1 + qsizetype(rows.width);
    rows.bytes.resize(size_t(rows.rowBytes * rows.height));
    const auto rowsOf = [&](int k) {
        return std::pair{int(qint64(rows.height) * k / strips), int(qint64(rows.height) * (k + 1) / strips)};
    };

    // Each strip with its own palette; a run of one colour is looked up once.
    std::vector<parvenor::StripColours> colours(static_cast<size_t>(strips));
    // Shared by the strips: once one has too many colours, the others stop at their next row.
    std::atomic<bool> tooMany{false};
    threads.run(strips, [&](int k) {
        const auto [top, bottom] = rowsOf(k);
        for (int y = top; y < bottom && !tooMany; ++y) {
            const auto *in = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
            uchar *out = rows.bytes.data() + rows.rowBytes * y;
            *out++ = 0;
            // Differs from the first pixel whatever its colour, so the first pixel of each row is
            // looked up.
            QRgb last = in[0] ^ 1;
            int index = 0;
            for (int x = 0; x < rows.width; ++x) {
                if (in[x] != last) {
                    last = in[x];
                    if ((index = colours[size_t(k)].indexOf(last)) < 0) {
                        tooMany = true;
                        return;
                    }
                }
                out[x] = uchar(index);
            }
        }
    });

    // The palettes joined in strip order, and each strip's indices turned into the picture's.
    std::vector<std::array<uchar, 256>> remap(static_cast<size_t>(strips));
    // If strip 0 has white and black and strip 1 has white and red, the palette becomes white,
    // black, red, and strip 1's indices 0 and 1 turn into 0 and 2. The result does not depend on
    // which thread was quicker.
    for (int k = 0; k < strips && !tooMany; ++k) {
        const std::vector<QRgb> &own = colours[size_t(k)].colours();
        for (size_t i = 0; i < own.size() && !tooMany; ++i) {
            auto at = std::find(rows.palette.begin(), rows.palette.end(), own[i]);
            if (at == rows.palette.end()) {
                // True at the 257th colour. That colour is still added and its index wraps to 0,
                // but both loops then stop and the palette is thrown away below.
                tooMany = rows.palette.size() == 256;
                rows.palette.push_back(own[i]);
                at = rows.palette.end() - 1;
            }
            remap[size_t(k)][i] = uchar(at - rows.palette.begin());
        }
    }
    if (!tooMany) {
        threads.run(strips, [&](int k) {
            const auto [top, bottom] = rowsOf(k);
            for (uchar *b = rows.bytes.data() + rows.rowBytes * top; b < rows.bytes.data() + rows.rowBytes * bottom;
                 b += rows.rowBytes)
                std::transform(b + 1, b + rows.rowBytes, b + 1, [&](uchar i) { return remap[size_t(k)][i]; });
        });
        return rows;
    }

    rows.palette.clear();
    rows.rowBytes = 1 + 3 * qsizetype(rows.width);
    // Sets every byte to 0 and with that the filter bytes, which is why out begins one byte into
    // the row below.
    rows.bytes.assign(size_t(rows.rowBytes * rows.height), 0);
    threads.run(strips, [&](int k) {
        const auto [top, bottom] = rowsOf(k);
        for (int y = top; y < bottom; ++y) {
            const auto *in = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
            uchar *out = rows.bytes.data() + rows.rowBytes * y + 1;
            for (int x = 0; x < rows.width; ++x)
                out[3 * x] = uchar(qRed(in[x])), out[3 * x + 1] = uchar(qGreen(in[x])), out[3 * x + 2] = uchar(qBlue(in[x]));
        }
    });
    return rows;
}

QList<Writer> writers()
{
    const auto single = [](Bytes (*write)(const Scanlines &)) {
        return [write](const QImage &, const Scanlines &rows, int, Threads &) { return write(rows); };
    };
    // One strip is one job, and so one worker: that is how the one-thread entry shares the strip
    // code.
    const auto inStrips = [](Strip (*compress)(const uchar *, size_t), bool oneThread) {
        return [compress, oneThread](const QImage &, const Scanlines &rows, int strips, Threads &threads) {
            return writeInStrips(rows, oneThread ? 1 : strips, threads, compress);
        };
    };
    const auto qt = [](int quality, bool indexed) {
        return [quality, indexed](const QImage &picture, const Scanlines &rows, int, Threads &) {
            if (!indexed || !rows.indexed())
                return viaQt(picture, quality);
            // The table holds all the colours of the picture the rows were made from, so the
            // conversion has nothing to approximate.
            const QList<QRgb> table(rows.palette.begin(), rows.palette.end());
            return viaQt(picture.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither), quality);
        };
    };
    return {
        {QStringLiteral("libspng, level 1, one thread"), true, false, single(viaLibspng)},
        {QStringLiteral("libpng, level 1, one thread"), true, true, single(viaLibpng)},
        {QStringLiteral("zlib, level 1, one thread"), true, false, single(zlibWhole)},
        {QStringLiteral("zlib, level 1, strips on the threads (sync flush)"), true, false, inStrips(zlibFastStrip, false)},
        {QStringLiteral("libdeflate, level 1, one thread"), true, false, single(libdeflateWhole)},
        {QStringLiteral("zlib, level 6, filtered strategy, strips on the threads (sync flush)"), true, false,
         inStrips(zlibFilteredStrip, false)},
        {QStringLiteral("libdeflate, level 1, strips on the threads, joined by an inflate pass"), true, false,
         inStrips(libdeflateStrip<1>, false)},
        {QStringLiteral("libdeflate, level 6, strips on the threads, joined by an inflate pass"), true, false,
         inStrips(libdeflateStrip<6>, false)},
        {QStringLiteral("libdeflate, level 6, strips on the threads, joined by walking the codes, the program's way"),
         true, false, inStrips(programStrip, false)},
        {QStringLiteral("ISA-L, level 1, one thread"), true, false, inStrips(isalStrip<1>, true)},
        {QStringLiteral("ISA-L, level 1, strips on the threads (full flush), the program's way until now"), true,
         false, inStrips(isalStrip<1>, false)},
        {QStringLiteral("ISA-L, level 3, strips on the threads (full flush)"), true, false, inStrips(isalStrip<3>, false)},
        {QStringLiteral("the program's writePngFile: palette and libdeflate on one thread, to a file"), false, false,
         [](const QImage &picture, const Scanlines &, int, Threads &) {
             // This writer takes a file name, so the bytes are read back and the file is removed,
             // both within the writer's own call.
             parvenor::writePngFile(QStringLiteral("writer.png"), picture, 32);
             Bytes file = readFile(QStringLiteral("writer.png"));
             QFile::remove(QStringLiteral("writer.png"));
             return file;
         }},
        {QStringLiteral("Qt's QImageWriter, 32-bit picture, default quality (zlib level 6)"), false, true, qt(-1, false)},
        {QStringLiteral("Qt's QImageWriter, 32-bit picture, quality 80 (zlib level 1)"), false, true, qt(80, false)},
        {QStringLiteral("Qt's QImageWriter, converted to Indexed8 with the palette, quality 80"), false, true,
         qt(80, true)},
    };
}

// Returns an empty string when the decoded colours match, else the first reason found. withLibpng
// picks the decoder, so that a file need not be read by the library that wrote it. Alpha is not
// compared.
QString compareDecoded(const Bytes &file, const QImage &picture, bool withLibpng)
{
    const int width = picture.width();
    const int height = picture.height();
    Bytes rgb;
    if (withLibpng) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
            return QStringLiteral("libpng: ") + QString::fromLatin1(image.message);
        image.format = PNG_FORMAT_RGB;
        // Checked before any pixels are read, because the comparison below relies on rgb having
        // the picture's size. The image has to be freed by hand here, as reading stops between
        // begin and finish.
        if (int(image.width) != width || int(image.height) != height) {
            png_image_free(&image);
            return QStringLiteral("libpng: another size");
        }
        rgb.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
            return QStringLiteral("libpng: ") + QString::fromLatin1(image.message);
    } else {
        spng_ctx *ctx = spng_ctx_new(0);
        spng_set_image_limits(ctx, 1u << 30, 1u << 30);
        spng_set_chunk_limits(ctx, 1u << 31, 1u << 31);
        spng_set_png_buffer(ctx, file.data(), file.size());
        spng_ihdr ihdr{};
        size_t size = 0;
        int error = spng_get_ihdr(ctx, &ihdr);
        // Borrows libspng's width error for a difference in either dimension, so that it leaves by
        // the same path as the library's own errors.
        if (!error && (int(ihdr.width) != width || int(ihdr.height) != height))
            error = SPNG_EWIDTH;
        if (!error)
            error = spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size);
        if (!error) {
            rgb.resize(size);
            error = spng_decode_image(ctx, rgb.data(), size, SPNG_FMT_RGB8, 0);
        }
        spng_ctx_free(ctx);
        if (error)
            return QStringLiteral("libspng: ") + QString::fromLatin1(spng_strerror(error));
    }
    Bytes expected(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < width; ++x)
            expected[3 * x] = uchar(qRed(in[x])), expected[3 * x + 1] = uchar(qGreen(in[x])),
            expected[3 * x + 2] = uchar(qBlue(in[x]));
        // The decoded rows lie end to end without padding: at a width of 100, row 2 starts at byte
        // 600.
        if (std::memcmp(expected.data(), rgb.data() + expected.size() * size_t(y), expected.size()) != 0)
            return QStringLiteral("row %1 differs").arg(y);
    }
    return {};
}

} // namespace bench::png
