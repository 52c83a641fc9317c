#include "platform/error.h"
#include "render/drawingthreads.h"
#include "render/drawingwarmup.h"
#include "render/textpicture.h"

#include "common/sweepcharacters.h"

#include <QSet>
#include <QtTest>

#include <new>
#include <thread>

using parvenor::DrawingThreads;
using parvenor::FontStyle;
using parvenor::TextPictureRequest;

// A large picture is drawn in strips on several threads. Every pixel must be
// what drawing the whole picture on one thread gives, however far lines reach
// over the strips' edges.
class TestTextPicture : public QObject
{
    Q_OBJECT

private slots:
    void stripsDrawTheSamePixels_data();
    void stripsDrawTheSamePixels();
    void eachPartKeepsItsThread();
    void failureInAPartReachesTheCaller();
    void refusalWhileInStripsReachesTheCaller();
    void pictureDoesNotDependOnHistory_data();
    void pictureDoesNotDependOnHistory();
    void everyCharacterShowsInk_data();
    void everyCharacterShowsInk();
    void lineWithoutLayoutKeepsTheFaces_data();
    void lineWithoutLayoutKeepsTheFaces();
};

namespace {

// count lines cycling through the given ones.
QStringList repeated(const QStringList &lines, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out.append(lines.at(i % lines.size()));
    return out;
}

const QString chinese = QStringLiteral("中国人民万岁，春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。");

TextPictureRequest request(const QStringList &lines, qint64 height, qint32 margin, qint32 spacing,
                           parvenor::FontStyles style = {}, const QString &face = QStringLiteral("宋体"))
{
    TextPictureRequest r;
    r.lines = lines;
    r.faceName = face;
    r.height = height;
    r.margin = margin;
    r.spacing = spacing;
    r.style = style;
    r.color = QColor(20, 40, 200);
    return r;
}

} // namespace

Q_DECLARE_METATYPE(TextPictureRequest)
Q_DECLARE_METATYPE(QList<TextPictureRequest>)

void TestTextPicture::stripsDrawTheSamePixels_data()
{
    QTest::addColumn<TextPictureRequest>("request");

    QStringList widening;
    for (int i = 1; i <= 60; ++i)
        widening.append(chinese.left(1 + i % 30));

    QTest::newRow("chinese lines") << request(repeated({chinese}, 300), -13, 10, 4);
    QTest::newRow("lines overlapping") << request(repeated({chinese, chinese.left(7)}, 200), -13, 10, -9);
    QTest::newRow("lines climbing upwards")
        << request(repeated({chinese}, 120), -13, 700, -20); // each line 7 pixels above the one before
    QTest::newRow("all lines at one place") << request(repeated({chinese}, 80), -13, 20, -13);
    // The Song face lacks these; the fallback face's reach 3 rows above its
    // cell and 2 below, over the edge of a strip wherever one lies.
    QTest::newRow("glyphs beyond their cell")
        << request(repeated({QStringLiteral("ǺǼṸ⌠⌡中")}, 150), -13, 10, 0);
    QTest::newRow("italic bold underline strike-out")
        << request(repeated({chinese, QStringLiteral("fjgpqy ÅÉ")}, 160), -16, 3, -2,
                   FontStyle::Italic | FontStyle::Bold | FontStyle::Underline | FontStyle::StrikeOut);
    QTest::newRow("large font drawn as outlines") << request(repeated({chinese.left(6)}, 24), -150, 0, -30);
    // Glyphs above 64 pixels are drawn as paths; lines overlapping by half
    // put curves across every strip's edge.
    QTest::newRow("outlines across strip edges")
        << request(repeated({QStringLiteral("永和九年☂S"), chinese.left(5)}, 60), -80, 4, -40);
    QTest::newRow("widening, each line cut at its width")
        << request(widening, -20, 0, 1, FontStyle::Italic);
    QTest::newRow("negative margin") << request(repeated({chinese}, 100), -13, -6, 2);
    QTest::newRow("tabs, U+009C, empty lines")
        << request(repeated({QStringLiteral("a\tb中"), QStringLiteral("x\u009cyz中文"), QString()}, 120), -13,
                   5, 1);
    // Emoji in the colour face, ideographs from the Song and extension faces,
    // boxes where no face has the character: each thread draws with faces of
    // its own.
    const QString fallbacks = QString::fromUcs4(
        U"中\U0001F600\U0001F44D\U0001F3FD\U0001F1E8\U0001F1F3国\U0001F468\u200D\U0001F469\u200D\U0001F467"
        U"1\uFE0F\u20E3\u2764\uFE0F镕\U00020000\U00020023\u3400\u0378\uE000");
    QTest::newRow("emoji, fallback faces and boxes")
        << request(repeated({fallbacks, chinese.left(5) + fallbacks.left(9)}, 200), -13, 10, 0);
    QTest::newRow("emoji large and overlapping, bold underlined")
        << request(repeated({fallbacks}, 40), -40, 2, -14, FontStyle::Bold | FontStyle::Underline);
    QTest::newRow("right to left and joined scripts")
        << request(repeated({QStringLiteral("שלום עולם"), QStringLiteral("مرحبا بالعالم"),
                             QStringLiteral("e\u0301e\u0323\u0302 ﬁ")},
                            90),
                   -14, 4, -3, {}, QStringLiteral("DejaVu Sans"));
}

void TestTextPicture::stripsDrawTheSamePixels()
{
    QFETCH(TextPictureRequest, request);
    DrawingThreads threads(7);

    const QImage whole = parvenor::drawTextPicture(request);
    QVERIFY(!whole.isNull());
    // Twice: the second time the threads' fonts and glyphs are already there.
    for (int run = 0; run < 2; ++run) {
        const QImage inStrips = parvenor::drawTextPicture(request, &threads);
        QCOMPARE(inStrips.size(), whole.size());
        for (int y = 0; y < whole.height(); ++y) {
            if (memcmp(whole.constScanLine(y), inStrips.constScanLine(y), size_t(whole.width()) * 4) != 0)
                QFAIL(qPrintable(QStringLiteral("row %1 of %2 differs").arg(y).arg(whole.height())));
        }
    }
}

void TestTextPicture::eachPartKeepsItsThread()
{
    DrawingThreads threads(4);
    QCOMPARE(threads.count(), 4);
    QList<QThread *> first(4), second(4);
    threads.run(4, [&](int k) { first[k] = QThread::currentThread(); });
    threads.run(3, [&](int k) { second[k] = QThread::currentThread(); });

    QCOMPARE(QSet<QThread *>(first.begin(), first.end()).size(), 4);
    QVERIFY(!first.contains(QThread::currentThread()));
    for (int k = 0; k < 3; ++k)
        QCOMPARE(second[k], first[k]);
    QCOMPARE(second[3], nullptr); // not asked for
}

void TestTextPicture::failureInAPartReachesTheCaller()
{
    DrawingThreads threads(3);
    QAtomicInt finished;
    try {
        threads.run(3, [&](int k) {
            if (k == 1)
                throw std::bad_alloc();
            finished.fetchAndAddOrdered(1);
        });
        QFAIL("no exception");
    } catch (const std::bad_alloc &) {
    }
    QCOMPARE(finished.loadAcquire(), 2); // the other parts ran to the end
    int after = 0;
    threads.run(1, [&](int) { after = 1; });
    QCOMPARE(after, 1);
}

// The picture's size is checked on a drawing thread once every strip has
// shaped its lines: the refusal must come back to the caller, with no strip
// left waiting, and the threads must draw the next picture.
void TestTextPicture::refusalWhileInStripsReachesTheCaller()
{
    DrawingThreads threads(5);
    // 200 lines 20,000 pixels apart, each widening the picture past the limit.
    TextPictureRequest tooLarge = request(repeated({chinese}, 200), -13, 300000, 20000);
    try {
        parvenor::drawTextPicture(tooLarge, &threads);
        QFAIL("no error raised");
    } catch (const parvenor::Error &error) {
        QCOMPARE(error.message(), QStringLiteral("Out of system resources"));
    }
    const TextPictureRequest fine = request(repeated({chinese}, 300), -13, 10, 4);
    QCOMPARE(parvenor::drawTextPicture(fine, &threads), parvenor::drawTextPicture(fine));
}

// What a thread drew before must not change a picture: each request is
// drawn after a fixed history on a long-lived group and on this thread, and
// on a thread that has drawn nothing yet; all three pictures are the same.
// The group is made ready for each picture before it draws it.
void TestTextPicture::pictureDoesNotDependOnHistory_data()
{
    QTest::addColumn<QList<TextPictureRequest>>("history");
    QTest::addColumn<TextPictureRequest>("request");

    const QString devanagari = QStringLiteral("नमस्ते दुनिया");
    // Two faces whose fallback lists have the same first face and as many
    // fallbacks: one thread's faces for the first must not serve the second.
    QTest::newRow("another face with the same first family")
        << QList<TextPictureRequest>{request(repeated({chinese + devanagari}, 40), -30, 4, 2, {},
                                             QStringLiteral("Default"))}
        << request(repeated({chinese + devanagari}, 40), -30, 4, 2, {}, QStringLiteral("DejaVu Sans"));
    // Small glyphs rasterised at sub-pixel positions, then the same face
    // above 64 pixels, drawn from outlines.
    QTest::newRow("large glyphs after small ones of the face")
        << QList<TextPictureRequest>{request(repeated({QStringLiteral(" a中 b国 c人"), chinese}, 60), -13, 3, 1),
                                     request(repeated({QStringLiteral("☂S i") + chinese}, 30), -11, 1, 0)}
        << request(repeated({QStringLiteral("永和☂S") + chinese.left(4)}, 24), -80, 4, -30);
    // Characters no installed face has show the box face's missing glyph, in
    // a script that face lacks too, whether or not the face was loaded before
    // for a character of another script.
    QTest::newRow("the box in a script no face has")
        << QList<TextPictureRequest>{request(repeated({QStringLiteral("\U001097DF 中")}, 40), -22, 3, 0)}
        << request(repeated({devanagari, QStringLiteral("\U00091414")}, 20), -22, 3, 0);
    // A face met first for a script it lacks: a box after N'Ko, which DejaVu
    // Sans draws, takes the N'Ko script, for which Qt refuses a face without
    // N'Ko shaping, and a font of the box face alone would keep whichever
    // other face Qt found for it instead. The second time, each thread's font
    // cache has grown past the size at which Qt drops whatever only the cache
    // still holds each time it adds to it, the faces the picture loaded
    // before its first line among them.
    const QString nkoThenBox = QStringLiteral("ߒߞߏ꧁ ߊ꧁꧂ 中");
    const QString boxAlone = QStringLiteral("꧁ 中");
    QList<TextPictureRequest> manySizes;
    for (int size = 6; size <= 60; size += 2)
        manySizes << request(repeated({chinese + nkoThenBox + devanagari, QStringLiteral("😀 ǺǼ שלום 𠀀")}, 40),
                             -size, 2, 0);
    QTest::newRow("a box after N'Ko, the box face met before for a box alone")
        << QList<TextPictureRequest>{request(repeated({boxAlone}, 40), -21, 3, 0)}
        << request(repeated({nkoThenBox}, 40), -21, 3, 0);
    // Each script before the box loads faces of its own.
    const QString manyScripts = QStringLiteral("😀 ǺǼ שלום مرحبا Съешь ภาษา 日本語 한국어 𠀀 ①㈱ ");
    QTest::newRow("a box after N'Ko, once the font cache is full")
        << manySizes << request(repeated({manyScripts + nkoThenBox}, 40), -23, 3, 0);
    // Marks stacked by their anchors, after their glyphs were drawn at other
    // positions.
    const QString marks = QStringLiteral("ẹ́̂ ä̱̃ ŏ̧");
    QTest::newRow("stacked marks")
        << QList<TextPictureRequest>{request(repeated({QStringLiteral(" ") + marks, QStringLiteral("  ") + marks}, 80),
                                             -40, 2, 0, {}, QStringLiteral("DejaVu Sans Condensed"))}
        << request(repeated({marks}, 60), -40, 3, -10, {}, QStringLiteral("DejaVu Sans Condensed"));
}

void TestTextPicture::pictureDoesNotDependOnHistory()
{
    QFETCH(QList<TextPictureRequest>, history);
    QFETCH(TextPictureRequest, request);

    QImage fresh;
    std::thread([&] { fresh = parvenor::drawTextPicture(request); }).join();

    // The threads made ready for each picture, as an idle window makes
    // them, are part of the history too.
    const auto warmUp = [](const TextPictureRequest &r, DrawingThreads *threads) {
        parvenor::DrawingWarmUp ready(r, threads);
        while (!ready.done())
            ready.step();
    };
    DrawingThreads threads(6);
    for (const TextPictureRequest &before : std::as_const(history)) {
        warmUp(before, &threads);
        parvenor::drawTextPicture(before, &threads);
        parvenor::drawTextPicture(before);
    }
    QVERIFY(parvenor::drawTextPicture(request) == fresh);
    warmUp(request, &threads);
    QVERIFY(parvenor::drawTextPicture(request, &threads) == fresh);
}

// Every character of GBK, and those people post beside it, inks its cell in
// every face of the font list's Windows names: none is drawn as an empty
// glyph that a face maps it to. One character a line, a blank row between.
void TestTextPicture::everyCharacterShowsInk_data()
{
    addSweepFaceRows();
}

void TestTextPicture::everyCharacterShowsInk()
{
    QFETCH(QString, face);
    static const QStringList lines = gbkCharacters() + postedCharacters();
    QVERIFY(lines.size() > 21873);
    constexpr qint32 margin = 2, spacing = 6;
    DrawingThreads threads(4);
    const QImage picture = parvenor::drawTextPicture(request(lines, -13, margin, spacing, {}, face), &threads);
    QVERIFY(!picture.isNull());
    const int step = (picture.height() - 2 * margin + spacing) / int(lines.size());
    const QStringList blank = blankCells(picture, lines, margin, step, step - spacing);
    QVERIFY2(blank.isEmpty(), qPrintable(QStringLiteral("%1 blank: %2").arg(blank.size()).arg(blank.mid(0, 40).join(u' '))));
}

// A line that Qt's measuring cuts at U+009C, and every line of a font above
// the size measured exactly, has no layout of its own: what it draws still
// comes from the program's faces (boxes, emoji, the faces for empty glyphs),
// as on the line without the separator, not from Qt's fallback alone, which
// drew them blank.
void TestTextPicture::lineWithoutLayoutKeepsTheFaces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("laidOut"); // the same drawing, on a line with a layout
    QTest::addColumn<qint64>("height");
    const QString devanagari = QStringLiteral("ऄअआ");
    QTest::newRow("boxes before U+009C") << devanagari + QChar(0x9c) + "CD" << devanagari << qint64(-13);
    QTest::newRow("empty glyph and emoji before U+009C")
        << QString::fromUcs4(U"ń😀CD") << QString::fromUcs4(U"ń😀") << qint64(-13);
    QTest::newRow("U+009C alone keeps drawing nothing") << QStringLiteral("CD") << QString() << qint64(-13);
    QTest::newRow("boxes in a font measured at another size") << devanagari << QString() << qint64(-1500);
}

void TestTextPicture::lineWithoutLayoutKeepsTheFaces()
{
    QFETCH(QString, text);
    QFETCH(QString, laidOut);
    QFETCH(qint64, height);
    const QImage picture = parvenor::drawTextPicture(request({text}, height, 2, 0));
    if (height < -1024) {
        // Three boxes across the picture: ink in each third of it.
        for (int third = 0; third < 3; ++third) {
            const InkCell cell(picture.copy(picture.width() * third / 3, 0, picture.width() / 3, picture.height()));
            QVERIFY2(cell.isBox(), qPrintable(QStringLiteral("no box in third %1").arg(third)));
        }
        return;
    }
    if (laidOut.isEmpty()) {
        QCOMPARE(InkCell(picture).inked, 0);
        return;
    }
    // QFontMetrics still measures the line, in Qt's own faces: the widths
    // may differ, the drawing may not.
    const QImage expected = parvenor::drawTextPicture(request({laidOut}, height, 2, 0));
    QCOMPARE(picture.height(), expected.height());
    QVERIFY(InkCell(expected).inked > 0);
    const QRect both(0, 0, std::min(picture.width(), expected.width()), picture.height());
    QVERIFY(picture.copy(both) == expected.copy(both));
}

QTEST_MAIN(TestTextPicture)
#include "tst_textpicture.moc"
