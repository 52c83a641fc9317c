#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace parvenor {

// A set of code points, such as the characters a face has glyphs for. Read
// only once made, so threads may share one.
class FaceCoverage
{
public:
    bool contains(char32_t c) const
    {
        const char32_t page = c >> 8;
        if (page >= m_index.size() || m_index[page] == 0)
            return false;
        return (m_pages[m_index[page] - 1][(c >> 5) & 7] >> (c & 31)) & 1;
    }
    bool isEmpty() const { return m_pages.empty(); }

    // Adds the characters of the 256-character page starting at base, one bit
    // each, lowest first.
    void addPage(char32_t base, const std::array<quint32, 8> &bits);
    // Adds the characters first to last.
    void addRange(char32_t first, char32_t last);
    // Adds every character of other.
    void add(const FaceCoverage &other);

private:
    std::vector<quint16> m_index; // page number: 1 + its place in m_pages, 0 for none
    std::vector<std::array<quint32, 8>> m_pages;
};

// What the installed faces of one family have, all its styles together; empty
// when no face of that name is installed. Asked of fontconfig once per family,
// since its answer does not change while the program runs.
std::shared_ptr<const FaceCoverage> familyCoverage(const QString &family);

// What the installed faces of one family draw: its coverage less every
// character whose glyph in a face has no outline, a character that shows
// something drawn blank (AR PL SungtiL GB maps ń, ⅰ and GBK's vertical forms
// to empty glyphs). Characters that show nothing keep their glyphs; faces
// drawn from bitmaps (the colour emoji face) are taken as fontconfig has
// them. Read from each face's tables once per family, each face on a thread
// of its own, and kept for as long as the program runs.
std::shared_ptr<const FaceCoverage> familyInk(const QString &family);

// familyInk(family), read the first time a character is looked up in it: a
// text that needs none of a family's characters never waits for its faces,
// and reading a large family (a CJK collection of many weights) takes several
// milliseconds. Threads may share one.
class FamilyInk
{
public:
    explicit FamilyInk(QString family)
        : m_family(std::move(family))
    {
    }
    FamilyInk(const FamilyInk &other)
        : m_family(other.m_family)
        , m_ink(other.m_ink.load(std::memory_order_acquire))
    {
    }
    FamilyInk &operator=(const FamilyInk &) = delete;

    bool contains(char32_t c) const { return ink().contains(c); }

private:
    const FaceCoverage &ink() const
    {
        if (const FaceCoverage *ink = m_ink.load(std::memory_order_acquire))
            return *ink;
        return read();
    }
    const FaceCoverage &read() const;

    QString m_family;
    // What familyInk keeps, once asked for.
    mutable std::atomic<const FaceCoverage *> m_ink{nullptr};
};

// What any installed face has: a character beyond it draws in no face at all.
std::shared_ptr<const FaceCoverage> installedCoverage();

// Characters that show nothing even in a face that has them (blanks, joiners,
// controls, the blank Braille pattern): an empty glyph is what they should
// have, and none is ever drawn as a box.
bool showsNothing(char32_t c);

} // namespace parvenor
