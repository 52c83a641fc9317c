#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace parvenor {

// Style flags of a font, as the style buttons set them.
enum class FontStyle { Bold = 0x1, Italic = 0x2, Underline = 0x4, StrikeOut = 0x8 };
Q_DECLARE_FLAGS(FontStyles, FontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(FontStyles)

// The families a face name draws in. Windows face names ("宋体", "MS Sans
// Serif", the font list's "Default") map to installed faces of the same kind;
// a name that names no installed face goes through fontconfig's substitution.
// A Song face with simplified-Chinese forms always follows, so characters the
// face lacks never depend on the locale's fallback.
QStringList mappedFamilies(const QString &faceName);

// The faces for the CJK ideographs that the first of the mapped families
// lacks, in order: after the default Song face the Song face that matches it
// for GBK's characters beyond GB 2312, then the other mapped families, then
// the faces of CJK Extension B and the later extensions.
QStringList ideographFamilies(const QString &faceName);

// The faces for the characters of the CJK blocks besides ideographs
// (radicals, strokes, Bopomofo, kana, CJK punctuation, vertical,
// compatibility, full-width and enclosed forms) that the first of the mapped
// families lacks, in order: for the Song faces the faces of a Song design, the
// one in the default face's design first; none for the others, whose mapped
// families draw them as they always have.
QStringList cjkFormFamilies(const QString &faceName);

// The faces for the letters outside CJK (Latin with marks, Greek with tonos,
// Cyrillic ...) that the first of the mapped families lacks: a serif face
// for the Song faces; none for the others.
QStringList letterFamilies(const QString &faceName);

// The colour emoji face.
QString emojiFamily();

// The face whose missing-glyph shape is a visible box, installed with the
// Song fallback: a character no installed face has is drawn as that box.
QString missingGlyphFamily();

// The bytes of the installed font files of these families, each file once:
// what a thread that draws in all of them maps of the address space.
qint64 fontFileBytes(const QStringList &families);

// The pixel size to ask Qt for, from a font height: a negative height is the
// character height (the em size), a positive one the cell height (ascent plus
// descent), 0 the default. Never below 1; heights beyond what can be drawn are
// the caller's to refuse.
qint64 pixelSizeForHeight(const QStringList &families, qint64 height);

// A font of the mapped families at the given height and style (weight 700 for
// bold, 400 otherwise). pixelSize must fit an int.
QFont makeFont(const QString &faceName, qint64 height, FontStyles style);

} // namespace parvenor
