#pragma once

#include "platform/facecoverage.h"

#include <QFont>
#include <QList>
#include <QStringList>
#include <QTextCharFormat>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <vector>

namespace parvenor {

// The faces a text falls back to, character by character, where Qt's own
// merging of fonts would leave a gap, split a sequence or mix designs. The
// text is drawn in the mapped families of its face name as always, except:
// - emoji sequences come from the colour emoji face, each as one glyph;
// - CJK ideographs that the first mapped family lacks come from the
//   ideograph faces in order, and for the Song faces the other characters of
//   the CJK blocks from faces of a Song design and letters from a serif face
//   (where that is the face Qt would take anyway, the text is left to Qt);
// - a face "lacks" a character whose glyph it has is empty, which Qt would
//   draw as a blank: such a character comes from the first of the program's
//   faces that draws it;
// - a character no installed face has shows the missing-glyph box, unless it
//   is one that shows nothing anyway (a blank, a joiner, a control).
// Read only once made, so threads may share one; each character costs two
// look-ups in cached coverage for text the first face has.
class FontFallback
{
public:
    explicit FontFallback(const QString &faceName);

    // A stretch of text drawn in families()[face] alone.
    struct Run
    {
        int start = 0;
        int length = 0;
        int face = 0;
    };
    // The stretches in order, neighbours of one face joined; none when the
    // mapped families draw the whole text as they are.
    std::vector<Run> runs(QStringView text) const;
    // Whether text, with these runs, holds a character that Qt's own fallback
    // draws: one the first mapped family lacks, outside every run, that some
    // installed face has and that shows something.
    bool leavesToQt(QStringView text, const std::vector<Run> &runs) const;

    // Index 0 the emoji face, 1 the box face, then the ideograph faces, then
    // the other faces of the CJK forms and of the letters.
    const QStringList &families() const { return m_families; }
    static constexpr int boxFace = 1;

    // text with the characters of the box face's runs put in place by
    // characters no face has in any script, of the same length, which the
    // box face draws as its box whatever Qt has loaded before. Qt takes a
    // face for a script it lacks only where that face is already loaded,
    // and otherwise the text's own face, whose box may be empty.
    static QString withPlainBoxes(QString text, const std::vector<Run> &runs);

private:
    int ideographFace(char32_t c) const;
    int firstWith(const std::vector<int> &faces, char32_t c) const;
    int qtMapped(char32_t c) const;
    bool qtTakes(int face, char32_t c) const;
    int faceFor(char32_t c) const;

    QStringList m_mapped;
    QStringList m_families;
    std::vector<int> m_cjkFormFaces; // into m_families
    std::vector<int> m_letterFaces;  // into m_families
    // What each face draws (its coverage less its empty glyphs; the first
    // mapped family's read at once, every other's when first looked at), and
    // what Qt's merging sees of the mapped families (their charsets).
    std::shared_ptr<const FaceCoverage> m_first;
    std::vector<FamilyInk> m_mappedCoverage;                           // of m_mapped
    std::vector<std::shared_ptr<const FaceCoverage>> m_mappedCharset; // of m_mapped
    std::vector<FamilyInk> m_coverage;                                 // of m_families
    std::shared_ptr<const FaceCoverage> m_installed;
};

// A character format for each face of a fallback, drawing in that face alone.
// Qt keeps a format's resolved font inside the format's shared data, so a
// thread drawing with them makes its own set rather than sharing copies.
class FallbackFormats
{
public:
    FallbackFormats() = default;
    explicit FallbackFormats(const FontFallback &fallback);

    const QTextCharFormat &format(int face) const { return m_formats.at(face); }
    QList<QTextLayout::FormatRange> ranges(const std::vector<FontFallback::Run> &runs) const;

    // Loads on this thread, for the script every face has, the font that each
    // run's face gives over base, and keeps it. A format's font does not
    // merge faces, and for such a font Qt keeps, per thread, the first face
    // it finds for whatever script it is first asked for, and then for every
    // script. Asked first for a script that needs shaping the face cannot do
    // (a box after N'Ko takes the N'Ko script), it finds another family and
    // keeps that one, so that a run would be drawn in whichever face its
    // thread happened to find first. Loaded for the common script, each font
    // keeps its own face, for as long as something holds it: once a thread's
    // font cache is large, Qt drops whatever only the cache still holds
    // whenever it adds to it. A face loaded over the same base before is not
    // loaded again. The picture and the editor load a line's faces before
    // the line is laid out, on the thread that lays it out.
    void loadFaces(const QFont &base, const std::vector<FontFallback::Run> &runs) const;

private:
    void loadFace(const QFont &base, int face) const;

    QList<QTextCharFormat> m_formats;
    // The fonts loaded over m_base, by face: none where not yet loaded.
    mutable QFont m_base;
    mutable std::vector<std::optional<QFont>> m_loaded;
};

} // namespace parvenor
