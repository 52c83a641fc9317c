#include "platform/fontsize.h"

#include <limits>

namespace parvenor {

namespace {

// -(value * mul / div), rounded to the nearest whole number with halves away
// from zero, in exact integer arithmetic. The magnitude is split as
// q * div + r so that no intermediate product overflows: r * mul stays below
// div * mul, and both factors are at most 2^31. The result is exact whenever
// it fits in 64 bits, which it always does for 32-bit inputs; beyond that it
// saturates at the largest magnitude instead of overflowing.
qint64 negatedScaled(qint64 value, quint64 mul, quint64 div)
{
    const quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    const quint64 q = magnitude / div;
    const quint64 r = magnitude % div;
    // floor(r * mul / div + 1/2): the fractional part rounded half up.
    const quint64 fraction = (2 * r * mul + div) / (2 * div);
    constexpr quint64 limit = std::numeric_limits<qint64>::max();
    const quint64 scaled = q > (limit - fraction) / mul ? limit : q * mul + fraction;
    return value < 0 ? qint64(scaled) : -qint64(scaled);
}

} // namespace

// ppi must be positive (the screen's vertical pixels per inch).
qint64 heightFromSize(qint64 points, int ppi)
{
    Q_ASSERT(ppi > 0);
    return negatedScaled(points, quint64(ppi), 72);
}

// ppi must be positive (the screen's vertical pixels per inch).
qint64 sizeFromHeight(qint64 height, int ppi)
{
    Q_ASSERT(ppi > 0);
    return negatedScaled(height, 72, quint64(ppi));
}

} // namespace parvenor
