/*
 * Measures two external text renderers by running them as child processes on the same lines.
 * resolveFace has to come first, since it fills in the family that runPangoView passes on and the
 * font file that runImageMagick passes on. Both runners write their input to the current
 * directory, settle the disk, start the child under a time limit and then delete the input and the
 * picture. fromChild turns the child's outcome into a PeerRun, while a program that is not found
 * gives a default one with available false.
 */
#include "peers.h"

#include "system.h"

#include "platform/fontmapping.h"

#include <QDir>
#include <QFile>

#include <fontconfig/fontconfig.h>

namespace bench {

namespace {

// In seconds, for one child process: a text that runPangoView splits into several pictures gets
// this much for each of them.
constexpr double peerTimeout = 300;
constexpr int cairoMaxHeight = 32767;

bool writeText(const QString &fileName, const QString &text)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

PeerRun fromChild(const ChildRun &child)
{
    PeerRun run;
    run.available = true;
    run.seconds = child.seconds;
    run.peakBytes = child.peakBytes;
    run.ok = child.started && !child.timedOut && child.exitCode == 0;
    // The timeout is tested first, so a stopped child is noted as such and not by its exit code.
    if (child.timedOut)
        run.note = QStringLiteral("stopped after %1 s").arg(peerTimeout);
    else if (!run.ok)
        run.note = QStringLiteral("exit code %1").arg(child.exitCode);
    return run;
}

// MVG strings are in single quotes; a quote or backslash in them is escaped.
QString mvgString(QString text)
{
    // Backslashes go first. In the other order the backslash put before a quote would itself be
    // doubled, and the quote would end the string early.
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + text + u'\'';
}

} // namespace

void resolveFace(PeerInput *input)
{
    input->family = parvenor::mappedFamilies(QStringLiteral("宋体")).value(0);
    FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>(input->family.toUtf8().constData()));
    // FcFontMatch expects a pattern that has been through both substitutions; the null
    // configuration means fontconfig's current one.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern *match = FcFontMatch(nullptr, pattern, &result)) {
        // The string belongs to the match, so it is copied into a QString before the match is
        // destroyed. Without a match fontFile keeps its old value.
        FcChar8 *file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
            input->fontFile = QString::fromUtf8(reinterpret_cast<const char *>(file));
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
}

PeerRun runPangoView(const PeerInput &input)
{
    const QString program = findProgram({QStringLiteral("pango-view")});
    if (program.isEmpty())
        return {};
    // At least 1, because the next line divides by it.
    const int step = qMax(1, input.lineHeight + input.spacing);
    // With margin 10 and a step of 17 + 4 = 21, (32767 - 20) / 21 gives 1559, less one spare line:
    // 1558 lines to a picture.
    const qsizetype perPicture = qMax<qsizetype>(1, (cairoMaxHeight - 2 * input.margin) / step - 1);
    PeerRun total;
    total.available = total.ok = true;
    int pictures = 0;
    for (qsizetype first = 0; first < input.lines.size(); first += perPicture, ++pictures) {
        const QString textFile = QStringLiteral("pango-%1.txt").arg(pictures);
        writeText(textFile, input.lines.mid(first, perPicture).join(u'\n'));
        settleDisk();
        // With --pixels the font size counts in pixels, not points, which matches input.pixelSize.
        const PeerRun part = fromChild(runChild(
            {program, QStringLiteral("-q"), QStringLiteral("--pixels"),
             QStringLiteral("--font=%1 %2").arg(input.family).arg(input.pixelSize),
             QStringLiteral("--margin=%1").arg(input.margin), QStringLiteral("--spacing=%1").arg(input.spacing),
             QStringLiteral("--output=pango-%1.png").arg(pictures), textFile},
            {}, peerTimeout));
        QFile::remove(textFile);
        QFile::remove(QStringLiteral("pango-%1.png").arg(pictures));
        total.seconds += part.seconds;
        // The children run one after another, so their memory is never held together and the
        // largest peak stands for the run.
        total.peakBytes = qMax(total.peakBytes, part.peakBytes);
        if (!part.ok) {
            total.ok = false;
            total.note = part.note;
            break;
        }
    }
    if (total.ok && pictures > 1)
        total.note = QStringLiteral("%1 pictures").arg(pictures);
    return total;
}

PeerRun runImageMagick(const PeerInput &input)
{
    const QString program = findProgram({QStringLiteral("magick"), QStringLiteral("convert-im6.q16"),
                                         QStringLiteral("convert")});
    if (program.isEmpty())
        return {};
    // Absolute, as the child receives this path in its environment as the place to look for
    // policy.xml.
    const QString policyDir = QDir::current().absoluteFilePath(QStringLiteral("magick-policy"));
    QDir().mkpath(policyDir);
    writeText(policyDir + QStringLiteral("/policy.xml"), QStringLiteral(
        "<policymap>\n"
        "  <policy domain=\"resource\" name=\"memory\" value=\"16GiB\"/>\n"
        "  <policy domain=\"resource\" name=\"map\" value=\"16GiB\"/>\n"
        "  <policy domain=\"resource\" name=\"width\" value=\"1MP\"/>\n"
        "  <policy domain=\"resource\" name=\"height\" value=\"4MP\"/>\n"
        "  <policy domain=\"resource\" name=\"area\" value=\"8GP\"/>\n"
        "  <policy domain=\"resource\" name=\"disk\" value=\"64GiB\"/>\n"
        "</policymap>\n"));

    // One text primitive per line at the click's own place for it.
    QString mvg = QStringLiteral("viewbox 0 0 %1 %2\nfill white\nrectangle 0,0 %1,%2\n"
                                 "font %3\nfont-size %4\nfill black\ngravity NorthWest\n")
                      .arg(input.picture.width()).arg(input.picture.height())
                      .arg(mvgString(input.fontFile)).arg(input.pixelSize);
    const int step = input.lineHeight + input.spacing;
    for (qsizetype i = 0; i < input.lines.size(); ++i) {
        if (!input.lines[i].isEmpty())
            mvg += QStringLiteral("text %1,%2 %3\n").arg(input.margin).arg(input.margin + i * step)
                       .arg(mvgString(input.lines[i]));
    }
    writeText(QStringLiteral("peer.mvg"), mvg);
    settleDisk();
    // MVG is at 96 dots per inch by default: a font size there is in pixels.
    PeerRun run = fromChild(runChild({program, QStringLiteral("-density"), QStringLiteral("96"),
                                      QStringLiteral("mvg:peer.mvg"), QStringLiteral("peer.bmp")},
                                     {QStringLiteral("MAGICK_CONFIGURE_PATH=") + policyDir}, peerTimeout));
    QFile::remove(QStringLiteral("peer.mvg"));
    QFile::remove(QStringLiteral("peer.bmp"));
    return run;
}

} // namespace bench
