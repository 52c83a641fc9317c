#pragma once

#include <QString>
#include <QStringList>

namespace parvenor {

// What the program answers in the terminal without opening its window.
QString usageText();
QString versionText();

// The one line said when Qt finds no display to open the window on: which
// display was tried, from which variable, and how to run under a virtual one.
QString noDisplayLine();

// While it lives, Qt's messages are held back rather than shown; a fatal one
// (Qt's platform plugin found no display, say) is replaced by noDisplayLine()
// and ends the program with exit code 1 instead of Qt's abort. The held
// messages are passed on when it ends. Made just before the QApplication.
class DisplayStartGuard
{
public:
    DisplayStartGuard();
    ~DisplayStartGuard();
    DisplayStartGuard(const DisplayStartGuard &) = delete;
    DisplayStartGuard &operator=(const DisplayStartGuard &) = delete;
};

} // namespace parvenor
