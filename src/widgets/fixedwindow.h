#pragma once

class QWidget;

namespace parvenor {

// Lets a window of fixed size be maximised and made full screen without the
// display server ending the program, and gives it its fixed size back when it
// returns to normal. Call once, on the window itself, before it is shown.
//
// Under Wayland, Qt draws the title bar itself and offers a maximise button
// whatever the window's flags and size say (Qt 6.4 and 6.8). The compositor
// then wants a surface of exactly the size it configured for the maximised
// state and ends the connection when it gets anything else, and Qt holds the
// surface to the window's fixed size. The button asks through QWindow, whose
// windowStateChanged comes before the compositor answers: that is when the
// window is let grow. It shrinks again only once Qt resizes it in the normal
// state, that is once the compositor has left the maximised state; shrinking
// as soon as the restore is asked for would show a small surface while the
// compositor still holds the window maximised.
void keepFixedWindowAliveWhenMaximised(QWidget *window);

} // namespace parvenor
