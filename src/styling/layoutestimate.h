#pragma once

#include <QFont>
#include <QHash>
#include <QStringList>
#include <QStringView>

#include <initializer_list>
#include <limits>
#include <optional>
#include <vector>

namespace parvenor {

class FontFallback;

// How the editor would lay out a plain text, and what laying it out costs
// Qt, worked out from the characters alone.
struct LayoutEstimate
{
    qint64 paragraphs = 0;
    qint64 lines = 0;
    qreal height = 0; // of the lines, each rounded up as Qt rounds it
    qreal widest = 0; // the widest line
    qint64 cell = 0;  // the character cell a picture's line takes: ascent plus descent
    qreal cost = 0;   // microseconds of Qt's work (see LayoutEstimator)
    bool passedLimit = false; // the text was read only until a limit was passed
};

// The limits an estimate stops at: once one is passed the rest of the text
// is not read.
struct LayoutLimits
{
    static constexpr qreal none = std::numeric_limits<qreal>::infinity();
    qreal height = none;
    qreal pixels = none; // lines x cell x widest line, the least a picture of them holds
    qreal cost = none;
};

// Estimates texts in the faces of one face name and style, at any size and
// width: each paragraph's characters at their own advances, wrapped where the
// next would pass the width (at a blank or beside an ideograph where the line
// has one, anywhere otherwise), each line as high as the faces it holds make
// it. A character the font's face lacks takes the face the editor shows it
// in. Each distinct character is measured once, in em, at the size of the
// first estimate that meets it (which loads its glyph at that size, as Qt's
// layout would), and scaled to other sizes.
// Against Qt's layout: the lines and height of CJK, Latin and tabbed text
// agree; right-to-left scripts (each letter measured alone, wider than
// joined), stacked marks and emoji come within a factor of about two, and
// where single characters are wider than the line it counts up to five times
// too many lines.
class LayoutEstimator
{
public:
    // Qt's work on a text, in microseconds, as measured with Qt 6.4 on the
    // machine the limits were set on: per paragraph, per UTF-16 unit of Latin
    // or CJK text, per unit of any other script, per emoji (Qt decodes the
    // colour bitmap each time it shapes one), and per distinct character,
    // whose glyph Qt loads at each size once to lay it out and once more to
    // draw it.
    static constexpr qreal paragraphCost = 12;
    static constexpr qreal simpleUnitCost = 0.35;
    static constexpr qreal complexUnitCost = 1;
    static constexpr qreal emojiCost = 200;
    static constexpr qreal glyphCost = 60;

    // The faces of fallback's face name; fallback must outlive the estimator.
    explicit LayoutEstimator(const FontFallback &fallback);

    // Estimates the text made of the pieces one after the other, in font (of
    // those faces, in one style) with lines width pixels wide.
    LayoutEstimate estimate(std::initializer_list<QStringView> pieces, const QFont &font, qreal width,
                            qreal tabStop, const LayoutLimits &limits = {}) const;

    // A line in the font's own face, rounded up as Qt rounds it.
    static qreal lineHeight(const QFont &font);

private:
    enum Kind : quint8 { Simple, Complex, Emoji, Blank, Tab, LineBreak, ParagraphBreak };
    struct Glyph
    {
        float em = -1; // the advance in em; below 0: not measured yet
        quint8 face = 0; // the face the character shows in
        Kind kind = Simple;
        bool breaksAround = false; // a line may break before and after it
        quint32 seen = 0; // the last estimate that met it
    };
    struct Metrics
    {
        qreal ascent = 0, descent = 0, leading = 0;
    };
    struct Face
    {
        QFont font;
        QStringList families; // whose tallest metrics count
        mutable std::optional<Metrics> metrics; // measured once a character needs them
    };
    // The faces at one size: 0 the font's own, 1 those Qt merges in, then the
    // fallback's. A face's file is opened only for a character it shows: the
    // fallback's faces are large.
    struct Faces
    {
        qreal pixelSize = 1;
        std::vector<Face> faces;
        mutable QHash<quint32, qreal> heights; // of a line, by the set of its faces
        const Metrics &metrics(size_t face) const;
        qreal heightOf(quint32 set) const;
    };

    Faces facesAt(const QFont &font) const;
    Glyph &glyph(char32_t c, const Faces &faces) const;
    Glyph measure(char32_t c, const Faces &faces) const;

    const FontFallback &m_fallback;
    mutable std::vector<Glyph> m_basic; // the Basic Multilingual Plane, by code point
    mutable QHash<char32_t, Glyph> m_others;
    mutable quint32 m_estimates = 0;
};

} // namespace parvenor
