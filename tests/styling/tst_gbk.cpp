/*
 * Checks how text is measured and cut by its length in GBK bytes. ASCII, the euro sign and a
 * character GBK cannot encode count one byte; a Chinese character or a surrogate pair counts two.
 * The _data functions fill rows that byteLength() and cut() fetch by column name. cut() also
 * measures its result with gbkByteLength(), so the two functions have to agree on every width. The
 * tests work on plain strings and need no application object.
 */
#include "styling/gbk.h"

#include <QTest>

using namespace parvenor;

class TestGbk : public QObject
{
    Q_OBJECT

private slots:
    void byteLength_data();
    void byteLength();
    void cut_data();
    void cut();
    void longText();
};

static const QString emoji = QString::fromUtf16(u"\U0001F600"); // a surrogate pair
// The first half of the pair above, alone. A QString can hold such a unit, and it has to be
// counted without its partner.
static const QString loneHigh = QString(QChar(0xD83D));

void TestGbk::byteLength_data()
{
    QTest::addColumn<QString>("text");
    // Each value below is wrapped in qsizetype() because the type put in a row has to match its
    // column; a plain int would stop the test when the row is built.
    QTest::addColumn<qsizetype>("bytes");

    QTest::newRow("empty") << QString() << qsizetype(0);
    QTest::newRow("ascii") << "Hello, world" << qsizetype(12);
    QTest::newRow("controls") << "\t\r\n" << qsizetype(3);
    // Built from a QChar because a C string literal would end at the NUL and give an empty text.
    QTest::newRow("nul") << QString(QChar(0)) << qsizetype(1);
    QTest::newRow("chinese") << "宋体" << qsizetype(4);
    QTest::newRow("mixed") << "a宋b体c" << qsizetype(7);
    QTest::newRow("chinese punctuation") << "，。" << qsizetype(4);
    QTest::newRow("ideographic space") << "\u3000" << qsizetype(2);
    QTest::newRow("full-width digit") << "\uff10" << qsizetype(2);
    QTest::newRow("latin letter in GBK") << "\u00e9" << qsizetype(2);
    QTest::newRow("euro is one byte") << "\u20ac" << qsizetype(1);
    QTest::newRow("euro among chinese") << "价\u20ac5" << qsizetype(4);
    // From here to the private use row, GBK has no code for the character, and each one counts as
    // a single byte.
    QTest::newRow("U+0080 unencodable") << "\u0080" << qsizetype(1);
    QTest::newRow("no-break space unencodable") << "\u00a0" << qsizetype(1);
    QTest::newRow("arabic unencodable") << "\u0663" << qsizetype(1);
    QTest::newRow("private use unencodable") << "\ue000" << qsizetype(1);
    QTest::newRow("surrogate pair") << emoji << qsizetype(2);
    QTest::newRow("pair among text") << "a" + emoji + "宋" << qsizetype(5);
    QTest::newRow("lone high surrogate") << loneHigh << qsizetype(1);
    // The unpaired half must not take the letter after it as its partner: 1 + 1 = 2 bytes.
    QTest::newRow("lone high then ascii") << loneHigh + "a" << qsizetype(2);
    QTest::newRow("lone low surrogate") << QString(QChar(0xDE00)) << qsizetype(1);
    QTest::newRow("last BMP code point") << QString(QChar(0xFFFF)) << qsizetype(1);
}

void TestGbk::byteLength()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, bytes);

    QCOMPARE(gbkByteLength(text), bytes);
}

void TestGbk::cut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("maxBytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("fits") << "abc" << qsizetype(10) << "abc";
    QTest::newRow("exact") << "abc" << qsizetype(3) << "abc";
    QTest::newRow("ascii cut") << "abcdef" << qsizetype(4) << "abcd";
    QTest::newRow("zero") << "abc" << qsizetype(0) << "";
    QTest::newRow("negative") << "abc" << qsizetype(-1) << "";
    QTest::newRow("empty") << "" << qsizetype(5) << "";
    QTest::newRow("chinese at boundary") << "宋体字" << qsizetype(4) << "宋体";
    // Two characters take 4 bytes and the third would end at 6, past the limit of 5, so one byte
    // stays unused.
    QTest::newRow("chinese straddles") << "宋体字" << qsizetype(5) << "宋体";
    QTest::newRow("odd start straddles") << "a宋体" << qsizetype(4) << "a宋";
    QTest::newRow("first char too wide") << "宋" << qsizetype(1) << "";
    QTest::newRow("euro fits in one") << "\u20ac宋" << qsizetype(2) << "\u20ac";
    QTest::newRow("unencodable fits in one") << "\u0663宋" << qsizetype(2) << "\u0663";
    // The pair needs 2 bytes. With room for 1 it is dropped whole, and the "a" behind it is not
    // moved up, although it would fit.
    QTest::newRow("pair not split") << emoji + "a" << qsizetype(1) << "";
    QTest::newRow("pair whole") << emoji + "a" << qsizetype(2) << emoji;
    QTest::newRow("pair after odd start") << "a" + emoji << qsizetype(2) << "a";
    QTest::newRow("lone surrogate") << loneHigh + "a" << qsizetype(1) << loneHigh;

    const QString song = QStringLiteral("宋");
    QTest::newRow("31-byte name exact") << "a" + song.repeated(15) << qsizetype(31) << "a" + song.repeated(15);
    // 31 is odd: 15 characters take 30 bytes and a 16th would need 32. With an "a" in front, as in
    // the rows around this one, 1 + 15 * 2 fills the limit exactly.
    QTest::newRow("31-byte name, all chinese") << song.repeated(16) << qsizetype(31) << song.repeated(15);
    QTest::newRow("31-byte name, longer") << "a" + song.repeated(16) << qsizetype(31) << "a" + song.repeated(15);
    QTest::newRow("31-byte ascii name") << QString(40, u'x') << qsizetype(31) << QString(31, u'x');

    const QString zhong = QStringLiteral("中");
    QTest::newRow("4096-byte line, chinese") << zhong.repeated(3000) << qsizetype(4096) << zhong.repeated(2048);
    // The text has 1 + 2048 * 2 = 4097 bytes. Dropping the last character leaves 4095, not 4096.
    QTest::newRow("4096-byte line, straddles") << "a" + zhong.repeated(2048) << qsizetype(4096)
                                               << "a" + zhong.repeated(2047);
    QTest::newRow("4096-byte line, ascii then chinese") << QString(4096, u'a') + zhong << qsizetype(4096)
                                                        << QString(4096, u'a');
}

void TestGbk::cut()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, maxBytes);
    QFETCH(QString, expected);

    const QString result = cutToGbkBytes(text, maxBytes);
    QCOMPARE(result, expected);
    // A negative limit gives an empty result of 0 bytes, which is more than -1, so the bound is
    // raised to 0 first.
    QVERIFY(gbkByteLength(result) <= qMax(maxBytes, qsizetype(0)));
}

// A 10 MiB paste is measured and cut in one pass; the cut lands on a whole
// character deep inside the text.
void TestGbk::longText()
{
    const QString unit = QStringLiteral("ab中文") + emoji + QStringLiteral("\u20ac");
    // 2 + 4 + 2 + 1 = 9 bytes in 7 UTF-16 units
    const qsizetype repeats = 10 * 1024 * 1024 / 9;
    // The division rounds down to 1,165,084 repeats, 10,485,756 bytes, 4 short of 10 MiB. The
    // checks below therefore count in repeats.
    const QString text = unit.repeated(repeats);

    QCOMPARE(gbkByteLength(text), repeats * 9);
    // The last pair would end one byte past the limit.
    const QString cut = cutToGbkBytes(text, repeats * 9 - 2);
    // The last unit has 7 bytes left: "ab中文" takes 6 and the pair would end at 8. That leaves 4
    // UTF-16 units, or 6 bytes, of it.
    QCOMPARE(cut.size(), (repeats - 1) * 7 + 4);
    QCOMPARE(gbkByteLength(cut), (repeats - 1) * 9 + 6);
}

QTEST_APPLESS_MAIN(TestGbk)
#include "tst_gbk.moc"
