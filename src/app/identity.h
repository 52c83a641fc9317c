#pragma once

#include <QIcon>
#include <QString>

namespace parvenor {

// The name of the program's desktop entry, without ".desktop": the Wayland
// app id, by which the desktop finds the entry's icon and groups the window
// with it.
inline QString desktopFileName() { return QStringLiteral("example.parvenor.Parvenor"); }

// The icon of the window and the program, in every size the desktop entry's
// icon theme has: 16, 32, 48, 128 and 256 pixels.
QIcon programIcon();

// Tells Qt the desktop entry's name, the program's name (Qt's X11 window
// class, the entry's StartupWMClass) and its icon; before any window opens.
void setDesktopIdentity();

} // namespace parvenor
