#pragma once

#include "platform/fontmapping.h"

#include <QList>
#include <QString>

#include <functional>

// The texts and settings the benchmark clicks through the window with. Every
// text is made here, the same at every run.

namespace bench {

struct Case
{
    QString id;    // the name --cases takes
    QString title; // the name in the table
    std::function<QString()> text; // made when the case runs; none: the window's own text
    QString type = QStringLiteral("bmp");
    QString fontSize = QStringLiteral("10");
    QString margin = QStringLiteral("10");
    QString spacing = QStringLiteral("4");
    parvenor::FontStyles style;
    int colorIndex = -1;        // the colour box's entry to choose; -1 leaves it
    int expectedLines = -1;     // the display lines the text must make, when fixed
    QString widthReference;     // the id of the case of equal lines to hold it against
    QString bitmapReference;    // the id of the bmp case of the same text, for the file's size and the click
    double maxToBitmapSize = 0;  // a target: the file at most this × the bitmap's size
    double maxToBitmapClick = 0; // a target: the click at most this × the bmp case's click
    double maxToOptimised = 0;   // a target: the file at most this × what `optipng -o2` makes of it
    bool peers = true;          // false where another case runs the peers on a text like this one
    bool check = false;         // only for comparing the files, not in the table
};

// A text of count common Chinese characters with commas and full stops, in
// paragraphs of paragraphLength characters (one paragraph when 0).
QString chineseText(int count, int paragraphLength, quint32 seed = 1);

// count lines, each as wide as or wider than the one before, drawn in the
// picture font of the default settings: the widths climb a pixel at a time,
// from one character to maxWidth pixels. equalWidth gives count lines all as
// wide as the last line of the climbing ones.
QString widenedLines(int count, int maxWidth, bool equalWidth);

// The cases of the table, then the ones only for comparing files.
QList<Case> allCases();

} // namespace bench
