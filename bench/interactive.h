#pragma once

#include <QList>
#include <QString>

class TForm1;

// The window's responsiveness: typing into a long text, and starting up.

namespace bench {

struct Keystrokes
{
    QList<double> seconds; // each key from its press to the repainted editor
    bool landed = false;   // every key changed the text as typing does
    double median() const;
    double worst() const;
};

// Types count keys (letters, then as many backspaces) into the middle of the
// editor's text, each key handled and the editor repainted before the next.
Keystrokes typeInto(TForm1 *form, const QString &text, int count);

// What the editor does with a paste or a new size: the time from the key to
// the editor laid out again, or to the message refusing the paste.
struct EditorResponse
{
    double seconds = 0;
    QString message; // the refusal's text; empty where the text was taken
};

// Puts a short text into the editor, types size into the size box, then
// pastes text with Ctrl+V over the whole editor. A message that comes is
// closed.
EditorResponse pasteAt(TForm1 *form, const QString &size, const QString &text);

// Types size into the size box, with the editor's text as it is.
EditorResponse changeSize(TForm1 *form, const QString &size);

// Runs this program again in start-up mode `mode` (see startupChild) runs
// times; the median time from the start of the process to its window being
// shown, in seconds.
double startupSeconds(const QString &program, const QString &mode, int runs);

// The start-up mode of the child: "form" shows the main window, "bare" an
// empty Qt window of the same size, "fonts" the same after reading the font
// list. Writes one line once the window is shown and returns the exit code.
int startupChild(const QString &mode);

} // namespace bench
