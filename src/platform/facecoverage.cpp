#include "platform/facecoverage.h"

#include "platform/memory.h"

#include <QHash>
#include <QMutex>
#include <fontconfig/fontconfig.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <unicode/uchar.h>

#include <algorithm>
#include <future>
#include <optional>
#include <system_error>

namespace parvenor {

namespace {

// Hands each page of charset to page(base, bits), its 256 characters from
// base on, one bit each.
template<typename Page>
void forEachPage(const FcCharSet *charset, Page page)
{
    FcChar32 map[FC_CHARSET_MAP_SIZE];
    FcChar32 next = 0;
    for (FcChar32 base = FcCharSetFirstPage(charset, map, &next); base != FC_CHARSET_DONE;
         base = FcCharSetNextPage(charset, map, &next)) {
        std::array<quint32, 8> bits;
        static_assert(FC_CHARSET_MAP_SIZE == 8);
        std::copy(map, map + FC_CHARSET_MAP_SIZE, bits.begin());
        page(base, bits);
    }
}

// Adds every page of charset to coverage.
void addCharSet(FaceCoverage &coverage, const FcCharSet *charset)
{
    forEachPage(charset, [&](FcChar32 base, const std::array<quint32, 8> &bits) { coverage.addPage(base, bits); });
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
        // Each charset belongs to its pattern in this set, so merging has to be finished before
        // the set is freed.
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

// Which glyphs of a face are empty, read from its tables without decoding a
// glyph: loading every glyph of a large CFF face through FreeType took 300 ms,
// most of a command-line picture's time. A TrueType glyph is empty when its
// entry in 'glyf' has no bytes ('loca' gives two equal offsets); a CFF glyph
// when its charstring holds nothing but its width and stem hints before
// endchar. Where neither table is there, known() is false.
class EmptyGlyphs
{
public:
    explicit EmptyGlyphs(FT_Face face)
    {
        if (!readTrueType(face))
            readCff(face);
    }
    bool known() const { return m_known; }
    bool isEmpty(FT_UInt glyph) const { return glyph < m_empty.size() && m_empty[glyph]; }

private:
    static quint32 big(const QByteArray &bytes, qsizetype at, int size)
    {
        quint32 value = 0;
        for (int i = 0; i < size; ++i)
            value = value << 8 | quint8(bytes[at + i]);
        return value;
    }

    bool readTrueType(FT_Face face)
    {
        const QByteArray head = Table(face, FT_MAKE_TAG('h', 'e', 'a', 'd')).whole();
        const QByteArray loca = Table(face, FT_MAKE_TAG('l', 'o', 'c', 'a')).whole();
        if (head.size() < 54 || loca.isEmpty())
            return false;
        const int size = big(head, 50, 2) == 0 ? 2 : 4; // indexToLocFormat: short or long offsets
        const qsizetype glyphs = std::min<qsizetype>(face->num_glyphs, loca.size() / size - 1);
        m_empty.assign(size_t(std::max<qsizetype>(glyphs, 0)), false);
        for (qsizetype g = 0; g < glyphs; ++g)
            m_empty[size_t(g)] = big(loca, g * size, size) == big(loca, (g + 1) * size, size);
        m_known = true;
        return true;
    }

    // Pieces of one of a face's tables: a large CJK face's CFF table is
    // megabytes, of which the glyphs' offsets and a few short glyphs are read.
    class Table
    {
    public:
        Table(FT_Face face, FT_ULong tag)
            : m_face(face)
            , m_tag(tag)
        {
            FT_ULong length = 0;
            if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) == 0)
                m_size = qint64(length);
        }
        qint64 size() const { return m_size; }
        QByteArray whole() const { return read(0, m_size); }
        // length bytes from at; empty where they do not lie in the table.
        QByteArray read(qint64 at, qint64 length) const
        {
            if (at < 0 || length <= 0 || at + length > m_size)
                return {};
            QByteArray bytes(qsizetype(length), Qt::Uninitialized);
            FT_ULong got = FT_ULong(length);
            if (FT_Load_Sfnt_Table(m_face, m_tag, FT_Long(at), reinterpret_cast<FT_Byte *>(bytes.data()), &got) != 0)
                return {};
            return bytes;
        }

    private:
        FT_Face m_face;
        FT_ULong m_tag;
        qint64 m_size = 0;
    };

    // An INDEX of the CFF table at at: where each entry starts and ends.
    static bool readIndex(const Table &cff, qint64 at, std::vector<qint64> *bounds, qint64 *end)
    {
        const QByteArray head = cff.read(at, 2);
        if (head.isEmpty())
            return false;
        const quint32 count = big(head, 0, 2);
        if (count == 0) {
            bounds->clear();
            *end = at + 2;
            return true;
        }
        const QByteArray size = cff.read(at + 2, 1);
        const int offSize = size.isEmpty() ? 0 : quint8(size[0]);
        if (offSize < 1 || offSize > 4)
            return false;
        const QByteArray offsets = cff.read(at + 3, qint64(count + 1) * offSize);
        if (offsets.isEmpty())
            return false;
        const qint64 data = at + 3 + qint64(count + 1) * offSize - 1;
        bounds->resize(count + 1);
        for (quint32 i = 0; i <= count; ++i)
            (*bounds)[i] = data + big(offsets, qsizetype(i) * offSize, offSize);
        *end = bounds->back();
        return *end <= cff.size();
    }

    // The CharStrings offset (operator 17) of a Top DICT.
    static std::optional<qint64> charStringsOffset(const QByteArray &cff, qsizetype at, qsizetype end)
    {
        qint64 last = 0;
        while (at < end) {
            const int b = quint8(cff[at]);
            if (b == 17)
                return last;
            if (b == 28 && at + 3 <= end) {
                last = qint16(big(cff, at + 1, 2));
                at += 3;
            } else if (b == 29 && at + 5 <= end) {
                last = qint32(big(cff, at + 1, 4));
                at += 5;
            } else if (b == 30) { // a real number, nibbles up to 0xf
                while (++at < end && (quint8(cff[at]) & 0x0f) != 0x0f && (quint8(cff[at]) & 0xf0) != 0xf0) {
                }
                ++at;
            } else if (b >= 32 && b <= 246) {
                last = b - 139;
                ++at;
            } else if (b >= 247 && b <= 254 && at + 2 <= end) {
                last = b <= 250 ? (b - 247) * 256 + quint8(cff[at + 1]) + 108
                                : -(b - 251) * 256 - quint8(cff[at + 1]) - 108;
                at += 2;
            } else {
                at += b == 12 ? 2 : 1; // another operator
            }
        }
        return std::nullopt;
    }

    // Whether a Type 2 charstring draws nothing: numbers and stem hints only,
    // then endchar with no accent to compose.
    static bool drawsNothing(const QByteArray &cff, qsizetype at, qsizetype end)
    {
        int operands = 0;
        while (at < end) {
            const int b = quint8(cff[at]);
            if (b == 28 || (b >= 32 && b <= 254) || b == 255) {
                at += b == 28 ? 3 : b == 255 ? 5 : b >= 247 ? 2 : 1;
                ++operands;
                continue;
            }
            switch (b) {
            case 1:  // hstem
            case 3:  // vstem
            case 18: // hstemhm
            case 23: // vstemhm
                operands = 0;
                ++at;
                continue;
            case 14: // endchar: with four operands or more it composes an accent
                return operands <= 1;
            default:
                return false;
            }
        }
        return false;
    }

    void readCff(FT_Face face)
    {
        const Table cff(face, FT_MAKE_TAG('C', 'F', 'F', ' '));
        const QByteArray header = cff.read(0, 4);
        if (header.isEmpty())
            return;
        std::vector<qint64> names, topDicts, charStrings;
        qint64 end = 0;
        if (!readIndex(cff, quint8(header[2]), &names, &end) || !readIndex(cff, end, &topDicts, &end)
            || topDicts.size() < 2)
            return;
        const QByteArray topDict = cff.read(topDicts[0], topDicts[1] - topDicts[0]);
        const std::optional<qint64> offset = charStringsOffset(topDict, 0, topDict.size());
        if (!offset || *offset <= 0 || !readIndex(cff, *offset, &charStrings, &end) || charStrings.size() < 2)
            return;
        // A glyph that draws nothing is a few bytes: only those are read.
        constexpr qint64 longestEmpty = 32;
        m_empty.assign(charStrings.size() - 1, false);
        for (size_t g = 0; g + 1 < charStrings.size(); ++g) {
            const qint64 length = charStrings[g + 1] - charStrings[g];
            if (length > longestEmpty)
                continue;
            const QByteArray glyph = cff.read(charStrings[g], length);
            m_empty[g] = glyph.size() == length && drawsNothing(glyph, 0, glyph.size());
        }
        m_known = true;
    }

    bool m_known = false;
    std::vector<bool> m_empty;
};

// The characters of a face's charset whose glyphs have ink. A face FreeType
// cannot open, or one of bitmaps, keeps its charset; where its tables cannot
// tell (another kind of outline font), each glyph is loaded to see.
FaceCoverage inkOf(const FaceFile &face)
{
    FaceCoverage coverage;
    FT_Library library = nullptr;
    FT_Face ft = nullptr;
    const bool outlines = FT_Init_FreeType(&library) == 0
        && FT_New_Face(library, face.file.constData(), face.index, &ft) == 0 && FT_IS_SCALABLE(ft)
        && !FT_HAS_FIXED_SIZES(ft);
    const std::optional<EmptyGlyphs> empty = outlines ? std::optional<EmptyGlyphs>(ft) : std::nullopt;
    const auto hasNoOutline = [&](FT_UInt glyph) {
        if (empty->known())
            return empty->isEmpty(glyph);
        return FT_Load_Glyph(ft, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0
            && ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE && ft->glyph->outline.n_points == 0;
    };
    forEachPage(face.charset, [&](FcChar32 base, std::array<quint32, 8> &bits) {
        for (size_t word = 0; outlines && word < bits.size(); ++word) {
            for (quint32 rest = bits[word]; rest != 0; rest &= rest - 1) {
                const int bit = __builtin_ctz(rest);
                const char32_t c = base + char32_t(word * 32 + bit);
                if (showsNothing(c))
                    continue;
                const FT_UInt glyph = FT_Get_Char_Index(ft, c);
                if (glyph != 0 && hasNoOutline(glyph))
                    bits[word] &= ~(quint32(1) << bit);
            }
        }
        coverage.addPage(base, bits);
    });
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
    const bool limited = addressSpaceLimited();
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
        // Taken after the push, the size is already the place plus one, which leaves 0 to mean no
        // page.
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
        // U+2764 goes to the page at 0x2700, word 3, bit 4, since 0x64 is 3 * 32 + 4.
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
        // A family with no installed face is cached too, as an empty set.
        it = cache.insert(family, listCoverage(pattern));
        FcPatternDestroy(pattern);
    }
    return *it;
}

std::shared_ptr<const FaceCoverage> familyInk(const QString &family)
{
    // Each family is read once, by the first thread that asks for it (its
    // faces on threads of their own); a thread asking while it is being read
    // waits for that reading, and other families are read meanwhile.
    static QHash<QString, std::shared_future<std::shared_ptr<const FaceCoverage>>> cache;
    std::shared_future<std::shared_ptr<const FaceCoverage>> reading;
    {
        QMutexLocker lock(&inkMutex);
        auto it = cache.constFind(family);
        if (it == cache.constEnd())
            it = cache.insert(family, std::async(std::launch::deferred, readInk, family).share());
        reading = *it;
    }
    return reading.get();
}

// The cache of familyInk never lets go of what it read.
const FaceCoverage &FamilyInk::read() const
{
    const FaceCoverage *ink = familyInk(m_family).get();
    m_ink.store(ink, std::memory_order_release);
    return *ink;
}

std::shared_ptr<const FaceCoverage> installedCoverage()
{
    static std::shared_ptr<const FaceCoverage> all;
    QMutexLocker lock(&cacheMutex);
    if (!all) {
        // Left without properties, the pattern matches every font.
        FcPattern *pattern = FcPatternCreate();
        all = listCoverage(pattern);
        FcPatternDestroy(pattern);
    }
    return all;
}

} // namespace parvenor
