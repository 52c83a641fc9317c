#include "report.h"

#include <cstdio>

namespace bench {

namespace {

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

QString describe(const Keystrokes &keys)
{
    return QStringLiteral("median %1, worst %2 of %3 keys%4")
        .arg(seconds(keys.median()), seconds(keys.worst())).arg(keys.seconds.size())
        .arg(keys.landed ? QString() : QStringLiteral(" (the keys did not reach the text)"));
}

void printTable(const QList<Result> &results, bool peersRan)
{
    print(QStringLiteral("| case | picture | click | click's peak over the window | floor | click ÷ floor "
                         "| pango-view | its time ÷ click | ImageMagick | its time ÷ click |"));
    print(QStringLiteral("|---|---|--:|--:|--:|--:|--:|--:|--:|--:|"));
    for (const Result &r : results) {
        if (r.benchCase.check)
            continue;
        if (!r.click.failure.isEmpty()) {
            print(QStringLiteral("| %1 | FAILED: %2 |||||||||").arg(r.benchCase.title, r.click.failure));
            continue;
        }
        const QString floorName = r.encode ? QStringLiteral("%1 + encode %2 = %3")
                                                 .arg(seconds(r.floor.seconds), seconds(r.encode->seconds),
                                                      seconds(r.floorSeconds()))
                                           : seconds(r.floor.seconds);
        print(QStringLiteral("| %1 | %2×%3, %4 %5 %6 | %7 | %8 (%9 of the pixels) | %10 | %11 | %12 | %13 | %14 | %15 |")
                  .arg(r.benchCase.title)
                  .arg(r.click.picture.width()).arg(r.click.picture.height()).arg(r.lines)
                  .arg(r.lines == 1 ? QStringLiteral("line,") : QStringLiteral("lines,"))
                  .arg(megabytes(r.pixelBytes()),
                       seconds(r.click.seconds) + QStringLiteral(" (first %1)").arg(seconds(r.firstClick)),
                       megabytes(r.click.peakOverStart))
                  .arg(ratio(double(r.click.peakOverStart) / qMax<qint64>(1, r.pixelBytes())), floorName,
                       ratio(r.click.seconds / r.floorSeconds()), peerCell(r.pango, peersRan), peerRatio(r.pango, r),
                       peerCell(r.magick, peersRan), peerRatio(r.magick, r)));
    }
}

QList<Target> evaluate(const QList<Result> &results)
{
    QList<Target> targets;
    for (const Result &r : results) {
        if (r.benchCase.check || !r.click.failure.isEmpty())
            continue;
        const double limit = r.encode ? 1.3 : 2.0;
        const double toFloor = r.click.seconds / r.floorSeconds();
        targets.append({QStringLiteral("%1: click ≤ %2 × floor").arg(r.benchCase.title).arg(limit), toFloor <= limit,
                        ratio(toFloor)});
        // Below a megabyte the figure counts pages of the heap, not copies
        // of the picture.
        const double memory = double(r.click.peakOverStart) / qMax<qint64>(1, r.pixelBytes());
        if (r.pixelBytes() >= 1'000'000)
            targets.append({QStringLiteral("%1: peak ≤ window + 1.3 × pixels").arg(r.benchCase.title), memory <= 1.3,
                            QStringLiteral("%1 + %2").arg(megabytes(r.click.residentBefore), ratio(memory))});
        if (const Result *reference = find(results, r.benchCase.widthReference)) {
            const double toEqual = r.click.seconds / reference->click.seconds;
            targets.append({QStringLiteral("%1 ≤ 1.5 × %2").arg(r.benchCase.title, reference->benchCase.title),
                            toEqual <= 1.5, ratio(toEqual)});
        }
        if (r.benchCase.id == QLatin1String("cjk200k")) {
            for (const auto &[name, peer] : {std::pair{QStringLiteral("pango-view"), &r.pango},
                                             std::pair{QStringLiteral("ImageMagick"), &r.magick}}) {
                if (peer->ok)
                    targets.append({QStringLiteral("%1: ≥ 3 × faster than %2").arg(r.benchCase.title, name),
                                    peer->seconds / r.click.seconds >= 3, ratio(peer->seconds / r.click.seconds)});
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
