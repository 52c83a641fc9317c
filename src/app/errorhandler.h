#pragma once

#include "platform/error.h"
#include "platform/messages.h"
#include "platform/stoprequest.h"

#include <QString>
#include <new>

class QWidget;

namespace parvenor {

// The text the default error handler shows for an error: a message that quotes
// the system's text first loses trailing control characters, blanks and full
// stops; then "." is appended when the last character sorts after ".".
QString errorBoxText(const QString &message, bool quotesSystemText);

// Shows the modal error box: caption "Parvenor", error icon, one OK button.
void showErrorBox(QWidget *owner, const QString &text);

// Shows a plain message: caption "Parvenor", no icon, one OK button, modal and
// centred on the screen.
void showMessage(const QString &text);

// Runs one event handler. An error it raises ends it and is shown in the error
// box; the application carries on. One stopped for the program's end shows
// nothing. Exceptions never cross Qt's event loop.
template<typename Handler>
void runHandler(QWidget *owner, Handler &&handler)
{
    QString text;
    try {
        handler();
        return;
    } catch (const Stopped &) {
        return; // the program is ending; nothing to show
    } catch (const Error &error) {
        text = errorBoxText(error.message(), error.quotesSystemText());
    } catch (const std::bad_alloc &) {
        text = errorBoxText(messageText(Message::OutOfMemory), false);
    } catch (const std::exception &error) {
        text = errorBoxText(QString::fromLocal8Bit(error.what()), false);
    }
    showErrorBox(owner, text);
}

} // namespace parvenor
