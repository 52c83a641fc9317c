// The generate click against the least work a picture file takes (filling and
// writing a bitmap of the same size, and libjpeg-turbo's encoding of the same
// pixels) and against the text renderers a user would script instead, through
// the real main window under the offscreen platform. bench/run builds it in
// Release and runs it; see bench/README.md.

#include "cases.h"
#include "firstclick.h"
#include "click.h"
#include "floors.h"
#include "interactive.h"
#include "optimised.h"
#include "peers.h"
#include "report.h"
#include "system.h"

#include "app/tform1.h"
#include "platform/fontsize.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include <malloc.h>

using namespace bench;

namespace {

// The command line once parsed. The switches start on, and parseOptions turns them off for the
// --no-... options, --first-click and --smoke. main hands runAll a copy whose saveDir is absolute,
// because the working folder changes in between.
struct Options
{
    QStringList caseIds;
    // At least 1 after parseOptions: median() reads an element of its list and needs one run to be
    // there.
    int repeat = 5;
    QString dir;
    QString saveDir;
    bool peers = true;
    bool typing = true;
    bool editor = true;
    bool startup = true;
    bool optimiser = true;
    bool firstClick = true;
    bool verbose = false;
};

// Picks the middle run by its seconds and returns it whole, so that the other fields belong to the
// same run as the time. The list must not be empty. An even count gives the slower of the two
// middle runs: of 4 runs, index 2, the third fastest. The list comes by value, so sorting leaves
// the caller's in the order of the clicks.
template<typename Run>
Run median(QList<Run> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}

// Later settings override earlier ones: first the single options, then --first-click, then
// --smoke. The process can end in here, for --help, a wrong option or --list, so main creates its
// temporary folder afterwards.
Options parseOptions(const QApplication &app, const QList<Case> &cases)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Times the generate click of Parvenor's window."));
    parser.addHelpOption();
    const QCommandLineOption caseOption(QStringLiteral("cases"),
        QStringLiteral("Comma-separated case ids, \"table\" (the default), \"check\" or \"all\"."),
        QStringLiteral("ids"), QStringLiteral("table"));
    const QCommandLineOption listOption(QStringLiteral("list"), QStringLiteral("Lists the cases."));
    const QCommandLineOption repeatOption(QStringLiteral("repeat"),
        QStringLiteral("Timed runs of each case and floor; the median counts (5)."), QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption dirOption(QStringLiteral("dir"),
        QStringLiteral("Working folder for the pictures (a new folder in the temporary folder)."), QStringLiteral("path"));
    const QCommandLineOption saveOption(QStringLiteral("save"),
        QStringLiteral("Copies each case's picture file into this folder as <case>.<type>."), QStringLiteral("path"));
    const QCommandLineOption noPeers(QStringLiteral("no-peers"), QStringLiteral("Skips pango-view and ImageMagick."));
    const QCommandLineOption noTyping(QStringLiteral("no-typing"), QStringLiteral("Skips the typing measurement."));
    const QCommandLineOption noEditor(QStringLiteral("no-editor"),
        QStringLiteral("Skips the editor's pastes and size changes."));
    const QCommandLineOption noStartup(QStringLiteral("no-startup"), QStringLiteral("Skips the start-up measurement."));
    const QCommandLineOption noOptimiser(QStringLiteral("no-optipng"),
        QStringLiteral("Skips comparing the PNG files with optipng's (a minute for the largest)."));
    const QCommandLineOption noFirstClick(QStringLiteral("no-first-click"),
        QStringLiteral("Skips the first clicks in new windows and where their time goes."));
    const QCommandLineOption firstClickOnly(QStringLiteral("first-click"),
        QStringLiteral("Only the first clicks in new windows and where their time goes."));
    const QCommandLineOption verbose(QStringLiteral("verbose"), QStringLiteral("Prints every run's times."));
    const QCommandLineOption smoke(QStringLiteral("smoke"),
        QStringLiteral("The smallest case once, without peers, typing, editor or start-up: that it all still runs."));
    parser.addOptions({caseOption, listOption, repeatOption, dirOption, saveOption, noPeers, noTyping, noEditor,
                       noStartup, noOptimiser, noFirstClick, firstClickOnly, verbose, smoke});
    parser.process(app);

    if (parser.isSet(listOption)) {
        for (const Case &c : cases)
            print(c.id + QStringLiteral("\t") + c.title);
        std::exit(0);
    }
    Options options;
    // Keywords and ids can be mixed, as in "check,cjk10k": each part is held against every case,
    // and a part that matches nothing adds nothing. A case can land in the list twice here, which
    // removeDuplicates settles below.
    for (const QString &id : parser.value(caseOption).split(u',', Qt::SkipEmptyParts)) {
        for (const Case &c : cases) {
            if (id == c.id || id == QLatin1String("all") || (id == QLatin1String("table") && !c.check)
                || (id == QLatin1String("check") && c.check))
                options.caseIds.append(c.id);
        }
    }
    // A png case is measured against the bmp case of its text.
    for (const Case &c : cases) {
        // The loop runs over cases and not over caseIds, so appending to caseIds does not disturb
        // it. The reference is added even where the user did not ask for it.
        if (options.caseIds.contains(c.id) && !c.bitmapReference.isEmpty())
            options.caseIds.append(c.bitmapReference);
    }
    options.caseIds.removeDuplicates();
    // toInt gives 0 for text that is no number, so "abc", "0" and "-3" all become one run.
    options.repeat = qMax(1, parser.value(repeatOption).toInt());
    options.dir = parser.value(dirOption);
    options.saveDir = parser.value(saveOption);
    options.peers = !parser.isSet(noPeers);
    options.typing = !parser.isSet(noTyping);
    options.editor = !parser.isSet(noEditor);
    options.startup = !parser.isSet(noStartup);
    options.optimiser = !parser.isSet(noOptimiser);
    options.firstClick = !parser.isSet(noFirstClick);
    if (parser.isSet(firstClickOnly)) {
        options.caseIds.clear();
        options.peers = options.typing = options.editor = options.startup = false;
    }
    options.verbose = parser.isSet(verbose);
    // Comes last so that it wins over --cases, --repeat and --first-click. The save folder and
    // --verbose still apply.
    if (parser.isSet(smoke)) {
        options.caseIds = {QStringLiteral("default")};
        options.repeat = 1;
        options.peers = options.typing = options.editor = options.startup = options.optimiser = options.firstClick = false;
    }
    return options;
}

// The numbers come from the case's own strings, the line height from the finished picture. Three
// lines of 13 with spacing 4 and margin 10 make a picture 67 high, and (67 - 20 + 4) / 3 - 4 gives
// 13 again. Without lines the height stays 0, which also avoids dividing by zero.
PeerInput peerInput(const Result &r, const QStringList &lines)
{
    PeerInput input;
    resolveFace(&input);
    input.lines = lines;
    // The minus gives the peers a positive pixel size. 96 is the density main sets for the window
    // through QT_FONT_DPI, unless the environment already names another.
    input.pixelSize = int(-parvenor::heightFromSize(r.benchCase.fontSize.toInt(), 96));
    input.margin = r.benchCase.margin.toInt();
    input.spacing = r.benchCase.spacing.toInt();
    input.picture = r.click.picture;
    // h from the picture's height n * (h + s) - s + 2m.
    if (r.lines > 0)
        input.lineHeight = (r.click.picture.height() - 2 * input.margin + input.spacing) / r.lines - input.spacing;
    return input;
}

// The least a file like the click's costs: a bitmap filled and written; for
// a png, the picture filled and the click's own bytes written.
FloorRun floor(const ClickRun &click)
{
    // Covers jpg as well as bmp: for a jpg the encoding is timed apart, by timeEncoding.
    if (!click.fileName.endsWith(QLatin1String(".png")))
        return fillAndWriteBitmap(click.picture, QStringLiteral("floor.bmp"));
    QFile file(click.fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + click.fileName.toStdString());
    // readAll is finished before fillAndWriteBytes begins, so reading the file cannot be part of
    // the time that call returns.
    return fillAndWriteBytes(click.picture, file.readAll(), QStringLiteral("floor.png"));
}

// Each click is followed by its floor, so that both meet the machine in the
// same state. Returns false when a click failed; r->click then tells why.
bool timeClicks(WindowDriver &driver, const Options &options, Result *r)
{
    QList<ClickRun> clicks;
    QList<FloorRun> floors;
    for (int i = 0; i < (r->benchCase.check ? 1 : options.repeat); ++i) {
        clicks.append(driver.click());
        if (!clicks.back().failure.isEmpty()) {
            // The failed click alone is handed back, while floor and firstClick keep their
            // defaults. Earlier good clicks of the case are dropped, so a case either has all its
            // runs or counts as failed.
            r->click = clicks.back();
            return false;
        }
        if (!r->benchCase.check)
            floors.append(floor(clicks.back()));
        if (options.verbose)
            std::fprintf(stderr, "  click %.2f ms, floor %.2f ms\n", clicks.back().seconds * 1000,
                         floors.isEmpty() ? 0.0 : floors.back().seconds * 1000);
    }
    QFile::remove(QStringLiteral("floor.bmp"));
    QFile::remove(QStringLiteral("floor.png"));
    r->firstClick = clicks.front().seconds;
    r->residentAfter = clicks.back().residentAfter;
    r->click = median(clicks);
    if (!floors.isEmpty())
        r->floor = median(floors);
    return true;
}

// libjpeg-turbo alone on the same pixels, taken from the same case clicked
// as a bitmap file.
FloorRun timeEncoding(WindowDriver &driver, const Options &options, const QString &type)
{
    // The untimed click as bmp leaves temp.bmp in the working folder, which is the file encodeJpeg
    // reads. The type is put back at once so that the window is again as the case set it up.
    driver.setOutputType(QStringLiteral("bmp"));
    driver.click();
    driver.setOutputType(type);
    QList<FloorRun> encodes;
    for (int i = 0; i < options.repeat; ++i)
        encodes.append(encodeJpeg(QStringLiteral("temp.bmp")));
    return median(encodes);
}

// Pastes the case's text over the window's own short one and measures what
// the editor takes for it, with nothing clicked in between.
QStringList loadMeasured(WindowDriver &driver, const Case &c, const Case &shortText, Result *r)
{
    driver.load(shortText);
    // Hands freed heap back to the system before each reading. Without it, memory freed with an
    // old text could still count as resident and hide what the new one takes.
    malloc_trim(0);
    const qint64 before = residentBytes();
    const QStringList lines = driver.load(c);
    malloc_trim(0);
    // The process can also shrink between the readings: 120 MiB before and 118 MiB after give 0,
    // not -2 MiB.
    r->textBytes = qMax<qint64>(0, residentBytes() - before);
    return lines;
}

// Runs one case from the paste to the peers. A wrong line count or a failed click ends it early
// with click.failure set, and that text is what runAll looks at to count a failure. The click's
// file must stay in place until the copy and optipng are done with it, so it is removed at the
// end.
Result runCase(WindowDriver &driver, const Case &c, const Case &shortText, const Options &options)
{
    Result r;
    r.benchCase = c;
    const QStringList lines = loadMeasured(driver, c, shortText, &r);
    r.lines = int(lines.size());
    // A negative expectedLines switches this check off. It comes before the clicks, so no time is
    // spent on a text laid out in the wrong number of lines.
    if (c.expectedLines >= 0 && r.lines != c.expectedLines) {
        r.click.failure = QStringLiteral("%1 display lines instead of %2").arg(r.lines).arg(c.expectedLines);
        return r;
    }
    if (!timeClicks(driver, options, &r))
        return r;
    if (!options.saveDir.isEmpty()) {
        const QString target = QDir(options.saveDir).absoluteFilePath(c.id + u'.' + c.type);
        // QFile::copy does not overwrite, so a picture of an earlier run has to go first.
        QFile::remove(target);
        QFile::copy(r.click.fileName, target);
    }
    if (c.maxToOptimised > 0 && options.optimiser)
        r.optimised = optimisePng(r.click.fileName);
    if (c.check)
        return r;
    if (c.type == QLatin1String("jpg"))
        r.encode = timeEncoding(driver, options, c.type);
    if (options.peers && c.peers) {
        const PeerInput input = peerInput(r, lines);
        r.pango = runPangoView(input);
        r.magick = runImageMagick(input);
    }
    QFile::remove(r.click.fileName);
    return r;
}

// The text of the 200,000-character case, then the same characters pasted as
// one paragraph, which the editor lays out again whole at every key: that one
// is reported, not held to the target.
void measureTyping(TForm1 *form, QList<Target> *targets, QStringList *notes)
{
    const Keystrokes keys = typeInto(form, chineseText(200'000, 500), 25);
    // landed is part of the test because keys that changed nothing would be quick and pass. The
    // slowest key is compared, not the median, so a single key at 60 ms misses the target.
    targets->append({QStringLiteral("typing into 200,000 characters in 400 paragraphs: every key < 50 ms"),
                     keys.landed && keys.worst() < 0.05, describe(keys)});
    const Keystrokes onePara = typeInto(form, chineseText(200'000, 0), 5);
    notes->append(QStringLiteral("typing into 200,000 characters in one paragraph: ") + describe(onePara));
}

// The editor under the texts that froze it: each paste or size change must
// give the window back within two seconds, the text laid out or refused.
void measureEditor(TForm1 *form, QList<Target> *targets, QStringList *notes)
{
    const QString han = QStringLiteral("中");
    const QString mixed = QStringLiteral("中国人民万岁 0123456789 abcdefghijklmnopqrstuvwxyz\n");
    // Whole lines up to 50 MiB, counted in UTF-8. A line has 57 bytes: 18 for six ideographs, 36
    // for digits and letters, 2 spaces and the line end. 52,428,800 / 57 gives 919,803 repeats, 29
    // bytes short of 50 MiB.
    const QString fiftyMebibytes =
        QString::fromUtf8(mixed.toUtf8().repeated(50 * 1024 * 1024 / mixed.toUtf8().size()));
    // The last entry has to stay last: the size change after the loop is measured on its 20,000
    // ideographs at size 80.
    const struct
    {
        QString what;
        QString size;
        QString text;
    } pastes[] = {
        {QStringLiteral("6,000 ideographs at size 1000"), QStringLiteral("1000"), han.repeated(6000)},
        {QStringLiteral("300,000 ideographs at size 80"), QStringLiteral("80"), han.repeated(300'000)},
        {QStringLiteral("50 MiB of mixed lines at size 10"), QStringLiteral("10"), fiftyMebibytes},
        {QStringLiteral("500,000 one-character lines at size 10"), QStringLiteral("10"),
         QStringLiteral("中\n").repeated(500'000)},
        {QStringLiteral("2,500,000 ideographs at size 1"), QStringLiteral("1"), han.repeated(2'500'000)},
        {QStringLiteral("20,000 ideographs at size 80"), QStringLiteral("80"), han.repeated(20'000)},
    };
    QStringList measured;
    double worst = 0;
    // Takes in one response: worst feeds the target, the sentence feeds the note. The time to a
    // refusal counts like the time to a layout. An entry reads like "6,000 ideographs at size 1000
    // refused in 0.120 s".
    auto note = [&](const QString &what, const EditorResponse &r, const QString &done = QStringLiteral("taken")) {
        worst = std::max(worst, r.seconds);
        measured.append(QStringLiteral("%1 %2 in %3 s")
                            .arg(what, r.message.isEmpty() ? done : QStringLiteral("refused"))
                            .arg(r.seconds, 0, 'f', 3));
    };
    for (const auto &paste : pastes)
        note(paste.what, pasteAt(form, paste.size, paste.text));
    // With the last text in the editor: a size at which it is too tall.
    note(QStringLiteral("size 80 changed to 1000 with 20,000 ideographs"), changeSize(form, QStringLiteral("1000")),
         QStringLiteral("laid out"));
    changeSize(form, QStringLiteral("10"));
    targets->append({QStringLiteral("editor: every paste and size change below gives the window back in < 2 s"),
                     worst < 2, QStringLiteral("worst %1 s").arg(worst, 0, 'f', 3)});
    notes->append(QStringLiteral("editor: ") + measured.join(QStringLiteral("; ")));
}

// The texts of 10,000, 50,000 and 200,000 characters, each pasted into a
// window of its own, new, clicked five times: the first click against the
// median of the next four, in a window clicked at once after the paste and
// in one clicked once it has made its drawing threads ready. Then where a
// first click's time goes.
void measureFirstClicks(const QList<Case> &cases, int repeat, QList<Target> *targets)
{
    // Picked from all cases, whatever --cases says. Both ids have to be in the list, the shorter
    // text first: front() needs an entry, and insert(1, ...) then puts the 50,000 characters
    // between the two.
    QList<Case> texts;
    for (const Case &c : cases) {
        if (c.id == QLatin1String("cjk10k") || c.id == QLatin1String("cjk200k"))
            texts.append(c);
    }
    Case fifty = texts.front();
    fifty.id = QStringLiteral("cjk50k");
    fifty.title = QStringLiteral("50,000 CJK, 100 paragraphs");
    fifty.text = [] { return chineseText(50'000, 500); };
    texts.insert(1, fifty);

    QList<FirstClickBreakdown> breakdowns;
    for (const Case &c : texts) {
        std::fprintf(stderr, "first click, %s...\n", qPrintable(c.id));
        // Each round, a window clicked at once after the paste, as before
        // the window made its threads ready while idle, then one clicked
        // once it has.
        struct Clicks
        {
            QList<double> ratios;
            QList<double> laters;
            QStringList runs;
        } atOnce, afterPause;
        QStringList lines;
        double longestPause = 0;
        QList<double> residentRatios; // after the idle work ÷ before it
        // Half of --repeat, but at least one round: 5 gives two, 1 gives one. Each round opens two
        // windows, one of each kind.
        for (int round = 0; round < std::max(1, repeat / 2); ++round) {
            // In turn first, so that neither always finds what the other
            // left in the process.
            for (const bool pauses : {round % 2 == 1, round % 2 == 0}) {
                TForm1 form;
                form.show();
                if (!QTest::qWaitForWindowExposed(&form))
                    return;
                WindowDriver driver(&form);
                lines = driver.load(c);
                if (pauses) {
                    malloc_trim(0);
                    const double before = double(residentBytes());
                    QElapsedTimer pause;
                    pause.start();
                    // qWait keeps the event loop turning, so the window can go on with its idle
                    // work. The 10 seconds keep a window that does not report ready from holding
                    // up the benchmark; it is then clicked as it is.
                    while (form.warmingUp() && pause.elapsed() < 10'000)
                        QTest::qWait(10);
                    longestPause = std::max(longestPause, pause.nsecsElapsed() / 1e9);
                    residentRatios.append(double(residentBytes()) / before);
                }
                QList<double> clicks;
                for (int i = 0; i < 5; ++i)
                    clicks.append(driver.click().seconds);
                QList<double> next = clicks.mid(1);
                std::sort(next.begin(), next.end());
                // The median of four is the mean of the two in the middle. With 30, 31, 33 and 90
                // ms it is 32 ms, untouched by the slow one, and a first click of 40 ms gives a
                // ratio of 1.25.
                const double later = (next[1] + next[2]) / 2;
                Clicks &into = pauses ? afterPause : atOnce;
                into.ratios.append(clicks.front() / later);
                into.laters.append(later);
                into.runs.append(QStringLiteral("%1 ÷ %2").arg(seconds(clicks.front()), seconds(later)));
            }
        }
        const double ratioAtOnce = medianOf(atOnce.ratios);
        const double ratioAfterPause = medianOf(afterPause.ratios);
        targets->append({QStringLiteral("%1 in a new window: first click ≤ 1.3 × the median of the next four")
                             .arg(c.title),
                         ratioAfterPause <= 1.3,
                         QStringLiteral("%1 (median of %2 windows clicked once idle, the threads made ready "
                                        "within %3 of the paste: %4; clicked at once: %5, %6)")
                             .arg(ratio(ratioAfterPause)).arg(afterPause.ratios.size())
                             .arg(seconds(longestPause), afterPause.runs.join(QStringLiteral(", ")),
                                  ratio(ratioAtOnce), atOnce.runs.join(QStringLiteral(", ")))});
        // Compares the later clicks of both kinds of window, so that a faster first click bought
        // with slower ones after it would show.
        const double laterRatio = medianOf(afterPause.laters) / medianOf(atOnce.laters);
        targets->append({QStringLiteral("%1 in a new window: a later click after the idle work ≤ 1.1 × one "
                                        "in a window clicked at once")
                             .arg(c.title),
                         laterRatio <= 1.1, ratio(laterRatio)});
        // The worst window counts here, not the median. The loop above runs at least one round, so
        // there is an element to point at.
        const double mostResident = *std::max_element(residentRatios.begin(), residentRatios.end());
        targets->append({QStringLiteral("%1 in a new window: resident after the idle work ≤ 1.25 × before it")
                             .arg(c.title),
                         mostResident <= 1.25, QStringLiteral("%1 at most").arg(ratio(mostResident))});
        breakdowns.append(breakDownFirstClick(c.title, lines));
    }
    print(QString());
    print(QStringLiteral("Where a first click's time goes: the window's lines drawn into a bitmap file on a new group "
                         "of drawing threads, step by step (each: total (shaped + drawn + file finished))."));
    print(QString());
    printFirstClickTable(breakdowns);
}

// The three modes can be read against each other: fonts less bare is roughly the reading of the
// font list, form less fonts the rest of Parvenor's start. The program is this executable, which
// main sends to startupChild.
QString startupNote(const QString &program)
{
    const double bare = startupSeconds(program, QStringLiteral("bare"), 7);
    const double fonts = startupSeconds(program, QStringLiteral("fonts"), 7);
    const double window = startupSeconds(program, QStringLiteral("form"), 7);
    return QStringLiteral("start-up to the window shown (median of 7): a bare Qt window of the same size %1, "
                          "the same after reading the font list %2, Parvenor's window %3")
        .arg(seconds(bare), seconds(fonts), seconds(window));
}

// Returns 2 when the window is never shown, 1 when a case failed and 0 otherwise. A missed target
// is printed but does not change the code. One window serves the cases, the typing and the editor,
// in that order, since the last two leave their own text and size behind.
int runAll(const Options &options, const QList<Case> &cases, const QString &program)
{
    TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        print(QStringLiteral("The window was never shown."));
        return 2;
    }
    WindowDriver driver(&form);
    driver.load(cases.front());
    // Once, untimed: the font caches and tables built at the first click.
    Baseline baseline;
    // No click has come before this one, so residentBefore is the process with the window and the
    // short text. The memory figures of the cases are set against it.
    baseline.residentBeforeFirstClick = driver.click().residentBefore;

    QList<Result> results;
    int failures = 0;
    for (const Case &c : cases) {
        if (!options.caseIds.contains(c.id))
            continue;
        std::fprintf(stderr, "%s...\n", qPrintable(c.id));
        results.append(runCase(driver, c, cases.front(), options));
        if (!results.back().click.failure.isEmpty()) {
            ++failures;
            print(QStringLiteral("FAILED %1: %2").arg(c.id, results.back().click.failure));
        }
    }

    print(QStringLiteral("Machine: ") + machineDescription());
    print(QStringLiteral("Median of %1 runs, each click followed by its floor; first: the case's first click, "
                         "before its glyphs are rasterised. Floor, on one thread: fill white and write a bitmap file "
                         "of the same size; jpg: plus libjpeg-turbo encoding the same pixels; png: fill the same "
                         "picture white and write the click's PNG bytes. File: its size, and that ÷ the 32-bit "
                         "bitmap's. Resident: the whole process right after the case's last click ÷ before the "
                         "window's first click of the run (%2) with the case's text in the editor added.")
              .arg(options.repeat).arg(megabytes(baseline.residentBeforeFirstClick)));
    print(QString());
    printTable(results, baseline, options.peers);

    QList<Target> targets = evaluate(results, baseline);
    if (options.firstClick)
        measureFirstClicks(cases, options.repeat, &targets);
    QStringList notes;
    if (options.typing)
        measureTyping(&form, &targets, &notes);
    if (options.editor)
        measureEditor(&form, &targets, &notes);
    print(QString());
    printTargets(targets);
    if (options.startup)
        notes.append(startupNote(program));
    for (const QString &note : notes)
        print(QStringLiteral("- ") + note);
    return failures ? 1 : 0;
}

} // namespace

// Plays two parts: the benchmark itself, and the child for the start-up measurement. The
// environment is set before any QApplication exists, since Qt reads it when the application
// starts, and a value already set is kept.
int main(int argc, char *argv[])
{
    // The window as the tests see it: offscreen, 96 pixels per inch.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "96");
    // Looked for by hand, ahead of the parser, which does not know this option and would end the
    // process with an error. The bound i + 1 < argc makes sure that a mode follows.
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--startup-child") == 0) {
            QApplication app(argc, argv);
            return startupChild(QString::fromLocal8Bit(argv[i + 1]));
        }
    }
    QApplication app(argc, argv);
    const QList<Case> cases = allCases();
    const Options options = parseOptions(app, cases);
    if (!options.saveDir.isEmpty())
        QDir().mkpath(options.saveDir);

    QTemporaryDir temporary(QDir::tempPath() + QStringLiteral("/parvenor-bench-XXXXXX"));
    const QString dir = options.dir.isEmpty() ? temporary.path() : options.dir;
    QDir().mkpath(dir);
    const QString program = QCoreApplication::applicationFilePath();
    // Done before setCurrent: afterwards a relative folder such as "out" would be looked for
    // inside the working folder.
    Options absolute = options;
    if (!absolute.saveDir.isEmpty())
        absolute.saveDir = QDir(absolute.saveDir).absolutePath();
    // The benchmark writes by bare names such as floor.bmp, so the current folder decides where
    // they land.
    if (!QDir::setCurrent(dir)) {
        print(QStringLiteral("Cannot work in ") + dir);
        return 2;
    }
    return runAll(absolute, cases, program);
}
