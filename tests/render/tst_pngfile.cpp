#include "platform/error.h"
#include "render/bitmapfile.h"
#include "render/drawingthreads.h"
#include "render/pngfile.h"
#include "render/textpicture.h"

#include "common/smalldisk.h"
#include "common/workingfolder.h"

#include <QFile>
#include <QSet>
#include <QTest>
#include <QtEndian>

#include <memory>
#include <optional>
#include <spng.h>
#include <zlib.h>

using namespace parvenor;

// The PNG file: decoded by a decoder other than the writer, its pixels are
// exactly the bitmap's; its chunks are those of the format, each with its
// CRC; and it fails like every other file.
class TestPngFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pixelsAreTheBitmaps_data();
    void pixelsAreTheBitmaps();
    void chunkByChunk_data();
    void chunkByChunk();
    void pictureWithoutPixelsIsAnEmptyFile();
    void fileThatCannotBeWritten_data();
    void fileThatCannotBeWritten();

private:
    std::unique_ptr<TemporaryWorkingFolder> m_dir;
};

namespace {

const QString pngName = QStringLiteral("temp.png");

QByteArray readAll(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// libspng's reading of a PNG file as 8-bit red, green, blue; a null image
// when it refuses the file.
QImage decodeWithSpng(const QByteArray &file)
{
    std::unique_ptr<spng_ctx, void (*)(spng_ctx *)> ctx(spng_ctx_new(0), spng_ctx_free);
    // Every chunk's CRC checked, none skipped.
    spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    spng_set_png_buffer(ctx.get(), file.constData(), size_t(file.size()));
    size_t size = 0;
    if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGB8, &size) != 0)
        return {};
    spng_ihdr header{};
    spng_get_ihdr(ctx.get(), &header);
    QImage image(int(header.width), int(header.height), QImage::Format_RGB888);
    std::vector<uchar> rgb(size);
    if (spng_decode_image(ctx.get(), rgb.data(), size, SPNG_FMT_RGB8, 0) != 0)
        return {};
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), rgb.data() + size_t(y) * header.width * 3, header.width * 3);
    return image.convertToFormat(QImage::Format_RGB32);
}

// The bitmap file of the same picture, read back: what the PNG must equal.
// A 16-bit file's 5 bits a colour are widened to 8 by repeating their top
// bits, as the JPEG step reads them (white stays white).
QImage bitmapFileOf(const QByteArray &file)
{
    const std::optional<BitmapView> bitmap = parseBitmap(file);
    if (!bitmap)
        return {};
    QImage image(bitmap->width, bitmap->height, QImage::Format_RGB32);
    const auto widen = [](unsigned five) { return int(five << 3 | five >> 2); };
    for (int y = 0; y < bitmap->height; ++y) {
        const uchar *row = bitmap->row(y);
        for (int x = 0; x < bitmap->width; ++x) {
            if (bitmap->bitsPerPixel == 16) {
                const unsigned p = unsigned(row[2 * x]) | unsigned(row[2 * x + 1]) << 8;
                image.setPixel(x, y, qRgb(widen(p >> 10 & 31), widen(p >> 5 & 31), widen(p & 31)));
            } else {
                image.setPixel(x, y, qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]));
            }
        }
    }
    return image;
}

QImage bitmapOf(const QImage &picture, int bitsPerPixel)
{
    writeBitmapFile(QStringLiteral("temp.bmp"), picture, bitsPerPixel);
    const QByteArray file = readAll(QStringLiteral("temp.bmp"));
    QFile::remove(QStringLiteral("temp.bmp"));
    return bitmapFileOf(file);
}

int colourCount(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            colours.insert(row[x] | 0xff000000u);
    }
    return int(colours.size());
}

TextPictureRequest text(const QStringList &lines, qint64 height = -13, FontStyles style = {},
                        QColor color = Qt::black, qint32 spacing = 4)
{
    TextPictureRequest request;
    request.lines = lines;
    request.faceName = QStringLiteral("宋体");
    request.height = height;
    request.style = style;
    request.color = color;
    request.margin = 10;
    request.spacing = spacing;
    return request;
}

QStringList repeated(const QString &line, int count)
{
    return QStringList(qsizetype(count), line);
}

const QString chinese = QStringLiteral("中国人民万岁，春眠不觉晓，处处闻啼鸟。");

// A picture of more than 256 colours: every red and green of a square.
QImage gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / std::max(width - 1, 1), y * 255 / std::max(height - 1, 1), 128));
    return image;
}

} // namespace

Q_DECLARE_METATYPE(TextPictureRequest)

void TestPngFile::init()
{
    m_dir = std::make_unique<TemporaryWorkingFolder>();
    QVERIFY(m_dir->isCurrent());
}

void TestPngFile::cleanup()
{
    m_dir.reset();
}

// A drawn picture, written whole and written in strips by drawing threads,
// at 32 and at 16 bits: both files decode to the bitmap's pixels.
void TestPngFile::pixelsAreTheBitmaps_data()
{
    QTest::addColumn<TextPictureRequest>("request");
    QTest::addColumn<QImage>("picture"); // instead of a drawn one
    QTest::addColumn<int>("bitsPerPixel");

    const TextPictureRequest none;
    QTest::newRow("text in one colour") << text(repeated(chinese, 200)) << QImage() << 32;
    QTest::newRow("red strike-out") << text(repeated(chinese, 200), -16, FontStyle::StrikeOut, Qt::red)
                                    << QImage() << 32;
    // Large glyphs: anti-aliasing of every grade.
    QTest::newRow("large anti-aliased glyphs") << text(repeated(QStringLiteral("永和九年"), 40), -80, {},
                                                        QColor(20, 60, 140), -30)
                                               << QImage() << 32;
    QTest::newRow("more than 256 colours") << none << gradient(300, 200) << 32;
    QTest::newRow("more than 256 colours, 16 bits") << none << gradient(300, 200) << 16;
    QTest::newRow("one pixel high") << none << gradient(1000, 1) << 32;
    // The longest display line the editor gives: 4096 GBK bytes.
    QTest::newRow("the widest line") << text({QString(2048, QChar(0x4e2d))}) << QImage() << 32;
    // Colour emoji bring far more than 256 colours, found only once strips
    // have been drawn: the picture is drawn again in true colour.
    QTest::newRow("emoji, more than 256 colours")
        << text(repeated(chinese + QString::fromUcs4(U"\U0001F600\U0001F308\U0001F44D\U0001F3FD"), 120), -30)
        << QImage() << 32;
    QTest::newRow("text at 16 bits") << text(repeated(chinese, 200), -13, {}, QColor(200, 30, 90)) << QImage()
                                     << 16;
}

void TestPngFile::pixelsAreTheBitmaps()
{
    QFETCH(TextPictureRequest, request);
    QFETCH(QImage, picture);
    QFETCH(int, bitsPerPixel);
    if (picture.isNull())
        picture = drawTextPicture(request);
    const QImage bitmap = bitmapOf(picture, bitsPerPixel);

    // Palette colour (type 3) exactly where the picture has at most 256.
    const int colourType = colourCount(bitmap) <= 256 ? 3 : 2;
    const auto colourTypeOf = [](const QByteArray &file) { return file.size() > 25 ? int(uchar(file[25])) : -1; };

    writePngFile(pngName, picture, bitsPerPixel);
    const QImage whole = decodeWithSpng(readAll(pngName));
    QCOMPARE(whole.size(), bitmap.size());
    QVERIFY(whole == bitmap);
    QCOMPARE(colourTypeOf(readAll(pngName)), colourType);

    // Drawn in strips on threads, straight into each file.
    if (!request.lines.isEmpty()) {
        DrawingThreads threads(5);
        BitmapFileSink bitmapSink(QStringLiteral("strips.bmp"), bitsPerPixel);
        drawTextPicture(request, &threads, bitmapSink);
        PngFileSink pngSink(pngName, bitsPerPixel);
        drawTextPicture(request, &threads, pngSink);
        QVERIFY(decodeWithSpng(readAll(pngName)) == bitmapFileOf(readAll(QStringLiteral("strips.bmp"))));
        QCOMPARE(colourTypeOf(readAll(pngName)), colourType);
    }
}

// Chunk by chunk: the signature, IHDR, PLTE where the picture has at most 256
// colours (exactly its colours), pHYs at 96 dpi, IDAT, IEND last, and every
// CRC right.
void TestPngFile::chunkByChunk_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<bool>("palette");
    QTest::newRow("text") << drawTextPicture(text(repeated(chinese, 60))) << true;
    QTest::newRow("more than 256 colours") << gradient(64, 64) << false;
}

void TestPngFile::chunkByChunk()
{
    QFETCH(QImage, picture);
    QFETCH(bool, palette);
    writePngFile(pngName, picture, 32);
    const QByteArray file = readAll(pngName);
    QVERIFY(file.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)));

    QStringList types;
    qint64 at = 8;
    while (at < file.size()) {
        QVERIFY2(at + 12 <= file.size(), "a chunk is cut short");
        const auto *bytes = reinterpret_cast<const uchar *>(file.constData()) + at;
        const quint32 length = qFromBigEndian<quint32>(bytes);
        QVERIFY(at + 12 + length <= file.size());
        const QString type = QString::fromLatin1(reinterpret_cast<const char *>(bytes + 4), 4);
        const uchar *data = bytes + 8;
        QCOMPARE(qFromBigEndian<quint32>(data + length), quint32(crc32(0, bytes + 4, length + 4)));
        if (type == "IHDR") {
            QCOMPARE(length, 13u);
            QCOMPARE(qFromBigEndian<quint32>(data), quint32(picture.width()));
            QCOMPARE(qFromBigEndian<quint32>(data + 4), quint32(picture.height()));
            QCOMPARE(int(data[8]), 8);                // bit depth
            QCOMPARE(int(data[9]), palette ? 3 : 2);  // palette or true colour, no alpha
            QCOMPARE(int(data[10]), 0);               // deflate
            QCOMPARE(int(data[11]), 0);               // filter method
            QCOMPARE(int(data[12]), 0);               // no interlace
        } else if (type == "PLTE") {
            QCOMPARE(int(length), 3 * colourCount(picture));
        } else if (type == "pHYs") {
            QCOMPARE(length, 9u);
            QCOMPARE(qFromBigEndian<quint32>(data), 3780u); // 96 pixels an inch
            QCOMPARE(qFromBigEndian<quint32>(data + 4), 3780u);
            QCOMPARE(int(data[8]), 1); // a metre
        }
        if (types.isEmpty() || types.back() != type)
            types.append(type);
        at += 12 + length;
    }
    const QStringList expected = palette ? QStringList{"IHDR", "PLTE", "pHYs", "IDAT", "IEND"}
                                         : QStringList{"IHDR", "pHYs", "IDAT", "IEND"};
    QCOMPARE(types, expected);
}

void TestPngFile::pictureWithoutPixelsIsAnEmptyFile()
{
    QFile old(pngName);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an old picture");
    old.close();
    writePngFile(pngName, QImage(), 32);
    QVERIFY(QFile::exists(pngName));
    QCOMPARE(QFileInfo(pngName).size(), 0);
}

void TestPngFile::fileThatCannotBeWritten_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("systemText");
    QTest::newRow("full disk") << false << "No space left on device";
    QTest::newRow("read-only folder") << true << "Read-only file system";
}

void TestPngFile::fileThatCannotBeWritten()
{
    QFETCH(bool, readOnly);
    QFETCH(QString, systemText);
    const SmallDisk disk(m_dir->path(), 64, readOnly ? SmallDisk::ReadOnly : SmallDisk::Writable);
    if (!disk.isMounted())
        QSKIP("a small disk of its own needs root to be mounted");
    try {
        // Noise does not compress: far more than the 64 KiB of the disk.
        QImage noise(512, 512, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, qRgb((x * 7919 + y * 104729) % 251, (x * 31 + y * 17) % 253, (x ^ y) & 255));
        writePngFile(pngName, noise, 32);
        QFAIL("a file that could not be written passed as success");
    } catch (const Error &error) {
        QCOMPARE(error.message(),
                 QStringLiteral("Cannot create file \"%1/temp.png\". %2").arg(m_dir->path(), systemText));
    }
    // Nothing half-written is left, under any name.
    QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
}

QTEST_MAIN(TestPngFile)
#include "tst_pngfile.moc"
