#pragma once

#include "cases.h"
#include "click.h"
#include "floors.h"
#include "interactive.h"
#include "optimised.h"
#include "peers.h"

#include <QList>
#include <QString>
#include <optional>

// The table of one run and the targets it is held to.

namespace bench {

struct Result
{
    Case benchCase;
    int lines = 0;
    ClickRun click;
    double firstClick = 0; // with the glyphs of the text not yet rasterised
    FloorRun floor;
    std::optional<FloorRun> encode; // the jpg cases
    qint64 textBytes = 0;     // what the text took in the editor as it was pasted
    qint64 residentAfter = 0; // the whole process right after the case's last click
    PeerRun pango;
    PeerRun magick;
    std::optional<Optimised> optimised; // the png cases
    qint64 pixelBytes() const { return qint64(click.picture.width()) * click.picture.height() * 4; }
    double floorSeconds() const { return floor.seconds + (encode ? encode->seconds : 0); }
};

// What the window held before its first click of the run, against which
// every case's memory after its clicks is measured.
struct Baseline
{
    qint64 residentBeforeFirstClick = 0;
};

struct Target
{
    QString what;
    bool met;
    QString measured;
};

// A line on standard output, written at once.
void print(const QString &text);
// The middle value (the upper one of an even count); 0 for none.
double medianOf(QList<double> values);
QString seconds(double s);
QString megabytes(qint64 bytes);
QString ratio(double r);
// A part of a whole, such as a file's size ÷ the bitmap's: 3 decimals, 4 below 0.01.
QString fraction(double part);
QString describe(const Keystrokes &keys);

// The table of the clicks, then that of the peers, in Markdown; peersRan
// tells an empty peer column from a missing program.
void printTable(const QList<Result> &results, const Baseline &baseline, bool peersRan);

// The targets of the picture cases: each case against its floor, its memory
// during and after the click, its first click against the others, the
// widening lines against the equal ones, the png cases against the bmp cases
// of the same text, the long text against the peers.
QList<Target> evaluate(const QList<Result> &results, const Baseline &baseline);

void printTargets(const QList<Target> &targets);

} // namespace bench
