#include "render/pngfile.h"

#include "render/deflatestrip.h"
#include "render/stripcolours.h"
#include "platform/error.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace parvenor {

namespace {

using Bytes = std::vector<uchar>;

constexpr uchar signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr quint32 pixelsPerMetre = 3780; // 96 dpi
constexpr uchar filterNone = 0;

void put32(uchar *at, quint32 value)
{
    qToBigEndian(value, at);
}

// A chunk: the data's length, the type, the data, and the CRC-32 of type and
// data.
void appendChunk(Bytes &out, const char (&type)[5], const uchar *data, size_t size)
{
    const size_t start = out.size();
    out.resize(start + 12 + size);
    uchar *chunk = out.data() + start;
    put32(chunk, quint32(size));
    std::memcpy(chunk + 4, type, 4);
    if (size)
        std::memcpy(chunk + 8, data, size);
    put32(chunk + 8 + size, quint32(crc32(0, chunk + 4, uInt(size + 4))));
}

// 5 bits a colour, widened back to 8 as a 16-bit bitmap's pixels are read.
QRgb reduced(QRgb pixel)
{
    const auto channel = [](int value) {
        const int five = value >> 3;
        return five << 3 | five >> 2;
    };
    return qRgb(channel(qRed(pixel)), channel(qGreen(pixel)), channel(qBlue(pixel)));
}

// Raised in a strip when the picture turns out to have more than 256
// colours: it is drawn again, in true colour.
struct TooManyColours {};

// The zlib stream of all strips: a header in front of the first, each
// strip's deflate data ending on a byte boundary without a final block, then
// an empty final block and the Adler-32 of every row's bytes.
constexpr uchar zlibHeader[2] = {0x78, 0x9c}; // deflate, 32 KiB window, default level
constexpr uchar finalBlock[2] = {0x03, 0x00}; // fixed codes, the end of block alone

} // namespace

// A strip's rows as the file stores them, before compression: a filter
// byte, then an index or three colour bytes a pixel.
struct PngFileSink::Indexed
{
    Bytes rows;
    std::vector<QRgb> colours; // the strip's own palette
    uchar remap[256] = {};     // from the strip's palette to the picture's
};

// A strip's whole IDAT chunk, and what the checksum of all rows needs of it.
struct PngFileSink::Compressed
{
    Bytes chunk;
    quint32 adler = 1;
    qint64 rawBytes = 0;
};

PngFileSink::PngFileSink(const QString &fileName, int bitsPerPixel)
    : m_fileName(fileName)
    , m_reduced(bitsPerPixel == 16)
{
}

PngFileSink::~PngFileSink() = default;

void PngFileSink::begin(int width, int height)
{
    m_file = std::make_unique<OutputFile>(m_fileName);
    m_trueColour = m_needsTrueColour;
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_indexed.clear();
    m_ready.clear();
    m_compressed.clear();
    m_joined = 0;
    m_palette.clear();
    m_spare.clear();
    m_scratch.clear();
    m_helpers = 0;
    m_drawingDone = false;
    m_abandoned = false;
}

// The rows of a strip of each drawing thread and each helper, and one more,
// waiting or being compressed, and the compressed strips of the whole
// picture, kept until the file is written: a picture of text compresses to
// a small part of its rows, here taken as a sixteenth.
qint64 PngFileSink::memoryWanted(qint64 width, qint64 height, qint64 stripRows, int parts) const
{
    const qint64 rowBytes = 1 + width * (m_needsTrueColour ? 3 : 1);
    const qint64 inFlight = qint64(parts + (parts > 1 ? helpersWanted() : 0) + 1) * stripRows * rowBytes;
    return inFlight + height * rowBytes / 16;
}

void PngFileSink::strip(int index, int, QImage &pixels)
{
    if (m_reduced) {
        for (int y = 0; y < pixels.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(pixels.scanLine(y));
            std::transform(row, row + pixels.width(), row, reduced);
        }
    }
    try {
        indexStrip(index, pixels);
    } catch (const TooManyColours &) {
        m_needsTrueColour = true;
        throw DrawAgain();
    }
    // Without helpers, keep up with the drawing: compress a strip for each
    // strip drawn. (With them, drawing threads that compress too made the
    // clicks slower.)
    bool helped = false;
    {
        std::lock_guard lock(m_mutex);
        helped = m_helpers > 0;
    }
    if (!helped)
        compressOneReady();
}

// Compresses strips as they become ready until the drawing is over and none
// is left.
void PngFileSink::help()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_helpers;
    }
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return !m_ready.empty() || m_drawingDone || m_abandoned; });
            if (m_abandoned || m_ready.empty())
                return;
        }
        compressOneReady();
    }
}

void PngFileSink::drawingDone() noexcept
{
    std::lock_guard lock(m_mutex);
    m_drawingDone = true;
    m_wake.notify_all();
}

void PngFileSink::abandon() noexcept
{
    std::lock_guard lock(m_mutex);
    m_abandoned = true;
    m_wake.notify_all();
}

// One pass over the strip: the bytes of every row, indices of the strip's own
// palette or true colour.
void PngFileSink::indexStrip(int index, QImage &pixels)
{
    auto strip = std::make_unique<Indexed>();
    const qsizetype rowBytes = 1 + qsizetype(m_width) * (m_trueColour ? 3 : 1);
    strip->rows = spareRows();
    strip->rows.resize(size_t(rowBytes * pixels.height()));
    if (m_trueColour)
        trueColourRows(pixels, strip->rows.data(), rowBytes);
    else if (!indexByGreen(pixels, *strip, rowBytes))
        indexByColour(pixels, *strip, rowBytes);
    std::lock_guard lock(m_mutex);
    if (m_trueColour) {
        m_ready.emplace(index, std::move(strip));
    } else {
        m_indexed.emplace(index, std::move(strip));
        joinPalettes();
    }
    m_wake.notify_all();
}

void PngFileSink::trueColourRows(const QImage &pixels, uchar *rows, qsizetype rowBytes) const
{
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        uchar *out = rows + rowBytes * y;
        *out++ = filterNone;
        for (int x = 0; x < m_width; ++x) {
            out[3 * x + 0] = uchar(qRed(in[x]));
            out[3 * x + 1] = uchar(qGreen(in[x]));
            out[3 * x + 2] = uchar(qBlue(in[x]));
        }
    }
}

// Text in one colour on white is the blends of that colour with white, one
// for each grade of coverage, and these differ in their green (but where the
// colour's green is full). Such a strip is indexed by its pixels' green,
// without a branch a pixel: a first pass finds the greens in the order they
// first come and checks that each green stands for one colour, the second
// writes the indices. False when the strip is no such strip.
bool PngFileSink::indexByGreen(const QImage &pixels, Indexed &strip, qsizetype rowBytes) const
{
    bool seen[256] = {};
    QRgb colourOf[256] = {};
    uchar order[256];
    int count = 0;
    QRgb differs = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < m_width; ++x) {
            const uchar green = uchar(in[x] >> 8);
            if (!seen[green]) [[unlikely]] {
                seen[green] = true;
                colourOf[green] = in[x];
                order[count++] = green;
            }
            differs |= colourOf[green] ^ in[x];
        }
    }
    if (differs != 0)
        return false;
    uchar indexOf[256] = {};
    for (int i = 0; i < count; ++i) {
        indexOf[order[i]] = uchar(i);
        strip.colours.push_back(colourOf[order[i]] | 0xff000000u);
    }
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        uchar *out = strip.rows.data() + rowBytes * y;
        *out++ = filterNone; // other filters make text's palette indices larger
        for (int x = 0; x < m_width; ++x)
            out[x] = indexOf[uchar(in[x] >> 8)];
    }
    return true;
}

// Any other strip, colour by colour.
void PngFileSink::indexByColour(const QImage &pixels, Indexed &strip, qsizetype rowBytes) const
{
    StripColours colours;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        uchar *out = strip.rows.data() + rowBytes * y;
        *out++ = filterNone;
        // Mostly runs of one colour: only a change is looked up.
        QRgb last = in[0] ^ 1;
        uchar current = 0;
        for (int x = 0; x < m_width; ++x) {
            if (in[x] != last) {
                last = in[x];
                const int index = colours.indexOf(last);
                if (index < 0)
                    throw TooManyColours();
                current = uchar(index);
            }
            out[x] = current;
        }
    }
    strip.colours = colours.colours();
}

// Joins the palettes of the strips waiting, in strip order, as far as they
// have come; their colours are then known in the picture's palette.
void PngFileSink::joinPalettes()
{
    for (auto next = m_indexed.find(m_joined); next != m_indexed.end(); next = m_indexed.find(m_joined)) {
        Indexed &strip = *next->second;
        for (size_t i = 0; i < strip.colours.size(); ++i) {
            const auto at = std::find(m_palette.begin(), m_palette.end(), strip.colours[i]);
            if (at == m_palette.end() && m_palette.size() == 256)
                throw TooManyColours();
            strip.remap[i] = uchar(at - m_palette.begin());
            if (at == m_palette.end())
                m_palette.push_back(strip.colours[i]);
        }
        m_ready.insert(m_indexed.extract(next));
        ++m_joined;
    }
}

// Memory for a strip's rows: strips follow each other, so the rows of one
// strip compressed already serve the next.
std::vector<uchar> PngFileSink::spareRows()
{
    std::lock_guard lock(m_mutex);
    if (m_spare.empty())
        return {};
    Bytes rows = std::move(m_spare.back());
    m_spare.pop_back();
    return rows;
}

// The compressor and its working memory, one for each thread compressing at
// a time, kept for the sink's life only.
struct PngFileSink::Scratch
{
    StripDeflater deflater;
    Bytes output; // as long as the longest strip's data at worst
};

std::unique_ptr<PngFileSink::Scratch> PngFileSink::takeScratch()
{
    std::lock_guard lock(m_mutex);
    if (m_scratch.empty())
        return std::make_unique<Scratch>();
    std::unique_ptr<Scratch> scratch = std::move(m_scratch.back());
    m_scratch.pop_back();
    return scratch;
}

bool PngFileSink::compressOneReady()
{
    std::unique_ptr<Indexed> strip;
    int index = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_ready.empty())
            return false;
        auto first = m_ready.begin();
        index = first->first;
        strip = std::move(first->second);
        m_ready.erase(first);
    }
    compress(index, *strip);
    return true;
}

// The strip's rows in the picture's palette, compressed on their own, ending
// on a byte boundary without a final block, in the IDAT chunk made here on
// the thread: the zlib header in front of the first strip's data, and the
// chunk's CRC.
void PngFileSink::compress(int index, Indexed &strip)
{
    Bytes &raw = strip.rows;
    if (!m_trueColour) {
        const size_t rowBytes = 1 + size_t(m_width);
        for (size_t row = 0; row < raw.size(); row += rowBytes) {
            for (size_t x = row + 1; x < row + rowBytes; ++x)
                raw[x] = strip.remap[raw[x]];
        }
    }
    Compressed done;
    done.rawBytes = qint64(raw.size());
    done.adler = adler32Of(raw.data(), raw.size());

    std::unique_ptr<Scratch> scratch = takeScratch();
    Bytes &output = scratch->output;
    output.clear();
    scratch->deflater.deflate(raw.data(), raw.size(), output);
    // The chunk exactly as long as it is: the strips' chunks wait for the
    // file together.
    const size_t prefix = index == 0 ? sizeof zlibHeader : 0;
    const size_t size = prefix + output.size();
    done.chunk.resize(12 + size);
    put32(done.chunk.data(), quint32(size));
    std::memcpy(done.chunk.data() + 4, "IDAT", 4);
    std::memcpy(done.chunk.data() + 8, zlibHeader, prefix);
    std::memcpy(done.chunk.data() + 8 + prefix, output.data(), output.size());
    put32(done.chunk.data() + 8 + size, quint32(crc32(0, done.chunk.data() + 4, uInt(size + 4))));
    std::lock_guard lock(m_mutex);
    m_scratch.push_back(std::move(scratch));
    m_spare.push_back(std::move(raw)); // for a later strip's rows
    m_compressed.emplace(index, std::move(done));
}

void PngFileSink::finish()
{
    if (m_width == 0 || m_height == 0) {
        m_file->commit(); // a picture without pixels: the file stays empty
        return;
    }
    while (compressOneReady()) {
    }
    m_spare.clear();
    m_scratch.clear();

    Bytes file(signature, signature + sizeof signature);
    uchar header[13] = {};
    put32(header + 0, quint32(m_width));
    put32(header + 4, quint32(m_height));
    header[8] = 8;                      // bits per sample or index
    header[9] = m_trueColour ? 2 : 3;   // colour type: true colour, or palette
    // compression 0 (deflate), filter method 0, no interlace
    appendChunk(file, "IHDR", header, sizeof header);
    if (!m_trueColour) {
        Bytes palette;
        for (const QRgb colour : m_palette)
            palette.insert(palette.end(), {uchar(qRed(colour)), uchar(qGreen(colour)), uchar(qBlue(colour))});
        appendChunk(file, "PLTE", palette.data(), palette.size());
    }
    uchar density[9];
    put32(density + 0, pixelsPerMetre);
    put32(density + 4, pixelsPerMetre);
    density[8] = 1; // the unit is the metre
    appendChunk(file, "pHYs", density, sizeof density);

    // One IDAT chunk a strip, then the final block with the checksum of all
    // rows in one more, all in one write.
    quint32 adler = 1;
    std::vector<iovec> pieces{{file.data(), file.size()}};
    for (auto &[index, strip] : m_compressed) {
        adler = quint32(adler32_combine(adler, strip.adler, z_off_t(strip.rawBytes)));
        pieces.push_back({strip.chunk.data(), strip.chunk.size()});
    }
    uchar tail[6];
    std::memcpy(tail, finalBlock, sizeof finalBlock);
    put32(tail + 2, adler);
    Bytes end;
    appendChunk(end, "IDAT", tail, sizeof tail);
    appendChunk(end, "IEND", nullptr, 0);
    pieces.push_back({end.data(), end.size()});
    m_file->writeAt(0, std::move(pieces));
    m_file->commit();
}

void writePngFile(const QString &fileName, const QImage &picture, int bitsPerPixel)
{
    PngFileSink sink(fileName, bitsPerPixel);
    for (;;) {
        try {
            if (picture.isNull()) {
                sink.begin(0, 0);
            } else {
                sink.begin(picture.width(), picture.height());
                QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
                if (pixels.isNull())
                    throw outOfSystemResources();
                sink.strip(0, 0, pixels);
            }
            sink.finish();
            return;
        } catch (const DrawAgain &) {
        }
    }
}

} // namespace parvenor
