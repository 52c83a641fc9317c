#include "render/deflatestrip.h"

#include <libdeflate.h>
#include <zlib.h>

#include <new>
#include <stdexcept>

namespace parvenor {

void StripDeflater::FreeCompressor::operator()(libdeflate_compressor *compressor) const
{
    libdeflate_free_compressor(compressor);
}

StripDeflater::StripDeflater(int level)
    : m_compressor(libdeflate_alloc_compressor(level))
    , m_discard(size_t(1) << 16)
{
    if (!m_compressor)
        throw std::bad_alloc();
}

StripDeflater::~StripDeflater() = default;

namespace {

// Ends an inflate stream however the walk leaves it.
struct Inflater
{
    z_stream stream{};
    Inflater()
    {
        if (inflateInit2(&stream, -15) != Z_OK) // raw deflate
            throw std::bad_alloc();
    }
    ~Inflater() { inflateEnd(&stream); }
};

} // namespace

void StripDeflater::deflate(const uchar *data, size_t size, std::vector<uchar> &out)
{
    const size_t start = out.size();
    // Room for the data and the stored block that ends it.
    out.resize(start + libdeflate_deflate_compress_bound(m_compressor.get(), size) + 8);
    const size_t written =
        libdeflate_deflate_compress(m_compressor.get(), data, size, out.data() + start, out.size() - start);
    if (written == 0) // only where the bound is wrong
        throw std::logic_error("libdeflate's data exceeds its own bound");
    out.resize(start + written);

    // Block by block up to the end of the last one: inflate stops after each
    // block's end code (and before the first block) with the count of bits it
    // holds of the byte it read last, so the next block's header starts
    // that many bits from the end of that byte.
    Inflater inflater;
    z_stream &stream = inflater.stream;
    uchar *const piece = out.data() + start;
    stream.next_in = piece;
    stream.avail_in = uInt(written);
    size_t headerByte = 0;
    int headerBit = 0;
    for (;;) {
        stream.next_out = m_discard.data();
        stream.avail_out = uInt(m_discard.size());
        if (inflate(&stream, Z_BLOCK) != Z_OK)
            throw std::logic_error("libdeflate's data does not inflate");
        const bool atBoundary = stream.data_type & 128;
        const bool inLastBlock = stream.data_type & 64;
        const int heldBits = stream.data_type & 7;
        if (atBoundary && inLastBlock)
            break; // the bits held are the padding after the last end code
        if (atBoundary) {
            const size_t next = size_t(stream.next_in - piece);
            headerByte = heldBits ? next - 1 : next;
            headerBit = heldBits ? 8 - heldBits : 0;
        }
    }
    const int padding = stream.data_type & 7;
    piece[headerByte] &= uchar(~(1u << headerBit));
    if (padding) {
        piece[written - 1] &= uchar(0xff >> padding);
        // The stored block's three header bits, all zero, where the padding
        // was; those that do not fit spill into one more byte.
        if (padding < 3)
            out.push_back(0);
        out.insert(out.end(), {0x00, 0x00, 0xff, 0xff});
    }
}

quint32 adler32Of(const uchar *data, size_t size)
{
    return quint32(libdeflate_adler32(1, data, size));
}

} // namespace parvenor
