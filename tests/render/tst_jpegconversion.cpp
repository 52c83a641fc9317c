// Tests of the conversion of a bitmap file into a JPEG file, with real files
// in a temporary working folder and the JPEG decoded again with libjpeg.

#include "platform/error.h"
#include "render/bitmapfile.h"
#include "render/jpegconversion.h"
#include "render/picturesink.h"

#include "common/workingfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <jpeglib.h>

using namespace parvenor;

namespace {

// Hands picture to the JPEG writer in strips, as drawing does: strip j by
// thread j % threads, each thread's strips in order, all threads at once.
void writeInStrips(const QString &name, const QImage &picture, int bitsPerPixel, int strips, int threads)
{
    const std::unique_ptr<PictureSink> sink = jpegFileSink(name, bitsPerPixel);
    sink->begin(picture.width(), picture.height());
    std::exception_ptr failure;
    std::mutex mutex;
    std::vector<std::thread> running;
    for (int k = 0; k < threads; ++k) {
        running.emplace_back([&, k] {
            try {
                for (int j = k; j < strips; j += threads) {
                    const int top = picture.height() * j / strips;
                    const int bottom = picture.height() * (j + 1) / strips;
                    QImage rows = picture.copy(0, top, picture.width(), bottom - top);
                    sink->strip(j, top, rows);
                }
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!failure)
                    failure = std::current_exception();
                sink->abandon();
            }
        });
    }
    for (std::thread &thread : running)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
    sink->finish();
}

// What a picture too wide or too high for JPEG says, with where its bitmap is.
QString tooLargeMessage(const QString &keptAs)
{
    return QStringLiteral("JPEG error #41.\n图片的宽度或高度超出了 JPEG 的 65,500 像素上限，位图已保存为“%1”")
        .arg(keptAs);
}

} // namespace

namespace {

const QString jpgName = QStringLiteral("temp.jpg");
const QString bmpName = QStringLiteral("temp.bmp");

QByteArray readAll(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool writeAll(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct Segment
{
    uchar marker = 0;
    QByteArray payload; // without the length field
};

// The marker segments from SOI up to and including SOS.
QList<Segment> headerSegments(const QByteArray &jpeg)
{
    QList<Segment> segments;
    qsizetype at = 0;
    while (at + 2 <= jpeg.size() && uchar(jpeg[at]) == 0xff) {
        const uchar marker = uchar(jpeg[at + 1]);
        if (marker == 0xd8) { // SOI has no length
            segments.append(Segment{marker, {}});
            at += 2;
            continue;
        }
        if (at + 4 > jpeg.size())
            break;
        const quint16 length = qFromBigEndian<quint16>(jpeg.constData() + at + 2);
        segments.append(Segment{marker, jpeg.mid(at + 4, length - 2)});
        at += 2 + length;
        if (marker == 0xda)
            break;
    }
    return segments;
}

// Decodes with libjpeg into RGB; an error in the data ends the test program.
QImage decode(const QByteArray &jpeg)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    QImage image(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB888);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return image;
}

// Four coloured quarters: red, blue on top; green, white below.
QImage quarters(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            image.setPixel(x, y, bottom ? (right ? qRgb(255, 255, 255) : qRgb(0, 255, 0))
                                        : (right ? qRgb(0, 0, 255) : qRgb(255, 0, 0)));
        }
    return image;
}

bool near(QRgb actual, QRgb expected)
{
    const int tolerance = 24;
    return qAbs(qRed(actual) - qRed(expected)) <= tolerance
        && qAbs(qGreen(actual) - qGreen(expected)) <= tolerance
        && qAbs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

QString describe(QRgb colour)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(colour)).arg(qGreen(colour)).arg(qBlue(colour));
}

} // namespace

class TestJpegConversion : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void jfifHeaderAndSegmentOrder();
    void quantisationTablesAtQuality75();
    void frameAndScanHeaders();
    void decodesUprightInTrueColours_data();
    void decodesUprightInTrueColours();
    void onePixelHigh();
    void emptyBitmapGivesEmptyJpeg();
    void invalidBitmap_data();
    void invalidBitmap();
    void tooLargeForJpeg_data();
    void tooLargeForJpeg();
    void missingFile();
    void endlessFileIsNotRead();
    void pictureInMemoryGivesTheSameJpeg_data();
    void pictureInMemoryGivesTheSameJpeg();
    void tooLargeForJpegWithItsNameTaken();
    void tooLargeForJpegLeavesTheBitmap_data();
    void tooLargeForJpegLeavesTheBitmap();
    void failedStripReleasesTheOthers();
    void abandonedStripWaitsForItsEncoding();
    void jpgNameHoldsOnlyAJpeg_data();
    void jpgNameHoldsOnlyAJpeg();

private:
    QByteArray convertedQuarters(int width, int height, int bitsPerPixel);
    void expectFailure(const QString &message);

    std::unique_ptr<TemporaryWorkingFolder> m_dir;
};

void TestJpegConversion::init()
{
    m_dir = std::make_unique<TemporaryWorkingFolder>();
    QVERIFY(m_dir->isCurrent());
}

void TestJpegConversion::cleanup()
{
    m_dir.reset();
}

// Writes the picture as the bitmap "temp.jpg", converts it and returns the
// JPEG file.
QByteArray TestJpegConversion::convertedQuarters(int width, int height, int bitsPerPixel)
{
    writeBitmapFile(jpgName, quarters(width, height), bitsPerPixel);
    convertToJpeg(jpgName);
    return readAll(jpgName);
}

// Runs the conversion, expecting it to fail with message and to leave both
// files as they were.
void TestJpegConversion::expectFailure(const QString &message)
{
    writeAll(bmpName, "left by another program");
    const QByteArray before = readAll(jpgName);
    try {
        convertToJpeg(jpgName);
        QFAIL("no error raised");
    } catch (const Error &error) {
        QCOMPARE(error.message(), message);
    }
    QCOMPARE(readAll(jpgName), before);
    QCOMPARE(readAll(bmpName), QByteArray("left by another program"));
}

void TestJpegConversion::jfifHeaderAndSegmentOrder()
{
    QVERIFY(writeAll(bmpName, "left by another program"));
    const QByteArray jpeg = convertedQuarters(120, 33, 32);
    QVERIFY(!QFile::exists(bmpName));
    QCOMPARE(jpeg.left(20), QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000"));
    QCOMPARE(jpeg.right(2), QByteArray::fromHex("ffd9"));

    QList<uchar> markers;
    for (const Segment &segment : headerSegments(jpeg))
        markers.append(segment.marker);
    // SOI APP0 DQT DQT SOF0 DHT DHT DHT DHT SOS
    const QList<uchar> expected{0xd8, 0xe0, 0xdb, 0xdb, 0xc0, 0xc4, 0xc4, 0xc4, 0xc4, 0xda};
    QCOMPARE(markers, expected);
}

void TestJpegConversion::quantisationTablesAtQuality75()
{
    const QList<Segment> segments = headerSegments(convertedQuarters(16, 16, 32));
    QCOMPARE(segments.size(), 10);

    struct Expected { int firstEntry; int largestEntry; } tables[] = {{8, 61}, {9, 50}};
    for (int table = 0; table < 2; ++table) {
        const QByteArray &payload = segments[2 + table].payload;
        QCOMPARE(payload.size(), 65);
        QCOMPARE(uchar(payload[0]), uchar(table)); // 8-bit entries, table number
        const QByteArray entries = payload.mid(1);
        QCOMPARE(int(uchar(entries[0])), tables[table].firstEntry);
        QCOMPARE(int(uchar(*std::max_element(entries.begin(), entries.end(),
                                             [](char a, char b) { return uchar(a) < uchar(b); }))),
                 tables[table].largestEntry);
    }
}

void TestJpegConversion::frameAndScanHeaders()
{
    const QList<Segment> segments = headerSegments(convertedQuarters(300, 17, 24));
    QCOMPARE(segments.size(), 10);

    // SOF0: 8-bit samples, height 17, width 300, Y 2x2 on table 0, Cb and Cr 1x1 on table 1.
    QCOMPARE(segments[4].payload, QByteArray::fromHex("08" "0011" "012c" "03" "012200" "021101" "031101"));
    // DHT: DC 0, AC 0, DC 1, AC 1.
    const uchar classAndNumber[] = {0x00, 0x10, 0x01, 0x11};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(uchar(segments[5 + i].payload[0]), classAndNumber[i]);
    // SOS: one interleaved scan of all three components over the whole spectrum.
    QCOMPARE(segments[9].payload, QByteArray::fromHex("03" "0100" "0211" "0311" "003f00"));
}

void TestJpegConversion::decodesUprightInTrueColours_data()
{
    QTest::addColumn<int>("bitsPerPixel");
    QTest::newRow("32 bpp") << 32;
    QTest::newRow("24 bpp") << 24;
    QTest::newRow("16 bpp") << 16;
}

void TestJpegConversion::decodesUprightInTrueColours()
{
    QFETCH(int, bitsPerPixel);
    const QImage decoded = decode(convertedQuarters(63, 41, bitsPerPixel));
    QCOMPARE(decoded.size(), QSize(63, 41));

    const struct { QPoint at; QRgb colour; } samples[] = {
        {{15, 10}, qRgb(255, 0, 0)},     // top left: red, not blue
        {{47, 10}, qRgb(0, 0, 255)},     // top right: blue
        {{15, 30}, qRgb(0, 255, 0)},     // bottom left: green
        {{47, 30}, qRgb(255, 255, 255)}, // bottom right: white
    };
    for (const auto &sample : samples) {
        const QRgb actual = decoded.pixel(sample.at);
        QVERIFY2(near(actual, sample.colour),
                 qPrintable(QStringLiteral("at (%1, %2): %3, expected %4")
                                .arg(sample.at.x()).arg(sample.at.y())
                                .arg(describe(actual), describe(sample.colour))));
    }
}

void TestJpegConversion::onePixelHigh()
{
    // As wide as libjpeg allows; one row is the lower half: green, then white.
    const QImage decoded = decode(convertedQuarters(65500, 1, 32));
    QCOMPARE(decoded.size(), QSize(65500, 1));
    QVERIFY(near(decoded.pixel(100, 0), qRgb(0, 255, 0)));
    QVERIFY(near(decoded.pixel(65400, 0), qRgb(255, 255, 255)));
}

void TestJpegConversion::emptyBitmapGivesEmptyJpeg()
{
    writeBitmapFile(jpgName, QImage(), 32);
    writeAll(bmpName, "left by another program");
    convertToJpeg(jpgName);
    QVERIFY(QFile::exists(jpgName));
    QCOMPARE(QFileInfo(jpgName).size(), 0);
    QVERIFY(!QFile::exists(bmpName));
}

void TestJpegConversion::invalidBitmap_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QImage image(5, 5, QImage::Format_RGB32);
    image.fill(Qt::red);
    writeBitmapFile(bmpName, image, 24);
    const QByteArray valid = readAll(bmpName);
    QByteArray eightBits = valid;
    eightBits[28] = 8;

    QTest::newRow("no BM") << QByteArray("GIF89a and more");
    QTest::newRow("bm in lower case") << QByteArray("bm") + valid.mid(2);
    QTest::newRow("BM only") << QByteArray("BM");
    QTest::newRow("header cut short") << valid.left(40);
    QTest::newRow("pixels cut short") << valid.left(valid.size() - 1);
    QTest::newRow("8 bits per pixel") << eightBits;
}

void TestJpegConversion::invalidBitmap()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(writeAll(jpgName, bytes));
    expectFailure(QStringLiteral("Bitmap image is not valid"));
}

void TestJpegConversion::tooLargeForJpeg_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("headersOnly");

    QTest::newRow("65501 wide") << 65501 << 1 << false;
    QTest::newRow("65501 high") << 1 << 65501 << false;
    // Refused by its size before its 19 GB of rows would be needed.
    QTest::newRow("70000 x 70000, headers only") << 70000 << 70000 << true;
}

void TestJpegConversion::tooLargeForJpeg()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, headersOnly);

    if (headersOnly) {
        QImage pixel(1, 1, QImage::Format_RGB32);
        pixel.fill(Qt::white);
        writeBitmapFile(jpgName, pixel, 32);
        QByteArray headers = readAll(jpgName).left(54);
        qToLittleEndian(quint32(width), headers.data() + 18);
        qToLittleEndian(quint32(height), headers.data() + 22);
        QVERIFY(writeAll(jpgName, headers));
    } else {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        writeBitmapFile(jpgName, image, 32);
    }
    // The bitmap is kept under its own name, in place of whatever was there.
    const QByteArray bitmap = readAll(jpgName);
    writeAll(bmpName, "left by another program");
    try {
        convertToJpeg(jpgName);
        QFAIL("no error raised");
    } catch (const Error &error) {
        QCOMPARE(error.message(), tooLargeMessage(bmpName));
    }
    QVERIFY(!QFile::exists(jpgName));
    QCOMPARE(readAll(bmpName), bitmap);
}

// Where the bitmap's own name cannot be taken, the bitmap stays where it was
// and the message says so.
void TestJpegConversion::tooLargeForJpegWithItsNameTaken()
{
    QImage image(65501, 1, QImage::Format_RGB32);
    image.fill(Qt::white);
    writeBitmapFile(jpgName, image, 32);
    const QByteArray bitmap = readAll(jpgName);
    QVERIFY(QDir().mkpath(bmpName + QStringLiteral("/inside")));
    try {
        convertToJpeg(jpgName);
        QFAIL("no error raised");
    } catch (const Error &error) {
        QCOMPARE(error.message(), tooLargeMessage(jpgName));
    }
    QCOMPARE(readAll(jpgName), bitmap);
    QVERIFY(QFileInfo(bmpName).isDir());
}

void TestJpegConversion::missingFile()
{
    expectFailure(QStringLiteral("Cannot open file \"%1/temp.jpg\". No such file or directory")
                      .arg(m_dir->path()));
    QVERIFY(!QFile::exists(jpgName));
}

// A link to a device that never ends in the place of the bitmap: refused by
// its first bytes, not read until memory runs out.
void TestJpegConversion::endlessFileIsNotRead()
{
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), jpgName));
    try {
        convertToJpeg(jpgName);
        QFAIL("no error raised");
    } catch (const Error &error) {
        QCOMPARE(error.message(), QStringLiteral("Bitmap image is not valid"));
    }
}

// The click hands its picture over once; the JPEG must be the very one the
// bitmap file written from it gives, at every depth.
void TestJpegConversion::pictureInMemoryGivesTheSameJpeg_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<int>("bitsPerPixel");
    QTest::newRow("32 bpp") << quarters(37, 23) << 32;
    QTest::newRow("32 bpp, one row") << quarters(301, 1) << 32;
    QTest::newRow("16 bpp") << quarters(37, 23) << 16;
    QTest::newRow("24 bpp") << quarters(18, 9) << 24;
    QTest::newRow("no pixels") << QImage() << 32;
}

void TestJpegConversion::pictureInMemoryGivesTheSameJpeg()
{
    QFETCH(QImage, picture);
    QFETCH(int, bitsPerPixel);

    writeBitmapFile(jpgName, picture, bitsPerPixel);
    convertToJpeg(jpgName);
    const QByteArray fromFile = readAll(jpgName);

    writeAll(bmpName, "old");
    writeBitmapAndJpeg(jpgName, picture, bitsPerPixel);
    QCOMPARE(readAll(jpgName), fromFile);
    QVERIFY(!QFile::exists(bmpName));

    // The same picture handed over in strips by several threads at once, as
    // it is drawn: the strips reach the encoder in row order whatever order
    // they come in.
    if (!picture.isNull()) {
        writeAll(bmpName, "old");
        writeInStrips(jpgName, picture, bitsPerPixel, 7, 3);
        QCOMPARE(readAll(jpgName), fromFile);
        QVERIFY(!QFile::exists(bmpName));
    }
}

// A picture JPEG cannot hold is written as the bitmap the click makes first,
// kept as "temp.bmp", at every depth, whole or in strips.
void TestJpegConversion::tooLargeForJpegLeavesTheBitmap_data()
{
    QTest::addColumn<int>("bitsPerPixel");
    QTest::addColumn<bool>("inStrips");
    QTest::newRow("32 bpp") << 32 << false;
    QTest::newRow("32 bpp, in strips") << 32 << true;
    QTest::newRow("16 bpp, read back") << 16 << false;
}

void TestJpegConversion::tooLargeForJpegLeavesTheBitmap()
{
    QFETCH(int, bitsPerPixel);
    QFETCH(bool, inStrips);
    QImage picture(1, 65501, QImage::Format_RGB32);
    picture.fill(Qt::white);
    writeBitmapFile(bmpName, picture, bitsPerPixel);
    const QByteArray bitmap = readAll(bmpName);
    const auto write = [&](const QString &name) {
        if (inStrips)
            writeInStrips(name, picture, bitsPerPixel, 5, 2);
        else
            writeBitmapAndJpeg(name, picture, bitsPerPixel);
    };
    try {
        write(jpgName);
        QFAIL("no error raised");
    } catch (const Error &error) {
        QCOMPARE(error.message(), tooLargeMessage(bmpName));
    }
    QVERIFY(!QFile::exists(jpgName));
    QCOMPARE(readAll(bmpName), bitmap);

    // The bitmap is written first: its failure is the one reported.
    try {
        write(QStringLiteral("no folder/temp.jpg"));
        QFAIL("no error raised");
    } catch (const Error &error) {
        QVERIFY2(error.message().startsWith(QStringLiteral("Cannot create file")), qPrintable(error.message()));
    }
}

// A strip that cannot be written stops the strips waiting for their turn to
// be encoded: the writing ends, with the first failure.
void TestJpegConversion::failedStripReleasesTheOthers()
{
    const QImage picture = quarters(64, 400);
    const std::unique_ptr<PictureSink> sink = jpegFileSink(jpgName, 32);
    sink->begin(picture.width(), picture.height());
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    // Strip 0 never comes: its thread fails first. The others wait for it.
    for (int j = 1; j < 4; ++j) {
        threads.emplace_back([&, j] {
            QImage rows = picture.copy(0, j * 100, 64, 100);
            try {
                sink->strip(j, j * 100, rows);
            } catch (...) {
                ++failed;
            }
        });
    }
    QThread::msleep(50);
    sink->abandon();
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(failed.load(), 3);
}

// A strip waiting for its turn may be encoded by another thread, which took
// it after its own. Abandoned meanwhile, the waiting strip leaves only once
// that thread is done with its rows: its memory is released as it leaves
// (large enough here to go back to the system, so that a read of it after
// that would end the test).
void TestJpegConversion::abandonedStripWaitsForItsEncoding()
{
    constexpr int width = 4000;
    constexpr int firstRows = 16;
    constexpr int secondRows = 4000;
    const std::unique_ptr<PictureSink> sink = jpegFileSink(jpgName, 32);
    sink->begin(width, firstRows + secondRows);
    std::thread second([&] {
        QImage rows(width, secondRows, QImage::Format_RGB32);
        rows.fill(Qt::white);
        try {
            sink->strip(1, firstRows, rows);
        } catch (...) {
        }
    });
    QThread::msleep(50); // strip 1 waits for strip 0
    std::atomic<bool> firstStarted{false};
    std::thread first([&] {
        QImage rows(width, firstRows, QImage::Format_RGB32);
        rows.fill(Qt::white);
        firstStarted = true;
        try {
            sink->strip(0, 0, rows); // encodes strip 1 too, which takes a while
        } catch (...) {
        }
    });
    while (!firstStarted)
        QThread::yieldCurrentThread();
    QThread::msleep(5);
    sink->abandon();
    first.join();
    second.join();
}

// Another program reading "temp.jpg" while pictures are written finds a
// JPEG or nothing, never the bitmap made first, whatever the screen's depth:
// on a true-colour screen the bitmap is the drawn pixels, on others it is
// read back. A picture JPEG cannot hold keeps its bitmap as "temp.bmp", and
// where that name is taken the bitmap is dropped rather than named for a
// JPEG.
void TestJpegConversion::jpgNameHoldsOnlyAJpeg_data()
{
    QTest::addColumn<int>("bitsPerPixel");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("bmpNameTaken");
    for (const int depth : {32, 24, 16}) {
        const QByteArray screen = QByteArray::number(depth) + " bpp";
        QTest::newRow(screen) << depth << QSize(2000, 1500) << false;
        QTest::newRow(screen + ", too high for JPEG") << depth << QSize(2, 65501) << false;
        QTest::newRow(screen + ", too high, temp.bmp taken") << depth << QSize(2, 65501) << true;
    }
}

void TestJpegConversion::jpgNameHoldsOnlyAJpeg()
{
    QFETCH(int, bitsPerPixel);
    QFETCH(QSize, size);
    QFETCH(bool, bmpNameTaken);
    if (bmpNameTaken)
        QVERIFY(QDir().mkpath(bmpName + QStringLiteral("/inside")));
    const QImage picture = quarters(size.width(), size.height());
    const bool fits = size.height() <= 65500;

    std::atomic<bool> done{false};
    std::atomic<int> jpegsSeen{0};
    QByteArray notJpeg;
    std::thread reader([&] {
        while (!done) {
            QFile file(jpgName);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray start = file.read(2);
            if (start == "\xff\xd8")
                ++jpegsSeen;
            else if (notJpeg.isNull())
                notJpeg = start.isEmpty() ? QByteArray("an empty file") : start.toHex();
        }
    });
    QString message;
    for (int round = 0; round < 6; ++round) {
        try {
            if (round % 2)
                writeInStrips(jpgName, picture, bitsPerPixel, 12, 3);
            else
                writeBitmapAndJpeg(jpgName, picture, bitsPerPixel);
        } catch (const Error &error) {
            message = error.message();
        }
    }
    done = true;
    reader.join();
    QVERIFY2(notJpeg.isNull(), notJpeg.constData());
    if (fits) {
        QVERIFY(jpegsSeen > 0);
        QVERIFY(message.isEmpty());
        QCOMPARE(QImage(jpgName, "JPG").size(), size);
    } else {
        QVERIFY(!QFile::exists(jpgName));
        QCOMPARE(message, bmpNameTaken ? QStringLiteral("JPEG error #41") : tooLargeMessage(bmpName));
        QCOMPARE(QFileInfo(bmpName).isDir(), bmpNameTaken);
    }
    const QStringList hidden = QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                                   .filter(QRegularExpression(QStringLiteral("^\\.")));
    QCOMPARE(hidden, QStringList());
}

QTEST_GUILESS_MAIN(TestJpegConversion)
#include "tst_jpegconversion.moc"
