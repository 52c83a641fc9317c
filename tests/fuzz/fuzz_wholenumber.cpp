// Fuzz target: the whole-number reading behind the size, margin and spacing
// boxes. Its result is compared with a second, plainer reading of the same
// rules built on the standard library's conversions.
//
// Input: "U" followed by UTF-16LE units (so lone surrogates and any other unit
// can be reached), or else the bytes as Latin-1 text.

#include "platform/error.h"
#include "platform/wholenumber.h"

#include "fuzzcheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

using namespace parvenor;

namespace {

QString textOf(const uint8_t *data, size_t size)
{
    if (size > 0 && data[0] == 'U') {
        QString text((size - 1) / 2, Qt::Uninitialized);
        std::memcpy(text.data(), data + 1, size_t(text.size()) * 2); // any alignment
        return text;
    }
    return QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
}

bool isAsciiDigits(const std::u16string &s, bool hex)
{
    for (char16_t c : s) {
        const bool decimal = c >= u'0' && c <= u'9';
        const bool letter = (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!decimal && !(hex && letter))
            return false;
    }
    return !s.empty();
}

std::u16string withoutLeadingZeros(const std::u16string &s)
{
    const size_t first = s.find_first_not_of(u'0');
    return first == std::u16string::npos ? std::u16string() : s.substr(first);
}

std::string narrow(const std::u16string &s)
{
    return std::string(s.begin(), s.end()); // ASCII digits only by now
}

// The rules read again: blanks, a sign, a hexadecimal prefix and up to eight
// significant digits, or decimal digits within range.
std::optional<qint32> reference(const QString &text)
{
    std::u16string s(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
    s.erase(0, std::min(s.find_first_not_of(u' '), s.size()));
    bool negative = false;
    if (!s.empty() && (s[0] == u'+' || s[0] == u'-')) {
        negative = s[0] == u'-';
        s.erase(0, 1);
    }
    size_t prefix = 0;
    if (s.starts_with(u"0x") || s.starts_with(u"0X"))
        prefix = 2;
    else if (s.starts_with(u"$") || s.starts_with(u"x") || s.starts_with(u"X"))
        prefix = 1;
    const std::u16string digits = s.substr(prefix);
    if (!isAsciiDigits(digits, prefix > 0))
        return std::nullopt;
    const std::u16string significant = withoutLeadingZeros(digits);
    if (prefix > 0) {
        if (significant.size() > 8)
            return std::nullopt;
        const quint32 pattern = significant.empty() ? 0 : quint32(std::stoul(narrow(significant), nullptr, 16));
        return qint32(negative ? 0u - pattern : pattern);
    }
    if (significant.size() > 10)
        return std::nullopt;
    const long long magnitude = significant.empty() ? 0 : std::stoll(narrow(significant));
    const long long value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return qint32(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = textOf(data, size);
    const std::optional<qint32> value = readWholeNumber(text);
    FUZZ_REQUIRE(value == reference(text));

    // The raising form agrees, and its message quotes the text unchanged.
    std::optional<qint32> raised;
    try {
        raised = toWholeNumber(text);
    } catch (const Error &error) {
        FUZZ_REQUIRE(error.message() == QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
    FUZZ_REQUIRE(raised == value);

    // What is read is written back the same way.
    if (value) {
        FUZZ_REQUIRE(readWholeNumber(QString::number(*value)) == value);
        FUZZ_REQUIRE(readWholeNumber(QStringLiteral("$") + QString::number(quint32(*value), 16)) == value);
    }
    return 0;
}
