#pragma once

#include <QFont>
#include <QStringList>
#include <QStringView>

class QTextLayout;
class QTextLine;

// Every use of Qt's private API, and every piece of code that exists only
// because Qt behaves the way it does, is here. Each entry names what it works
// around, the Qt versions it was checked on, and the test that fails without
// it. The build refuses a Qt minor version not listed in
// src/platform/CMakeLists.txt (PARVENOR_QT_VERIFIED) unless told to build
// anyway; on a new version, run those tests first. "Checked on" names the
// versions where removing the workaround made its test fail; a version in
// brackets is one where the test passes with it and its removal was not tried.
//
// | workaround               | what Qt does                                                | checked on | fails without it                                   |
// |--------------------------|-------------------------------------------------------------|------------|----------------------------------------------------|
// | distinctFallbackTail     | its per-thread font cache tells fallback lists of one first | 6.4.2 6.8.2| tst_textpicture pictureDoesNotDependOnHistory      |
// |                          | family apart by their length only                           |            | ("another face with the same first family")        |
// | ownFont, sharesData      | a QFont resolves its face per thread in data its copies     | 6.4.2 6.8.2| tst_qtworkarounds threadsDrawWithFontsOfTheirOwn;  |
// |                          | share                                                       |            | tst_textpicture stripsDrawTheSamePixels (at once)  |
// | keepFaceLoaded           | a font that does not merge faces keeps, per thread, the     | 6.4.2 6.8.2| tst_textpicture pictureDoesNotDependOnHistory      |
// |                          | face found for the first script it meets; a full font cache |            | ("a box after N'Ko, the box face met before for a  |
// |                          | drops what only the cache holds                             |            | box alone")                                        |
// | loadQtFallbacks          | QFontEngineMulti asks a fallback family not yet loaded only | 6.4.2 6.8.2| replay_picture (its kept bold italic 𝝓)            |
// |                          | where the family's regular face has the character           |            |                                                    |
// | forgetSubPixelOffsets    | outlines are read from the FreeType face with the sub-pixel | 6.4.2 6.8.2| tst_textpicture pictureDoesNotDependOnHistory      |
// |                          | offset of its last rasterised glyph still set               |            | ("large glyphs after small ones of the face")      |
// | prepareTextGamma         | the gamma tables of text blending are made on first use,    | 6.4.2 6.8.2| tst_qtworkarounds                                  |
// |                          | without a lock                                              |            | gammaTablesAreMadeBeforeThreadsDraw                |
// | measuresUpToSeparator    | QFontMetrics and QPainter::drawText take a text only up to  | 6.4.2 6.8.2| tst_pictureline separatorEndsTheLine               |
// |                          | U+009C, while QTextLayout takes it whole                    |            |                                                    |
// | maxExactMetricsPixelSize | font metrics wrap around far above 1,024 pixels             | 6.4.2 (6.8)| tst_generate impossiblePictures("huge size");      |
// |                          |                                                             |            | tst_badinputs numberSettings("size 2147483647")    |
// | inkSlack                 | rasterised glyphs reach beyond their outline boxes (the     | 6.4.2 (6.8)| tst_pictureline inkLiesWithinItsRows               |
// |                          | Song face's bold full-width brackets by two rows)           |            |                                                    |
// | hintingAsUnscaled        | while high-DPI scaling is active, a font of the default     | 6.4.2 (6.8)| tst_screenscale pictureDoesNotDependOnScale        |
// |                          | hinting preference is drawn unhinted                        |            |                                                    |
// | keepOnePoolThread        | painting splits large fills among its thread pool's threads | 6.4.2 6.8.2| tst_qtworkarounds paintingNeedsNoNewThread;        |
// |                          | and waits for them; a thread the system refuses to start    |            | tst_memorylimit ("250 MB, the most the editor      |
// |                          | leaves its part undone and the painting waiting for good    |            | takes, *", 3 of 4 runs hang without it)            |
//
// Elsewhere, beside the code they shape and named here so that a Qt upgrade
// looks at them too: the editor's document pages (Qt's layout never ends
// past 2^23 pixels without them; styling/richedit.cpp, tst_editorlimits),
// fallback formats that do not merge faces (emoji sequences split otherwise;
// platform/fontfallback.cpp, tst_fontfallback), boxes laid out as characters
// of no script (FontFallback::withPlainBoxes; tst_textpicture) and strips
// painted at the picture's own coordinates (Qt's path rasteriser halves
// coordinates towards zero; render/picturedrawing.cpp, tst_textpicture),
// windows of fixed size that grow while maximised (Qt's Wayland title bar
// offers maximise on every window; widgets/fixedwindow.cpp, tst_wayland) and
// long paragraphs that keep their shaping (Qt drops it after every drawing, so
// each cursor blink shaped a long paragraph anew; styling/richedit.cpp,
// tst_idle).

namespace parvenor::qtworkaround {

// The families face and fallback as the program asks Qt for them. Qt keeps
// the faces a font resolves to in a cache, per thread, whose key tells two
// fonts of the same first family apart by how many fallback families they
// have, not by which: a thread that met one would draw the other's missing
// characters in the first one's fallback. With repeat the
// fallback comes twice, which changes no glyph, so that no two lists the
// program makes with the same first family have tails of the same length.
QStringList distinctFallbackTail(const QString &face, const QString &fallback, bool repeat);

// A copy of font with data of its own, field by field as makeFont sets them.
// Qt resolves a font to its face per thread in data the copies of one QFont
// share, so a font used by several threads at once is copied this way first.
QFont ownFont(const QFont &font);
// Whether two fonts share that data (a font drawn on two threads must not).
bool sharesData(const QFont &a, const QFont &b);

// Loads font on this thread for the script every face has, so that it keeps
// its own face for as long as font lives. A font that does not merge faces
// keeps, per thread, the first face Qt finds for whatever script it is first
// asked for, and then for every script: asked first for a script its face
// cannot shape (a box after N'Ko takes the N'Ko script), it keeps another
// family. Once a thread's font cache is large, Qt drops whatever only the
// cache still holds whenever it adds to it, so the caller keeps font.
void keepFaceLoaded(const QFont &font);

// Qt's own fallback, for a character the face lacks, asks the fallback
// families in turn: one whose face is loaded already whatever it was loaded
// for, one not yet loaded only where fontconfig's regular face of that family
// has the character. A bold or italic face may have characters its family's
// regular face lacks (DejaVu Serif Bold Italic has mathematical letters that
// DejaVu Serif Book has not), so the face drawing it would depend on what the
// thread drew before. For every character of the laid-out text that Qt's
// merged fonts draw and their first face lacks, this loads every family up to
// the first whose face has it (among those with a face that has it at all),
// so that Qt takes that first one whatever was loaded before. Says whether it
// loaded a face, after which the text must be laid out again. The layout must
// keep its data (setCacheEnabled).
bool loadQtFallbacks(const QTextLayout &layout);

// Qt reads a glyph's outline (to draw it as a path above 64 pixels, and for
// the anchor points that place stacked marks) from the thread's FreeType face
// without setting the face's transform: the outline moves by the sub-pixel
// offset at which the face last rasterised a glyph. Puts each face of the
// line back to no offset; says whether one had an offset.
bool forgetSubPixelOffsets(const QTextLine &line);

// Makes Qt's gamma tables for blending text, which it otherwise makes on
// first use without a lock: threads first blending text at once may read a
// table another is still filling. Called before threads draw.
void prepareTextGamma();
// Whether those tables are made.
bool textGammaPrepared();

// Gives the thread pool of Qt's painting (the application's global pool
// before Qt 6.8, one of QtGui's own since) one thread, started now and kept
// for good, and no more. Qt's raster painting hands the parts of a large
// fill (a window's tiled background, a translucent fill) and of an image
// conversion to that pool and waits for them; a thread the system refuses to create (no
// address space left for its stack under a limit such as `ulimit -v`) takes
// its part with it, and the window waits for good. With its one thread kept,
// the pool never needs a new one: the parts run one after the other on it.
// Called once at start, before anything paints; says whether the thread
// started. Where even that thread is refused, the pool keeps Qt's own limits.
bool keepOnePoolThread();

// Whether QFontMetrics measures text whole: it stops at U+009C, its separator
// of length variants, and such a text keeps that measure.
bool measuresUpToSeparator(QStringView text);
// The separator itself, which the picture leaves in place.
constexpr char16_t lengthVariantSeparator = 0x9c;

// Qt's font metrics are exact up to this pixel size. Far above it they wrap
// around: a face's ascent in its own units times the pixel size must stay
// below 2^25 (the ascent of a face with 2048 units per em turns negative near
// 17,600 pixels), and a line's advance below 2^25 pixels. A larger font is
// measured at this size and its metrics scaled.
constexpr qint64 maxExactMetricsPixelSize = 1024;

// The hinting Qt gives a family at a screen scale of 1, as an explicit
// preference: fontconfig's hint style for the family at that pixel size
// (slight is vertical hinting; medium and full are full hinting). Qt turns
// hinting off for fonts of the default preference whenever high-DPI scaling
// is active (any QT_SCALE_FACTOR or QT_SCREEN_SCALE_FACTORS other than 1),
// which would make the picture depend on the screen.
QFont::HintingPreference hintingAsUnscaled(const QString &family, int pixelSize);

// How far a rasterised glyph image may reach beyond the glyph's outline box,
// in pixels, at this pixel size: antialiasing and hinting move edges, and Qt
// pads the images it caches.
constexpr qint64 inkSlack(qint64 pixelSize)
{
    return 2 + pixelSize / 4;
}

} // namespace parvenor::qtworkaround
