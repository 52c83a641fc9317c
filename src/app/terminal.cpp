/*
 * Builds the program's terminal texts and controls what reaches stderr while the window system is
 * being opened. The line about a missing display is composed from environment variables read at
 * the moment of failure. A guard object swaps Qt's message handler for one that queues messages in
 * a file-wide list; its destructor puts the old handler back and replays the list. That list and
 * the saved handler serve one guard at a time.
 */
#include "app/terminal.h"

#include "platform/product.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace parvenor {

QString usageText()
{
    return QStringLiteral(
        "Usage: parvenor [--pictures-folder]\n"
        "Draws the text typed into its window onto a picture, temp.bmp, temp.jpg or\n"
        "temp.png, in the folder it works in: the folder it was started in.\n"
        "\n"
        "  --pictures-folder  work in the folder Parvenor of the user's pictures folder\n"
        "                     instead (made where missing; where it cannot be used,\n"
        "                     in a folder of the program's own, which it names)\n"
        "  --help             show this text and end\n"
        "  --version          show the version and end\n"
        "\n"
        "It needs a display; to run it without a screen, use a virtual one:\n"
        "  xvfb-run -a parvenor\n");
}

QString versionText()
{
    return appTitle() + u' ' + productVersion() + u'\n';
}

namespace {

// An unset variable and an empty one both come back as an empty string, so callers test only
// isEmpty().
QString variable(const char *name)
{
    return qEnvironmentVariable(name);
}

// The display one of Qt's platforms connects to, as the user would name it.
QString displayOf(const QString &platform)
{
    if (platform == QLatin1String("xcb")) {
        const QString display = variable("DISPLAY");
        return display.isEmpty() ? QStringLiteral("DISPLAY is not set")
                                 : QStringLiteral("tried the X display \"%1\" from DISPLAY").arg(display);
    }
    // A prefix test, so that variants such as "wayland-egl" count as Wayland too.
    if (platform.startsWith(QLatin1String("wayland"))) {
        const QString display = variable("WAYLAND_DISPLAY");
        return display.isEmpty() ? QStringLiteral("tried the Wayland display \"wayland-0\" (WAYLAND_DISPLAY is not set)")
                                 : QStringLiteral("tried the Wayland display \"%1\" from WAYLAND_DISPLAY").arg(display);
    }
    return QStringLiteral("tried Qt's platform \"%1\" from QT_QPA_PLATFORM").arg(platform);
}

} // namespace

QString noDisplayLine()
{
    // Qt tries the platforms QT_QPA_PLATFORM lists, one after the other, and
    // otherwise X11 (the default of Debian's Qt) or, in a Wayland session,
    // Wayland.
    QStringList platforms;
    // An entry may carry parameters after a colon: "wayland;xcb:name=value" gives "wayland" and
    // "xcb". An unset variable or a bare ";" leaves the list empty, which leads to the session's
    // default below.
    for (const QString &entry : variable("QT_QPA_PLATFORM").split(u';', Qt::SkipEmptyParts))
        platforms.append(entry.section(u':', 0, 0));
    if (platforms.isEmpty())
        platforms.append(variable("XDG_SESSION_TYPE") == QLatin1String("wayland") ? QStringLiteral("wayland")
                                                                                 : QStringLiteral("xcb"));
    QStringList tried;
    for (const QString &platform : platforms)
        tried.append(displayOf(platform));
    return QStringLiteral("parvenor: cannot open its window (%1); to run it without a screen, use a virtual "
                          "display: xvfb-run -a parvenor")
        .arg(tried.join(QStringLiteral(", then ")));
}

namespace {

// The context's texts point into the program's constant data.
struct HeldMessage
{
    QtMsgType type;
    const char *file;
    int line;
    const char *function;
    const char *category;
    QString text;
};

QtMessageHandler previousHandler = nullptr;
// Not null only while a guard lives; holdMessage() uses it unchecked.
std::vector<HeldMessage> *heldMessages = nullptr;

void holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Returning from a fatal message would let Qt abort. _Exit runs no destructors, so messages
    // held until now are dropped, and stderr is flushed by hand first.
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(noDisplayLine()));
        std::fflush(stderr);
        std::_Exit(1);
    }
    heldMessages->push_back({type, context.file, context.line, context.function, context.category, text});
}

} // namespace

DisplayStartGuard::DisplayStartGuard()
{
    // The list must exist before the handler is installed, as a message may arrive at once.
    heldMessages = new std::vector<HeldMessage>;
    previousHandler = qInstallMessageHandler(holdMessage);
}

DisplayStartGuard::~DisplayStartGuard()
{
    // Restored before the replay: otherwise qt_message_output() would call holdMessage() again and
    // grow the list while it is being walked.
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage &message : *heldMessages)
        qt_message_output(message.type,
                          QMessageLogContext(message.file, message.line, message.function, message.category),
                          message.text);
    delete heldMessages;
    heldMessages = nullptr;
}

} // namespace parvenor
