/*
 * Does size arithmetic in checked 64-bit steps, so an overflow gives an empty height, which the
 * size check then refuses.
 */
#include "render/picturesize.h"

#include <limits>

namespace parvenor {

namespace {
constexpr qint64 int32Max = std::numeric_limits<qint32>::max();
}

std::optional<qint64> pictureHeight(qint64 lines, qint64 lineHeight, qint64 spacing, qint64 margin)
{
    qint64 step = 0, body = 0, twoMargins = 0, height = 0;
    // Three lines of 20, spacing 5, margin 10: 75 - 5 + 20 = 90.
    if (__builtin_add_overflow(lineHeight, spacing, &step)
        || __builtin_mul_overflow(lines, step, &body)
        || __builtin_mul_overflow(margin, qint64(2), &twoMargins)
        || __builtin_sub_overflow(body, spacing, &height)
        || __builtin_add_overflow(height, twoMargins, &height))
        return std::nullopt;
    return height;
}

bool isPictureSize(qint64 width, const std::optional<qint64> &height)
{
    // The bounds come before the product: two factors below 2^31 cannot overflow 64 bits.
    return height && width >= 0 && *height >= 0 && width <= int32Max && *height <= int32Max
        && width * *height <= maxPicturePixels;
}

} // namespace parvenor
