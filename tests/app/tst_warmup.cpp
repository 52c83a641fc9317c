#include "app/tform1.h"
#include "styling/richedit.h"

#include "common/workingfolder.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// The window makes its drawing threads ready while it is idle: what they drew
// then must not show in any picture.
class TestWarmUp : public QObject
{
    Q_OBJECT

private slots:
    void clickAfterWarmUpMatchesFreshWindow_data();
    void clickAfterWarmUpMatchesFreshWindow();
    void typingHoldsTheWarmUpBack();
};

namespace {

struct Settings
{
    QString text;
    QString face = QStringLiteral("宋体");
    QString size = QStringLiteral("10");
    parvenor::FontStyles style;
    QString type = QStringLiteral("bmp");
};

// paragraphs lines, each a few times the one given: wrapped by the editor,
// enough lines to be drawn on several threads.
QString paragraphs(const QString &line, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out.append(line.repeated(1 + i % 4));
    return out.join(u'\n');
}

void enter(TForm1 &form, const Settings &s)
{
    form.MemoText->setPlainText(s.text);
    form.MemoText->setFontStyle(s.style);
    form.ComboBoxFont->setEditText(s.face);
    form.EditFontSize->setEditText(s.size);
    form.ComboBoxOutPicType->setEditText(s.type);
}

QByteArray click(TForm1 &form, const QString &type)
{
    const QString name = QStringLiteral("temp.") + type;
    QFile::remove(name);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

Q_DECLARE_METATYPE(Settings)

void TestWarmUp::clickAfterWarmUpMatchesFreshWindow_data()
{
    QTest::addColumn<Settings>("warmedFor");
    QTest::addColumn<Settings>("clicked");

    const QString chinese = QStringLiteral("中国人民万岁，春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。");
    // Emoji, characters the Song face lacks and that fall back to other
    // faces, a script no face has (a box), marks stacked on their bases.
    const QString mixed = QStringLiteral("😀👍🏽 ǺǼṸ⌠⌡ שלום مرحبا नमस्ते ߒߞߏ꧁ 𠀀 ẹ́̂ ä̱̃ ") + chinese.left(8);
    Settings song;
    song.text = paragraphs(chinese, 60);
    Settings fallbacks;
    fallbacks.text = paragraphs(mixed, 50);
    Settings bold = fallbacks;
    bold.face = QStringLiteral("DejaVu Sans");
    bold.size = QStringLiteral("14");
    bold.style = parvenor::FontStyle::Bold | parvenor::FontStyle::Italic | parvenor::FontStyle::Underline;
    bold.type = QStringLiteral("png");
    Settings large = fallbacks;
    large.face = QStringLiteral("Default");
    large.size = QStringLiteral("50");

    QTest::newRow("Chinese") << song << song;
    QTest::newRow("emoji and fallback faces") << fallbacks << fallbacks;
    QTest::newRow("another face, styled, as png") << bold << bold;
    QTest::newRow("large glyphs") << large << large;
    // Warmed for one text and face, then clicked for another at once.
    QTest::newRow("warmed for other settings") << fallbacks << bold;
    QTest::newRow("warmed for a larger size") << large << fallbacks;
}

// The same settings clicked in a new window at once, before any idle work,
// and in another new window after its threads were made ready for the
// settings warmedFor: the files are the same, byte for byte.
void TestWarmUp::clickAfterWarmUpMatchesFreshWindow()
{
    QFETCH(Settings, warmedFor);
    QFETCH(Settings, clicked);
    TemporaryWorkingFolder folder;
    QVERIFY(folder.isCurrent());

    QByteArray fresh;
    {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        enter(form, clicked);
        QVERIFY(form.warmingUp());
        fresh = click(form, clicked.type);
        QVERIFY(!form.warmingUp());
    }
    QVERIFY(!fresh.isEmpty());

    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    enter(form, warmedFor);
    QTRY_VERIFY_WITH_TIMEOUT(!form.warmingUp(), 30000);
    if (warmedFor.text != clicked.text || warmedFor.style != clicked.style) {
        enter(form, clicked);
        QVERIFY(form.warmingUp());
    } else {
        enter(form, clicked);
        QTRY_VERIFY_WITH_TIMEOUT(!form.warmingUp(), 30000);
    }
    const QByteArray warmed = click(form, clicked.type);
    QVERIFY(warmed == fresh);
}

// Keys pressed one after another keep the work from starting; once they
// stop, it runs and ends.
void TestWarmUp::typingHoldsTheWarmUpBack()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.MemoText->setPlainText(paragraphs(QStringLiteral("中国人民万岁，春眠不觉晓。"), 40));
    form.MemoText->setFocus();
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(form.MemoText, Qt::Key_Right);
        QTest::qWait(100);
        QVERIFY(form.warmingUp());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!form.warmingUp(), 30000);
}

QTEST_MAIN(TestWarmUp)
#include "tst_warmup.moc"
