/*
 * Formats and judges the results of one benchmark run. The small text helpers turn seconds, bytes
 * and quotients into cells, with a dash for a time that is zero or less. printTable writes the
 * Markdown tables from the results, while evaluate turns the same results into pass-or-miss
 * targets that printTargets lists. Both share the private ratio helpers, so a figure in the table
 * and the one a target is judged by come from the same sum. Failed clicks get a row but no
 * targets, and check cases get neither.
 */
#include "report.h"

#include <algorithm>
#include <cstdio>

namespace bench {

namespace {

// The tests run from the most basic obstacle to the least, so the cell names the first reason why
// there is no timing. The note is the failure's reason when the run failed and a remark in
// brackets when it succeeded.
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

// Above 1 the peer was slower: 3 s against a click of 1.5 s gives 2.00×.
QString peerRatio(const PeerRun &peer, const Result &r)
{
    return peer.ok ? ratio(peer.seconds / r.click.seconds) : QStringLiteral("–");
}

// A failed case counts as not found, so no ratio is taken against a click without a valid time.
// The pointer leads into the caller's list and holds only while that list is unchanged.
const Result *find(const QList<Result> &results, const QString &id)
{
    for (const Result &r : results) {
        if (r.benchCase.id == id && r.click.failure.isEmpty())
            return &r;
    }
    return nullptr;
}

} // namespace

void print(const QString &text)
{
    // The flush makes each line appear at once even when standard output is a pipe or file, which
    // would otherwise be buffered in blocks.
    std::fputs(qPrintable(text + u'\n'), stdout);
    std::fflush(stdout);
}

// Takes the list by value because it sorts it; the caller's order stays. Of four values it returns
// index 2, the third smallest.
double medianOf(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Precision follows size: 0.004 gives 4.00 ms, 0.25 gives 250.0 ms and 1.5 gives 1.50 s. The 0
// that medianOf returns for no values comes out as a dash.
QString seconds(double s)
{
    if (s <= 0)
        return QStringLiteral("–");
    return s < 1 ? QStringLiteral("%1 ms").arg(s * 1000, 0, 'f', s < 0.01 ? 2 : 1)
                 : QStringLiteral("%1 s").arg(s, 0, 'f', 2);
}

// Decimal megabytes: 2,500,000 bytes give 2.50 MB, 48,000,000 give 48 MB.
QString megabytes(qint64 bytes)
{
    return QStringLiteral("%1 MB").arg(bytes / 1e6, 0, 'f', bytes < 10'000'000 ? 2 : 0);
}

QString ratio(double r) { return QStringLiteral("%1×").arg(r, 0, 'f', 2); }

QString fraction(double part) { return QString::number(part, 'f', part < 0.01 ? 4 : 3); }

QString describe(const Keystrokes &keys)
{
    return QStringLiteral("median %1, worst %2 of %3 keys%4")
        .arg(seconds(keys.median()), seconds(keys.worst())).arg(keys.seconds.size())
        .arg(keys.landed ? QString() : QStringLiteral(" (the keys did not reach the text)"));
}

namespace {

constexpr qint64 megabyte = 1'000'000;
// From here on the picture must never be whole in memory during the click.
constexpr qint64 largePicture = 100'000'000;

// The file a 32-bit bitmap of the picture is: the bmp case of the same text,
// or the case's own file, or worked out.
qint64 bitmapBytes(const Result &r, const QList<Result> &results)
{
    if (const Result *reference = find(results, r.benchCase.bitmapReference))
        return reference->click.fileBytes;
    if (r.benchCase.type == QLatin1String("bmp"))
        return r.click.fileBytes;
    // The BMP headers take 14 + 40 bytes, and 32-bit rows need no padding: 100×50 pixels give 54 +
    // 20,000 = 20,054 bytes.
    return 54 + r.pixelBytes();
}

// The window's memory right after the case's clicks against what it held
// before its first click of the run, with the case's text in the editor
// counted in: the text is not the clicks' doing.
double residentRatio(const Result &r, const Baseline &baseline)
{
    // With 100 MB before, 20 MB of text and 132 MB after, the ratio is 132 ÷ 120 = 1.10. The lower
    // bound of 1 keeps the divisor from being zero.
    return double(r.residentAfter) / double(qMax<qint64>(1, baseline.residentBeforeFirstClick + r.textBytes));
}

QString residentCell(const Result &r, const Baseline &baseline)
{
    return QStringLiteral("%1 ÷ %2 = %3")
        .arg(megabytes(r.residentAfter), megabytes(baseline.residentBeforeFirstClick + r.textBytes),
             ratio(residentRatio(r, baseline)));
}

double peakRatio(const Result &r) { return double(r.click.peakOverStart) / qMax<qint64>(1, r.pixelBytes()); }

} // namespace

void printTable(const QList<Result> &results, const Baseline &baseline, bool peersRan)
{
    print(QStringLiteral("| case | picture | click | first ÷ median | file, ÷ bitmap | floor | click ÷ floor "
                         "| click's peak over the window | peak ÷ picture | resident after ÷ before |"));
    print(QStringLiteral("|---|---|--:|--:|--:|--:|--:|--:|--:|--:|"));
    for (const Result &r : results) {
        if (r.benchCase.check)
            continue;
        if (!r.click.failure.isEmpty()) {
            // The message takes the second column and the empty cells fill the row up to the
            // header's ten columns.
            print(QStringLiteral("| %1 | FAILED: %2 |||||||||").arg(r.benchCase.title, r.click.failure));
            continue;
        }
        QString floorName = seconds(r.floor.seconds);
        if (r.encode)
            floorName = QStringLiteral("%1 + encode %2 = %3")
                            .arg(seconds(r.floor.seconds), seconds(r.encode->seconds), seconds(r.floorSeconds()));
        QString click = seconds(r.click.seconds) + QStringLiteral(" (first %1)").arg(seconds(r.firstClick));
        // Left out when the reference case is absent or failed; the file column still gets its
        // bitmap size, since bitmapBytes has fallbacks.
        if (const Result *bitmap = find(results, r.benchCase.bitmapReference))
            click += QStringLiteral(", %1 the bmp click").arg(ratio(r.click.seconds / bitmap->click.seconds));
        const qint64 bitmap = bitmapBytes(r, results);
        const QString file = QStringLiteral("%1, %2").arg(megabytes(r.click.fileBytes),
                                                          fraction(double(r.click.fileBytes) / qMax<qint64>(1, bitmap)));
        // Below a megabyte the figure counts pages of the heap, not copies of the picture.
        const QString peak = r.pixelBytes() >= megabyte ? ratio(peakRatio(r)) : QStringLiteral("–");
        // Each single arg fills the lowest marker left, so the order of the calls matters. The
        // last call fills %6 to %14 together, so a percent sign inside one of those texts is not
        // taken for a marker.
        print(QStringLiteral("| %1 | %2×%3, %4 %5 %6 | %7 | %8 | %9 | %10 | %11 | %12 | %13 | %14 |")
                  .arg(r.benchCase.title)
                  .arg(r.click.picture.width()).arg(r.click.picture.height()).arg(r.lines)
                  .arg(r.lines == 1 ? QStringLiteral("line,") : QStringLiteral("lines,"))
                  .arg(megabytes(r.pixelBytes()), click, ratio(r.firstClick / r.click.seconds), file, floorName,
                       ratio(r.click.seconds / r.floorSeconds()), megabytes(r.click.peakOverStart), peak,
                       residentCell(r, baseline)));
    }
    if (!peersRan)
        return;
    // The blank line ends the first Markdown table; without it the peer rows would be read as part
    // of it.
    print(QString());
    print(QStringLiteral("| case | click | pango-view | its time ÷ click | ImageMagick | its time ÷ click |"));
    print(QStringLiteral("|---|--:|--:|--:|--:|--:|"));
    for (const Result &r : results) {
        if (r.benchCase.check || !r.benchCase.peers || !r.click.failure.isEmpty())
            continue;
        print(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |")
                  .arg(r.benchCase.title, seconds(r.click.seconds), peerCell(r.pango, true), peerRatio(r.pango, r),
                       peerCell(r.magick, true), peerRatio(r.magick, r)));
    }
}

QList<Target> evaluate(const QList<Result> &results, const Baseline &baseline)
{
    QList<Target> targets;
    for (const Result &r : results) {
        if (r.benchCase.check || !r.click.failure.isEmpty())
            continue;
        const QString &title = r.benchCase.title;
        // A target is met at exactly its limit. Without a text of its own it shows the measured
        // value as a ratio.
        const auto add = [&](const QString &what, double measured, double limit, const QString &shown = {}) {
            targets.append({title + QStringLiteral(": ") + what, measured <= limit,
                            shown.isEmpty() ? ratio(measured) : shown});
        };
        const double toFloor = r.click.seconds / r.floorSeconds();
        // Cases with an encode step have that time in their floor already and get the tighter
        // limit.
        const double limit = r.encode ? 1.3 : 2.0;
        add(QStringLiteral("click ≤ %1 × floor").arg(limit), toFloor, limit);
        // Four bytes a pixel, so a 500×500 picture just reaches this. Smaller ones are held to
        // neither the stricter floor nor the peak.
        if (r.pixelBytes() >= megabyte) {
            add(QStringLiteral("click ≤ 1.0 × its single-thread fill-and-write floor"), toFloor, 1.0);
            add(QStringLiteral("peak ≤ window + 1.3 × pixels"), peakRatio(r), 1.3,
                QStringLiteral("%1 + %2").arg(megabytes(r.click.residentBefore), ratio(peakRatio(r))));
        }
        // From 5000×5000 pixels on, this comes on top of the 1.3 limit above and is the one that
        // binds.
        if (r.pixelBytes() >= largePicture)
            add(QStringLiteral("peak during the click ≤ 0.3 × the picture's bytes"), peakRatio(r), 0.3);
        add(QStringLiteral("resident after the clicks ≤ 1.25 × before the first click"), residentRatio(r, baseline), 1.25,
            residentCell(r, baseline));
        add(QStringLiteral("first click ≤ 1.3 × the median"), r.firstClick / r.click.seconds, 1.3);
        // Without a usable reference no target is added, so the comparison is neither met nor
        // missed.
        if (const Result *reference = find(results, r.benchCase.widthReference))
            add(QStringLiteral("≤ 1.5 × %1").arg(reference->benchCase.title), r.click.seconds / reference->click.seconds,
                1.5);
        if (const Result *bitmap = find(results, r.benchCase.bitmapReference)) {
            // Zero or less means that the case sets no limit.
            if (r.benchCase.maxToBitmapClick > 0)
                add(QStringLiteral("click ≤ %1 × the bmp click").arg(r.benchCase.maxToBitmapClick),
                    r.click.seconds / bitmap->click.seconds, r.benchCase.maxToBitmapClick);
        }
        if (r.benchCase.maxToBitmapSize > 0) {
            const double toBitmap = double(r.click.fileBytes) / qMax<qint64>(1, bitmapBytes(r, results));
            add(QStringLiteral("file ≤ %1 × the bitmap").arg(r.benchCase.maxToBitmapSize), toBitmap,
                r.benchCase.maxToBitmapSize, QStringLiteral("%1 of %2 = %3").arg(megabytes(r.click.fileBytes),
                megabytes(bitmapBytes(r, results)), fraction(toBitmap)));
        }
        // Appended directly because the ratio alone does not decide: the tool must have run and
        // kept the same pixels. If it did not run, the target is missed and shows the failure.
        if (r.optimised) {
            const Optimised &o = *r.optimised;
            const double toOptimised = double(r.click.fileBytes) / qMax<qint64>(1, o.bytes);
            targets.append({title + QStringLiteral(": file ≤ %1 × optipng -o2's, the same pixels")
                                        .arg(r.benchCase.maxToOptimised),
                            o.ran && o.samePixels && toOptimised <= r.benchCase.maxToOptimised,
                            !o.ran ? o.failure
                                   : QStringLiteral("%1 ÷ %2 = %3%4 (optipng took %5)")
                                         .arg(megabytes(r.click.fileBytes), megabytes(o.bytes), ratio(toOptimised),
                                              o.samePixels ? QString() : QStringLiteral(", OTHER PIXELS"),
                                              seconds(o.seconds))});
        }
        if (r.benchCase.id == QLatin1String("cjk200k")) {
            for (const auto &[name, peer] : {std::pair{QStringLiteral("pango-view"), &r.pango},
                                             std::pair{QStringLiteral("ImageMagick"), &r.magick}}) {
                // The comparison is turned round to fit add's upper limit: a peer at 6 s against a
                // click of 1.5 s gives 3.0 ≤ 4.0, met. The speed-up is passed as the text, since
                // the measured value here is the constant 3.
                if (peer->ok)
                    add(QStringLiteral("≥ 3 × faster than %1").arg(name), 3.0, peer->seconds / r.click.seconds,
                        ratio(peer->seconds / r.click.seconds));
            }
        }
    }
    return targets;
}

void printTargets(const QList<Target> &targets)
{
    for (const Target &t : targets)
        print(QStringLiteral("- [%1] %2: %3").arg(t.met ? QStringLiteral("met") : QStringLiteral("MISSED"), t.what, t.measured));
}

} // namespace bench
