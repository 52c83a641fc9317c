#include "platform/fontmapping.h"

#include "platform/qtworkarounds.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <cmath>
#include <fontconfig/fontconfig.h>

namespace parvenor {

namespace {

const QString songFace = QStringLiteral("AR PL SungtiL GB");
const QString songFallback = QStringLiteral("Noto Serif CJK SC");
const QString sansFace = QStringLiteral("DejaVu Sans");
const QString sansFallback = QStringLiteral("Noto Sans CJK SC");
// Arphic's Ming design, as the default Song face, for all of GBK.
const QString gbkSong = QStringLiteral("BabelStone Han");
// Extensions B to F nearly whole, then what BabelStone Han has of G and H.
const QString extensionFaces[] = {QStringLiteral("HanaMinB"), gbkSong};
// After the Song face for GBK, the Song (Mincho) face that has most of the
// CJK blocks, then the Song fallback.
const QString songForms[] = {gbkSong, QStringLiteral("HanaMinA"), songFallback};
// A serif face in the Song face's weight, for the letters it lacks.
const QString songLetters = QStringLiteral("DejaVu Serif");

constexpr int defaultPixelSize = 12; // 9 points at 96 pixels per inch

// Windows face names and the installed face that stands in for each.
struct KnownFace { const char16_t *name; const QString *face; const QString *fallback; };
const KnownFace knownFaces[] = {
    {u"宋体", &songFace, &songFallback},
    {u"新宋体", &songFace, &songFallback},
    {u"SimSun", &songFace, &songFallback},
    {u"NSimSun", &songFace, &songFallback},
    {u"MS Sans Serif", &sansFace, &sansFallback},
    {u"Microsoft Sans Serif", &sansFace, &sansFallback},
    {u"Default", &sansFace, &sansFallback}, // the font list's entry: drawn as MS Sans Serif
    {u"黑体", &sansFallback, &sansFallback},
    {u"SimHei", &sansFallback, &sansFallback},
};

// The family fontconfig substitutes for a name it does not know, asked for
// simplified Chinese whatever the locale says.
QString fontconfigSubstitute(const QString &faceName)
{
    QString family;
    FcPattern *pattern = FcPatternCreate();
    const QByteArray name = faceName.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8 *>("zh-cn"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern *match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8 *matched = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch)
            family = QString::fromUtf8(reinterpret_cast<const char *>(matched));
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return family;
}

// The face and its fallback, the sans fallback's list with a tail of another
// length than the Song fallback's (see distinctFallbackTail).
QStringList withFallback(const QString &face, const QString &fallback)
{
    return qtworkaround::distinctFallbackTail(face, fallback, fallback == sansFallback);
}

QStringList resolveFamilies(const QString &faceName)
{
    for (const KnownFace &known : knownFaces) {
        if (faceName.compare(QStringView(known.name), Qt::CaseInsensitive) == 0)
            return withFallback(*known.face, *known.fallback);
    }
    if (QFontDatabase::hasFamily(faceName))
        return withFallback(faceName, songFallback);
    const QString substitute = fontconfigSubstitute(faceName);
    if (substitute.isEmpty() || substitute == songFallback)
        return {songFallback};
    return withFallback(substitute, songFallback);
}

} // namespace

QStringList mappedFamilies(const QString &faceName)
{
    // The font box asks on every keystroke; fontconfig's answer does not change
    // while the program runs. Drawing threads ask too, while the editor does.
    static QMutex mutex;
    static QHash<QString, QStringList> cache;
    const QMutexLocker lock(&mutex);
    auto it = cache.constFind(faceName);
    if (it == cache.constEnd())
        it = cache.insert(faceName, resolveFamilies(faceName));
    return *it;
}

QStringList ideographFamilies(const QString &faceName)
{
    const QStringList families = mappedFamilies(faceName);
    QStringList faces = families.mid(1);
    faces.removeDuplicates();
    if (families.first() == songFace)
        faces.prepend(gbkSong);
    for (const QString &face : extensionFaces) {
        if (!faces.contains(face))
            faces.append(face);
    }
    return faces;
}

QStringList cjkFormFamilies(const QString &faceName)
{
    if (mappedFamilies(faceName).first() != songFace)
        return {};
    return QStringList(std::begin(songForms), std::end(songForms));
}

QStringList letterFamilies(const QString &faceName)
{
    if (mappedFamilies(faceName).first() != songFace)
        return {};
    return {songLetters};
}

QString emojiFamily()
{
    return QStringLiteral("Noto Color Emoji");
}

QString missingGlyphFamily()
{
    return songFallback;
}

namespace {

// The files fontconfig knows for a family.
QStringList filesOf(const QString &family)
{
    QStringList files;
    FcPattern *pattern = FcPatternCreate();
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
    FcObjectSet *objects = FcObjectSetBuild(FC_FILE, nullptr);
    if (FcFontSet *fonts = FcFontList(nullptr, pattern, objects)) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8 *file = nullptr;
            if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
                files.append(QString::fromUtf8(reinterpret_cast<const char *>(file)));
        }
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return files;
}

} // namespace

qint64 fontFileBytes(const QStringList &families)
{
    static QMutex mutex;
    static QHash<QString, QStringList> cache;
    QSet<QString> files;
    {
        const QMutexLocker lock(&mutex);
        for (const QString &family : families) {
            auto it = cache.constFind(family);
            if (it == cache.constEnd())
                it = cache.insert(family, filesOf(family));
            files.unite(QSet<QString>(it->begin(), it->end()));
        }
    }
    qint64 bytes = 0;
    for (const QString &file : std::as_const(files))
        bytes += QFileInfo(file).size();
    return bytes;
}

qint64 pixelSizeForHeight(const QStringList &families, qint64 height)
{
    if (height < 0)
        return -height;
    if (height == 0)
        return defaultPixelSize;
    // A cell height: scale by the face's cell-to-em ratio, measured at a
    // reference size.
    constexpr int reference = 1000;
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(reference);
    font.setHintingPreference(qtworkaround::hintingAsUnscaled(families.first(), reference));
    const QFontMetricsF metrics(font);
    const qreal cell = metrics.ascent() + metrics.descent();
    const qreal em = cell > 0 ? height * reference / cell : qreal(height);
    return std::max<qint64>(1, std::llround(em));
}

QFont makeFont(const QString &faceName, qint64 height, FontStyles style)
{
    const QStringList families = mappedFamilies(faceName);
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(int(pixelSizeForHeight(families, height)));
    font.setWeight(style & FontStyle::Bold ? QFont::Bold : QFont::Normal);
    font.setItalic(style & FontStyle::Italic);
    font.setUnderline(style & FontStyle::Underline);
    font.setStrikeOut(style & FontStyle::StrikeOut);
    font.setHintingPreference(qtworkaround::hintingAsUnscaled(families.first(), font.pixelSize()));
    return font;
}

} // namespace parvenor
