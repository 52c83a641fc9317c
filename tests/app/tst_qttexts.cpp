/*
 * Checks that the editing menus of the main window's text boxes come out in Chinese while its
 * message boxes keep an "OK" button, although the system locale is not Chinese. The translator is
 * loaded and installed once, before any window exists, and then serves every row. Each row gets a
 * fresh window, reaches its box by object name and compares the texts with fixed lists.
 */
#include "app/qttexts.h"
#include "app/tform1.h"
#include "styling/richedit.h"

#include "common/messageboxwatcher.h"
#include "common/workingfolder.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

// Qt's own texts in the Chinese window, under a locale that is not Chinese.
class TestQtTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void contextMenusAreChinese_data();
    void contextMenusAreChinese();
    void messageBoxesKeepTheirOkButton_data();
    void messageBoxesKeepTheirOkButton();

private:
    // Installing a translator does not hand over ownership, so it is a member and outlives each
    // row's window.
    parvenor::ChineseQtTexts m_texts;
    TForm1 *form = nullptr;
};

void TestQtTexts::initTestCase()
{
    QCOMPARE(QLocale::system().language(), QLocale::C); // the test runs with LANG=C.UTF-8
    // A skip here, before the first test, skips all the tests.
    if (!m_texts.load())
        QSKIP("Qt's translations are not installed (Debian package qt6-translations-l10n)");
    QCoreApplication::installTranslator(&m_texts);
}

void TestQtTexts::init()
{
    form = new TForm1;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
}

void TestQtTexts::cleanup()
{
    delete form;
}

void TestQtTexts::contextMenusAreChinese_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("editor") << "MemoText";
    QTest::newRow("edit box") << "EditBianJu";
    QTest::newRow("editable combo box") << "ComboBoxFont";
    QTest::newRow("version box") << "EditVer";
}

// The menus each box opens on a right click, without their mnemonics and
// shortcuts.
void TestQtTexts::contextMenusAreChinese()
{
    QFETCH(QString, name);
    QWidget *control = form->findChild<QWidget *>(name);
    QVERIFY(control);
    std::unique_ptr<QMenu> menu;
    // A combo box has no such menu itself; its inner line edit supplies it. The caller owns the
    // menu, hence the unique_ptr.
    if (auto *editor = qobject_cast<QTextEdit *>(control))
        menu.reset(editor->createStandardContextMenu());
    else if (auto *box = qobject_cast<QComboBox *>(control))
        menu.reset(box->lineEdit()->createStandardContextMenu());
    else
        menu.reset(qobject_cast<QLineEdit *>(control)->createStandardContextMenu());
    QVERIFY(menu);
    // Strips a bracketed mnemonic whole, then a bare ampersand, then a tab and what follows:
    // "复制(&C)\tCtrl+C" becomes "复制".
    static const QRegularExpression decoration(QStringLiteral(R"(\(&.\)|&|\t.*$)"));
    QStringList texts;
    for (const QAction *action : menu->actions())
        if (!action->isSeparator())
            texts.append(action->text().remove(decoration));
    QCOMPARE(texts, (QStringList{"撤消", "重做", "剪切", "复制", "粘贴", "删除", "全选"}));
}

void TestQtTexts::messageBoxesKeepTheirOkButton_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::newRow("message") << "ComboBoxFont" << "字体类型不能为空.";
    QTest::newRow("error") << "EditFontSize" << "'' is not a valid integer value.";
}

// The window's message boxes keep their one "OK" while every other standard
// text is Chinese.
void TestQtTexts::messageBoxesKeepTheirOkButton()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    TemporaryWorkingFolder folder;
    QVERIFY(folder.isCurrent());
    MessageBoxWatcher boxes;
    auto *combo = form->findChild<QComboBox *>(box);
    QVERIFY(combo);
    combo->lineEdit()->setFocus();
    combo->lineEdit()->selectAll();
    QTest::keyClick(combo->lineEdit(), Qt::Key_Delete);
    // An emptied font box is reported only once a picture is asked for; the size row expects its
    // error from the deletion alone, so it needs no click.
    if (box == QLatin1String("ComboBoxFont"))
        QTest::mouseClick(form->Button1, Qt::LeftButton);
    // Retries, since the box may be recorded after the events above return.
    QTRY_COMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].text, text);
    QCOMPARE(boxes.shown[0].buttons, QStringList{"OK"});
}

QTEST_MAIN(TestQtTexts)
#include "tst_qttexts.moc"
