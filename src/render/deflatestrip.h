#pragma once

#include <QtGlobal>

#include <memory>
#include <vector>

struct libdeflate_compressor;

namespace parvenor {

// Compresses pieces of one zlib stream apart, each as raw deflate data that
// ends on a byte boundary without a final block: pieces of the same stream,
// joined in order behind a zlib header and followed by an empty final block
// and the Adler-32 of all their bytes, are one stream that any inflater
// reads. One object a thread at a time; it keeps its memory for the next
// piece.
//
// libdeflate compresses best of the fast compressors but ends its data with
// a final block and has no flush. Each piece's blocks are therefore walked
// once more, their codes decoded but nothing inflated, to find where the last
// block starts: its final bit is cleared, and an empty stored block brings
// the end to a byte boundary (what zlib's sync flush writes).
class StripDeflater
{
public:
    // libdeflate's level: 6 is its default; above 9 it is several times
    // slower.
    explicit StripDeflater(int level = 6);
    ~StripDeflater();

    StripDeflater(const StripDeflater &) = delete;
    StripDeflater &operator=(const StripDeflater &) = delete;

    // The piece's data appended to out. Raises std::bad_alloc when memory
    // runs out.
    void deflate(const uchar *data, size_t size, std::vector<uchar> &out);

private:
    struct FreeCompressor
    {
        void operator()(libdeflate_compressor *compressor) const;
    };
    std::unique_ptr<libdeflate_compressor, FreeCompressor> m_compressor;
};

// The Adler-32 of bytes, as the end of a zlib stream holds it.
quint32 adler32Of(const uchar *data, size_t size);

} // namespace parvenor
