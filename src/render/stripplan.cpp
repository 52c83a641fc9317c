/*
 * Splits a picture's rows into strips and sorts line indices into them, both lists through
 * Strips::at.
 */
#include "render/stripplan.h"

#include <algorithm>

namespace parvenor {

Strips::Strips(qint64 height, int count)
    : m_height(std::max<qint64>(height, 0))
    , m_count(std::max(count, 1))
{
}

int Strips::at(qint64 y) const
{
    if (y <= 0)
        return 0;
    // A height of 0 has returned by here, so the division below never meets it.
    if (y >= m_height)
        return m_count - 1;
    // Rounding can land low: 10 rows in 3 strips start at 0, 3 and 6, but row 3 gives 9 / 10 = 0,
    // which the next loop raises to 1.
    int k = int(y * m_count / m_height);
    while (top(k + 1) <= y)
        ++k;
    while (top(k) > y)
        --k;
    return k;
}

std::vector<std::vector<qint64>> linesShapedIn(const Strips &strips, const std::vector<qint64> &middles)
{
    std::vector<std::vector<qint64>> shaped(size_t(strips.count()));
    for (qint64 i = 0; i < qint64(middles.size()); ++i)
        shaped[size_t(strips.at(middles[size_t(i)]))].push_back(i);
    return shaped;
}

std::vector<std::vector<qint64>> linesDrawnIn(const Strips &strips, const std::vector<RowSpan> &spans)
{
    std::vector<std::vector<qint64>> drawn(size_t(strips.count()));
    for (qint64 i = 0; i < qint64(spans.size()); ++i) {
        const RowSpan &span = spans[size_t(i)];
        if (span.isEmpty())
            continue;
        // Ends outside the picture clamp to the outer strips, keeping k a valid index.
        for (int k = strips.at(span.first); k <= strips.at(span.last); ++k)
            drawn[size_t(k)].push_back(i);
    }
    return drawn;
}

} // namespace parvenor
