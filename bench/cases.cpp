#include "cases.h"

#include "platform/fontsize.h"

#include <QFontMetrics>
#include <QStringDecoder>

#include <iconv.h>

namespace bench {

namespace {

// The 3755 characters of the first level of GB 2312 (rows 16 to 55), the
// common characters of simplified Chinese; the default face draws them all.
QString commonCharacters()
{
    QByteArray gb;
    for (int row = 0xb0; row <= 0xd7; ++row) {
        for (int cell = 0xa1; cell <= 0xfe; ++cell) {
            if (row == 0xd7 && cell > 0xf9)
                break; // the row ends early
            gb.append(char(row)).append(char(cell));
        }
    }
    QByteArray utf8(gb.size() * 2, '\0');
    iconv_t cd = iconv_open("UTF-8", "GB2312");
    char *in = gb.data();
    char *out = utf8.data();
    size_t inLeft = size_t(gb.size()), outLeft = size_t(utf8.size());
    iconv(cd, &in, &inLeft, &out, &outLeft);
    iconv_close(cd);
    utf8.truncate(utf8.size() - qsizetype(outLeft));
    return QString::fromUtf8(utf8);
}

// A small generator of its own, so the texts do not depend on the library.
quint32 nextRandom(quint32 &state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

QFont pictureFont()
{
    return parvenor::makeFont(QStringLiteral("宋体"), parvenor::heightFromSize(10, 96), {});
}

// Strings whose widths in the picture font rise one step at a time, each the
// narrowest found that is wider than the one before: a character is appended,
// or the last one or two are swapped for others.
QStringList climbingStrings(int maxWidth)
{
    const QFontMetrics metrics(pictureFont());
    // Letters of the face are 6.5 pixels wide, its ideographs 13; a few the
    // face lacks come from the fallback face in other widths, so that the
    // widths can rise a pixel at a time.
    const QString pool = QStringLiteral("aW中ıłŧſ¹‚¡");
    QStringList result;
    QString current;
    int width = 0;
    while (true) {
        QString best;
        int bestWidth = std::numeric_limits<int>::max();
        const auto consider = [&](const QString &candidate) {
            const int w = metrics.horizontalAdvance(candidate);
            if (w > width && w < bestWidth) {
                best = candidate;
                bestWidth = w;
            }
        };
        for (const QChar c : pool) {
            consider(current + c);
            if (!current.isEmpty())
                consider(current.chopped(1) + c);
            for (const QChar d : pool) {
                if (current.size() >= 1)
                    consider(current.chopped(1) + c + d);
                if (current.size() >= 2)
                    consider(current.chopped(2) + c + d);
            }
        }
        if (best.isEmpty() || bestWidth > maxWidth)
            break;
        current = best;
        width = bestWidth;
        result.append(current);
    }
    return result;
}

} // namespace

QString chineseText(int count, int paragraphLength, quint32 seed)
{
    static const QString characters = commonCharacters();
    QString text;
    text.reserve(count + count / qMax(1, paragraphLength) + 1);
    quint32 state = seed;
    int inParagraph = 0;
    for (int i = 0; i < count; ++i) {
        if (paragraphLength > 0 && inParagraph == paragraphLength) {
            text.append(u'\n');
            inParagraph = 0;
        }
        const quint32 r = nextRandom(state);
        if (inParagraph > 0 && r % 29 == 0)
            text.append(u'。');
        else if (inParagraph > 0 && r % 11 == 0)
            text.append(u'，');
        else
            text.append(characters.at(qsizetype(r % quint32(characters.size()))));
        ++inParagraph;
    }
    return text;
}

QString widenedLines(int count, int maxWidth, bool equalWidth)
{
    const QStringList steps = climbingStrings(maxWidth);
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
        lines.append(equalWidth ? steps.back() : steps.at(qsizetype(i) * steps.size() / count));
    return lines.join(u'\n');
}

QList<Case> allCases()
{
    QList<Case> cases;
    Case c;
    c.id = QStringLiteral("default");
    c.title = QStringLiteral("default window");
    c.expectedLines = 1;
    cases.append(c);

    c = Case();
    c.id = QStringLiteral("cjk10k");
    c.title = QStringLiteral("10,000 CJK, one paragraph");
    c.text = [] { return chineseText(10'000, 0); };
    cases.append(c);

    c = Case();
    c.id = QStringLiteral("cjk200k");
    c.title = QStringLiteral("200,000 CJK, 400 paragraphs");
    c.text = [] { return chineseText(200'000, 500); };
    cases.append(c);

    // 20,000 lines that each widen the picture would need it 20,000 pixels
    // wide and 20,000 lines high, far past the largest picture; these climb
    // as far as the editor's width allows instead, a pixel at a time.
    c = Case();
    c.id = QStringLiteral("equal20k");
    c.title = QStringLiteral("20,000 equal lines");
    c.text = [] { return widenedLines(20'000, 560, true); };
    c.expectedLines = 20'000;
    cases.append(c);

    c = Case();
    c.id = QStringLiteral("widening20k");
    c.title = QStringLiteral("20,000 widening lines");
    c.text = [] { return widenedLines(20'000, 560, false); };
    c.expectedLines = 20'000;
    c.widthReference = QStringLiteral("equal20k");
    cases.append(c);

    c = Case();
    c.id = QStringLiteral("cjk50k-jpg");
    c.title = QStringLiteral("50,000 CJK as jpg");
    c.text = [] { return chineseText(50'000, 500, 7); };
    c.type = QStringLiteral("jpg");
    cases.append(c);

    // A jpg picture of over 100 MB: a JPEG holds at most 65,500 rows, and
    // the 200,000 characters are 81,616 rows high.
    c = Case();
    c.id = QStringLiteral("cjk150k-jpg");
    c.title = QStringLiteral("150,000 CJK as jpg");
    c.text = [] { return chineseText(150'000, 500, 7); };
    c.type = QStringLiteral("jpg");
    c.peers = false;
    cases.append(c);

    // The texts of the bmp cases again, as PNG files.
    const struct { const char *id; const char *title; const char *bitmap; double size; double click; } pngs[] = {
        {"cjk10k-png", "10,000 CJK as png", "cjk10k", 0.1, 2.0},
        {"cjk200k-png", "200,000 CJK as png", "cjk200k", 0, 1.5},
        {"equal20k-png", "20,000 equal lines as png", "equal20k", 0, 0},
    };
    for (const auto &png : pngs) {
        for (const Case &bitmap : std::as_const(cases)) {
            if (bitmap.id == QLatin1String(png.bitmap))
                c = bitmap;
        }
        c.id = QLatin1String(png.id);
        c.title = QLatin1String(png.title);
        c.type = QStringLiteral("png");
        c.bitmapReference = QLatin1String(png.bitmap);
        c.maxToBitmapSize = png.size;
        c.maxToBitmapClick = png.click;
        c.maxToOptimised = 1.05;
        c.peers = false;
        cases.append(c);
    }
    // A short text as a user might post it.
    c = Case();
    c.id = QStringLiteral("cjk1k-png");
    c.title = QStringLiteral("1,000 CJK as png");
    c.text = [] { return chineseText(1'000, 0); };
    c.type = QStringLiteral("png");
    c.maxToOptimised = 1.05;
    c.peers = false;
    cases.append(c);

    // For comparing files only: the other ways a line can be drawn.
    const QString mixed = QStringLiteral(
        "Parvenor 把文字变成图片 — mixed Latin, 中文, digits 0123456789 and emoji 😀🎉 in one line.\n"
        "\tA tab, «quotes», ½ fractions and ａｂｃ full-width letters.\n\n"
        "最后一段，有一个非常长的段落需要被编辑器自动换行，所以它会变成好几行显示出来，每一行都按编辑器的宽度断开。");
    const struct { const char *id; parvenor::FontStyles style; const char *spacing; const char *size; const char *type; int color; } checks[] = {
        {"check-italic", parvenor::FontStyle::Italic, "4", "10", "bmp", 0},
        {"check-underline", parvenor::FontStyle::Underline, "4", "10", "bmp", 0},
        {"check-bold", parvenor::FontStyle::Bold, "4", "20", "bmp", 0},
        {"check-strikeout-red", parvenor::FontStyle::StrikeOut, "4", "30", "bmp", 9},
        {"check-negative", {}, "-5", "10", "bmp", 0},
        {"check-mixed-jpg", {}, "4", "10", "jpg", 0},
        {"check-mixed-png", {}, "4", "10", "png", 0},
        {"check-strikeout-red-png", parvenor::FontStyle::StrikeOut, "4", "30", "png", 9},
    };
    for (const auto &check : checks) {
        c = Case();
        c.id = QLatin1String(check.id);
        c.title = c.id;
        c.text = [mixed] { return mixed + u'\n' + chineseText(2'000, 300, 3); };
        c.style = check.style;
        c.spacing = QLatin1String(check.spacing);
        c.fontSize = QLatin1String(check.size);
        c.type = QLatin1String(check.type);
        c.colorIndex = check.color;
        c.check = true;
        cases.append(c);
    }
    // Right-to-left and other scripts, marks, joiners, tabs and the characters
    // that measuring or laying out treat on their own.
    c = Case();
    c.id = QStringLiteral("check-scripts");
    c.title = c.id;
    c.text = [] {
        return QStringList{
            QStringLiteral("שלום world and مرحبا بالعالم mixed"), QStringLiteral("abc   "),
            QStringLiteral("  leading blanks"), QStringLiteral("tab\there\tand\tthere"),
            QStringLiteral("a") + QChar(0x9c) + QStringLiteral("after the string terminator"),
            QStringLiteral("e\u0301\u0301 marks, 👨\u200d👩\u200d👧 family, fi ffl AV To"),
            QStringLiteral("soft\u00adhyphen and zero\u200bwidth"), QStringLiteral("한국어 ไทย नमस्ते 𠀀𠀁"),
            QStringLiteral("ＡＢＣ full width, Ǆǅǆ"), QStringLiteral(" "), QStringLiteral("\t"),
        }.join(u'\n');
    };
    c.colorIndex = 0;
    c.check = true;
    cases.append(c);

    c = Case();
    c.id = QStringLiteral("check-widening");
    c.title = c.id;
    c.text = [] { return widenedLines(600, 560, false); };
    c.spacing = QStringLiteral("-3");
    c.colorIndex = 0;
    c.check = true;
    cases.append(c);
    return cases;
}

} // namespace bench
