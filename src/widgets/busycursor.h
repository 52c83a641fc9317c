#pragma once

#include <QGuiApplication>

namespace parvenor {

// The busy cursor over the program's windows while it lives: for work that
// holds the window, a click that writes a large picture say, so that the user
// sees that something is under way. End it before the work shows a message
// box, which should have the normal cursor; an exception ends it on its way.
class BusyCursor
{
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace parvenor
