#include "styling/gbk.h"

#include <array>
#include <cerrno>
#include <iconv.h>

namespace parvenor {

namespace {

// Bytes of the GBK form of every BMP code point, 1 or 2.
using GbkLengths = std::array<quint8, 0x10000>;

// The GBK bytes of one code point as the C library's converter writes them;
// 0 when the code page has no such character.
int encodedLength(iconv_t cd, char32_t codePoint)
{
    wchar_t in = wchar_t(codePoint);
    char out[8];
    char *inPtr = reinterpret_cast<char *>(&in);
    char *outPtr = out;
    size_t inLeft = sizeof in;
    size_t outLeft = sizeof out;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1))
        return 0;
    return int(sizeof out - outLeft);
}

// Asks the converter about every BMP code point once. Most non-ASCII
// characters take two bytes, but the table also keeps the code page's
// single-byte exceptions (the euro sign is 0x80 in code page 936) and counts
// a character the code page cannot encode as the single "?" that stands in
// for it. Lone surrogates cannot be encoded and so count one "?" each too.
GbkLengths buildLengths()
{
    GbkLengths lengths;
    lengths.fill(1);
    iconv_t cd = iconv_open("CP936", "WCHAR_T");
    if (cd == iconv_t(-1))
        cd = iconv_open("GBK", "WCHAR_T");
    if (cd == iconv_t(-1)) {
        // Without the converter, count every non-ASCII character as two
        // bytes: cutting by this measure never yields a text too long.
        std::fill(lengths.begin() + 0x80, lengths.end(), quint8(2));
        return lengths;
    }
    for (char32_t c = 0x80; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        if (encodedLength(cd, c) == 2)
            lengths[c] = 2;
    }
    iconv_close(cd);
    return lengths;
}

const GbkLengths &gbkLengths()
{
    static const GbkLengths lengths = buildLengths(); // built once, thread-safe
    return lengths;
}

// Bytes of the character starting at text[i], and how many UTF-16 units it
// spans. GBK has no characters outside the BMP; a surrogate pair is replaced
// by one "?" for each of its two units, so it counts two bytes.
struct Character
{
    int bytes;
    int units;
};

Character characterAt(QStringView text, qsizetype i, const GbkLengths &lengths)
{
    const char16_t c = text[i].unicode();
    if (c < 0x80)
        return {1, 1};
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
        return {2, 2};
    return {lengths[c], 1};
}

} // namespace

qsizetype gbkByteLength(QStringView text)
{
    const GbkLengths &lengths = gbkLengths();
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        const Character ch = characterAt(text, i, lengths);
        bytes += ch.bytes;
        i += ch.units;
    }
    return bytes;
}

QString cutToGbkBytes(const QString &text, qsizetype maxBytes)
{
    // No UTF-16 unit takes more than two bytes: a text that short fits
    // whole, and the table (65,000 questions to the converter) can wait.
    if (text.size() <= maxBytes / 2)
        return text;
    const GbkLengths &lengths = gbkLengths();
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        const Character ch = characterAt(text, i, lengths);
        if (bytes + ch.bytes > maxBytes)
            return text.left(i);
        bytes += ch.bytes;
        i += ch.units;
    }
    return text;
}

} // namespace parvenor
