#include "platform/wholenumber.h"

#include "platform/error.h"

namespace parvenor {

namespace {

// Only the ASCII digits count; other scripts' digits and full-width digits are
// ordinary characters here.
int hexDigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

bool isDecimalDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Length of a hexadecimal prefix ("$", "x", "X", "0x", "0X") at the start of
// text, 0 when there is none.
qsizetype hexPrefixLength(QStringView text)
{
    if (text.startsWith(u'$') || text.startsWith(u'x') || text.startsWith(u'X'))
        return 1;
    if (text.startsWith(u"0x") || text.startsWith(u"0X"))
        return 2;
    return 0;
}

// One or more hex digits, at most eight of them after leading zeros, as a
// 32-bit pattern.
std::optional<quint32> readHexDigits(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    quint32 pattern = 0;
    int significant = 0;
    for (const QChar c : digits) {
        const int value = hexDigitValue(c.unicode());
        if (value < 0)
            return std::nullopt;
        if (pattern != 0 || value != 0)
            ++significant;
        if (significant > 8)
            return std::nullopt;
        pattern = (pattern << 4) | quint32(value);
    }
    return pattern;
}

// One or more decimal digits whose value, with its sign, fits in 32 bits.
std::optional<qint32> readDecimalDigits(QStringView digits, bool negative)
{
    if (digits.isEmpty())
        return std::nullopt;
    // The magnitude of the most negative value; anything above it is out of
    // range either way, so accumulation stops growing there.
    constexpr qint64 maxMagnitude = qint64(1) << 31;
    qint64 magnitude = 0;
    for (const QChar c : digits) {
        if (!isDecimalDigit(c.unicode()))
            return std::nullopt;
        if (magnitude <= maxMagnitude)
            magnitude = magnitude * 10 + (c.unicode() - u'0');
    }
    if (magnitude > maxMagnitude - (negative ? 0 : 1))
        return std::nullopt;
    return qint32(negative ? -magnitude : magnitude);
}

} // namespace

std::optional<qint32> readWholeNumber(QStringView text)
{
    qsizetype pos = 0;
    while (pos < text.size() && text[pos] == u' ')
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
        negative = text[pos] == u'-';
        ++pos;
    }
    const QStringView rest = text.mid(pos);
    if (const qsizetype prefix = hexPrefixLength(rest)) {
        const std::optional<quint32> pattern = readHexDigits(rest.mid(prefix));
        if (!pattern)
            return std::nullopt;
        // Unsigned negation wraps, and the conversion to qint32 is modular,
        // so "$FFFFFFFF" is -1 and "-$80000000" is the most negative value.
        return qint32(negative ? 0u - *pattern : *pattern);
    }
    return readDecimalDigits(rest, negative);
}

qint32 toWholeNumber(const QString &text)
{
    if (const std::optional<qint32> value = readWholeNumber(text))
        return *value;
    throw notAWholeNumber(text);
}

} // namespace parvenor
