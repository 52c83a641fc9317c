/*
 * Builds sets of code points as bitmaps, 256 characters a page, and fills them from what
 * fontconfig lists for installed fonts. Both look-ups make an FcPattern, merge the charsets of its
 * matching faces page by page into one set, and keep that set in a function-local static. One
 * mutex guards both caches; the sets are handed out shared and const, so callers read them without
 * the lock.
 */
#include "platform/facecoverage.h"

#include <QHash>
#include <QMutex>
#include <fontconfig/fontconfig.h>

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
        // Each charset belongs to its pattern in this set, so merging has to be finished before
        // the set is freed.
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    return coverage;
}

QMutex cacheMutex;

} // namespace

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
