#include "cli/command.h"
#include "platform/memory.h"

#include <QApplication>

#include <csignal>
#include <cstdio>

namespace {

void quietQt(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "parvenor-render: %s\n", message.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char *argv[])
{
    // The arguments are the command's own: Qt is given none of them, so that
    // none (-platform, -display) can lead it to a display. Qt's offscreen
    // platform is taken whatever the environment says.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A closed pipe is reported as a failed write, not a silent end.
    std::signal(SIGPIPE, SIG_IGN);
    // The process ends after its pictures: what a drawing leaves resident
    // stays for the next one rather than going back after each.
    parvenor::setLargeWorkGivesBack(false);
    int qtArgc = 1;
    char name[] = "parvenor-render";
    char *qtArgv[] = {name, nullptr};
    // Qt's own warnings (a missing runtime folder, say) are no business of
    // a script's; the command says what went wrong in its own words.
    qInstallMessageHandler(quietQt);
    QApplication application(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("parvenor-render"));
    arguments[0] = QString::fromLatin1(name);
    return parvenor::runCommand(arguments);
}
