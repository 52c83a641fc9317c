/*
 * Checks font fallback at three levels: where an emoji sequence ends, which stretches of a text
 * leave the chosen face, and which characters a family covers. The sequence and run tests are
 * table-driven: each _data slot fills rows that the slot of the same name fetches one at a time.
 * Offsets and lengths count UTF-16 units throughout, so a character above U+FFFF takes two. The
 * expected runs name real families, so the results depend on the installed fonts, and a check
 * ahead of the tests stops everything when a needed one is absent.
 */
#include "platform/emojisequence.h"
#include "platform/facecoverage.h"
#include "platform/fontfallback.h"
#include "platform/fontmapping.h"

#include <QGuiApplication>
#include <QtTest>

using namespace parvenor;

// Which faces the characters of a line fall back to: emoji sequences found by
// Unicode's rules, ideographs the face lacks, characters no face has.
class TestFontFallback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void emojiSequences_data();
    void emojiSequences();
    void runs_data();
    void runs();
    void coverageIsCachedPerFamily();
};

namespace {

// Takes UTF-32 so that a row can spell each code point once; fromUcs4 makes the surrogate pairs.
// It reads up to the terminating zero, so a text cannot contain U+0000.
QString u(const char32_t *text)
{
    return QString::fromUcs4(text);
}

} // namespace

void TestFontFallback::initTestCase()
{
    // The faces the set-up installs; without them the fallback has nowhere to go.
    for (const QString &family : {emojiFamily(), QStringLiteral("BabelStone Han"), QStringLiteral("HanaMinB")}) {
        // An unknown family gives an empty coverage, not a null pointer, so emptiness serves as
        // the test for a missing font. QFAIL in initTestCase makes Qt Test skip all the test
        // functions.
        if (familyCoverage(family)->isEmpty())
            QFAIL(qPrintable(family + QStringLiteral(" is not installed (see tools/setup.sh)")));
    }
}

void TestFontFallback::emojiSequences_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length"); // of the sequence at the start, 0 for none

    QTest::newRow("emoji presentation") << u(U"\U0001F600中") << 2;
    QTest::newRow("skin tone") << u(U"\U0001F44D\U0001F3FD!") << 4;
    QTest::newRow("skin tone on a text-style base") << u(U"\u261D\U0001F3FF") << 3;
    // Regional indicators pair up from the left: the third one starts another flag, so the end is
    // 4, not 6.
    QTest::newRow("flag") << u(U"\U0001F1E8\U0001F1F3\U0001F1E8") << 4;
    QTest::newRow("lone regional indicator") << u(U"\U0001F1E8a") << 2;
    QTest::newRow("family") << u(U"\U0001F468\u200D\U0001F469\u200D\U0001F467") << 8;
    // A joiner counts only when an emoji follows it; here the sequence ends before it, after the
    // man's two units.
    QTest::newRow("joiner then no emoji") << u(U"\U0001F468\u200Da") << 2;
    QTest::newRow("rainbow flag") << u(U"\U0001F3F3\uFE0F\u200D\U0001F308") << 6;
    QTest::newRow("keycap") << u(U"1\uFE0F\u20E3") << 3;
    QTest::newRow("keycap without selector") << u(U"#\u20E3") << 2;
    QTest::newRow("digit") << u(U"123") << 0;
    QTest::newRow("heart with emoji selector") << u(U"\u2764\uFE0F") << 2;
    QTest::newRow("heart alone shows as text") << u(U"\u2764") << 0;
    QTest::newRow("text selector") << u(U"\U0001F600\uFE0E") << 0;
    QTest::newRow("copyright as text") << u(U"\u00A9") << 0;
    // Seven code points of two units each, the closing cancel tag included: 14.
    QTest::newRow("tag sequence") << u(U"\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F") << 14;
    QTest::newRow("ideograph") << u(U"中") << 0;
    // Built from a QChar because a U"" literal cannot name a surrogate.
    QTest::newRow("lone surrogate") << QString(QChar(0xd83d)) << 0;
}

void TestFontFallback::emojiSequences()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    // The search starts at 0, so the end it returns equals the length, and 0 means that no
    // sequence starts there.
    QCOMPARE(emojiSequenceEnd(text, 0), qsizetype(length));
}

void TestFontFallback::runs_data()
{
    QTest::addColumn<QString>("faceName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("runs"); // "start+length face"

    const QString song = QStringLiteral("宋体");
    const QString emoji = emojiFamily();
    const QString box = missingGlyphFamily();
    // Must give the same format as the strings built in runs(), since the two are compared as
    // text.
    const auto run = [](int start, int length, const QString &face) {
        return QStringLiteral("%1+%2 %3").arg(start).arg(length).arg(face);
    };
    QTest::newRow("GB 2312 only") << song << QStringLiteral("中国人民万岁，ABC 123") << QStringList();
    // 中 is unit 0; the face, the thumb and its skin tone take two units each, so two neighbouring
    // emoji merge into one run, 1+6.
    QTest::newRow("emoji between ideographs")
        << song << u(U"中\U0001F600\U0001F44D\U0001F3FD国") << QStringList{run(1, 6, emoji)};
    QTest::newRow("flag and keycap") << song << u(U"\U0001F1E8\U0001F1F3 1\uFE0F\u20E3")
                                     << QStringList{run(0, 4, emoji), run(5, 3, emoji)};
    QTest::newRow("heart alone is left to Qt") << song << u(U"\u2764") << QStringList();
    QTest::newRow("GBK beyond GB 2312") << song << u(U"朱镕基") << QStringList{run(1, 1, "BabelStone Han")};
    QTest::newRow("Extension A") << song << u(U"\u3400") << QStringList{run(0, 1, "BabelStone Han")};
    // Neighbouring characters split into two runs when different faces supply them.
    QTest::newRow("Extension B") << song << u(U"\U00020000\U00020023")
                                 << QStringList{run(0, 2, "BabelStone Han"), run(2, 2, "HanaMinB")};
    QTest::newRow("Extension G") << song << u(U"\U00030000") << QStringList{run(0, 2, "BabelStone Han")};
    QTest::newRow("unassigned") << song << u(U"a\u0378b") << QStringList{run(1, 1, box)};
    QTest::newRow("beyond every face") << song << u(U"\U000F0000") << QStringList{run(0, 2, box)};
    QTest::newRow("joiners and blanks show nothing")
        << song << u(U"a\u200D\u200B\u00AD\u2003b") << QStringList();
    // The Song face maps these to empty glyphs: a Song design draws the CJK
    // forms, a serif face the letters; the sans faces keep their own.
    QTest::newRow("empty glyphs of the Song face")
        << song << u(U"lǘ ńg ⅲ︵") << QStringList{run(3, 1, "DejaVu Serif"), run(6, 2, "BabelStone Han")};
    QTest::newRow("CJK forms and Greek the Song face lacks")
        << song << u(U"⺀⼀ㆠ︐ά") << QStringList{run(0, 4, "BabelStone Han"), run(4, 1, "DejaVu Serif")};
    QTest::newRow("sans face keeps its fallback for them")
        << QStringLiteral("黑体") << u(U"ńⅲ⺀ά") << QStringList();
    // The sans mapping draws ideographs in its own CJK face as it always did.
    QTest::newRow("sans face keeps its ideographs") << QStringLiteral("Default") << u(U"镕\U00020023")
                                                    << QStringList{run(1, 2, "HanaMinB")};
    QTest::newRow("face that has emoji of its own")
        << QStringLiteral("Default") << u(U"\U0001F600") << QStringList{run(0, 2, emoji)};
}

// A run's face is an index into families(), resolved to a name here so that rows need not know the
// order of the list. Comparing whole lists also catches surplus, missing or reordered runs.
void TestFontFallback::runs()
{
    QFETCH(QString, faceName);
    QFETCH(QString, text);
    QFETCH(QStringList, runs);
    const FontFallback fallback(faceName);
    QStringList found;
    for (const FontFallback::Run &run : fallback.runs(text))
        found.append(QStringLiteral("%1+%2 %3").arg(run.start).arg(run.length).arg(fallback.families().at(run.face)));
    QCOMPARE(found, runs);
}

void TestFontFallback::coverageIsCachedPerFamily()
{
    const auto first = familyCoverage(QStringLiteral("AR PL SungtiL GB"));
    // Compares addresses, not contents: a second lookup must return the same object.
    QCOMPARE(familyCoverage(QStringLiteral("AR PL SungtiL GB")).get(), first.get());
    QVERIFY(first->contains(U'中'));
    QVERIFY(!first->contains(U'镕'));
    QVERIFY(familyCoverage(QStringLiteral("No Such Face 42"))->isEmpty());
    // The Song face lacks this character but an installed face has it, which separates it from
    // characters that end in the missing-glyph box.
    QVERIFY(installedCoverage()->contains(U'镕'));
}

QTEST_MAIN(TestFontFallback)
#include "tst_fontfallback.moc"
