#include "app/errorhandler.h"
#include "app/identity.h"
#include "app/qttexts.h"
#include "app/quitsignals.h"
#include "app/startup.h"
#include "app/terminal.h"
#include "app/tform1.h"
#include "render/outputfile.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// The program, up to the moment everything it made is gone again; a signal
// that ends it is left in endingSignal.
int run(int argc, char *argv[], int &endingSignal)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const parvenor::StartOptions options = parvenor::readStartOptions(arguments);
    // Answered in the terminal, before Qt looks for a display.
    if (options.help || options.version) {
        std::fputs(qPrintable(options.help ? parvenor::usageText() : parvenor::versionText()), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }

    // Qt would take options of its own from the command line (-reverse,
    // -style, -qwindowtitle, -platform ...): it gets only the program's name,
    // so the window is always the program's own. Qt's environment variables
    // still count.
    char fallbackName[] = "parvenor";
    char *qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    int qtArgc = 1;
    auto displayGuard = std::make_unique<parvenor::DisplayStartGuard>();
    QApplication app(qtArgc, qtArgv);
    displayGuard.reset();
    parvenor::QuitOnSignals quitOnSignals;
    parvenor::setDesktopIdentity();
    parvenor::ChineseQtTexts qtTexts;
    qtTexts.load();
    QApplication::installTranslator(&qtTexts);

    const parvenor::StartFolder folder =
        options.picturesFolder ? parvenor::enterPicturesWorkingFolder() : parvenor::StartFolder();
    // Said once the working folder is settled, before the window opens.
    if (!options.ignored.isEmpty())
        std::fprintf(stderr, "parvenor: ignoring arguments: %s\n",
                     qPrintable(options.ignored.join(QLatin1Char(' '))));
    if (!folder.entered) {
        parvenor::showErrorBox(nullptr, parvenor::errorBoxText(folder.message, false));
        return 1;
    }
    // What an earlier run killed while writing left in this folder.
    parvenor::removeStaleTemporaries(QDir::currentPath());

    TForm1 form1;
    form1.show();
    if (!folder.message.isEmpty())
        QTimer::singleShot(0, &form1, [&form1, &folder] {
            parvenor::showErrorBox(&form1, parvenor::errorBoxText(folder.message, false));
        });
    const int code = app.exec();
    endingSignal = quitOnSignals.received();
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    int endingSignal = 0;
    const int code = run(argc, argv, endingSignal);
    parvenor::endBySignal(endingSignal);
    return code;
}
