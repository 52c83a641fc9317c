/*
 * Asks Qt's primary screen for its resolution and depth, with fixed answers where there is none.
 */
#include "platform/screeninfo.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace parvenor {

int readScreenPpi()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 96;
    const int ppi = int(std::lround(screen->logicalDotsPerInchY()));
    // sizeFromHeight divides by a ppi, so 0 must not get out.
    return ppi > 0 ? ppi : 96;
}

int screenBitsPerPixel()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen && screen->depth() == 16 ? 16 : 32;
}

} // namespace parvenor
