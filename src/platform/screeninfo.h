#pragma once

namespace parvenor {

// The screen's vertical pixels per inch, 96 where there is no screen. The
// window reads it once at start.
int readScreenPpi();

// Bits per pixel of a bitmap made for the screen: 16 on a 16-bit screen,
// otherwise 32 (a depth-24 screen stores 32-bit pixels too).
int screenBitsPerPixel();

} // namespace parvenor
