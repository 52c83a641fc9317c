#pragma once

#include "cases.h"
#include "click.h"
#include "floors.h"
#include "interactive.h"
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
    PeerRun pango;
    PeerRun magick;
    qint64 pixelBytes() const { return qint64(click.picture.width()) * click.picture.height() * 4; }
    double floorSeconds() const { return floor.seconds + (encode ? encode->seconds : 0); }
};

struct Target
{
    QString what;
    bool met;
    QString measured;
};

// A line on standard output, written at once.
void print(const QString &text);
QString seconds(double s);
QString megabytes(qint64 bytes);
QString ratio(double r);
QString describe(const Keystrokes &keys);

// The table, in Markdown; peersRan tells an empty peer column from a missing
// program.
void printTable(const QList<Result> &results, bool peersRan);

// The targets of the picture cases: each case against its floor, its memory,
// the widening lines against the equal ones, the long text against the peers.
QList<Target> evaluate(const QList<Result> &results);

void printTargets(const QList<Target> &targets);

} // namespace bench
