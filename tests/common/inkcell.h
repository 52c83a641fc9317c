#pragma once

#include <QFontDatabase>
#include <QImage>
#include <QRect>
#include <QStringList>
#include <QTest>

#include <cstdlib>

// What a line's cell holds when drawn with a pen of pure blue on a plain
// background: a glyph in the pen's colour has only pixels between the
// background and blue, a colour emoji others too.
struct InkCell
{
    QRect ink;
    int inked = 0;
    int offPen = 0; // not a blend of background and pen
    int red = 0;

    InkCell(const QImage &cell, QRgb background = qRgb(255, 255, 255))
        : m_cell(cell.convertToFormat(QImage::Format_RGB32))
        , m_background(background & 0xffffff)
    {
        const int bgRed = qRed(background), bgGreen = qGreen(background), bgBlue = qBlue(background);
        for (int y = 0; y < m_cell.height(); ++y)
            for (int x = 0; x < m_cell.width(); ++x) {
                const QRgb p = m_cell.pixel(x, y);
                if ((p & 0xffffff) == m_background)
                    continue;
                ink |= QRect(x, y, 1, 1);
                ++inked;
                // How far towards blue the red channel went; green follows it,
                // blue moves the other way.
                const double a = bgRed > 0 ? double(bgRed - qRed(p)) / bgRed : 1;
                const double green = bgGreen * (1 - a), blue = bgBlue + a * (255 - bgBlue);
                offPen += std::abs(qGreen(p) - green) > 30 || std::abs(qBlue(p) - blue) > 30;
                red += qRed(p) > 180 && qGreen(p) < 100 && qBlue(p) < 100;
            }
    }

    // The missing-glyph box: the ink's outer rows and columns are inked
    // nearly all along.
    bool isBox() const
    {
        if (ink.width() < 4 || ink.height() < 4)
            return false;
        const auto inkedAlong = [&](QPoint from, QPoint step, int count) {
            int n = 0;
            for (int i = 0; i < count; ++i)
                n += (m_cell.pixel(from + i * step) & 0xffffff) != m_background;
            return n * 10 >= count * 8;
        };
        return inkedAlong(ink.topLeft(), {1, 0}, ink.width()) && inkedAlong(ink.bottomLeft(), {1, 0}, ink.width())
            && inkedAlong(ink.topLeft(), {0, 1}, ink.height()) && inkedAlong(ink.topRight(), {0, 1}, ink.height());
    }

private:
    QImage m_cell;
    QRgb m_background;
};

// The characters that must never vanish, each as it is expected to show.
enum class Shows { Glyph, Emoji, RedEmoji, Box };

struct FallbackCase
{
    const char *name;
    const char32_t *text;
    Shows shows;
};

inline constexpr FallbackCase fallbackCases[] = {
    {"emoji", U"\U0001F600", Shows::Emoji},
    {"skin tone", U"\U0001F44D\U0001F3FD", Shows::Emoji},
    {"flag", U"\U0001F1E8\U0001F1F3", Shows::Emoji},
    {"ZWJ family", U"\U0001F468\u200D\U0001F469\u200D\U0001F467", Shows::Emoji},
    {"keycap", U"1\uFE0F\u20E3", Shows::Emoji},
    {"red heart", U"\u2764\uFE0F", Shows::RedEmoji},
    {"Extension B", U"\U00020000", Shows::Glyph},
    {"Extension B in the extension face alone", U"\U00020023", Shows::Glyph},
    {"Extension A", U"\u3400", Shows::Glyph},
    {"GBK beyond GB 2312", U"\u9555", Shows::Glyph},
    {"private use", U"\uE000", Shows::Glyph},
    {"unassigned", U"\u0378", Shows::Box},
};

// The rows of a table over every case at 9 and at 72 points: the columns
// "size", "text" and "shows".
inline void addFallbackRows()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("shows");
    for (const char *size : {"9", "72"}) {
        for (const FallbackCase &c : fallbackCases)
            QTest::addRow("%s, %s points", c.name, size) << size << QString::fromUcs4(c.text) << int(c.shows);
    }
}

// The first face the fallback needs that is not installed, or an empty string:
// tools/setup.sh and the package install them.
inline QString missingFallbackFace()
{
    for (const QString &face : {QStringLiteral("Noto Color Emoji"), QStringLiteral("BabelStone Han"),
                                QStringLiteral("HanaMinB")}) {
        if (!QFontDatabase::hasFamily(face))
            return face;
    }
    return QString();
}

// Checks a cell against what its case shows: ink, one glyph no wider than an
// emoji (a skin tone, a flag's second letter or a family's members beside it
// would make two or three), and colour for emoji. Empty when it passes.
inline QString checkFallbackCell(const InkCell &cell, Shows shows, int pixelSize)
{
    if (cell.inked == 0)
        return QStringLiteral("a blank");
    if (cell.ink.width() > pixelSize * 14 / 10)
        return QStringLiteral("%1 pixels wide at %2 pixels").arg(cell.ink.width()).arg(pixelSize);
    switch (shows) {
    case Shows::Glyph:
        if (cell.offPen > 0)
            return QStringLiteral("%1 pixels off the pen's colour").arg(cell.offPen);
        if (cell.isBox())
            return QStringLiteral("a box");
        break;
    case Shows::Emoji:
        if (cell.offPen * 4 <= cell.inked)
            return QStringLiteral("%1 of %2 pixels in colour").arg(cell.offPen).arg(cell.inked);
        break;
    case Shows::RedEmoji:
        if (cell.red * 4 <= cell.inked)
            return QStringLiteral("%1 of %2 pixels red").arg(cell.red).arg(cell.inked);
        break;
    case Shows::Box:
        if (!cell.isBox())
            return QStringLiteral("no box");
        break;
    }
    return QString();
}
