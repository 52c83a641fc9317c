#pragma once

#include <QtGlobal>

#include <vector>

namespace parvenor {

// A picture of many lines is drawn in horizontal strips, one per drawing
// thread, each strip by the lines that reach into it, in their order and cut at
// its edges: the same pixels as drawing the whole picture line by line. Each
// strip also shapes the lines whose middle lies in it and keeps their layouts
// for drawing them; a line reaching into another strip is shaped there once
// more. This is the plan of that work, without threads or pixels.

// The strips of a picture height rows high: strip k starts at row top(k), and
// together they cover every row once.
class Strips
{
public:
    Strips(qint64 height, int count);

    int count() const { return m_count; }
    qint64 top(int k) const { return m_height * k / m_count; }
    qint64 rows(int k) const { return top(k + 1) - top(k); }

    // The strip that holds row y; rows above or below the picture count to
    // the nearest strip.
    int at(qint64 y) const;

private:
    qint64 m_height;
    int m_count;
};

// The rows a line may cover, first and last included. Rows outside the
// picture are allowed: a line that may reach anywhere spans them all.
struct RowSpan
{
    qint64 first = 0;
    qint64 last = -1;

    bool isEmpty() const { return last < first; }
};

// For each strip, in order, the lines it shapes: those whose middle row lies
// in it.
std::vector<std::vector<qint64>> linesShapedIn(const Strips &strips, const std::vector<qint64> &middles);

// For each strip, in order, the lines drawn into it: those whose span reaches
// into it. A line with an empty span is drawn nowhere.
std::vector<std::vector<qint64>> linesDrawnIn(const Strips &strips, const std::vector<RowSpan> &spans);

} // namespace parvenor
