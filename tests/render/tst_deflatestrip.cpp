#include "render/deflatestrip.h"

#include <QTest>

#include <optional>
#include <random>
#include <zlib.h>

using namespace parvenor;

// Pieces compressed apart and joined in order are one zlib stream that
// zlib's inflate reads to its end, checksum included, giving back every
// byte: whatever blocks libdeflate chose and wherever in a byte its last
// one ended.
class TestDeflateStrip : public QObject
{
    Q_OBJECT

private slots:
    void piecesJoinIntoOneStream_data();
    void piecesJoinIntoOneStream();
};

namespace {

using Bytes = std::vector<uchar>;
using Pieces = std::vector<Bytes>;

// Like the rows of a text's palette indices: mostly the background, with
// short runs of a few coverage grades.
Bytes textLike(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = random() % 8 == 0 ? uchar(random() % 16) : 0;
    return bytes;
}

Bytes noise(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uchar &byte : bytes)
        byte = uchar(random());
    return bytes;
}

// The whole stream as a PNG's IDAT data holds it; what zlib reads of it,
// or nothing where it refuses it or finds bytes past its end.
std::optional<Bytes> inflateWhole(const Bytes &stream, size_t expectedSize)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return std::nullopt;
    Bytes out(expectedSize + 1);
    z.next_in = const_cast<uchar *>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int result = inflate(&z, Z_FINISH);
    const bool whole = result == Z_STREAM_END && z.avail_in == 0;
    out.resize(z.total_out);
    inflateEnd(&z);
    return whole ? std::optional<Bytes>(out) : std::nullopt;
}

} // namespace

Q_DECLARE_METATYPE(Pieces)

void TestDeflateStrip::piecesJoinIntoOneStream_data()
{
    QTest::addColumn<Pieces>("pieces");

    QTest::newRow("one piece") << Pieces{textLike(200000, 1)};
    // Data that does not compress goes into stored blocks.
    QTest::newRow("noise between text") << Pieces{textLike(5000, 2), noise(150000, 3), textLike(5000, 4)};
    // Each length leaves the last block's end at another bit of its byte.
    Pieces sizes;
    for (size_t size = 1; size <= 200; ++size)
        sizes.push_back(textLike(size, unsigned(size)));
    QTest::newRow("every length up to 200") << sizes;
    QTest::newRow("one byte") << Pieces{{7}};
    QTest::newRow("an empty piece among others") << Pieces{textLike(1000, 5), {}, textLike(1000, 6)};
    // Long matches across the whole piece, and more than one block of
    // libdeflate's in a piece.
    QTest::newRow("a long run") << Pieces{Bytes(3000000, 0)};
    QTest::newRow("several blocks in each piece") << Pieces{textLike(3000000, 7), textLike(2000000, 8)};
}

void TestDeflateStrip::piecesJoinIntoOneStream()
{
    QFETCH(Pieces, pieces);
    StripDeflater deflater;
    Bytes stream = {0x78, 0x9c};
    Bytes all;
    for (const Bytes &piece : pieces) {
        Bytes compressed = {0xaa}; // appended to, never overwritten
        deflater.deflate(piece.data(), piece.size(), compressed);
        QCOMPARE(compressed.front(), uchar(0xaa));
        stream.insert(stream.end(), compressed.begin() + 1, compressed.end());
        all.insert(all.end(), piece.begin(), piece.end());
    }
    const quint32 adler = quint32(adler32(1, all.data(), uInt(all.size())));
    QCOMPARE(adler32Of(all.data(), all.size()), adler);
    stream.insert(stream.end(), {0x03, 0x00}); // an empty final block
    stream.insert(stream.end(), {uchar(adler >> 24), uchar(adler >> 16), uchar(adler >> 8), uchar(adler)});

    const std::optional<Bytes> inflated = inflateWhole(stream, all.size());
    QVERIFY2(inflated, "zlib does not read the joined pieces as one stream");
    QCOMPARE(inflated->size(), all.size());
    QVERIFY(*inflated == all);
}

QTEST_MAIN(TestDeflateStrip)
#include "tst_deflatestrip.moc"
