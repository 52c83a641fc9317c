/*
 * Runs the program's real window with a Chinese translator installed while the system locale is C,
 * and compares what a user would read: context menus, message boxes and file errors. The
 * translator is loaded and installed once, before the first window exists, and stays in place for
 * the whole run. Each data row then gets a new window, so a box emptied by one row can't affect
 * the next. Error texts are checked twice, first straight from the functions that build them and
 * then through a click that fails.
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

#include "platform/error.h"
#include "platform/systemtexts.h"

#include <cerrno>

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
    void systemTextsAreChinese_data();
    void systemTextsAreChinese();
    void fileErrorInTheWindowIsChinese();

private:
    // installTranslator() doesn't take ownership, so the translator is a member and outlives every
    // window the tests build.
    parvenor::ChineseQtTexts m_texts;
    TForm1 *form = nullptr;
};

void TestQtTexts::initTestCase()
{
    QCOMPARE(QLocale::system().language(), QLocale::C); // the test runs with LANG=C.UTF-8
    // A skip here skips every test of the class, since without the translations no expected text
    // could match.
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
    // The caller owns a menu from createStandardContextMenu(). It is only built, never popped up,
    // so no menu loop holds up the test.
    std::unique_ptr<QMenu> menu;
    if (auto *editor = qobject_cast<QTextEdit *>(control))
        menu.reset(editor->createStandardContextMenu());
    else if (auto *box = qobject_cast<QComboBox *>(control))
        menu.reset(box->lineEdit()->createStandardContextMenu());
    else
        menu.reset(qobject_cast<QLineEdit *>(control)->createStandardContextMenu());
    QVERIFY(menu);
    // Strips a bracketed mnemonic, a bare "&", and a tab with the shortcut after it:
    // "撤消(&U)\tCtrl+Z" becomes "撤消".
    static const QRegularExpression decoration(QStringLiteral(R"(\(&.\)|&|\t.*$)"));
    QStringList texts;
    for (const QAction *action : menu->actions())
        if (!action->isSeparator())
            texts.append(action->text().remove(decoration));
    // The whole list is compared, so a missing, extra or reordered entry fails too.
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
    // The click works on files in the current folder, so the test moves to a temporary one first.
    TemporaryWorkingFolder folder;
    QVERIFY(folder.isCurrent());
    // Must exist before the key press, because emptying the box can be enough to raise the
    // message.
    MessageBoxWatcher boxes;
    auto *combo = form->findChild<QComboBox *>(box);
    QVERIFY(combo);
    combo->lineEdit()->setFocus();
    combo->lineEdit()->selectAll();
    QTest::keyClick(combo->lineEdit(), Qt::Key_Delete);
    // An empty font name is reported only on the click; the font size row gets its message from
    // the deletion alone.
    if (box == QLatin1String("ComboBoxFont"))
        QTest::mouseClick(form->Button1, Qt::LeftButton);
    QTRY_COMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].text, text);
    QCOMPARE(boxes.shown[0].buttons, QStringList{"OK"});
}

void TestQtTexts::systemTextsAreChinese_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    // Qt translates the first three itself; the C library speaks the locale's
    // language, here English, for the others.
    QTest::newRow("ENOENT") << ENOENT << "没有那个文件或目录";
    QTest::newRow("EACCES") << EACCES << "权限不够";
    QTest::newRow("ENOSPC") << ENOSPC << "设备上没有空间";
    QTest::newRow("EISDIR") << EISDIR << "是一个目录";
    QTest::newRow("EPERM") << EPERM << "不允许的操作";
    QTest::newRow("EROFS") << EROFS << "只读文件系统";
    QTest::newRow("ENOTDIR") << ENOTDIR << "不是目录";
    QTest::newRow("EDQUOT") << EDQUOT << "超出磁盘配额";
    QTest::newRow("EFBIG") << EFBIG << "文件过大";
    QTest::newRow("EIO") << EIO << "输入/输出错误";
    QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << "文件名过长";
    QTest::newRow("ELOOP") << ELOOP << "符号链接的层数过多";
}

// Every file error quotes the system's text in Chinese, as the window's own.
void TestQtTexts::systemTextsAreChinese()
{
    QFETCH(int, number);
    QFETCH(QString, text);
    QCOMPARE(parvenor::systemText(number), text);
    // qt_error_string() may still be English here, as for EISDIR, yet the finished message must
    // end in "是一个目录". So the replacement has to happen while the error is built.
    const parvenor::Error created = parvenor::cannotCreateFile(QStringLiteral("/x/temp.bmp"), qt_error_string(number));
    QCOMPARE(created.message(), QStringLiteral("Cannot create file \"/x/temp.bmp\". ") + text);
    const parvenor::Error opened = parvenor::cannotOpenFile(QStringLiteral("/x/temp.bmp"), qt_error_string(number));
    QVERIFY2(opened.message().endsWith(QStringLiteral(". ") + text), qPrintable(opened.message()));
}

// Through the window: "temp.bmp" is a folder, which the C library describes
// in English under this locale.
void TestQtTexts::fileErrorInTheWindowIsChinese()
{
    TemporaryWorkingFolder folder;
    QVERIFY(folder.isCurrent());
    // Takes the name the click writes to. No picture type is set, so this relies on a new window
    // producing "temp.bmp".
    QVERIFY(QDir().mkdir(QStringLiteral("temp.bmp")));
    QVERIFY(QDir().mkdir(QStringLiteral("temp.bmp/inside"))); // not removed as an empty folder
    MessageBoxWatcher boxes;
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QTRY_COMPARE(boxes.texts().size(), 1);
    const QString text = boxes.texts().first();
    // Only the ending is compared: the EISDIR text from the rows above, here followed by a full
    // stop.
    QVERIFY2(text.endsWith(QStringLiteral("是一个目录.")), qPrintable(text));
}

QTEST_MAIN(TestQtTexts)
#include "tst_qttexts.moc"
