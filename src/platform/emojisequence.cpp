#include "platform/emojisequence.h"

#include "platform/facecoverage.h"

#include <unicode/uchar.h>
#include <unicode/uset.h>

namespace parvenor {

namespace {

constexpr char32_t zeroWidthJoiner = 0x200d;
constexpr char32_t textSelector = 0xfe0e;
constexpr char32_t emojiSelector = 0xfe0f;
constexpr char32_t combiningKeycap = 0x20e3;
constexpr char32_t cancelTag = 0xe007f;

// The code point at `at` and where the next one starts; a lone surrogate is a
// code point of its own.
char32_t codePointAt(QStringView text, qsizetype at, qsizetype *next)
{
    const char16_t high = text[at].unicode();
    if (QChar::isHighSurrogate(high) && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
        *next = at + 2;
        return QChar::surrogateToUcs4(high, text[at + 1].unicode());
    }
    *next = at + 1;
    return high;
}

char32_t peek(QStringView text, qsizetype at)
{
    qsizetype next = 0;
    return at < text.size() ? codePointAt(text, at, &next) : 0;
}

bool has(char32_t c, UProperty property)
{
    return u_hasBinaryProperty(UChar32(c), property);
}

bool isKeycapBase(char32_t c)
{
    return (c >= '0' && c <= '9') || c == '#' || c == '*';
}

bool isTag(char32_t c)
{
    return c >= 0xe0020 && c <= 0xe007e;
}

// One element of a sequence that joiners may link: returns where it ends
// (`at` when none starts there) and whether it asks for emoji presentation.
qsizetype element(QStringView text, qsizetype at, bool *presented)
{
    *presented = false;
    if (at >= text.size())
        return at;
    qsizetype end = 0;
    const char32_t c = codePointAt(text, at, &end);
    if (has(c, UCHAR_REGIONAL_INDICATOR)) {
        qsizetype pairEnd = 0;
        if (end < text.size() && has(codePointAt(text, end, &pairEnd), UCHAR_REGIONAL_INDICATOR))
            end = pairEnd;
        *presented = true;
        return end;
    }
    if (isKeycapBase(c)) {
        qsizetype k = end;
        if (peek(text, k) == emojiSelector)
            ++k;
        if (peek(text, k) == combiningKeycap) {
            *presented = true;
            return k + 1;
        }
    }
    if (!has(c, UCHAR_EMOJI) && !has(c, UCHAR_EXTENDED_PICTOGRAPHIC))
        return at;
    *presented = has(c, UCHAR_EMOJI_PRESENTATION);
    const char32_t after = peek(text, end);
    if (after == textSelector) {
        *presented = false;
        return end + 1;
    }
    if (after == emojiSelector) {
        *presented = true;
        ++end;
    } else if (has(after, UCHAR_EMOJI_MODIFIER) && has(c, UCHAR_EMOJI_MODIFIER_BASE)) {
        *presented = true;
        end += 2;
    }
    // A tag sequence, such as the flag of a country's part.
    qsizetype tags = end;
    while (isTag(peek(text, tags)))
        tags += 2;
    if (tags > end && peek(text, tags) == cancelTag) {
        *presented = true;
        end = tags + 2;
    }
    return end;
}

// Every character that may start a sequence, looked up as fast as a face's
// coverage: the test runs for each character of every line.
FaceCoverage emojiStarts()
{
    FaceCoverage starts;
    for (const UProperty property : {UCHAR_EMOJI, UCHAR_EXTENDED_PICTOGRAPHIC}) {
        UErrorCode error = U_ZERO_ERROR;
        const USet *set = u_getBinaryPropertySet(property, &error);
        if (U_FAILURE(error))
            continue;
        for (int32_t i = 0, n = uset_getItemCount(set); i < n; ++i) {
            UChar32 first = 0, last = 0;
            error = U_ZERO_ERROR;
            if (uset_getItem(set, i, &first, &last, nullptr, 0, &error) == 0 && U_SUCCESS(error))
                starts.addRange(char32_t(first), char32_t(last));
        }
    }
    return starts;
}

} // namespace

bool mayStartEmoji(char32_t c)
{
    static const FaceCoverage starts = emojiStarts();
    return starts.contains(c);
}

qsizetype emojiSequenceEnd(QStringView text, qsizetype at)
{
    bool presented = false;
    qsizetype end = element(text, at, &presented);
    if (end == at)
        return at;
    bool anyPresented = presented;
    while (peek(text, end) == zeroWidthJoiner) {
        bool joinedPresented = false;
        const qsizetype joined = element(text, end + 1, &joinedPresented);
        if (joined == end + 1)
            break;
        end = joined;
        anyPresented = anyPresented || joinedPresented;
    }
    return anyPresented ? end : at;
}

} // namespace parvenor
