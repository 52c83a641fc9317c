// The generate click against the least work a picture file takes (filling and
// writing a bitmap of the same size, and libjpeg-turbo's encoding of the same
// pixels) and against the text renderers a user would script instead, through
// the real main window under the offscreen platform. bench/run builds it in
// Release and runs it; see bench/README.md.

#include "cases.h"
#include "click.h"
#include "floors.h"
#include "interactive.h"
#include "peers.h"
#include "system.h"

#include "app/tform1.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace bench;

namespace {

struct Options
{
    QStringList caseIds;
    int repeat = 5;
    QString dir;
    QString saveDir;
    bool peers = true;
    bool typing = true;
    bool startup = true;
    bool verbose = false;
};

struct Result
{
    Case spec;
    int lines = 0;
    ClickRun click;
    double firstClick = 0; // with the glyphs of the text not yet rasterised
    FloorRun floor;
    std::optional<FloorRun> encode; // the jpg cases
    PeerRun pango;
    PeerRun magick;
    qint64 pixelBytes() const { return qint64(click.picture.width()) * click.picture.height() * 4; }
    double floorSeconds() const { return floor.seconds + (encode ? encode->seconds : 0); }
};

void print(const QString &text)
{
    std::fputs(qPrintable(text + u'\n'), stdout);
    std::fflush(stdout);
}

QString seconds(double s)
{
    if (s <= 0)
        return QStringLiteral("–");
    return s < 1 ? QStringLiteral("%1 ms").arg(s * 1000, 0, 'f', s < 0.01 ? 2 : 1)
                 : QStringLiteral("%1 s").arg(s, 0, 'f', 2);
}

QString megabytes(qint64 bytes)
{
    return QStringLiteral("%1 MB").arg(bytes / 1e6, 0, 'f', bytes < 10'000'000 ? 2 : 0);
}

QString ratio(double r) { return QStringLiteral("%1×").arg(r, 0, 'f', 2); }

template<typename Run>
Run median(QList<Run> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}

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
    const QCommandLineOption noStartup(QStringLiteral("no-startup"), QStringLiteral("Skips the start-up measurement."));
    const QCommandLineOption verbose(QStringLiteral("verbose"), QStringLiteral("Prints every run's times."));
    const QCommandLineOption smoke(QStringLiteral("smoke"),
        QStringLiteral("The smallest case once, without peers, typing or start-up: that it all still runs."));
    parser.addOptions({caseOption, listOption, repeatOption, dirOption, saveOption, noPeers, noTyping, noStartup,
                       verbose, smoke});
    parser.process(app);

    if (parser.isSet(listOption)) {
        for (const Case &c : cases)
            print(c.id + QStringLiteral("\t") + c.title);
        std::exit(0);
    }
    Options options;
    for (const QString &id : parser.value(caseOption).split(u',', Qt::SkipEmptyParts)) {
        for (const Case &c : cases) {
            if (id == c.id || id == QLatin1String("all") || (id == QLatin1String("table") && !c.check)
                || (id == QLatin1String("check") && c.check))
                options.caseIds.append(c.id);
        }
    }
    options.caseIds.removeDuplicates();
    options.repeat = qMax(1, parser.value(repeatOption).toInt());
    options.dir = parser.value(dirOption);
    options.saveDir = parser.value(saveOption);
    options.peers = !parser.isSet(noPeers);
    options.typing = !parser.isSet(noTyping);
    options.startup = !parser.isSet(noStartup);
    options.verbose = parser.isSet(verbose);
    if (parser.isSet(smoke)) {
        options.caseIds = {QStringLiteral("default")};
        options.repeat = 1;
        options.peers = options.typing = options.startup = false;
    }
    return options;
}

PeerInput peerInput(const Result &r, const QStringList &lines)
{
    PeerInput input;
    resolveFace(&input);
    input.lines = lines;
    input.pixelSize = 13;
    input.margin = r.spec.margin.toInt();
    input.spacing = r.spec.spacing.toInt();
    input.picture = r.click.picture;
    // h from the picture's height n * (h + s) - s + 2m.
    if (r.lines > 0)
        input.lineHeight = (r.click.picture.height() - 2 * input.margin + input.spacing) / r.lines - input.spacing;
    return input;
}

Result runCase(WindowDriver &driver, const Case &c, const Options &options)
{
    Result r;
    r.spec = c;
    const QStringList lines = driver.load(c);
    r.lines = int(lines.size());
    if (c.expectedLines >= 0 && r.lines != c.expectedLines) {
        r.click.failure = QStringLiteral("%1 display lines instead of %2").arg(r.lines).arg(c.expectedLines);
        return r;
    }
    // Each click is followed by its floor, so that both meet the machine in
    // the same state.
    QList<ClickRun> clicks;
    QList<FloorRun> floors;
    for (int i = 0; i < (c.check ? 1 : options.repeat); ++i) {
        clicks.append(driver.click());
        if (!clicks.back().failure.isEmpty()) {
            r.click = clicks.back();
            return r;
        }
        if (!c.check)
            floors.append(fillAndWriteBitmap(clicks.back().picture, QStringLiteral("floor.bmp")));
        if (options.verbose)
            std::fprintf(stderr, "  click %.2f ms, floor %.2f ms\n", clicks.back().seconds * 1000,
                         floors.isEmpty() ? 0.0 : floors.back().seconds * 1000);
    }
    r.firstClick = clicks.front().seconds;
    r.click = median(clicks);
    if (!options.saveDir.isEmpty()) {
        const QString target = QDir(options.saveDir).absoluteFilePath(c.id + u'.' + c.type);
        QFile::remove(target);
        QFile::copy(r.click.fileName, target);
    }
    if (c.check)
        return r;
    r.floor = median(floors);
    QFile::remove(QStringLiteral("floor.bmp"));

    if (c.type == QLatin1String("jpg")) {
        // The same pixels as a bitmap file, for libjpeg-turbo alone.
        driver.setOutputType(QStringLiteral("bmp"));
        driver.click();
        driver.setOutputType(c.type);
        QList<FloorRun> encodes;
        for (int i = 0; i < options.repeat; ++i)
            encodes.append(encodeJpeg(QStringLiteral("temp.bmp")));
        r.encode = median(encodes);
    }
    if (options.peers) {
        const PeerInput input = peerInput(r, lines);
        r.pango = runPangoView(input);
        r.magick = runImageMagick(input);
    }
    QFile::remove(r.click.fileName);
    return r;
}

QString peerCell(const PeerRun &peer, bool ran)
{
    if (!ran)
        return QStringLiteral("–");
    if (!peer.available)
        return QStringLiteral("not installed");
    if (!peer.ok)
        return QStringLiteral("failed (%1)").arg(peer.note);
    QString cell = seconds(peer.seconds) + QStringLiteral(", ") + megabytes(peer.peakBytes);
    if (!peer.note.isEmpty())
        cell += QStringLiteral(" (") + peer.note + u')';
    return cell;
}

QString peerRatio(const PeerRun &peer, const Result &r)
{
    return peer.ok ? ratio(peer.seconds / r.click.seconds) : QStringLiteral("–");
}

void printTable(const QList<Result> &results, bool ran)
{
    print(QStringLiteral("| case | picture | click | click's peak over the window | floor | click ÷ floor "
                         "| pango-view | its time ÷ click | ImageMagick | its time ÷ click |"));
    print(QStringLiteral("|---|---|--:|--:|--:|--:|--:|--:|--:|--:|"));
    for (const Result &r : results) {
        if (r.spec.check)
            continue;
        if (!r.click.failure.isEmpty()) {
            print(QStringLiteral("| %1 | FAILED: %2 |||||||||").arg(r.spec.title, r.click.failure));
            continue;
        }
        const QString floorName = r.encode ? QStringLiteral("%1 + encode %2 = %3")
                                                 .arg(seconds(r.floor.seconds), seconds(r.encode->seconds),
                                                      seconds(r.floorSeconds()))
                                           : seconds(r.floor.seconds);
        print(QStringLiteral("| %1 | %2×%3, %4 lines, %5 | %6 | %7 (%8 of the pixels) | %9 | %10 | %11 | %12 | %13 | %14 |")
                  .arg(r.spec.title)
                  .arg(r.click.picture.width()).arg(r.click.picture.height()).arg(r.lines)
                  .arg(megabytes(r.pixelBytes()),
                       seconds(r.click.seconds) + QStringLiteral(" (first %1)").arg(seconds(r.firstClick)),
                       megabytes(r.click.peakOverStart))
                  .arg(ratio(double(r.click.peakOverStart) / qMax<qint64>(1, r.pixelBytes())), floorName,
                       ratio(r.click.seconds / r.floorSeconds()), peerCell(r.pango, ran), peerRatio(r.pango, r),
                       peerCell(r.magick, ran), peerRatio(r.magick, r)));
    }
}

struct Target
{
    QString what;
    bool met;
    QString measured;
};

const Result *find(const QList<Result> &results, const QString &id)
{
    for (const Result &r : results) {
        if (r.spec.id == id && r.click.failure.isEmpty())
            return &r;
    }
    return nullptr;
}

QList<Target> evaluate(const QList<Result> &results)
{
    QList<Target> targets;
    for (const Result &r : results) {
        if (r.spec.check || !r.click.failure.isEmpty())
            continue;
        const double limit = r.encode ? 1.3 : 2.0;
        const double toFloor = r.click.seconds / r.floorSeconds();
        targets.append({QStringLiteral("%1: click ≤ %2 × floor").arg(r.spec.title).arg(limit), toFloor <= limit,
                        ratio(toFloor)});
        // Below a megabyte the figure counts pages of the heap, not copies
        // of the picture.
        const double memory = double(r.click.peakOverStart) / qMax<qint64>(1, r.pixelBytes());
        if (r.pixelBytes() >= 1'000'000)
            targets.append({QStringLiteral("%1: peak ≤ window + 1.3 × pixels").arg(r.spec.title), memory <= 1.3,
                            QStringLiteral("%1 + %2").arg(megabytes(r.click.residentBefore), ratio(memory))});
        if (const Result *reference = find(results, r.spec.widthReference)) {
            const double toEqual = r.click.seconds / reference->click.seconds;
            targets.append({QStringLiteral("%1 ≤ 1.5 × %2").arg(r.spec.title, reference->spec.title),
                            toEqual <= 1.5, ratio(toEqual)});
        }
        if (r.spec.id == QLatin1String("cjk200k")) {
            for (const auto &[name, peer] : {std::pair{QStringLiteral("pango-view"), &r.pango},
                                             std::pair{QStringLiteral("ImageMagick"), &r.magick}}) {
                if (peer->ok)
                    targets.append({QStringLiteral("%1: ≥ 3 × faster than %2").arg(r.spec.title, name),
                                    peer->seconds / r.click.seconds >= 3, ratio(peer->seconds / r.click.seconds)});
            }
        }
    }
    return targets;
}

QString describe(const Keystrokes &keys)
{
    return QStringLiteral("median %1, worst %2 of %3 keys%4")
        .arg(seconds(keys.median()), seconds(keys.worst())).arg(keys.seconds.size())
        .arg(keys.landed ? QString() : QStringLiteral(" (the keys did not reach the text)"));
}

// The text of the 200,000-character case, then the same characters pasted as
// one paragraph, which the editor lays out again whole at every key: that one
// is reported, not held to the target.
void measureTyping(TForm1 *form, QList<Target> *targets, QStringList *notes)
{
    const Keystrokes keys = typeInto(form, chineseText(200'000, 500), 25);
    targets->append({QStringLiteral("typing into 200,000 characters in 400 paragraphs: every key < 50 ms"),
                     keys.landed && keys.worst() < 0.05, describe(keys)});
    const Keystrokes onePara = typeInto(form, chineseText(200'000, 0), 5);
    notes->append(QStringLiteral("typing into 200,000 characters in one paragraph: ") + describe(onePara));
}

QString startupNote(const QString &program)
{
    const double bare = startupSeconds(program, QStringLiteral("bare"), 7);
    const double fonts = startupSeconds(program, QStringLiteral("fonts"), 7);
    const double window = startupSeconds(program, QStringLiteral("form"), 7);
    return QStringLiteral("start-up to the window shown (median of 7): a bare Qt window of the same size %1, "
                          "the same after reading the font list %2, Parvenor's window %3")
        .arg(seconds(bare), seconds(fonts), seconds(window));
}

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
    driver.click(); // once, untimed: the font caches and tables built at the first click

    QList<Result> results;
    int failures = 0;
    for (const Case &c : cases) {
        if (!options.caseIds.contains(c.id))
            continue;
        std::fprintf(stderr, "%s...\n", qPrintable(c.id));
        results.append(runCase(driver, c, options));
        if (!results.back().click.failure.isEmpty()) {
            ++failures;
            print(QStringLiteral("FAILED %1: %2").arg(c.id, results.back().click.failure));
        }
    }

    print(QStringLiteral("Machine: ") + machineDescription());
    print(QStringLiteral("Median of %1 runs, each click followed by its floor; first: the case's first click, "
                         "before its glyphs are rasterised. Floor: fill white and write a bitmap file of the same "
                         "size; jpg: plus libjpeg-turbo encoding the same pixels.").arg(options.repeat));
    print(QString());
    printTable(results, options.peers);

    QList<Target> targets = evaluate(results);
    QStringList notes;
    if (options.typing)
        measureTyping(&form, &targets, &notes);
    print(QString());
    for (const Target &t : targets)
        print(QStringLiteral("- [%1] %2: %3").arg(t.met ? QStringLiteral("met") : QStringLiteral("MISSED"), t.what, t.measured));
    if (options.startup)
        notes.append(startupNote(program));
    for (const QString &note : notes)
        print(QStringLiteral("- ") + note);
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // The window as the tests see it: offscreen, 96 pixels per inch.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "96");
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
    Options absolute = options;
    if (!absolute.saveDir.isEmpty())
        absolute.saveDir = QDir(absolute.saveDir).absolutePath();
    if (!QDir::setCurrent(dir)) {
        print(QStringLiteral("Cannot work in ") + dir);
        return 2;
    }
    return runAll(absolute, cases, program);
}
