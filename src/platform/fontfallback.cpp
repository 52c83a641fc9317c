#include "platform/fontfallback.h"

#include "platform/emojisequence.h"
#include "platform/fontmapping.h"
#include "platform/qtworkarounds.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>

namespace parvenor {

namespace {

enum { emojiFace = 0, firstIdeographFace = 2 };

bool isIdeograph(char32_t c)
{
    UErrorCode error = U_ZERO_ERROR;
    return u_hasBinaryProperty(UChar32(c), UCHAR_IDEOGRAPHIC)
        && uscript_getScript(UChar32(c), &error) == USCRIPT_HAN;
}

// The characters of the CJK blocks that are not ideographs, Korean aside.
bool isCjkForm(char32_t c)
{
    UErrorCode error = U_ZERO_ERROR;
    if (uscript_getScript(UChar32(c), &error) == USCRIPT_HANGUL)
        return false;
    switch (ublock_getCode(UChar32(c))) {
    case UBLOCK_CJK_RADICALS_SUPPLEMENT:
    case UBLOCK_KANGXI_RADICALS:
    case UBLOCK_IDEOGRAPHIC_DESCRIPTION_CHARACTERS:
    case UBLOCK_CJK_SYMBOLS_AND_PUNCTUATION:
    case UBLOCK_HIRAGANA:
    case UBLOCK_KATAKANA:
    case UBLOCK_BOPOMOFO:
    case UBLOCK_KANBUN:
    case UBLOCK_BOPOMOFO_EXTENDED:
    case UBLOCK_CJK_STROKES:
    case UBLOCK_KATAKANA_PHONETIC_EXTENSIONS:
    case UBLOCK_ENCLOSED_CJK_LETTERS_AND_MONTHS:
    case UBLOCK_CJK_COMPATIBILITY:
    case UBLOCK_VERTICAL_FORMS:
    case UBLOCK_CJK_COMPATIBILITY_FORMS:
    case UBLOCK_HALFWIDTH_AND_FULLWIDTH_FORMS:
    case UBLOCK_IDEOGRAPHIC_SYMBOLS_AND_PUNCTUATION:
    case UBLOCK_KANA_SUPPLEMENT:
    case UBLOCK_KANA_EXTENDED_A:
    case UBLOCK_SMALL_KANA_EXTENSION:
    case UBLOCK_ENCLOSED_IDEOGRAPHIC_SUPPLEMENT:
        return true;
    default:
        return false;
    }
}

// Letters of the scripts written in a serif design beside Song text.
bool isLetter(char32_t c)
{
    if (!(U_GET_GC_MASK(UChar32(c)) & U_GC_L_MASK))
        return false;
    UErrorCode error = U_ZERO_ERROR;
    switch (uscript_getScript(UChar32(c), &error)) {
    case USCRIPT_LATIN:
    case USCRIPT_GREEK:
    case USCRIPT_CYRILLIC:
    case USCRIPT_COMMON:
        return true;
    default:
        return false;
    }
}

} // namespace

FontFallback::FontFallback(const QString &faceName)
    : m_mapped(mappedFamilies(faceName))
    , m_families({emojiFamily(), missingGlyphFamily()})
    , m_installed(installedCoverage())
{
    m_families += ideographFamilies(faceName);
    const auto faceOf = [this](const QString &family) {
        if (m_families.indexOf(family, firstIdeographFace) < 0)
            m_families.append(family);
        return int(m_families.indexOf(family, firstIdeographFace));
    };
    for (const QString &family : cjkFormFamilies(faceName))
        m_cjkFormFaces.push_back(faceOf(family));
    for (const QString &family : letterFamilies(faceName))
        m_letterFaces.push_back(faceOf(family));
    for (const QString &family : m_mapped) {
        m_mappedCharset.push_back(familyCoverage(family));
        m_mappedCoverage.emplace_back(family);
    }
    for (const QString &family : m_families)
        m_coverage.emplace_back(family);
    // Nearly every character is looked up in the first family.
    m_first = familyInk(m_mapped.front());
}

// The first ideograph face that has c, -1 for none.
int FontFallback::ideographFace(char32_t c) const
{
    for (int face = firstIdeographFace; face < m_families.size(); ++face) {
        if (m_coverage[face].contains(c))
            return face;
    }
    return -1;
}

// The first of faces that has c, -1 for none.
int FontFallback::firstWith(const std::vector<int> &faces, char32_t c) const
{
    const auto found = std::find_if(faces.begin(), faces.end(), [&](int face) { return m_coverage[face].contains(c); });
    return found == faces.end() ? -1 : *found;
}

// The mapped family Qt's own merging takes for c: the first whose face maps
// c to a glyph, drawn or empty; -1 for none, where Qt asks fontconfig's
// fallback families.
int FontFallback::qtMapped(char32_t c) const
{
    for (qsizetype mapped = 0; mapped < m_mapped.size(); ++mapped) {
        if (m_mappedCharset[mapped]->contains(c))
            return int(mapped);
    }
    return -1;
}

// Whether Qt's own fallback takes face for c anyway, and draws it.
bool FontFallback::qtTakes(int face, char32_t c) const
{
    const int mapped = qtMapped(c);
    return mapped >= 0 && m_mapped[mapped] == m_families[face] && m_mappedCoverage[mapped].contains(c);
}

// The face for a character the first mapped family lacks, outside emoji: -1
// where Qt's fallback draws it as it always has.
int FontFallback::faceFor(char32_t c) const
{
    int face = -1;
    if (isIdeograph(c))
        face = ideographFace(c);
    else if (isCjkForm(c))
        face = firstWith(m_cjkFormFaces, c);
    else if (isLetter(c))
        face = firstWith(m_letterFaces, c);
    if (face >= 0)
        return qtTakes(face, c) ? -1 : face;
    const int mapped = qtMapped(c);
    if (mapped >= 0 && !m_mappedCoverage[mapped].contains(c)) {
        // Qt would draw the empty glyph of a mapped family: the first of the
        // program's faces that draws c, or else the box.
        face = ideographFace(c);
        if (face >= 0)
            return face;
        return showsNothing(c) ? -1 : boxFace;
    }
    if (m_installed->contains(c) || showsNothing(c))
        return -1;
    return boxFace;
}

std::vector<FontFallback::Run> FontFallback::runs(QStringView text) const
{
    std::vector<Run> runs;
    auto add = [&](qsizetype start, qsizetype end, int face) {
        if (!runs.empty() && runs.back().face == face && runs.back().start + runs.back().length == start)
            runs.back().length += int(end - start);
        else
            runs.push_back({int(start), int(end - start), face});
    };
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype next = i + 1;
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && next < text.size() && text[next].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[next++].unicode());
        if (mayStartEmoji(c) && m_coverage[emojiFace].contains(c)) {
            const qsizetype end = emojiSequenceEnd(text, i);
            if (end > i) {
                add(i, end, emojiFace);
                i = end;
                continue;
            }
        }
        if (!m_first->contains(c)) {
            const int face = faceFor(c);
            if (face >= 0)
                add(i, next, face);
        }
        i = next;
    }
    return runs;
}

bool FontFallback::leavesToQt(QStringView text, const std::vector<Run> &runs) const
{
    auto run = runs.cbegin();
    for (qsizetype i = 0; i < text.size(); ++i) {
        while (run != runs.cend() && run->start + run->length <= i)
            ++run;
        char32_t c = text[i].unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        if (pair)
            c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
        const bool inRun = run != runs.cend() && run->start <= i;
        if (!inRun && !m_first->contains(c) && m_installed->contains(c) && !showsNothing(c))
            return true;
        if (pair)
            ++i;
    }
    return false;
}

QString FontFallback::withPlainBoxes(QString text, const std::vector<Run> &runs)
{
    // Unassigned, of no script and written left to right: U+0378 for a
    // character of the BMP, U+2FFFD for one beyond.
    constexpr char16_t bmp = 0x0378;
    constexpr char16_t high = 0xd87f, low = 0xdffd;
    for (const Run &run : runs) {
        if (run.face != boxFace)
            continue;
        for (int i = run.start; i < run.start + run.length; ++i) {
            if (text[i].isHighSurrogate() && i + 1 < run.start + run.length && text[i + 1].isLowSurrogate()) {
                text[i] = QChar(high);
                text[++i] = QChar(low);
            } else {
                text[i] = QChar(bmp);
            }
        }
    }
    return text;
}

FallbackFormats::FallbackFormats(const FontFallback &fallback)
{
    for (const QString &family : fallback.families()) {
        QTextCharFormat format;
        format.setFontFamilies({family});
        // Qt's merging would look up every character again, and take a
        // U+FE0F or a skin tone from another face, splitting the sequence.
        format.setFontStyleStrategy(QFont::NoFontMerging);
        m_formats.append(format);
    }
    m_loaded.resize(size_t(m_formats.size()));
}

QList<QTextLayout::FormatRange> FallbackFormats::ranges(const std::vector<FontFallback::Run> &runs) const
{
    QList<QTextLayout::FormatRange> ranges;
    ranges.reserve(qsizetype(runs.size()));
    for (const FontFallback::Run &run : runs)
        ranges.append({run.start, run.length, m_formats.at(run.face)});
    return ranges;
}

void FallbackFormats::loadFaces(const QFont &base, const std::vector<FontFallback::Run> &runs) const
{
    for (const FontFallback::Run &run : runs)
        loadFace(base, run.face);
}

void FallbackFormats::loadFace(const QFont &base, int face) const
{
    if (base != m_base) {
        m_loaded.assign(m_loaded.size(), std::nullopt);
        m_base = base;
    }
    std::optional<QFont> &loaded = m_loaded[size_t(face)];
    if (loaded)
        return;
    loaded = m_formats.at(face).font().resolve(base);
    qtworkaround::keepFaceLoaded(*loaded);
}

} // namespace parvenor
