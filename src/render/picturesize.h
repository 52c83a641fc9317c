#pragma once

#include <QtGlobal>

#include <optional>

namespace parvenor {

// The largest pixel area a picture may take; more is refused as too large for
// the system before any memory is asked for.
constexpr qint64 maxPictureBytes = qint64(1) << 30;

// Pixels are 4 bytes each: at most this many in a picture.
constexpr qint64 maxPicturePixels = maxPictureBytes / 4;

// The picture's height n * (h + s) - s + 2m, or nothing when it leaves 64 bits.
std::optional<qint64> pictureHeight(qint64 lines, qint64 lineHeight, qint64 spacing, qint64 margin);

// Whether a picture may change to width x height, both non-zero: not when
// either is negative, beyond 32 bits, or the pixels would pass the limit.
bool isPictureSize(qint64 width, const std::optional<qint64> &height);

} // namespace parvenor
