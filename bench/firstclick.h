#pragma once

#include <QString>
#include <QStringList>

// Where a first click's extra time goes. The window draws on threads it
// starts at its first click, and each drawing thread loads the faces and
// rasterises the glyphs of what it draws for itself. This draws the
// window's lines through the same drawing code, into a bitmap file, in
// steps that each add one of those costs:
//
//   1. a new group of drawing threads started (as a new window's first click
//      starts its own);
//   2. on them, one character drawn on 80 lines: each thread loads the face
//      (the faces that only other characters need are loaded in step 3);
//   3. the whole text drawn: the shaping and drawing of every line, and each
//      thread rasterises every glyph it draws;
//   4. the whole text drawn again: what every later click costs.
//
// Each drawing is split at the moments the sink sees: the lines measured
// and shaped (until the picture's size is known), the strips drawn, and the
// file finished. The same text drawn at once on another new group gives the
// whole first click to set the steps against.

namespace bench {

struct DrawingPhases
{
    double shaped = 0;   // until the picture's size is known
    double drawn = 0;    // from then until the last strip is handed over
    double finished = 0; // from then until the file is closed
    double total() const { return shaped + drawn + finished; }
};

struct FirstClickBreakdown
{
    QString title;
    double threadsStarted = 0;
    DrawingPhases oneCharacter; // faces loaded on each thread
    DrawingPhases firstText;    // glyphs rasterised on each thread
    DrawingPhases nextText;
    DrawingPhases coldText;     // on another new group at once: the whole first click
    double firstTotal() const { return threadsStarted + oneCharacter.total() + firstText.total(); }
};

// lines as the editor gives them, in the window's default face and size.
FirstClickBreakdown breakDownFirstClick(const QString &title, const QStringList &lines);

// The breakdowns as a Markdown table.
void printFirstClickTable(const QList<FirstClickBreakdown> &rows);

} // namespace bench
