/*
 * Compresses a piece with libdeflate, then walks the resulting bits to turn the closing final
 * block into an ordinary one, so that more data can follow. StripDeflater::deflate appends the
 * compressed bytes to the caller's vector and hands them to findLastBlock, which reads block after
 * block through one Bits cursor. For a compressed block, two Huffman tables are rebuilt and
 * skipSymbols uses them to move the cursor past the end code. The returned bit positions tell
 * deflate which bit to clear and how much padding is left in the last byte. Any disagreement
 * between walk and data ends in an exception.
 */
#include "render/deflatestrip.h"

#include <libdeflate.h>

#include <array>
#include <cstring>
#include <new>
#include <stdexcept>

namespace parvenor {

// unique_ptr calls this only for a non-null pointer, so a failed allocation in the constructor
// frees nothing.
void StripDeflater::FreeCompressor::operator()(libdeflate_compressor *compressor) const
{
    libdeflate_free_compressor(compressor);
}

StripDeflater::StripDeflater(int level)
    : m_compressor(libdeflate_alloc_compressor(level))
{
    if (!m_compressor)
        throw std::bad_alloc();
}

StripDeflater::~StripDeflater() = default;

namespace {

// A logic_error, as the bytes walked are libdeflate's own output and not input from outside. Being
// noreturn, it may end decode() without a value.
[[noreturn]] void notDeflate()
{
    throw std::logic_error("libdeflate's data is not the deflate data it should be");
}

// Deflate's bits, least significant first, read at any bit of the data.
class Bits
{
public:
    Bits(const uchar *data, size_t size) : m_data(data), m_size(size) {}

    size_t position() const { return m_position; }
    size_t size() const { return m_size * 8; }

    // The next count bits (at most 24) without taking them; zeros past the end.
    quint32 peek(int count) const
    {
        // Reading past the end must work here: decode() peeks ten bits even when the last code is
        // shorter and ends the data. Only skip() checks the bound, against the bits really used.
        const size_t byte = m_position >> 3;
        quint64 word = 0;
        if (byte + 8 <= m_size) {
            std::memcpy(&word, m_data + byte, 8);
        } else {
            for (size_t i = byte; i < m_size; ++i)
                word |= quint64(m_data[i]) << (8 * (i - byte));
        }
        return quint32(word >> (m_position & 7)) & ((quint32(1) << count) - 1);
    }
    quint32 take(int count)
    {
        const quint32 value = peek(count);
        skip(count);
        return value;
    }
    void skip(size_t count)
    {
        m_position += count;
        if (m_position > size())
            notDeflate();
    }
    // Rounds up to a multiple of 8: position 13 becomes 16, while 16 stays.
    void toByte() { m_position = (m_position + 7) & ~size_t(7); }

private:
    const uchar *m_data;
    size_t m_size;
    size_t m_position = 0;
};

// A canonical Huffman code: codes up to fastBits long are looked up at once,
// longer ones (rare) are decoded a bit at a time.
class Huffman
{
public:
    static constexpr int fastBits = 10;

    // Lengths alone define the code: shorter codes come first, and equal lengths are numbered in
    // symbol order. Lengths {2, 1, 3, 3} give symbol 1 the code 0, symbol 0 the code 10, and
    // symbols 2 and 3 the codes 110 and 111; m_symbol then holds 1, 0, 2, 3.
    void build(const uchar *lengths, int symbols)
    {
        m_count.fill(0);
        m_fast.fill(0);
        for (int s = 0; s < symbols; ++s)
            ++m_count[lengths[s]];
        // Length 0 marks an unused symbol; counted, it would shift the first codes and offsets of
        // all lengths.
        m_count[0] = 0;
        std::array<int, 16> offset{};
        std::array<quint32, 16> next{};
        quint32 code = 0;
        for (int length = 1; length < 16; ++length) {
            offset[length] = offset[length - 1] + m_count[length - 1];
            code = (code + quint32(m_count[length - 1])) << 1;
            next[length] = code;
        }
        for (int s = 0; s < symbols; ++s) {
            const int length = lengths[s];
            if (length == 0)
                continue;
            m_symbol[size_t(offset[length]++)] = quint16(s);
            const quint32 c = next[length]++;
            if (length > fastBits)
                continue;
            // Codes are stored from their top bit while Bits delivers the lowest bit first, so the
            // table index is the code reversed. Code 110 becomes 011, and entries 3, 11, 19 and so
            // on, in steps of 8, all get it, whatever bits follow.
            quint32 reversed = 0;
            for (int i = 0; i < length; ++i)
                reversed |= ((c >> i) & 1) << (length - 1 - i);
            for (quint32 i = reversed; i < (1u << fastBits); i += 1u << length)
                m_fast[i] = quint16(s << 4 | length);
        }
    }

    int decode(Bits &bits) const
    {
        if (const quint16 entry = m_fast[bits.peek(fastBits)]) {
            bits.skip(entry & 15);
            return entry >> 4;
        }
        // No bit has been taken yet, so this starts again at length 1. first is the lowest code of
        // the current length and index the number of symbols with shorter codes. With the code
        // above, bits 1, 1, 0 reach length 3 with code 6, first 6 and index 2, giving m_symbol[2].
        int code = 0;
        int first = 0;
        int index = 0;
        for (int length = 1; length < 16; ++length) {
            code |= int(bits.take(1));
            const int count = m_count[length];
            if (code - count < first)
                return m_symbol[size_t(index + (code - first))];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        notDeflate();
    }

private:
    std::array<quint16, 1u << fastBits> m_fast; // symbol << 4 | length; 0: a longer code
    std::array<int, 16> m_count;
    std::array<quint16, 320> m_symbol;
};

constexpr uchar lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uchar distanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The symbols of one compressed block, each passed over, up to its end code.
void skipSymbols(Bits &bits, const Huffman &literals, const Huffman &distances)
{
    for (;;) {
        int symbol = literals.decode(bits);
        if (symbol < 256)
            continue;
        if (symbol == 256)
            return;
        symbol -= 257;
        if (symbol >= 29)
            notDeflate();
        // The extra bits must be passed over in stream order: those of the length, then the
        // distance code, then its own.
        bits.skip(lengthExtra[symbol]);
        const int distance = distances.decode(bits);
        if (distance >= 30)
            notDeflate();
        bits.skip(distanceExtra[distance]);
    }
}

void readDynamicCodes(Bits &bits, Huffman &literals, Huffman &distances)
{
    const int literalCount = int(bits.take(5)) + 257;
    const int distanceCount = int(bits.take(5)) + 1;
    const int lengthCodes = int(bits.take(4)) + 4;
    static constexpr uchar order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    // The counts reach at most 288 and 32, so 320 entries hold both sets of lengths.
    uchar lengths[320] = {};
    for (int i = 0; i < lengthCodes; ++i)
        lengths[order[i]] = uchar(bits.take(3));
    Huffman lengthCode;
    lengthCode.build(lengths, 19);
    std::memset(lengths, 0, sizeof lengths);
    // Literal and distance lengths form one sequence, and a repeat may run across the border
    // between them; they are split only after the loop.
    for (int i = 0; i < literalCount + distanceCount;) {
        const int symbol = lengthCode.decode(bits);
        int repeat = 1;
        uchar value = uchar(symbol);
        if (symbol == 16) {
            if (i == 0)
                notDeflate();
            value = lengths[i - 1];
            repeat = 3 + int(bits.take(2));
        } else if (symbol == 17) {
            value = 0;
            repeat = 3 + int(bits.take(3));
        } else if (symbol == 18) {
            value = 0;
            repeat = 11 + int(bits.take(7));
        } else if (symbol > 15) {
            notDeflate();
        }
        if (i + repeat > literalCount + distanceCount)
            notDeflate();
        while (repeat-- > 0)
            lengths[i++] = value;
    }
    literals.build(lengths, literalCount);
    distances.build(lengths + literalCount, distanceCount);
}

struct LastBlock
{
    size_t header = 0; // the bit that says it is the last
    size_t end = 0;    // the bit after its end code
};

// Walks the blocks of data that ends with a final block, without inflating
// them: decoding their codes, and passing over matches and stored bytes.
LastBlock findLastBlock(const uchar *data, size_t size)
{
    Bits bits(data, size);
    Huffman literals;
    Huffman distances;
    for (;;) {
        LastBlock block;
        block.header = bits.position();
        const bool last = bits.take(1);
        switch (bits.take(2)) {
        case 0: { // stored
            bits.toByte();
            const quint32 length = bits.take(16);
            // A stored block gives its length twice, the second time with all bits inverted.
            if ((bits.take(16) ^ 0xffff) != length)
                notDeflate();
            bits.skip(size_t(length) * 8);
            break;
        }
        case 1: { // fixed codes
            uchar lengths[320];
            std::memset(lengths, 8, 144);
            std::memset(lengths + 144, 9, 112);
            std::memset(lengths + 256, 7, 24);
            std::memset(lengths + 280, 8, 8);
            literals.build(lengths, 288);
            std::memset(lengths, 5, 30);
            distances.build(lengths, 30);
            skipSymbols(bits, literals, distances);
            break;
        }
        case 2:
            readDynamicCodes(bits, literals, distances);
            skipSymbols(bits, literals, distances);
            break;
        default:
            notDeflate();
        }
        if (last) {
            // Just behind the end code or the stored bytes, not rounded to a byte: deflate()
            // derives the padding from it.
            block.end = bits.position();
            return block;
        }
    }
}

} // namespace

void StripDeflater::deflate(const uchar *data, size_t size, std::vector<uchar> &out)
{
    // Earlier contents of out stay in front, and all positions found by the walk count from start.
    const size_t start = out.size();
    // Room for the data and the stored block that ends it.
    out.resize(start + libdeflate_deflate_compress_bound(m_compressor.get(), size) + 8);
    const size_t written =
        libdeflate_deflate_compress(m_compressor.get(), data, size, out.data() + start, out.size() - start);
    if (written == 0) // only where the bound is wrong
        throw std::logic_error("libdeflate's data exceeds its own bound");
    out.resize(start + written);

    uchar *const piece = out.data() + start;
    const LastBlock last = findLastBlock(piece, written);
    if ((last.end + 7) / 8 != written) // the walk went astray
        notDeflate();
    // For a header at bit 13 this clears bit 5 of byte 1.
    piece[last.header / 8] &= uchar(~(1u << (last.header % 8)));
    // If the data already ends on a byte boundary, nothing needs to be added. With 10 bytes and an
    // end at bit 77, padding is 3: the mask 0x1f keeps the five used bits, and the stored block's
    // header just fits.
    if (const int padding = int(written * 8 - last.end)) {
        piece[written - 1] &= uchar(0xff >> padding);
        // The stored block's three header bits, all zero, where the padding
        // was; those that do not fit spill into one more byte.
        if (padding < 3)
            out.push_back(0);
        // Length 0 and its complement, the whole body of an empty stored block.
        out.insert(out.end(), {0x00, 0x00, 0xff, 0xff});
    }
}

quint32 adler32Of(const uchar *data, size_t size)
{
    // 1 is the checksum's starting value, so the result covers these bytes alone; sums of several
    // pieces have to be combined, not chained.
    return quint32(libdeflate_adler32(1, data, size));
}

} // namespace parvenor
