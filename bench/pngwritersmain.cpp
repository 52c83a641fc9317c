// PNG writers compared on the benchmark's own pictures: each case's text is
// clicked through the real window as a bitmap, and its pixels go to libspng,
// libpng, zlib, libdeflate, ISA-L and Qt's writer, whole on one thread or in
// strips on threads; each file is decoded by a decoder other than its writer
// and compared pixel by pixel with the bitmap. bench/run --png-writers builds
// and runs it; see bench/README.md.

#include "cases.h"
#include "click.h"
#include "pngwriters.h"
#include "report.h"
#include "system.h"

#include "app/tform1.h"
#include "render/drawingthreads.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include <malloc.h>

using namespace bench;
using namespace bench::png;

namespace {

struct Cell
{
    double seconds = 0;
    qint64 bytes = 0;
    QString failure; // a failed run, or pixels that differ
};

struct Row
{
    QString name;
    QString decoder;
    QList<Cell> cells; // one a picture
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Bytes readFile(const QString &name)
{
    QFile file(name);
    file.open(QIODevice::ReadOnly);
    const QByteArray data = file.readAll();
    return Bytes(data.begin(), data.end());
}

// The program's click, timed repeat times; the file it wrote is checked.
Cell clicks(WindowDriver &driver, int repeat, const QImage *picture)
{
    QList<double> times;
    ClickRun run;
    for (int i = 0; i < repeat; ++i) {
        run = driver.click();
        if (!run.failure.isEmpty())
            return {0, 0, run.failure};
        times.append(run.seconds);
    }
    Cell cell{median(times), run.fileBytes, {}};
    if (picture)
        cell.failure = compareDecoded(readFile(run.fileName), *picture, true);
    return cell;
}

QString cellText(const Cell &cell, qint64 bitmapBytes)
{
    QString text = seconds(cell.seconds);
    if (cell.bytes > 0)
        text += QStringLiteral(", %1 (%2)").arg(fraction(double(cell.bytes) / double(bitmapBytes)), megabytes(cell.bytes));
    if (!cell.failure.isEmpty())
        text += QStringLiteral(" FAILED: ") + cell.failure;
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "96");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Compares PNG writers on the pictures of the benchmark's cases."));
    parser.addHelpOption();
    const QCommandLineOption caseOption(QStringLiteral("cases"), QStringLiteral("Comma-separated case ids."),
                                        QStringLiteral("ids"), QStringLiteral("cjk10k,cjk200k,equal20k"));
    const QCommandLineOption repeatOption(QStringLiteral("repeat"),
        QStringLiteral("Timed runs of each writer; the median counts (3)."), QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption dirOption(QStringLiteral("dir"),
        QStringLiteral("Working folder (a new folder in the temporary folder)."), QStringLiteral("path"));
    parser.addOptions({caseOption, repeatOption, dirOption});
    parser.process(app);
    const int repeat = qMax(1, parser.value(repeatOption).toInt());
    const QStringList ids = parser.value(caseOption).split(u',', Qt::SkipEmptyParts);

    QImageReader::setAllocationLimit(0); // the largest bitmap is 789 MB
    QTemporaryDir temporary(QDir::tempPath() + QStringLiteral("/parvenor-pngwriters-XXXXXX"));
    const QString dir = parser.isSet(dirOption) ? parser.value(dirOption) : temporary.path();
    QDir().mkpath(dir);
    if (!QDir::setCurrent(dir)) {
        print(QStringLiteral("Cannot work in ") + dir);
        return 2;
    }

    const QList<Case> cases = allCases();
    TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        print(QStringLiteral("The window was never shown."));
        return 2;
    }
    WindowDriver driver(&form);
    driver.load(cases.front());
    driver.click();
    Threads threads(std::min(QThread::idealThreadCount(), parvenor::DrawingThreads::maxThreads));

    QStringList headers;
    QList<qint64> bitmaps;
    QList<Row> rows = {{QStringLiteral("the program's bmp click"), QStringLiteral("–"), {}},
                       {QStringLiteral("the program's png click"), QStringLiteral("libpng"), {}},
                       {QStringLiteral("palette and indices in strips on the threads, the program's way "
                                       "(the start of every row below but the last four)"),
                        QStringLiteral("–"), {}}};
    const QList<Writer> all = writers();
    for (const Writer &w : all)
        rows.append({w.name, w.libpng ? QStringLiteral("libspng") : QStringLiteral("libpng"), {}});

    int failures = 0;
    for (const Case &c : cases) {
        if (!ids.contains(c.id) || c.type != QLatin1String("bmp"))
            continue;
        std::fprintf(stderr, "%s...\n", qPrintable(c.id));
        const int lines = int(driver.load(c).size());
        driver.click(); // untimed: the glyphs of the text rasterised
        rows[0].cells.append(clicks(driver, repeat, nullptr));
        const QImage picture = QImage(QStringLiteral("temp.bmp")).convertToFormat(QImage::Format_RGB32);
        const qint64 bitmapBytes = QFile(QStringLiteral("temp.bmp")).size();
        driver.setOutputType(QStringLiteral("png"));
        rows[1].cells.append(clicks(driver, repeat, &picture));
        failures += !rows[0].cells.back().failure.isEmpty() + !rows[1].cells.back().failure.isEmpty();
        driver.setOutputType(QStringLiteral("bmp"));
        // Strips of at least 32 rows and 8 lines, up to 16 a thread.
        const int strips = int(std::clamp<qint64>(
            std::min<qint64>({qint64(threads.count()) * 16, picture.height() / 32, lines / 8}), 1, picture.height()));

        // A large click fixes malloc's threshold for mapping a block on its
        // own at 128 KiB, for the rest of the process: every strip's buffer
        // would be a new mapping, its pages faulted in by threads that then
        // wait for one another. The writers run where glibc's own sliding
        // thresholds end instead.
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        QList<double> times;
        Scanlines scanlines;
        for (int i = 0; i < repeat; ++i) {
            scanlines = Scanlines();
            QElapsedTimer timer;
            timer.start();
            scanlines = makeScanlines(picture, strips, threads);
            times.append(timer.nsecsElapsed() / 1e9);
        }
        rows[2].cells.append({median(times), 0, {}});
        headers.append(QStringLiteral("%1 (%2×%3, %4 colours, %5 strips)")
                           .arg(c.title).arg(picture.width()).arg(picture.height())
                           .arg(scanlines.indexed() ? QString::number(scanlines.palette.size()) : QStringLiteral("over 256"))
                           .arg(strips));
        bitmaps.append(bitmapBytes);

        for (qsizetype w = 0; w < all.size(); ++w) {
            std::fprintf(stderr, "  %s\n", qPrintable(all[w].name));
            Cell cell;
            times.clear();
            try {
                Bytes file;
                for (int i = 0; i < repeat; ++i) {
                    file = Bytes();
                    QElapsedTimer timer;
                    timer.start();
                    file = all[w].write(picture, scanlines, strips, threads);
                    times.append(timer.nsecsElapsed() / 1e9);
                }
                cell = {median(times), qint64(file.size()), compareDecoded(file, picture, !all[w].libpng)};
            } catch (const std::exception &e) {
                cell.failure = QString::fromLocal8Bit(e.what());
            }
            failures += !cell.failure.isEmpty();
            rows[3 + w].cells.append(cell);
        }
    }

    print(QStringLiteral("Machine: ") + machineDescription());
    print(QStringLiteral("Median of %1 runs. Time from the picture's scanlines (a filter byte, then palette indices) "
                         "to the PNG file's bytes in memory, or from the 32-bit picture for the last four rows; then "
                         "the file's size ÷ the bitmap's, and in MB. Strips on %2 threads.")
              .arg(repeat).arg(threads.count()));
    print(QString());
    QString header = QStringLiteral("| writer |");
    QString rule = QStringLiteral("|---|");
    for (const QString &h : headers) {
        header += u' ' + h + QStringLiteral(" |");
        rule += QStringLiteral("--:|");
    }
    print(header + QStringLiteral(" decoded by |"));
    print(rule + QStringLiteral("---|"));
    for (const Row &row : rows) {
        QString line = QStringLiteral("| ") + row.name + QStringLiteral(" |");
        for (qsizetype i = 0; i < row.cells.size(); ++i)
            line += u' ' + cellText(row.cells[i], bitmaps[i]) + QStringLiteral(" |");
        print(line + u' ' + row.decoder + QStringLiteral(" |"));
    }
    return failures ? 1 : 0;
}
