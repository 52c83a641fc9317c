/*
 * Walks a text once, character by character, adding up lines, height, widest line and Qt's cost
 * without building a layout. estimate() sets up the faces at the font's size, takes each
 * character's Glyph from a cache or measures it, and wraps greedily at the last possible break.
 * Advances are kept in em and serve later estimates at other sizes, while faces and line heights
 * are set up anew for each estimate. Const methods fill these caches without a lock, so one
 * estimator must not be used from two threads at once.
 */
#include "styling/layoutestimate.h"

#include "platform/fontfallback.h"

#include <QFontMetrics>
#include <QFontMetricsF>

#include <cmath>

namespace parvenor {

namespace {

// Positions in Faces::faces, in the order facesAt() adds them. emojiFallback counts among the
// fallback's families instead, so the emoji face is at 2 + 0 = 2.
enum { ownFace = 0, mergedFace = 1, firstFallbackFace = 2, emojiFallback = 0 };

// Where a line may break before and after any character, as beside ideographs.
bool breaksAround(char32_t c)
{
    return (c >= 0x2e80 && c <= 0xa4cf) || (c >= 0xac00 && c <= 0xd7a3) || (c >= 0xf900 && c <= 0xfaff)
        || (c >= 0xff00 && c <= 0xffef) || (c >= 0x1f000 && c <= 0x1faff) || (c >= 0x20000 && c <= 0x3ffff);
}

// Latin and CJK text, which Qt shapes fastest.
bool isSimple(char32_t c)
{
    // The soft hyphen, 0xad, is left out and so costs as a complex character.
    return (c < 0x300 && c != 0xad) || breaksAround(c);
}

// A variation selector that asks for the emoji form, and the keycap: with the
// character before them, one colour glyph.
bool makesEmoji(char32_t c)
{
    return c == 0xfe0f || c == 0x20e3;
}

} // namespace

LayoutEstimator::LayoutEstimator(const FontFallback &fallback)
    : m_fallback(fallback)
    , m_basic(0x10000)
{
}

const LayoutEstimator::Metrics &LayoutEstimator::Faces::metrics(size_t face) const
{
    const Face &f = faces[face];
    if (!f.metrics) {
        Metrics tallest;
        for (const QString &family : f.families) {
            QFont one = f.font;
            one.setFamilies({family});
            const QFontMetricsF measured(one);
            tallest.ascent = std::max(tallest.ascent, measured.ascent());
            tallest.descent = std::max(tallest.descent, measured.descent());
            tallest.leading = std::max(tallest.leading, measured.leading());
        }
        // Without a family list the font is measured as it stands; this is the case for the own
        // face and the fallback's faces.
        if (f.families.isEmpty()) {
            const QFontMetricsF measured(f.font);
            tallest = {measured.ascent(), measured.descent(), measured.leading()};
        }
        f.metrics = tallest;
    }
    return *f.metrics;
}

// As Qt's document layout: the tallest ascent, descent and leading among the
// faces on the line, rounded up together.
qreal LayoutEstimator::Faces::heightOf(quint32 set) const
{
    auto it = heights.constFind(set);
    if (it != heights.cend())
        return *it;
    Metrics line;
    for (size_t face = 0; face < faces.size(); ++face) {
        if (set & (1u << face)) {
            const Metrics &m = metrics(face);
            line.ascent = std::max(line.ascent, m.ascent);
            line.descent = std::max(line.descent, m.descent);
            line.leading = std::max(line.leading, m.leading);
        }
    }
    // The sum is rounded, not its parts: 10.4 + 2.3 + 0 gives 13, where rounding each would give
    // 14. Bit n of the key stands for face n, so 5 means faces 0 and 2.
    return *heights.insert(set, std::ceil(line.ascent + line.descent + line.leading));
}

LayoutEstimator::Faces LayoutEstimator::facesAt(const QFont &font) const
{
    Faces result;
    // pixelSize() is -1 for a font sized in points; the lower bound keeps the divisor in measure()
    // positive.
    result.pixelSize = std::max(1, font.pixelSize());
    result.faces.push_back({font, {}, {}});
    result.faces.push_back({font, font.families(), {}});
    for (const QString &family : m_fallback.families()) {
        QFont face = font;
        face.setFamilies({family});
        // Without merging, the face answers for its own glyphs only.
        face.setStyleStrategy(QFont::NoFontMerging);
        result.faces.push_back({face, {}, {}});
    }
    return result;
}

qreal LayoutEstimator::lineHeight(const QFont &font)
{
    const QFontMetricsF metrics(font);
    return std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
}

LayoutEstimator::Glyph &LayoutEstimator::glyph(char32_t c, const Faces &faces) const
{
    if (c < 0x10000) {
        Glyph &known = m_basic[c];
        if (known.em < 0)
            known = measure(c, faces);
        return known;
    }
    // A reference into the hash holds only until the next insertion, so a caller must be done with
    // one glyph before asking for another.
    auto it = m_others.find(c);
    if (it == m_others.end())
        it = m_others.insert(c, measure(c, faces));
    return *it;
}

LayoutEstimator::Glyph LayoutEstimator::measure(char32_t c, const Faces &faces) const
{
    Glyph result;
    // Zero marks the glyph as measured; breaks and tabs return with it and are not looked up
    // again.
    result.em = 0;
    switch (c) {
    case u'\n':
    case u'\r':
    case QChar::ParagraphSeparator:
        result.kind = ParagraphBreak;
        return result;
    case QChar::LineSeparator:
        result.kind = LineBreak;
        return result;
    case u'\t':
        result.kind = Tab;
        return result;
    default:
        break;
    }
    const QString text = QString::fromUcs4(&c, 1);
    const std::vector<FontFallback::Run> runs = m_fallback.runs(text);
    const QFont &own = faces.faces[ownFace].font;
    int face = ownFace;
    if (!runs.empty())
        face = firstFallbackFace + runs.front().face;
    else if (!QFontMetricsF(own).inFontUcs4(c))
        face = mergedFace;
    // A merged character is measured through the own font, where Qt finds the face to merge in.
    const QFont &measured = face >= firstFallbackFace ? faces.faces[size_t(face)].font : own;
    result.face = quint8(face);
    // An advance of 6 pixels at pixel size 12 is stored as 0.5 and read as 12 pixels at size 24.
    result.em = float(QFontMetricsF(measured).horizontalAdvance(text) / faces.pixelSize);
    if (c == u' ' || c == 0x3000)
        result.kind = Blank;
    else if (face == firstFallbackFace + emojiFallback || makesEmoji(c))
        result.kind = Emoji;
    else
        result.kind = isSimple(c) ? Simple : Complex;
    result.breaksAround = breaksAround(c);
    return result;
}

LayoutEstimate LayoutEstimator::estimate(std::initializer_list<QStringView> pieces, const QFont &font, qreal width,
                                         qreal tabStop, const LayoutLimits &limits) const
{
    const Faces faces = facesAt(font);
    // Numbering the estimates lets a glyph be charged once per estimate without clearing the
    // cache; the first number is 1, as 0 means never seen.
    const quint32 estimate = ++m_estimates;
    width = std::max<qreal>(width, 1);
    if (tabStop <= 0)
        tabStop = 80;
    LayoutEstimate result;
    const QFontMetrics whole(font);
    result.cell = whole.ascent() + whole.descent();
    const qreal ownLine = faces.heightOf(1u << ownFace);

    qreal x = 0;           // the width of the line so far
    qreal lastBreak = 0;   // where the line may break last, 0 for nowhere
    quint32 lineFaces = 0; // the faces on the line
    quint32 wordFaces = 0; // those since the last place it may break
    qreal cost = 0;

    // A limit left at none is infinity, which no finite value passes.
    auto passed = [&] {
        const qreal pixels = qreal(result.lines) * qreal(result.cell) * result.widest;
        return result.height > limits.height || pixels > limits.pixels || cost > limits.cost;
    };
    auto endLine = [&](qreal lineWidth, quint32 lineSet) {
        // The own face counts on every line, so smaller fallback faces never make a line lower
        // than an empty one.
        result.height += lineSet ? faces.heightOf(lineSet | (1u << ownFace)) : ownLine;
        result.widest = std::max(result.widest, lineWidth);
        ++result.lines;
    };
    auto stop = [&] {
        result.passedLimit = true;
        result.cost = cost;
        return result;
    };

    // Limits are tested at paragraph breaks, after every 4096 characters placed by the code below
    // the switch, and at the end, so a stopped estimate may lie somewhat beyond its limit.
    qint64 sinceCheck = 0;
    for (QStringView piece : pieces) {
        for (qsizetype i = 0; i < piece.size(); ++i) {
            char32_t c = piece[i].unicode();
            qsizetype units = 1;
            if (QChar::isHighSurrogate(c) && i + 1 < piece.size() && piece[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(char16_t(c), piece[++i].unicode());
                units = 2;
            }
            Glyph &g = glyph(c, faces);
            if (g.seen != estimate) {
                g.seen = estimate;
                // This relies on the order of Kind: the values before Tab, blanks included, have a
                // glyph to load.
                if (g.kind < Tab)
                    cost += glyphCost;
            }
            const qreal advance = qreal(g.em) * faces.pixelSize;
            switch (g.kind) {
            case ParagraphBreak:
                if (c == u'\r' && i + 1 < piece.size() && piece[i + 1] == u'\n')
                    ++i;
                endLine(x, lineFaces);
                ++result.paragraphs;
                cost += paragraphCost;
                x = lastBreak = 0;
                lineFaces = wordFaces = 0;
                if (passed())
                    return stop();
                continue;
            case LineBreak:
                endLine(x, lineFaces);
                x = lastBreak = 0;
                lineFaces = wordFaces = 0;
                continue;
            case Tab:
                // Moves to the next stop even from a stop: with stops 80 apart, both 80 and 100 go
                // to 160.
                x = (std::floor(x / tabStop) + 1) * tabStop;
                lastBreak = x;
                wordFaces = 0;
                cost += simpleUnitCost;
                continue;
            case Blank:
                // Blanks at the end of a line hang beyond its width.
                x += advance;
                // The width is not tested here; the next visible character starts the new line,
                // and the blanks count in the ended line's width.
                lastBreak = x;
                wordFaces = 0;
                cost += simpleUnitCost;
                continue;
            case Simple:
                cost += simpleUnitCost * qreal(units);
                break;
            case Complex:
                cost += complexUnitCost * qreal(units);
                break;
            case Emoji:
                cost += emojiCost;
                break;
            }
            if (g.breaksAround && x > 0) {
                lastBreak = x;
                wordFaces = 0;
            }
            // At width 100, with the last break at 60, x at 90 and an advance of 12, the line ends
            // at 60 and the next one starts with the 30 pixels of the word. Without a break, or
            // when the word would not fit a line either, the line is cut at x. A character wider
            // than the line is still placed when x is 0, so no empty line arises.
            if (x > 0 && x + advance > width) {
                if (lastBreak > 0 && x - lastBreak + advance <= width) {
                    // The word so far moves down with the character.
                    endLine(lastBreak, lineFaces);
                    x -= lastBreak;
                    lineFaces = wordFaces;
                } else {
                    endLine(x, lineFaces);
                    x = 0;
                    lineFaces = wordFaces = 0;
                }
                lastBreak = 0;
            }
            x += advance;
            const quint32 face = 1u << g.face;
            lineFaces |= face;
            wordFaces |= face;
            if (g.breaksAround) {
                lastBreak = x;
                wordFaces = 0;
            }
            if (++sinceCheck == 4096) {
                sinceCheck = 0;
                if (passed())
                    return stop();
            }
        }
    }
    // The last line has no break after it, so an empty text counts one line and one paragraph.
    endLine(x, lineFaces);
    ++result.paragraphs;
    cost += paragraphCost;
    result.passedLimit = passed();
    result.cost = cost;
    return result;
}

} // namespace parvenor
