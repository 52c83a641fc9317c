#pragma once

#include <QtGlobal>

namespace parvenor {

// Points to font height in pixels: -(points * ppi / 72), rounded half away from
// zero. Negative heights ask for a character height, positive ones for a cell
// height, 0 for the face's default. ppi must be positive. Exact integer
// arithmetic: no 32-bit input overflows; a result beyond 64 bits saturates.
qint64 heightFromSize(qint64 points, int ppi);

// Height in pixels back to points: -(height * 72 / ppi), rounded the same way;
// ppi must be positive.
qint64 sizeFromHeight(qint64 height, int ppi);

} // namespace parvenor
