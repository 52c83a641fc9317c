// Tests of the Windows bitmap file writer and reader, with real files in a
// temporary working folder.

#include "platform/error.h"
#include "render/bitmapfile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include "common/smalldisk.h"
#include "common/workingfolder.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace parvenor;

namespace {

// Gives an empty array both for an empty file and for one that cannot be opened, so callers
// compare the size or the content to notice a failure.
QByteArray readAll(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The offset is not checked: four bytes must exist from there on. It need not be aligned, which
// matters because header fields sit at offsets such as 2 and 10.
quint32 u32(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

quint16 u16(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

// Overwrites four bytes in place and never grows the array. The call to data() first detaches it
// from any copy that shares the bytes.
void put32(QByteArray &bytes, int offset, quint32 value)
{
    qToLittleEndian(value, bytes.data() + offset);
}

// A picture of random colours, so that every byte position is exercised.
QImage randomImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The seed depends only on the size, so a picture of 3x4 is seeded with 3 * 7919 + 4 = 23761
    // and has the same colours in every run.
    QRandomGenerator random(width * 7919 + height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, 0xff000000u | random.bounded(0x1000000u));
    return image;
}

// The colour a stored pixel of the given depth stands for, 16-bit ones as
// their 5-bit values.
QRgb storedColour(const BitmapView &view, int x, int y)
{
    // Here y counts from the top of the picture; row() has to account for the order in which the
    // file stores its rows.
    const uchar *p = view.row(y);
    switch (view.bitsPerPixel) {
    case 32: return qRgb(p[4 * x + 2], p[4 * x + 1], p[4 * x]);
    case 24: return qRgb(p[3 * x + 2], p[3 * x + 1], p[3 * x]);
    // Every depth other than 32 and 24 is read as 16 bits, so callers must pass no other.
    default: {
        const quint16 v = qFromLittleEndian<quint16>(p + 2 * x);
        // Five bits each for red, green and blue from bit 10 downwards. The word 0x7e01 gives 31,
        // 16 and 1.
        return qRgb(v >> 10 & 31, v >> 5 & 31, v & 31);
    }
    }
}

QRgb expectedColour(QRgb colour, int bitsPerPixel)
{
    // Dropping the low three bits truncates: 0x80 becomes 16 and 0x07 becomes 0. The result is
    // comparable only with what storedColour() returns for 16 bits.
    if (bitsPerPixel == 16)
        return qRgb(qRed(colour) >> 3, qGreen(colour) >> 3, qBlue(colour) >> 3);
    // storedColour() builds opaque values, so the alpha byte is set here too or equal colours
    // would differ.
    return colour | 0xff000000u;
}

} // namespace

// The tests go in two directions. The first group writes pictures and compares the raw bytes, so
// that an error shared by writer and reader cannot hide; the second parses files, both intact and
// damaged on purpose. All of them use relative file names and so depend on the folder that init()
// makes current.
class TestBitmapFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void headerFields_data();
    void headerFields();
    void pixels32AreBgrZeroBottomRowFirst();
    void pixels24PadOddRowsWithZeros();
    void pixels16Pack555();
    void otherFormatsAreConverted();
    void nullImageWritesEmptyFile();
    void fileThatCannotBeCreated_data();
    void fileThatCannotBeCreated();
    void shortWriteIsAnError();

    void roundTrip_data();
    void roundTrip();
    void topDownRowsAreRead();
    void malformedHeaders_data();
    void malformedHeaders();
    void everyTruncationIsRefused();

private:
    std::unique_ptr<TemporaryWorkingFolder> m_dir;
};

// Runs before every test function and again before every row of its table, so no row sees the
// files of another. If the check fails, the test itself is not run.
void TestBitmapFile::init()
{
    m_dir = std::make_unique<TemporaryWorkingFolder>();
    QVERIFY(m_dir->isCurrent());
}

void TestBitmapFile::cleanup()
{
    // Releasing the folder here means the old one is gone before init() builds the next; assigning
    // over it would construct the new folder first.
    m_dir.reset();
}

void TestBitmapFile::headerFields_data()
{
    QTest::addColumn<int>("bitsPerPixel");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("stride");

    // The stride is the row's bytes rounded up to a multiple of four: 5 pixels at 24 bits are 15
    // bytes and take 16, while 4 pixels are 12 and need no padding.
    QTest::newRow("32 bpp") << 32 << 3 << 2 << 12;
    QTest::newRow("24 bpp, padded") << 24 << 5 << 3 << 16;
    QTest::newRow("24 bpp, no padding") << 24 << 4 << 1 << 12;
    QTest::newRow("16 bpp, padded") << 16 << 3 << 4 << 8;
    QTest::newRow("16 bpp, one pixel") << 16 << 1 << 1 << 4;
}

void TestBitmapFile::headerFields()
{
    QFETCH(int, bitsPerPixel);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, stride);

    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    writeBitmapFile(QStringLiteral("temp.bmp"), image, bitsPerPixel);
    const QByteArray bytes = readAll(QStringLiteral("temp.bmp"));

    const int imageSize = stride * height;
    // The size is checked before the fields because u32() and u16() do not check their offsets; a
    // mismatch ends the test here. For 5x3 at 24 bits it is 54 + 16 * 3 = 102.
    QCOMPARE(bytes.size(), 54 + imageSize);
    QCOMPARE(bytes.left(2), QByteArray("BM"));
    QCOMPARE(u32(bytes, 2), quint32(54 + imageSize)); // file size
    QCOMPARE(u16(bytes, 6), 0);                       // reserved
    QCOMPARE(u16(bytes, 8), 0);                       // reserved
    QCOMPARE(u32(bytes, 10), 54u);                    // offset of the pixels
    QCOMPARE(u32(bytes, 14), 40u);                    // header size
    QCOMPARE(u32(bytes, 18), quint32(width));
    QCOMPARE(u32(bytes, 22), quint32(height));        // positive: bottom row first
    QCOMPARE(u16(bytes, 26), 1);                      // planes
    QCOMPARE(u16(bytes, 28), bitsPerPixel);
    QCOMPARE(u32(bytes, 30), 0u);                     // no compression
    QCOMPARE(u32(bytes, 34), quint32(imageSize));
    QCOMPARE(u32(bytes, 38), 0u);                     // pixels per metre
    QCOMPARE(u32(bytes, 42), 0u);
    QCOMPARE(u32(bytes, 46), 0u);                     // colours used: no table
    QCOMPARE(u32(bytes, 50), 0u);                     // important colours
}

void TestBitmapFile::pixels32AreBgrZeroBottomRowFirst()
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(0x11, 0x22, 0x33));
    image.setPixel(1, 0, qRgb(0x44, 0x55, 0x66));
    image.setPixel(0, 1, qRgb(0xff, 0x00, 0x00));
    image.setPixel(1, 1, qRgb(0x00, 0x00, 0xff));
    writeBitmapFile(QStringLiteral("temp.bmp"), image, 32);

    // The top byte of a Format_RGB32 pixel is 0xff; the file holds 0 there.
    const QByteArray expected = QByteArray::fromHex("0000ff00" "ff000000"  // bottom row
                                                    "33221100" "66554400"); // top row
    // The first 54 bytes are the two headers; the pixels follow directly.
    QCOMPARE(readAll(QStringLiteral("temp.bmp")).mid(54), expected);
}

void TestBitmapFile::pixels24PadOddRowsWithZeros()
{
    // Three pixels of three bytes make 9, so each row needs 3 bytes of padding to reach 12. These
    // must be zeros and not leftovers of a buffer.
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(qRgb(0xff, 0xff, 0xff));
    image.setPixel(0, 1, qRgb(0x01, 0x02, 0x03));
    image.setPixel(2, 0, qRgb(0x0a, 0x0b, 0x0c));
    writeBitmapFile(QStringLiteral("temp.bmp"), image, 24);

    const QByteArray expected = QByteArray::fromHex("030201" "ffffff" "ffffff" "000000"  // bottom
                                                    "ffffff" "ffffff" "0c0b0a" "000000"); // top
    QCOMPARE(readAll(QStringLiteral("temp.bmp")).mid(54), expected);
}

void TestBitmapFile::pixels16Pack555()
{
    // The low bits are chosen to tell truncation from rounding: 0x07 must become 0, although it is
    // nearer to 1 on the scale of 31.
    QImage image(3, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(0xff, 0x80, 0x08)); // 31, 16, 1
    image.setPixel(1, 0, qRgb(0xff, 0xff, 0xff));
    image.setPixel(2, 0, qRgb(0x07, 0x0f, 0xf0)); // 0, 1, 30
    writeBitmapFile(QStringLiteral("temp.bmp"), image, 16);

    // Little-endian words 0x7e01, 0x7fff and 0x003e, then two bytes of padding.
    QCOMPARE(readAll(QStringLiteral("temp.bmp")).mid(54), QByteArray::fromHex("017e" "ff7f" "3e00" "0000"));
}

void TestBitmapFile::otherFormatsAreConverted()
{
    // This format has three bytes per pixel in red, green, blue order, so copying its rows
    // unconverted would give wrong colours and lengths.
    QImage image(2, 1, QImage::Format_RGB888);
    image.setPixel(0, 0, qRgb(0x10, 0x20, 0x30));
    image.setPixel(1, 0, qRgb(0x40, 0x50, 0x60));
    writeBitmapFile(QStringLiteral("temp.bmp"), image, 32);
    QCOMPARE(readAll(QStringLiteral("temp.bmp")).mid(54), QByteArray::fromHex("30201000" "60504000"));
}

void TestBitmapFile::nullImageWritesEmptyFile()
{
    QFile old(QStringLiteral("temp.bmp"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old content");
    // Closing flushes the old content to disk, so that the writer really meets a file of 11 bytes
    // that it has to empty.
    old.close();

    writeBitmapFile(QStringLiteral("temp.bmp"), QImage(), 32);
    QVERIFY(QFile::exists(QStringLiteral("temp.bmp")));
    QCOMPARE(QFileInfo(QStringLiteral("temp.bmp")).size(), 0);
}

void TestBitmapFile::fileThatCannotBeCreated_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("systemText");

    // Tests may run as root, who may write anywhere: so no permission cases.
    QTest::newRow("a folder of that name") << QStringLiteral("folder") << QStringLiteral("Is a directory");
    QTest::newRow("missing folder") << QStringLiteral("missing/temp.bmp")
                                    << QStringLiteral("No such file or directory");
}

void TestBitmapFile::fileThatCannotBeCreated()
{
    QFETCH(QString, fileName);
    QFETCH(QString, systemText);
    // Made for both rows: the first needs it as the obstacle, while the second names a folder that
    // does not exist.
    QVERIFY(QDir().mkdir(QStringLiteral("folder")));

    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    try {
        writeBitmapFile(fileName, image, 32);
        QFAIL("no error raised");
    } catch (const Error &error) {
        // The name is passed as relative, but the message must show the full path, followed by the
        // system's own text.
        QCOMPARE(error.message(), QStringLiteral("Cannot create file \"%1/%2\". %3")
                                      .arg(m_dir->path(), fileName, systemText));
    }
}

void TestBitmapFile::shortWriteIsAnError()
{
    // Declared after the folder exists, and out of scope before cleanup() releases that folder.
    const SmallDisk disk(m_dir->path());
    if (!disk.isMounted())
        QSKIP("a small disk of its own needs root to be mounted");

    QImage image(256, 256, QImage::Format_RGB32); // 256 KiB on a disk of 64
    image.fill(Qt::white);
    try {
        writeBitmapFile(QStringLiteral("temp.bmp"), image, 32);
        QFAIL("a write to a full disk passed as success");
    } catch (const Error &error) {
        QCOMPARE(error.message(), QStringLiteral("Cannot create file \"%1/temp.bmp\". No space left on device")
                                      .arg(m_dir->path()));
    }
    // Nothing half-written is left, under any name.
    QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
}

void TestBitmapFile::roundTrip_data()
{
    QTest::addColumn<int>("bitsPerPixel");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    // Nine rows in all. The odd width of 7 forces padding at 24 bits (21 to 24 bytes) and at 16
    // bits (14 to 16 bytes).
    for (int bpp : {32, 24, 16}) {
        QTest::addRow("%d bpp, 1x1", bpp) << bpp << 1 << 1;
        QTest::addRow("%d bpp, odd width", bpp) << bpp << 7 << 5;
        // Several write chunks, the last one partly filled.
        QTest::addRow("%d bpp, many rows", bpp) << bpp << 301 << 1500;
    }
}

void TestBitmapFile::roundTrip()
{
    QFETCH(int, bitsPerPixel);
    QFETCH(int, width);
    QFETCH(int, height);

    const QImage image = randomImage(width, height);
    writeBitmapFile(QStringLiteral("temp.bmp"), image, bitsPerPixel);
    const QByteArray bytes = readAll(QStringLiteral("temp.bmp"));

    const std::optional<BitmapView> view = parseBitmap(bytes);
    QVERIFY(view);
    QCOMPARE(view->width, width);
    QCOMPARE(view->height, height);
    QCOMPARE(view->bitsPerPixel, bitsPerPixel);
    // An empty result turns into the invalid QSize(), which differs from any picture size, so a
    // refusal shows up as a failed comparison.
    QCOMPARE(bitmapSize(bytes).value_or(QSize()), QSize(width, height));
    // The pixels are compared by hand, and the failure text is built only for the first that
    // differs; the largest rows have 451,500 pixels.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (storedColour(*view, x, y) != expectedColour(image.pixel(x, y), bitsPerPixel))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) differs").arg(x).arg(y)));
}

void TestBitmapFile::topDownRowsAreRead()
{
    const QImage image = randomImage(3, 4);
    writeBitmapFile(QStringLiteral("temp.bmp"), image, 24);
    const QByteArray bottomUp = readAll(QStringLiteral("temp.bmp"));

    // The same picture with a negative height and its rows in the other order.
    const int stride = 12;
    QByteArray topDown = bottomUp.left(54);
    // In two's complement, -4 is stored as 0xfffffffc. The sign is the only mark of the row order
    // in the file.
    put32(topDown, 22, quint32(-4));
    // In the original file row 3 is the top of the picture, so copying from 3 down to 0 puts the
    // top row first.
    for (int stored = 3; stored >= 0; --stored)
        topDown += bottomUp.mid(54 + stored * stride, stride);

    const std::optional<BitmapView> view = parseBitmap(topDown);
    QVERIFY(view);
    // The sign must not reach the caller: the height is 4, and the direction is reported
    // separately in bottomUp.
    QCOMPARE(view->height, 4);
    QVERIFY(!view->bottomUp);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x)
            QCOMPARE(storedColour(*view, x, y), image.pixel(x, y));
}

void TestBitmapFile::malformedHeaders_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("size");
    QTest::addColumn<quint32>("value");

    // Each row patches one field of a valid 2x2 file at 32 bpp (16 bytes of pixels).
    QTest::newRow("not BM") << 0 << 2 << quint32('B' | 'A' << 8);
    // 55 + 16 = 71 is one byte more than the file has.
    QTest::newRow("pixels beyond the end") << 10 << 4 << 55u;
    QTest::newRow("pixels inside the header") << 10 << 4 << 53u;
    // Added in 32 bits, this offset and the 16 bytes of pixels would wrap round to 15 and seem to
    // fit. The sums need a wider type or a check beforehand.
    QTest::newRow("pixel offset near 4 GB") << 10 << 4 << 0xffffffffu;
    QTest::newRow("core header (12 bytes)") << 14 << 4 << 12u;
    QTest::newRow("header size past the pixels") << 14 << 4 << 124u;
    QTest::newRow("header size near 4 GB") << 14 << 4 << 0xffffffffu;
    QTest::newRow("width 0") << 18 << 4 << 0u;
    QTest::newRow("width negative") << 18 << 4 << quint32(-2);
    // Three pixels of four bytes in two rows need 24 bytes, but only 16 are there.
    QTest::newRow("width too large for the bytes") << 18 << 4 << 3u;
    QTest::newRow("width 2^31-1") << 18 << 4 << 0x7fffffffu;
    QTest::newRow("height 0") << 22 << 4 << 0u;
    QTest::newRow("height too large for the bytes") << 22 << 4 << 3u;
    // This height has no positive counterpart in 32 bits, so it must not simply be negated as
    // other top-down heights are.
    QTest::newRow("height -2^31") << 22 << 4 << 0x80000000u;
    QTest::newRow("height 2^31-1") << 22 << 4 << 0x7fffffffu;
    QTest::newRow("planes 0") << 26 << 2 << 0u;
    QTest::newRow("planes 2") << 26 << 2 << 2u;
    // Two rows of 4 bytes would fit into the file, so the depth itself has to be the reason for
    // refusal.
    QTest::newRow("8 bpp") << 28 << 2 << 8u;
    QTest::newRow("1 bpp") << 28 << 2 << 1u;
    QTest::newRow("0 bpp") << 28 << 2 << 0u;
    QTest::newRow("64 bpp") << 28 << 2 << 64u;
    QTest::newRow("run-length compression") << 30 << 4 << 1u;
    QTest::newRow("bit fields") << 30 << 4 << 3u;
}

void TestBitmapFile::malformedHeaders()
{
    QFETCH(int, offset);
    QFETCH(int, size);
    QFETCH(quint32, value);

    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    writeBitmapFile(QStringLiteral("temp.bmp"), image, 32);
    QByteArray bytes = readAll(QStringLiteral("temp.bmp"));
    // Shows that the file is accepted before the patch, so that a refusal afterwards is due to the
    // patched field alone.
    QVERIFY(parseBitmap(bytes));

    // Two-byte fields need a write of their own: four bytes at offset 26 would also wipe out the
    // depth at 28.
    if (size == 2)
        qToLittleEndian(quint16(value), bytes.data() + offset);
    else
        put32(bytes, offset, value);
    QVERIFY(!parseBitmap(bytes));
}

void TestBitmapFile::everyTruncationIsRefused()
{
    writeBitmapFile(QStringLiteral("temp.bmp"), randomImage(3, 3), 24);
    const QByteArray bytes = readAll(QStringLiteral("temp.bmp"));
    QVERIFY(parseBitmap(bytes));
    // The file has 54 + 3 * 12 = 90 bytes, so the lengths 0 to 89 are tried, among them cuts
    // within the headers and within the last row's padding.
    for (int size = 0; size < bytes.size(); ++size) {
        // A copy of its own, so that a read past the end is a read outside it.
        const QByteArray truncated(bytes.constData(), size);
        if (parseBitmap(truncated))
            QFAIL(qPrintable(QStringLiteral("%1 bytes accepted").arg(size)));
    }
}

QTEST_GUILESS_MAIN(TestBitmapFile)
#include "tst_bitmapfile.moc"
