#include "render/jpegconversion.h"

#include "platform/error.h"
#include "render/bitmapfile.h"
#include "render/jpegencoder.h"
#include "render/outputfile.h"
#include "render/outputformat.h"

#include <QFile>
#include <QSysInfo>

#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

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

// The same for a bitmap of a click, which has had no name yet: it takes the
// bitmap's name, or, where that is refused, is dropped with libjpeg's plain
// error, never named for a JPEG.
[[noreturn]] void keepAsBitmap(OutputFile &bitmap)
{
    const QString bitmapName = outputName(OutputFormat::Bitmap);
    try {
        bitmap.commitAs(bitmapName);
    } catch (const Error &) {
        throw jpegError(jpegTooBigCode());
    }
    throw jpegTooLarge(jpegTooBigCode(), bitmapName);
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

// The JPEG of a picture of text, which grows in memory until it is written:
// well under a bit a pixel at quality 75, here taken as one.
qint64 jpegBytesWanted(qint64 width, qint64 height)
{
    return width * height / 8;
}

// Raised in a strip waiting for its turn once the drawing has failed
// elsewhere: that failure is the one reported.
struct Abandoned {};

// The rows of a Format_RGB32 strip, blue, green, red and an unused byte in
// memory, as in a 32-bit bitmap file.
BitmapView rowsOf(const QImage &pixels)
{
    BitmapView rows;
    rows.width = pixels.width();
    rows.height = pixels.height();
    rows.bitsPerPixel = 32;
    rows.bits = pixels.constBits();
    rows.stride = pixels.bytesPerLine();
    rows.bottomUp = false;
    return rows;
}

// The bitmap file of the picture as it is drawn, under no name of its own, and
// the JPEG of the same pixels at the same time: each strip goes to the bitmap, then to the encoder
// in row order, fed by whichever drawing thread holds the next strip while
// the others draw on. The 32-bit bitmap's pixels are the drawn ones, so they
// are encoded as drawn instead of being read back. The bitmap's failures come
// first, as if the file had been written before the encoding.
// Without the bitmap, the file holds the JPEG alone and nothing else is
// written or deleted; a picture too large for JPEG is refused before it is
// drawn.
class JpegFileSink : public PictureSink
{
public:
    JpegFileSink(const QString &fileName, bool withBitmap)
        : m_fileName(fileName)
    {
        if (withBitmap)
            m_bitmap.emplace(fileName, 32);
    }

    void begin(int width, int height) override
    {
        if (m_bitmap)
            m_bitmap->begin(width, height);
        if (width <= 0 || height <= 0)
            return;
        if (!m_bitmap)
            checkJpegSize(QSize(width, height));
        if (!fitsJpeg(QSize(width, height)))
            m_tooLarge = true; // the bitmap is made all the same, and kept
        else
            m_encoder = std::make_unique<JpegEncoder>(width, height, 32, jpegQuality);
    }

    // The strips wait for the encoder in the drawing's own memory; the
    // encoder's rows come on top.
    qint64 memoryWanted(qint64 width, qint64 height, qint64, int) const override
    {
        return jpegBytesWanted(width, height) + 16 * 3 * width;
    }

    // A strip waits until it has been encoded, so that its memory may be
    // drawn into again. Whichever thread finds the next strip waiting and
    // the encoder free encodes it, and every strip after it that is waiting:
    // the encoder goes on without waiting for a strip's own thread to wake.
    // Once the drawing is abandoned a waiting strip leaves, but never while
    // another thread still encodes its rows.
    void strip(int index, int top, QImage &pixels) override
    {
        if (m_bitmap)
            m_bitmap->strip(index, top, pixels);
        if (!m_encoder)
            return;
        std::unique_lock lock(m_mutex);
        m_waiting.emplace(index, rowsOf(pixels));
        for (;;) {
            if (m_next > index)
                return;
            if (m_abandoned && m_encodingIndex != index) {
                m_waiting.erase(index);
                throw Abandoned();
            }
            if (!m_abandoned && m_encodingIndex < 0 && m_waiting.count(m_next)) {
                encodeWaiting(lock);
                continue;
            }
            m_turn.wait(lock);
        }
    }

    void abandon() noexcept override
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
        m_turn.notify_all();
    }

    // The bitmap is dropped with the sink unless JPEG cannot hold it.
    void finish() override
    {
        if (m_bitmap && m_tooLarge)
            keepAsBitmap(m_bitmap->file());
        writeFile(m_fileName, m_encoder ? m_encoder->finish() : QByteArray());
        if (m_bitmap)
            QFile::remove(outputName(OutputFormat::Bitmap));
    }

private:
    // Encodes the next strip and those after it that are waiting, with the
    // lock released while the encoder works; stops once the drawing is
    // abandoned. An encoder that fails can take no later strip: the drawing
    // is abandoned from here at once, so that no waiting strip stays read.
    void encodeWaiting(std::unique_lock<std::mutex> &lock)
    {
        while (!m_abandoned && m_waiting.count(m_next)) {
            m_encodingIndex = m_next;
            const BitmapView rows = m_waiting.at(m_next);
            lock.unlock();
            try {
                m_encoder->write(rows);
            } catch (...) {
                lock.lock();
                m_encodingIndex = -1;
                m_abandoned = true;
                m_turn.notify_all();
                throw;
            }
            lock.lock();
            m_encodingIndex = -1;
            m_waiting.erase(m_next);
            ++m_next;
            m_turn.notify_all();
        }
    }

    const QString m_fileName;
    std::optional<BitmapFileSink> m_bitmap; // none for the JPEG alone
    std::unique_ptr<JpegEncoder> m_encoder; // none for a picture without pixels or too large
    bool m_tooLarge = false;
    std::mutex m_mutex;
    std::condition_variable m_turn;
    std::map<int, BitmapView> m_waiting; // drawn strips not yet encoded
    int m_next = 0;                      // the next strip the encoder takes
    int m_encodingIndex = -1;            // the strip being encoded, if any
    bool m_abandoned = false;
};

// At other depths the file holds fewer bits than were drawn: it is written
// whole, still without a name, then read back and converted, so that its
// pixels are the ones encoded.
class JpegFromFileSink : public PictureSink
{
public:
    JpegFromFileSink(const QString &fileName, int bitsPerPixel)
        : m_fileName(fileName)
        , m_bitsPerPixel(bitsPerPixel)
        , m_bitmap(fileName, bitsPerPixel)
    {
    }

    void begin(int width, int height) override
    {
        m_bitmap.begin(width, height);
        m_tooLarge = width > 0 && height > 0 && !fitsJpeg(QSize(width, height));
    }
    void strip(int index, int top, QImage &pixels) override { m_bitmap.strip(index, top, pixels); }
    // The whole bitmap is read back at its depth.
    qint64 memoryWanted(qint64 width, qint64 height, qint64, int) const override
    {
        return height * ((width * m_bitsPerPixel + 31) / 32 * 4) + jpegBytesWanted(width, height);
    }
    void finish() override
    {
        if (m_tooLarge)
            keepAsBitmap(m_bitmap.file());
        // The bitmap's bytes are released before the JPEG is written.
        const QByteArray jpeg = encodeBitmapFile(m_bitmap.file().readBack());
        writeFile(m_fileName, jpeg);
        QFile::remove(outputName(OutputFormat::Bitmap));
    }

private:
    const QString m_fileName;
    const int m_bitsPerPixel;
    BitmapFileSink m_bitmap;
    bool m_tooLarge = false;
};

} // namespace

std::unique_ptr<PictureSink> jpegFileSink(const QString &fileName, int bitsPerPixel)
{
    const bool sameBytes = bitsPerPixel == 32 && QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    if (sameBytes)
        return std::make_unique<JpegFileSink>(fileName, true);
    return std::make_unique<JpegFromFileSink>(fileName, bitsPerPixel);
}

std::unique_ptr<PictureSink> jpegOnlyFileSink(const QString &fileName)
{
    return std::make_unique<JpegFileSink>(fileName, false);
}

void writeBitmapAndJpeg(const QString &fileName, const QImage &picture, int bitsPerPixel)
{
    const std::unique_ptr<PictureSink> sink = jpegFileSink(fileName, bitsPerPixel);
    if (picture.isNull()) {
        sink->begin(0, 0);
    } else {
        sink->begin(picture.width(), picture.height());
        QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
        sink->strip(0, 0, pixels);
    }
    sink->finish();
}

void convertToJpeg(const QString &fileName)
{
    // The bitmap's bytes are released before the JPEG is written.
    const QByteArray jpeg = encodeBitmapFile(readBitmapFile(fileName));
    writeFile(fileName, jpeg);
    QFile::remove(outputName(OutputFormat::Bitmap));
}

} // namespace parvenor
