#include "platform/facecoverage.h"

#include "platform/memory.h"

#include <QHash>
#include <QMutex>
#include <fontconfig/fontconfig.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <unicode/uchar.h>

#include <future>
#include <system_error>

namespace parvenor {

namespace {

// Adds every page of charset to coverage.
void addCharSet(FaceCoverage &coverage, const FcCharSet *charset)
{
    FcChar32 map[FC_CHARSET_MAP_SIZE];
    FcChar32 next = 0;
    for (FcChar32 base = FcCharSetFirstPage(charset, map, &next); base != FC_CHARSET_DONE;
         base = FcCharSetNextPage(charset, map, &next)) {
        std::array<quint32, 8> bits;
        static_assert(FC_CHARSET_MAP_SIZE == 8);
        std::copy(map, map + FC_CHARSET_MAP_SIZE, bits.begin());
        coverage.addPage(base, bits);
    }
}

// The union of the charsets of every installed face that pattern matches.
std::shared_ptr<const FaceCoverage> listCoverage(FcPattern *pattern)
{
    auto coverage = std::make_shared<FaceCoverage>();
    FcObjectSet *objects = FcObjectSetBuild(FC_CHARSET, nullptr);
    if (FcFontSet *fonts = FcFontList(nullptr, pattern, objects)) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcCharSet *charset = nullptr;
            if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &charset) == FcResultMatch)
                addCharSet(*coverage, charset);
        }
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    return coverage;
}

QMutex cacheMutex;

// One installed face: its file, its place in the file, and what fontconfig
// says it has.
struct FaceFile
{
    QByteArray file;
    int index = 0;
    FcCharSet *charset = nullptr; // owned
};

std::vector<FaceFile> facesOf(const QString &family)
{
    std::vector<FaceFile> faces;
    FcPattern *pattern = FcPatternCreate();
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
    FcObjectSet *objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_CHARSET, nullptr);
    if (FcFontSet *fonts = FcFontList(nullptr, pattern, objects)) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8 *file = nullptr;
            FcCharSet *charset = nullptr;
            int index = 0;
            if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch
                || FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch)
                continue;
            FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index);
            faces.push_back({QByteArray(reinterpret_cast<const char *>(file)), index, FcCharSetCopy(charset)});
        }
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return faces;
}

// The characters of a face's charset whose glyphs have ink: for a face of
// outlines, those whose outline has points, in the face's own units (no
// scaling, hinting or rasterising, so the cost is reading the glyph). A face
// FreeType cannot open, or one of bitmaps, keeps its charset.
FaceCoverage inkOf(const FaceFile &face)
{
    FaceCoverage coverage;
    FT_Library library = nullptr;
    FT_Face ft = nullptr;
    const bool outlines = FT_Init_FreeType(&library) == 0
        && FT_New_Face(library, face.file.constData(), face.index, &ft) == 0 && FT_IS_SCALABLE(ft)
        && !FT_HAS_FIXED_SIZES(ft);
    FcChar32 map[FC_CHARSET_MAP_SIZE];
    FcChar32 next = 0;
    for (FcChar32 base = FcCharSetFirstPage(face.charset, map, &next); base != FC_CHARSET_DONE;
         base = FcCharSetNextPage(face.charset, map, &next)) {
        std::array<quint32, 8> bits;
        std::copy(map, map + FC_CHARSET_MAP_SIZE, bits.begin());
        for (size_t word = 0; outlines && word < bits.size(); ++word) {
            for (quint32 rest = bits[word]; rest != 0; rest &= rest - 1) {
                const int bit = __builtin_ctz(rest);
                const char32_t c = base + char32_t(word * 32 + bit);
                if (showsNothing(c))
                    continue;
                const FT_UInt glyph = FT_Get_Char_Index(ft, c);
                if (glyph == 0 || FT_Load_Glyph(ft, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
                    continue;
                if (ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE && ft->glyph->outline.n_points == 0)
                    bits[word] &= ~(quint32(1) << bit);
            }
        }
        coverage.addPage(base, bits);
    }
    if (ft)
        FT_Done_Face(ft);
    if (library)
        FT_Done_FreeType(library);
    return coverage;
}

// work started on a thread of its own; under a limit of the address space,
// run by the first who waits for it. Each thread would leave malloc an arena
// that keeps its address space for good, and what is left must serve the
// drawing threads (Qt's own, where it cannot start one, wait for ever).
template<typename Work, typename... Arguments>
auto started(Work work, const Arguments &...arguments)
{
    static const bool limited = addressSpaceLeft().has_value();
    if (!limited) {
        try {
            return std::async(std::launch::async, work, arguments...);
        } catch (const std::system_error &) {
        }
    }
    return std::async(std::launch::deferred, work, arguments...);
}

std::shared_ptr<const FaceCoverage> readInk(const QString &family)
{
    std::vector<FaceFile> faces = facesOf(family);
    std::vector<std::future<FaceCoverage>> inks;
    for (const FaceFile &face : faces)
        inks.push_back(started(inkOf, std::cref(face)));
    auto coverage = std::make_shared<FaceCoverage>();
    for (std::future<FaceCoverage> &ink : inks)
        coverage->add(ink.get());
    for (FaceFile &face : faces)
        FcCharSetDestroy(face.charset);
    return coverage;
}

QMutex inkMutex;

} // namespace

bool showsNothing(char32_t c)
{
    if (c == 0x2800) // Braille pattern blank
        return true;
    if (u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
        return true;
    switch (u_charType(UChar32(c))) {
    case U_CONTROL_CHAR:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
        return true;
    case U_FORMAT_CHAR: // but the number signs that stand before digits
        return !u_hasBinaryProperty(UChar32(c), UCHAR_PREPENDED_CONCATENATION_MARK);
    default:
        return false;
    }
}

void FaceCoverage::add(const FaceCoverage &other)
{
    for (size_t page = 0; page < other.m_index.size(); ++page) {
        if (other.m_index[page] != 0)
            addPage(char32_t(page) << 8, other.m_pages[other.m_index[page] - 1]);
    }
}

void FaceCoverage::addPage(char32_t base, const std::array<quint32, 8> &bits)
{
    const char32_t page = base >> 8;
    if (page >= m_index.size())
        m_index.resize(page + 1, 0);
    if (m_index[page] == 0) {
        m_pages.push_back({});
        m_index[page] = quint16(m_pages.size());
    }
    std::array<quint32, 8> &into = m_pages[m_index[page] - 1];
    for (size_t i = 0; i < bits.size(); ++i)
        into[i] |= bits[i];
}

void FaceCoverage::addRange(char32_t first, char32_t last)
{
    for (char32_t c = first; c <= last; ++c) {
        std::array<quint32, 8> bits{};
        bits[(c >> 5) & 7] = quint32(1) << (c & 31);
        addPage(c & ~char32_t(0xff), bits);
    }
}

std::shared_ptr<const FaceCoverage> familyCoverage(const QString &family)
{
    static QHash<QString, std::shared_ptr<const FaceCoverage>> cache;
    QMutexLocker lock(&cacheMutex);
    auto it = cache.constFind(family);
    if (it == cache.constEnd()) {
        FcPattern *pattern = FcPatternCreate();
        const QByteArray name = family.toUtf8();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
        it = cache.insert(family, listCoverage(pattern));
        FcPatternDestroy(pattern);
    }
    return *it;
}

std::vector<std::shared_ptr<const FaceCoverage>> familiesInk(const QStringList &families)
{
    // Each family is read once, on threads of its own; a family asked for
    // while it is being read waits for that reading.
    static QHash<QString, std::shared_future<std::shared_ptr<const FaceCoverage>>> cache;
    std::vector<std::shared_future<std::shared_ptr<const FaceCoverage>>> readings;
    {
        QMutexLocker lock(&inkMutex);
        for (const QString &family : families) {
            auto it = cache.constFind(family);
            if (it == cache.constEnd())
                it = cache.insert(family, started(readInk, family).share());
            readings.push_back(*it);
        }
    }
    std::vector<std::shared_ptr<const FaceCoverage>> inks;
    for (const auto &reading : readings)
        inks.push_back(reading.get());
    return inks;
}

std::shared_ptr<const FaceCoverage> familyInk(const QString &family)
{
    return familiesInk({family}).front();
}

std::shared_ptr<const FaceCoverage> installedCoverage()
{
    static std::shared_ptr<const FaceCoverage> all;
    QMutexLocker lock(&cacheMutex);
    if (!all) {
        FcPattern *pattern = FcPatternCreate();
        all = listCoverage(pattern);
        FcPatternDestroy(pattern);
    }
    return all;
}

} // namespace parvenor
