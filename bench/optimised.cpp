/*
 * Runs optipng on a picture file and reports the size it reached, the time it took and whether the
 * pixels stayed the same. optimisePng has the result written to a second file beside the input,
 * then gives both names to samePixels, which decodes and compares them. A missing or failing
 * optipng comes back as text in the result, with ran still false.
 */
#include "optimised.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>

#include <cstring>

namespace bench {

namespace {

// Qt decodes both files (it is neither writer): the same size and, row by
// row, the same colours.
bool samePixels(const QString &a, const QString &b)
{
    // The benchmark's pictures reach 1 GiB of pixels; Qt refuses 128 MB by default.
    QImageReader::setAllocationLimit(0);
    const QImage first = QImage(a).convertToFormat(QImage::Format_RGB32);
    const QImage second = QImage(b).convertToFormat(QImage::Format_RGB32);
    // Testing the first for null is enough: a null second image has size 0 × 0 and so fails the
    // comparison of sizes.
    if (first.isNull() || first.size() != second.size())
        return false;
    const qsizetype rowBytes = qsizetype(first.width()) * 4;
    for (int y = 0; y < first.height(); ++y) {
        if (std::memcmp(first.constScanLine(y), second.constScanLine(y), size_t(rowBytes)) != 0)
            return false;
    }
    return true;
}

} // namespace

Optimised optimisePng(const QString &fileName)
{
    Optimised result;
    const QString optipng = QStandardPaths::findExecutable(QStringLiteral("optipng"));
    if (optipng.isEmpty()) {
        result.failure = QStringLiteral("optipng is not installed");
        return result;
    }
    const QString output = fileName + QStringLiteral(".optipng.png");
    // Whether this file exists after the run tells if optipng wrote one, so a leftover would be
    // taken for its result.
    QFile::remove(output);
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(optipng, {QStringLiteral("-o2"), QStringLiteral("-quiet"), QStringLiteral("-out"), output, fileName});
    // -1 waits without a time limit; the call also returns false when the process could not start.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0
        ) {
        result.failure = QStringLiteral("optipng failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
        QFile::remove(output);
        return result;
    }
    result.seconds = timer.elapsed() / 1000.0;
    result.ran = true;
    if (!QFileInfo::exists(output)) { // it found nothing smaller
        result.bytes = QFileInfo(fileName).size();
        result.samePixels = true;
        return result;
    }
    result.bytes = QFileInfo(output).size();
    result.samePixels = samePixels(fileName, output);
    QFile::remove(output);
    return result;
}

} // namespace bench
