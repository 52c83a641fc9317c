#pragma once

#include "common/inkcell.h"
#include "platform/facecoverage.h"

#include <QImage>
#include <QStringDecoder>
#include <QStringList>
#include <QTest>

// The texts a sweep draws, one a line: every character GBK encodes, then the
// characters people post beside Chinese text.

// Every character of GBK's two-byte codes (GB 2312 among them), as GB 18030
// maps them: 21,873 of GBK's 21,886, the 13 left being those that even
// GB 18030 maps into the private use area; less the one that shows nothing,
// the ideographic space.
inline QStringList gbkCharacters()
{
    QStringList characters;
    for (int lead = 0x81; lead <= 0xfe; ++lead) {
        for (int trail = 0x40; trail <= 0xfe; ++trail) {
            if (trail == 0x7f)
                continue;
            const char bytes[] = {char(lead), char(trail)};
            QStringDecoder decoder("GB18030");
            const QString c = decoder(QByteArray(bytes, 2));
            if (decoder.hasError() || c.size() != 1 || c[0] == QChar::ReplacementCharacter
                || (c[0].unicode() >= 0xe000 && c[0].unicode() <= 0xf8ff) || parvenor::showsNothing(c[0].unicode()))
                continue;
            characters.append(c);
        }
    }
    return characters;
}

// first to last, one a line.
inline QStringList characterRange(char32_t first, char32_t last)
{
    QStringList characters;
    for (char32_t c = first; c <= last; ++c)
        characters.append(QString::fromUcs4(&c, 1));
    return characters;
}

// What people post that GBK has only in part or not at all, and the emoji.
inline QStringList postedCharacters()
{
    QStringList characters;
    for (const QChar c : QStringLiteral("āáǎàōóǒòēéěèīíǐìūúǔùǖǘǚǜüńňǹḿɑɡêÊ"))
        characters.append(c); // pinyin with its tones
    characters += characterRange(0x2160, 0x217b); // Roman numerals
    characters += characterRange(0x2460, 0x249b); // circled, bracketed and full-stop numbers
    characters += characterRange(0x3251, 0x325f) + characterRange(0x32b1, 0x32bf);
    characters += characterRange(0x2e80, 0x2e99) + characterRange(0x2e9b, 0x2ef3); // radicals
    characters += characterRange(0x2f00, 0x2fd5);
    characters += characterRange(0x3105, 0x312f) + characterRange(0x31a0, 0x31bf); // Bopomofo
    characters += characterRange(0xfe10, 0xfe19) + characterRange(0xfe30, 0xfe4f); // vertical forms
    characters += characterRange(0xff01, 0xff5e) + characterRange(0xffe0, 0xffe6); // full-width forms
    characters += QStringLiteral("άέήίόύώΆΈΉΊΌΎΏ ǺǼṸ Ёё").split(QString(), Qt::SkipEmptyParts);
    for (const FallbackCase &c : fallbackCases) {
        if (c.shows != Shows::Box)
            characters.append(QString::fromUcs4(c.text));
    }
    characters.removeAll(QStringLiteral(" "));
    return characters;
}

// The lines of picture, line i on rows [firstTop + i * step, + height), that
// hold no ink there or in the half of the gap to the next line on either
// side (a face may draw a little beyond its cell, AR PL SungtiL GB's
// full-width macron a row above it), each named by its character: empty when
// every line inks its cell.
inline QStringList blankCells(const QImage &picture, const QStringList &lines, int firstTop, int step,
                              int height)
{
    QStringList blank;
    const QRgb white = qRgb(255, 255, 255);
    const int slack = (step - height) / 2;
    const int rows = height + 2 * slack;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int top = firstTop + int(i) * step - slack;
        bool inked = false;
        for (int y = std::max(top, 0); !inked && y < std::min(top + rows, picture.height()); ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
            for (int x = 0; !inked && x < picture.width(); ++x)
                inked = (row[x] | 0xff000000) != white;
        }
        if (!inked)
            blank.append(QStringLiteral("U+%1").arg(lines[i].toUcs4().value(0), 4, 16, QChar(u'0')).toUpper());
    }
    return blank;
}

// The face names of the font list's Windows entries.
inline void addSweepFaceRows()
{
    QTest::addColumn<QString>("face");
    for (const char *face : {"宋体", "新宋体", "黑体", "Default", "MS Sans Serif"})
        QTest::newRow(face) << QString::fromUtf8(face);
}
