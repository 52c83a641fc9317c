/*
 * Checks how text is read as a 32-bit whole number, decimal or hexadecimal. One table drives both
 * entry points: readWholeNumber() must return a value exactly for the valid rows, and
 * toWholeNumber() must return the same value for those. A second, smaller table covers the other
 * outcome of toWholeNumber(), an Error whose message quotes the text. A new rule for the syntax
 * therefore needs a row in the first table, and one in the second only if it affects the message.
 */
#include "platform/error.h"
#include "platform/wholenumber.h"

#include <QTest>

using namespace parvenor;

class TestWholeNumber : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void toWholeNumberRaises_data();
    void toWholeNumberRaises();
};

void TestWholeNumber::read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // For rows that are not valid this column is a filler 0, which read() does not compare.
    QTest::addColumn<qint32>("value");

    // Blanks and signs
    QTest::newRow("leading blanks") << " 12" << true << 12;
    QTest::newRow("many blanks, sign") << "   -5" << true << -5;
    QTest::newRow("plus") << "+7" << true << 7;
    QTest::newRow("minus zero") << "-0" << true << 0;
    QTest::newRow("tab is no blank") << "\t12" << false << 0;
    QTest::newRow("no-break space is no blank") << "\u00a012" << false << 0;
    QTest::newRow("blank after sign") << "- 5" << false << 0;
    QTest::newRow("two signs") << "+-5" << false << 0;
    QTest::newRow("sign twice") << "--5" << false << 0;
    QTest::newRow("sign alone +") << "+" << false << 0;
    QTest::newRow("sign alone -") << "-" << false << 0;

    // Decimal range
    QTest::newRow("max") << "2147483647" << true << 2147483647;
    // The minimum is written as a subtraction because 2147483648 without its sign does not fit an
    // int, and the column needs a qint32.
    QTest::newRow("min") << "-2147483648" << true << qint32(-2147483647 - 1);
    QTest::newRow("max + 1") << "2147483648" << false << 0;
    QTest::newRow("+max + 1") << "+2147483648" << false << 0;
    QTest::newRow("min - 1") << "-2147483649" << false << 0;
    QTest::newRow("far too big") << "99999999999999999999999999" << false << 0;
    // The range applies to the value and not to the number of digits, so zeros in front are
    // harmless.
    QTest::newRow("leading zeros") << "-000000000000002147483648" << true << qint32(-2147483647 - 1);

    // Hexadecimal prefixes and patterns
    QTest::newRow("$") << "$1A" << true << 0x1a;
    QTest::newRow("0x") << "0x10" << true << 16;
    QTest::newRow("x") << "x1f" << true << 31;
    QTest::newRow("X") << "X1F" << true << 31;
    QTest::newRow("0X mixed case") << "0X1f" << true << 31;
    QTest::newRow("blanks, sign, hex") << "  +$10" << true << 16;
    QTest::newRow("minus hex") << "-$10" << true << -16;
    // Hexadecimal digits give the 32-bit pattern, not a magnitude: $FFFFFFFF is -1, and a minus
    // sign then negates that to 1.
    QTest::newRow("all ones") << "$FFFFFFFF" << true << -1;
    QTest::newRow("minus all ones") << "-$FFFFFFFF" << true << 1;
    QTest::newRow("top bit") << "$80000000" << true << qint32(-2147483647 - 1);
    // Negating the lowest value wraps round to itself in 32 bits, so the sign changes nothing
    // here.
    QTest::newRow("minus top bit") << "-$80000000" << true << qint32(-2147483647 - 1);
    QTest::newRow("max pattern") << "0x7FFFFFFF" << true << 2147483647;
    // Nine significant digits need more than 32 bits and are refused, while the nine digits of
    // $000000010 hold only two that count.
    QTest::newRow("nine digits") << "$100000000" << false << 0;
    QTest::newRow("leading zeros don't count") << "$000000010" << true << 16;
    QTest::newRow("many zeros") << "$00000000000000000" << true << 0;
    QTest::newRow("$ alone") << "$" << false << 0;
    QTest::newRow("0x alone") << "0x" << false << 0;
    QTest::newRow("x alone") << "x" << false << 0;
    QTest::newRow("sign inside hex") << "0x-1" << false << 0;
    QTest::newRow("two prefixes") << "$0x1" << false << 0;
    QTest::newRow("zero before 0x") << "00x1" << false << 0;
    QTest::newRow("not a hex digit") << "$1G" << false << 0;
    QTest::newRow("hex without prefix") << "1F" << false << 0;

    // Nothing may follow; nothing else counts as a digit
    QTest::newRow("zero") << "0" << true << 0;
    QTest::newRow("trailing blank") << "12 " << false << 0;
    QTest::newRow("inner blank") << "1 2" << false << 0;
    QTest::newRow("hex trailing blank") << "$10 " << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("blank") << " " << false << 0;
    QTest::newRow("exponent") << "1e3" << false << 0;
    QTest::newRow("fraction") << "1.0" << false << 0;
    QTest::newRow("arabic-indic digit") << "\u0663" << false << 0;
    QTest::newRow("full-width digits") << "\uff11\uff12" << false << 0;
    QTest::newRow("full-width hex digit") << "$\uff21" << false << 0;
    // The explicit length of 3 keeps the NUL in the string; without it the text would end after
    // "12" and be valid.
    QTest::newRow("trailing NUL") << QString::fromUtf16(u"12\0", 3) << false << 0;
}

void TestWholeNumber::read()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint32, value);

    const std::optional<qint32> result = readWholeNumber(text);
    // This comes first because a mismatch ends the test here, before an empty optional could be
    // dereferenced below.
    QCOMPARE(result.has_value(), valid);
    if (valid) {
        QCOMPARE(*result, value);
        QCOMPARE(toWholeNumber(text), value);
    }
}

void TestWholeNumber::toWholeNumberRaises_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty") << "" << "'' is not a valid integer value";
    QTest::newRow("word") << "abc" << "'abc' is not a valid integer value";
    // The trailing blank makes this text invalid, and the message must show it untrimmed.
    QTest::newRow("blanks kept") << " 12 " << "' 12 ' is not a valid integer value";
    QTest::newRow("too big") << "2147483648" << "'2147483648' is not a valid integer value";
    // Text that looks like an argument marker must come through the building of the message
    // unchanged.
    QTest::newRow("placeholder in text") << "%1" << "'%1' is not a valid integer value";
    QTest::newRow("chinese") << "十二" << "'十二' is not a valid integer value";
}

void TestWholeNumber::toWholeNumberRaises()
{
    QFETCH(QString, text);
    QFETCH(QString, message);

    try {
        toWholeNumber(text);
        // Reached only when nothing was thrown. An exception of another type would not be caught
        // below either.
        QFAIL("no error raised");
    } catch (const Error &error) {
        QCOMPARE(error.message(), message);
        QVERIFY(!error.quotesSystemText());
    }
}

QTEST_APPLESS_MAIN(TestWholeNumber)
#include "tst_wholenumber.moc"
