// Fuzz target: the GBK byte length and the cutting of font names (31 bytes)
// and display lines (4096 bytes). The length is compared with the C library's
// converter run over the whole text at once; the cut must be the longest
// prefix of whole characters that fits.
//
// Input: a little-endian 16-bit byte limit, then the text as UTF-16LE units,
// lone surrogates and all.

#include "styling/gbk.h"

#include "fuzzcheck.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iconv.h>

using namespace parvenor;

namespace {

// Bytes of the GBK form as the converter writes it for the whole text, with
// one "?" for each UTF-16 unit it cannot take.
qsizetype converterLength(const QString &text)
{
    static iconv_t cd = [] {
        iconv_t c = iconv_open("CP936", "UTF-16LE");
        return c == iconv_t(-1) ? iconv_open("GBK", "UTF-16LE") : c;
    }();
    FUZZ_REQUIRE(cd != iconv_t(-1));
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // A character beyond the 16-bit range is two "?", one a unit. The
    // converter itself would drop some of them (the tag characters) silently.
    QString units = text;
    for (qsizetype i = 0; i + 1 < units.size(); ++i) {
        if (units[i].isHighSurrogate() && units[i + 1].isLowSurrogate()) {
            units[i] = u'?';
            units[++i] = u'?';
        }
    }
    QByteArray in(reinterpret_cast<const char *>(units.utf16()), units.size() * 2);
    char *inPtr = in.data();
    size_t inLeft = size_t(in.size());
    qsizetype length = 0;
    char out[256];
    while (inLeft > 0) {
        char *outPtr = out;
        size_t outLeft = sizeof out;
        const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        length += qsizetype(sizeof out - outLeft);
        if (result == size_t(-1) && errno != E2BIG) {
            // EILSEQ or EINVAL: the unit at inPtr becomes one "?".
            inPtr += 2;
            inLeft -= 2;
            ++length;
        }
    }
    return length;
}

// UTF-16 units of the character at text[i].
qsizetype unitsAt(const QString &text, qsizetype i)
{
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
}

void checkCut(const QString &text, qsizetype maxBytes)
{
    const QString cut = cutToGbkBytes(text, maxBytes);
    FUZZ_REQUIRE(text.startsWith(cut));
    const qsizetype cutBytes = gbkByteLength(cut);
    FUZZ_REQUIRE(cut.isEmpty() || cutBytes <= maxBytes);
    if (cut.size() == text.size())
        return;
    // Never between the two halves of a pair, and the next character would
    // not have fitted.
    FUZZ_REQUIRE(!(cut.size() > 0 && cut.back().isHighSurrogate() && text[cut.size()].isLowSurrogate()));
    const qsizetype next = cut.size() + unitsAt(text, cut.size());
    FUZZ_REQUIRE(gbkByteLength(QStringView(text).left(next)) > maxBytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    qint16 limit;
    std::memcpy(&limit, data, 2);
    QString text((size - 2) / 2, Qt::Uninitialized);
    std::memcpy(text.data(), data + 2, size_t(text.size()) * 2);

    const qsizetype length = gbkByteLength(text);
    FUZZ_REQUIRE(length == converterLength(text));
    FUZZ_REQUIRE(length >= text.size() && length <= 2 * text.size());

    checkCut(text, limit);
    checkCut(text, 31);
    checkCut(text, 4096);
    FUZZ_REQUIRE(cutToGbkBytes(text, length) == text);
    return 0;
}
