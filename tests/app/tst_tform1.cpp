/*
 * Drives the application's main window through Qt Test, sending real key and mouse events and
 * comparing what the form then shows. Qt Test runs init and cleanup around every test and every
 * data row, so each starts with a new, shown form and leaves none behind. A test with a _data twin
 * reads one row by QFETCH, usually finds the control by object name and then checks its text,
 * place, focus or accessible interface. Watchers for message boxes, opened links and cursor
 * changes, and the temporary working folder, have to be in place before the key or click that sets
 * them off.
 */
#include "app/errorhandler.h"
#include "app/skin.h"
#include "app/tform1.h"
#include "platform/product.h"
#include "styling/colorbox.h"
#include "styling/richedit.h"

#include "about/urlcatcher.h"
#include "common/messageboxwatcher.h"
#include "common/workingfolder.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest>

// Qt Test finds its tests as private slots and runs them in the order declared here. init, cleanup
// and names ending in _data are special to it, so a table must carry its test's exact name plus
// _data.
class TestTForm1 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startupDefaults_data();
    void startupDefaults();
    void controls_data();
    void controls();
    void listItems();
    void dropDownListsShowEntriesWhole_data();
    void dropDownListsShowEntriesWhole();
    void labelsLieBeneath();
    void tabOrder();
    void accessibleNames_data();
    void accessibleNames();
    void windowIsFixedAndCentred();
    void fontList();
    void statusPanels();
    void statusPanelsFillTheirPlaces_data();
    void statusPanelsFillTheirPlaces();
    void editingVersionLeavesStatus();
    void noHandlerRunsDuringCreation();
    void quitButtonClosesWindow();
    void keysPressButtons_data();
    void keysPressButtons();
    void errorBoxText_data();
    void errorBoxText();
    void errorBoxShowsInHandler();
    void longMessagesFitTheScreen_data();
    void longMessagesFitTheScreen();
    void busyCursorDuringClick_data();
    void busyCursorDuringClick();

private:
    // The search goes through all levels below the form, so a name is enough wherever the control
    // sits. An unknown name gives null, which is why table-driven tests verify the result before
    // they use it.
    QWidget *control(const QString &name) const { return form->findChild<QWidget *>(name); }
    // Owned by the fixture: made in init, deleted in cleanup and null in between.
    TForm1 *form = nullptr;
};

void TestTForm1::init()
{
    form = new TForm1;
    form->show();
    // show() only asks for the window. Frame geometry, focus and visibility are read by the tests
    // and settle once the window system has exposed it.
    QVERIFY(QTest::qWaitForWindowExposed(form));
}

void TestTForm1::cleanup()
{
    // Deleted at once rather than later, so the old window and its child controls are gone before
    // init builds the next one.
    delete form;
    form = nullptr;
}

// The four types exclude one another, so the order of the casts does not matter. The colour box is
// a combo box too and answers with its current entry. Other widgets, such as group boxes, give a
// null string.
static QString textOf(QWidget *widget)
{
    if (auto *box = qobject_cast<QComboBox *>(widget))
        return box->currentText();
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->text();
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    return QString();
}

void TestTForm1::startupDefaults_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("font") << "ComboBoxFont" << "宋体";
    QTest::newRow("size") << "EditFontSize" << "10";
    QTest::newRow("margin") << "EditBianJu" << "10";
    QTest::newRow("spacing") << "EdithangJu" << "4";
    QTest::newRow("output type") << "ComboBoxOutPicType" << "bmp";
    QTest::newRow("colour") << "ColorBoxFontcolor" << "clBlack";
    // The expected version is asked of the product itself, here and in the status row below, so a
    // new version number needs no change in this table.
    QTest::newRow("version") << "EditVer" << parvenor::productVersion();
    QTest::newRow("status 0") << "StatusPanel0" << QStringLiteral("当前版本:") + parvenor::productVersion();
    QTest::newRow("status 1") << "StatusPanel1" << "";
}

void TestTForm1::startupDefaults()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QWidget *widget = control(name);
    QVERIFY2(widget, qPrintable(name));
    QCOMPARE(textOf(widget), text);
    // These page checks do not depend on the row. They run on the untouched form each time, before
    // anything could have switched the tab.
    QCOMPARE(form->PageControl1->currentWidget(), form->TabSheet1);
    QCOMPARE(form->PageControl1->tabText(0), QStringLiteral("软件设置"));
    QCOMPARE(form->PageControl1->tabText(1), QStringLiteral("关于我们"));
}

void TestTForm1::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");

    // A row without a caption passes a null string, which controls() takes as "do not compare". An
    // empty caption given as "" would be compared.
    const auto row = [](const char *name, const char *cls, const char *parent, QRect geometry,
                        const QString &caption = QString()) {
        QTest::newRow(name) << name << cls << parent << geometry << caption;
    };
    // Places are relative to the parent named in the row. On the form the parts stack up: the
    // banner is 65 high and the tabs begin at y = 65; the status bar begins at 391 and with its 19
    // rows ends at 410, the form's height.
    row("Image1", "parvenor::ClickLabel", "Form1", {0, 0, 582, 65});
    row("PageControl1", "QTabWidget", "Form1", {0, 65, 582, 294});
    row("GroupBox1", "QGroupBox", "TabSheet1", {0, 0, 574, 267});
    row("MemoText", "parvenor::RichEdit", "GroupBox1", {2, 14, 570, 169});
    // The four style buttons abut: each is 48 wide, so they start at 3, 51, 99 and 147.
    row("Button4", "QPushButton", "GroupBox1", {3, 187, 48, 19}, "加粗");
    row("Button5", "QPushButton", "GroupBox1", {51, 187, 48, 19}, "倾斜");
    row("Button6", "QPushButton", "GroupBox1", {99, 187, 48, 19}, "下划线");
    row("Button7", "QPushButton", "GroupBox1", {147, 187, 48, 19}, "默认");
    row("ComboBoxFont", "QComboBox", "GroupBox1", {35, 210, 107, 20});
    row("EditFontSize", "QComboBox", "GroupBox1", {173, 210, 49, 20});
    row("EditBianJu", "QLineEdit", "GroupBox1", {258, 210, 29, 20});
    row("EdithangJu", "QLineEdit", "GroupBox1", {324, 210, 29, 20});
    row("ColorBoxFontcolor", "parvenor::ColorBox", "GroupBox1", {390, 208, 89, 22});
    row("ComboBoxOutPicType", "QComboBox", "GroupBox1", {34, 238, 109, 20});
    row("GroupBox2", "QGroupBox", "TabSheet2", {0, 0, 574, 267});
    row("EditVer", "QLineEdit", "GroupBox2", {120, 92, 97, 20});
    row("Button1", "QPushButton", "Form1", {327, 364, 75, 25}, "生成图像");
    row("Button2", "QPushButton", "Form1", {415, 364, 75, 25}, "检测更新");
    row("Button3", "QPushButton", "Form1", {503, 364, 75, 25}, "退出程序");
    row("StatusBar1", "QStatusBar", "Form1", {0, 391, 582, 19});
    // Labels size themselves to their captions: only their places are fixed.
    const QString headings = QStringLiteral("字体                   字号          边距       行距       颜色");
    row("Label1", "QLabel", "GroupBox1", {8, 213, -1, -1}, headings);
    row("Label2", "QLabel", "GroupBox1", {8, 242, -1, -1}, "格式");
}

void TestTForm1::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);

    QWidget *widget = control(name);
    QVERIFY2(widget, qPrintable(name));
    // The class name has to match exactly, namespace included. A cast would also accept a derived
    // class, and a plain QComboBox could not be told from the program's own ColorBox by its base.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    // Controls of the About page are shown with their page.
    if (widget->window() == form && !widget->isVisibleTo(form))
        form->PageControl1->setCurrentIndex(1);
    // A negative width is the table's mark for a label that sizes itself. Only its top left corner
    // is compared then.
    if (geometry.width() < 0)
        QCOMPARE(widget->pos(), geometry.topLeft());
    else
        QCOMPARE(widget->geometry(), geometry);
    if (!caption.isNull())
        QCOMPARE(textOf(widget), caption);
    QVERIFY(widget->isVisibleTo(form));
}

void TestTForm1::listItems()
{
    // Collects the entries in list order, so the comparisons below check the order as well as the
    // contents.
    const auto items = [](QComboBox *box) {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list.append(box->itemText(i));
        return list;
    };
    QCOMPARE(items(form->EditFontSize), QStringList({"10", "20", "30", "40", "50", "60", "70", "80"}));
    QCOMPARE(items(form->ComboBoxOutPicType), QStringList({"bmp", "jpg", "png"}));
    // The font box is included for its editing and list length only. Its entries depend on the
    // installed fonts and are looked at in fontList.
    for (QComboBox *box : {form->ComboBoxFont, form->EditFontSize, form->ComboBoxOutPicType}) {
        QVERIFY(box->isEditable());
        QCOMPARE(box->maxVisibleItems(), 8);
    }
}

void TestTForm1::dropDownListsShowEntriesWhole_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("skinned");
    QTest::addColumn<QString>("added"); // an entry wider than the screen, or none
    // Each of the four boxes gets two rows, with and without the skin. With the two wide entries
    // below that makes ten.
    for (const char *name : {"ComboBoxFont", "EditFontSize", "ColorBoxFontcolor", "ComboBoxOutPicType"}) {
        QTest::addRow("%s", name) << name << true << QString();
        QTest::addRow("%s without the skin", name) << name << false << QString();
    }
    const QString wide = QStringLiteral("Wide ") + QString(200, u'W');
    QTest::newRow("an entry wider than the screen") << "ComboBoxFont" << true << wide;
    QTest::newRow("an entry wider than the screen, colours") << "ColorBoxFontcolor" << true << wide;
}

void TestTForm1::dropDownListsShowEntriesWhole()
{
    QFETCH(QString, name);
    QFETCH(bool, skinned);
    QFETCH(QString, added);
    // The cast gives null both for a missing control and for one that is no combo box, so one
    // check covers the two.
    auto *box = qobject_cast<QComboBox *>(control(name));
    QVERIFY(box);
    // The skin is set before the list opens, so the popup is laid out under the style the row asks
    // for.
    form->SkinData1->setActive(skinned);
    if (!added.isEmpty())
        box->addItem(added);
    form->activateWindow();
    box->setFocus();
    // F4 opens the list of a QComboBox from the keyboard, whether or not its text can be edited.
    QTest::keyClick(box, Qt::Key_F4);
    QAbstractItemView *view = box->view();
    // The list may take a few turns of the event loop to appear, so this polls instead of checking
    // once.
    QTRY_VERIFY(view->isVisible());
    // The view sits inside a popup frame of its own. That frame, not the view, is what has to fit
    // the screen.
    QWidget *popup = view->window();
    const QRect screen = popup->screen()->availableGeometry();

    QVERIFY(popup->width() >= box->width());
    QVERIFY2(screen.contains(popup->frameGeometry()), qPrintable(QString("%1,%2 %3x%4").arg(popup->x()).arg(popup->y()).arg(popup->width()).arg(popup->height())));
    for (int row = 0; row < box->count(); ++row) {
        const QModelIndex entry = view->model()->index(row, 0);
        // The added entry cannot be shown whole. The popup must have grown to the full width of
        // the screen instead, and the width check below is skipped for it. With nothing added, the
        // empty string matches no entry as long as none is blank.
        if (box->itemText(row) == added) {
            QCOMPARE(popup->width(), screen.width());
            continue;
        }
        // The size hint is the width the entry wants. It is measured against the viewport because
        // a scroll bar beside a long list takes its room from there, so a popup that looks wide
        // enough might still cut entries off.
        QVERIFY2(view->sizeHintForIndex(entry).width() <= view->viewport()->width(), qPrintable(box->itemText(row)));
        if (box == form->ColorBoxFontcolor)
            QCOMPARE(view->visualRect(entry).height(), 16);
    }
    // These long names put the width check to the test, so both fonts have to be installed where
    // the tests run.
    if (box == form->ComboBoxFont) {
        QVERIFY(box->findText("DejaVu Sans Condensed") >= 0);
        QVERIFY(box->findText("DejaVu Serif Condensed") >= 0);
    }
    QCOMPARE(view->textElideMode(), Qt::ElideRight); // where the screen is too narrow
    box->hidePopup();
    form->SkinData1->setActive(true);
}

void TestTForm1::labelsLieBeneath()
{
    // Label1's blanks run beneath the boxes: the boxes are drawn above it.
    const QObjectList children = form->GroupBox1->children();
    // Sibling widgets are stacked in the order of their parent's child list, the last on top, so a
    // higher index means drawn over the label. A box outside this group would give -1 and fail the
    // check too.
    const qsizetype label = children.indexOf(form->Label1);
    for (QWidget *box : {static_cast<QWidget *>(form->ComboBoxFont), static_cast<QWidget *>(form->EditFontSize),
                         static_cast<QWidget *>(form->EditBianJu), static_cast<QWidget *>(form->EdithangJu),
                         static_cast<QWidget *>(form->ColorBoxFontcolor)})
        QVERIFY(children.indexOf(box) > label);
    // The stacking order matters only where the two overlap, so the overlap itself is checked.
    QVERIFY(form->Label1->geometry().intersects(form->EditFontSize->geometry()));
}

void TestTForm1::tabOrder()
{
    // The order is not the one on screen: the size box comes after Button6, though it stands
    // beside the font box. MemoText is in the middle of the chain, so Tab has to leave the editor
    // instead of being typed into it.
    const QStringList expected = {"ComboBoxFont", "EditBianJu", "EdithangJu", "ComboBoxOutPicType",
                                  "Button4", "Button5", "Button6", "EditFontSize", "Button7",
                                  "MemoText", "ColorBoxFontcolor", "Button1", "Button2", "Button3"};
    // The application has a focus widget only while one of its windows is active, so activation
    // comes before setFocus here and in the other keyboard tests.
    form->activateWindow();
    form->ComboBoxFont->setFocus();
    QTRY_VERIFY(form->ComboBoxFont->hasFocus());
    QStringList seen = {"ComboBoxFont"};
    for (int i = 1; i < expected.size(); ++i) {
        // Each Tab goes to whatever holds the focus now, so the walk follows the form's real chain
        // and does not jump from one expected name to the next.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focused = QApplication::focusWidget();
        while (focused && focused->objectName().isEmpty())
            focused = focused->parentWidget(); // the line edit inside a combo box
        seen.append(focused ? focused->objectName() : QString());
    }
    // The whole walk is recorded first and compared at the end. A place where no named control had
    // the focus appears as an empty name.
    QCOMPARE(seen, expected);
}

void TestTForm1::accessibleNames_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    QTest::newRow("editor") << "MemoText" << "文本" << int(QAccessible::EditableText);
    QTest::newRow("font") << "ComboBoxFont" << "字体" << int(QAccessible::ComboBox);
    QTest::newRow("size") << "EditFontSize" << "字号" << int(QAccessible::ComboBox);
    QTest::newRow("margin") << "EditBianJu" << "边距" << int(QAccessible::EditableText);
    QTest::newRow("spacing") << "EdithangJu" << "行距" << int(QAccessible::EditableText);
    QTest::newRow("colour") << "ColorBoxFontcolor" << "颜色" << int(QAccessible::ComboBox);
    QTest::newRow("output type") << "ComboBoxOutPicType" << "格式" << int(QAccessible::ComboBox);
    QTest::newRow("version") << "EditVer" << "版本" << int(QAccessible::EditableText);
    // The banner's role is left unchecked: -1 lies below the values of QAccessible roles, and the
    // test compares roles from 0 up.
    QTest::newRow("banner") << "Image1" << "Parvenor 主页" << -1;
    const char *captions[] = {"生成图像", "检测更新", "退出程序", "加粗", "倾斜", "下划线", "默认"};
    // The captions stand in the order of the button numbers: i = 0 gives Button1 with the first
    // caption, i = 3 gives Button4 with the fourth.
    for (int i = 0; i < 7; ++i)
        QTest::addRow("Button%d", i + 1) << QString("Button%1").arg(i + 1) << captions[i] << int(QAccessible::Button);
}

void TestTForm1::accessibleNames()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(int, role);
    // The fetched column is also called control and hides the method, hence the explicit this.
    QWidget *widget = this->control(control);
    QVERIFY(widget);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    if (role >= 0)
        QCOMPARE(int(accessible->role()), role);
    if (auto *box = qobject_cast<QComboBox *>(widget)) {
        // The value is the box's text, and the name stays when the text changes.
        QCOMPARE(accessible->text(QAccessible::Value), box->currentText());
        // Keeps the name and the value apart: a screen reader should hear what the box is for as
        // well as what it holds.
        QVERIFY(accessible->text(QAccessible::Name) != box->currentText());
        // Child 0 is the list. An editable box has its line edit as child 1, so it counts two
        // children and a fixed box one.
        QCOMPARE(accessible->childCount(), box->isEditable() ? 2 : 1);
        QCOMPARE(accessible->child(0)->object(), box->view());
        if (box->isEditable()) {
            QCOMPARE(accessible->child(1)->object(), box->lineEdit());
            form->activateWindow();
            box->setFocus();
            // With everything selected, the typed 20 replaces the old text. The same interface is
            // then read again, which shows that its value follows the box.
            box->lineEdit()->selectAll();
            QTest::keyClicks(box->lineEdit(), "20");
            QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("20"));
        } else {
            box->setFocus();
            // The colour box starts at clBlack, so one step down selects the next entry, clMaroon.
            QTest::keyClick(box, Qt::Key_Down);
            QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("clMaroon"));
        }
        QCOMPARE(accessible->text(QAccessible::Name), name);
        // This action is how assistive tools open the list without the mouse.
        QVERIFY(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    }
}

void TestTForm1::windowIsFixedAndCentred()
{
    QCOMPARE(form->windowTitle(), QStringLiteral("Parvenor"));
    QCOMPARE(form->size(), QSize(582, 410));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    QCOMPARE(form->minimumSize(), QSize(582, 410));
    QCOMPARE(form->maximumSize(), QSize(582, 410));
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    const QRect screen = form->screen()->availableGeometry();
    // Centred, give or take the frame the platform adds once shown.
    const QPoint offset = form->frameGeometry().center() - screen.center();
    QVERIFY2(qAbs(offset.x()) <= 2 && qAbs(offset.y()) <= 2, qPrintable(QString("%1,%2").arg(offset.x()).arg(offset.y())));
    QVERIFY(!form->windowIcon().isNull());
    // pixelSize() gives -1 for a font set in points, so this also shows that the form's font is
    // set in pixels and does not grow with the screen's resolution.
    QCOMPARE(form->font().pixelSize(), 12);
}

void TestTForm1::fontList()
{
    QStringList names;
    for (int i = 0; i < form->ComboBoxFont->count(); ++i)
        names.append(form->ComboBoxFont->itemText(i));
    // Both names are required entries, so the second font has to be present on the machine that
    // runs the tests.
    QVERIFY(names.contains("Default"));
    QVERIFY(names.contains("AR PL SungtiL GB"));
    QStringList unique = names;
    // Removing duplicates shortens the list if any name occurs twice, so equal sizes mean that
    // each name is there once.
    unique.removeDuplicates();
    QCOMPARE(unique.size(), names.size());
    // Comparing neighbours is enough to prove the order. Zero is allowed because two names may
    // differ only in case.
    for (qsizetype i = 1; i < names.size(); ++i)
        QVERIFY2(names[i - 1].compare(names[i], Qt::CaseInsensitive) <= 0, qPrintable(names[i]));
}

void TestTForm1::statusPanels()
{
    QCOMPARE(form->StatusPanel0->width(), 150);
    QCOMPARE(form->StatusPanel1->width(), 250);
    QCOMPARE(form->StatusPanel0->parentWidget(), form->StatusBar1);
}

void TestTForm1::statusPanelsFillTheirPlaces_data()
{
    QTest::addColumn<bool>("skinned");
    QTest::newRow("skinned") << true;
    QTest::newRow("without the skin") << false;
}

// Panel 0 covers x = 0 to 149 of the status bar and panel 1 x = 150 to 399,
// their frames included.
void TestTForm1::statusPanelsFillTheirPlaces()
{
    QFETCH(bool, skinned);
    form->SkinData1->setActive(skinned);
    // Gives the second panel a text too, so both are measured while in use. The events are then
    // processed because the new skin and text reach the layout only through the event loop.
    form->StatusPanel1->setText(QStringLiteral("图片生成完毕..."));
    QCoreApplication::processEvents();
    QCOMPARE(form->StatusPanel0->x(), 0);
    QCOMPARE(form->StatusPanel0->width(), 150);
    QCOMPARE(form->StatusPanel1->x(), 150);
    QCOMPARE(form->StatusPanel1->width(), 250);
    for (QLabel *panel : {form->StatusPanel0, form->StatusPanel1}) {
        QVERIFY(form->StatusBar1->rect().contains(panel->geometry()));
        // contentsRect leaves out the frame, so this shows that a line of text fits inside the
        // border and not merely inside the panel.
        QVERIFY(panel->contentsRect().height() >= panel->fontMetrics().height());
        QVERIFY(panel->contentsRect().width() >= panel->fontMetrics().horizontalAdvance(form->StatusPanel0->text()));
    }
    if (skinned) {
        // The frames' top row runs from x = 0 to 399 without a gap, and no
        // further; the left and right edges meet at 149 and 150.
        const QImage bar = form->StatusBar1->grab().toImage();
        // Positions in the picture equal widget coordinates at a device pixel ratio of 1, which
        // the pixel checks below count on.
        const int top = form->StatusPanel0->y();
        // Ten pixels from the right end lies well past the panels: on a bar 582 wide that is x =
        // 572, while the panels end at 399. It gives the bare colour of the bar in this row.
        const QRgb background = bar.pixel(bar.width() - 10, top);
        // Both directions are checked at once: x = 399 must differ from the background and x = 400
        // must equal it.
        for (int x = 0; x < bar.width(); ++x)
            QVERIFY2((bar.pixel(x, top) != background) == (x < 400), qPrintable(QString::number(x)));
        // Half way down, clear of the corners, a pixel at a panel's border belongs to its left or
        // right edge alone.
        const int middle = top + form->StatusPanel0->height() / 2;
        // Both left edges share one colour and both right edges another. As the two colours
        // differ, a panel that slid over its neighbour by one pixel would show up here.
        QCOMPARE(bar.pixel(150, middle), bar.pixel(0, middle));
        QCOMPARE(bar.pixel(149, middle), bar.pixel(399, middle));
        QVERIFY(bar.pixel(149, middle) != bar.pixel(150, middle));
    }
    form->SkinData1->setActive(true);
}

void TestTForm1::editingVersionLeavesStatus()
{
    // The version box is on the second page and can take the focus only while that page is shown.
    form->PageControl1->setCurrentIndex(1);
    form->EditVer->setFocus();
    form->EditVer->selectAll();
    QTest::keyClicks(form->EditVer, "2.0");
    QCOMPARE(form->EditVer->text(), QStringLiteral("2.0"));
    QCOMPARE(form->StatusPanel0->text(), QStringLiteral("当前版本:") + parvenor::productVersion());
}

void TestTForm1::noHandlerRunsDuringCreation()
{
    // The size box says 10 but the editor keeps its own 9 points: setting the
    // boxes' texts at creation ran no change handler.
    const parvenor::EditorFont &font = form->MemoText->textFont();
    QCOMPARE(font.height, -12);
    // Twelve pixels are nine points at 96 pixels per inch: 12 * 72 / 96 = 9. Had the size box's
    // handler run, the font would have followed its 10.
    QCOMPARE(font.size(form->ppi()), 9);
    QCOMPARE(font.name, QStringLiteral("宋体"));
    // The editor starts with the system's text colour, not with the fixed clBlack that the colour
    // box shows.
    QVERIFY(font.color == parvenor::Color::system(parvenor::SysColor::WindowText));
    QCOMPARE(font.charset, 134);
}

// Counts the close requests a window accepts.
class CloseCounter : public QObject
{
public:
    int accepted = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            accepted += event->isAccepted();
        // Returning false passes the event on to the window, which then really closes.
        return false;
    }
};

void TestTForm1::quitButtonClosesWindow()
{
    // "退出程序" closes the window the way its close button does; the last
    // window closed ends the program.
    QVERIFY(QApplication::quitOnLastWindowClosed());
    CloseCounter closes;
    form->installEventFilter(&closes);
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    // Closing only hides the form. The object lives on, so it can still be asked here and is
    // deleted in cleanup.
    QVERIFY(!form->isVisible());
    QCOMPARE(closes.accepted, 1);
    // With no visible top-level window left, the condition for ending the program is met.
    const QWindowList windows = QApplication::topLevelWindows();
    QVERIFY(std::none_of(windows.begin(), windows.end(), [](QWindow *w) { return w->isVisible(); }));
}

void TestTForm1::keysPressButtons_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("pressed"); // empty: no button

    // Key_Enter is the key on the number pad and arrives with the keypad modifier, so those rows
    // send both.
    const int keypad = Qt::KeypadModifier;
    const int ctrl = Qt::ControlModifier;
    for (const char *button : {"Button1", "Button2", "Button3", "Button4", "Button5", "Button6", "Button7"}) {
        QTest::addRow("Return on %s", button) << button << int(Qt::Key_Return) << 0 << button;
        QTest::addRow("keypad Enter on %s", button) << button << int(Qt::Key_Enter) << keypad << button;
    }
    // Ctrl+Return has to reach Button1 from wherever the focus is. Button3 and Button4 are in the
    // list because a focused button must not take the key for itself.
    for (const char *control : {"MemoText", "ComboBoxFont", "EditFontSize", "EditBianJu", "EdithangJu",
                                "ColorBoxFontcolor", "ComboBoxOutPicType", "Button4", "Button3", "EditVer"}) {
        QTest::addRow("Ctrl+Return in %s", control) << control << int(Qt::Key_Return) << ctrl << "Button1";
        QTest::addRow("Ctrl+keypad Enter in %s", control)
            << control << int(Qt::Key_Enter) << (ctrl | keypad) << "Button1";
    }
    QTest::newRow("Return in the editor breaks the paragraph")
        << "MemoText" << int(Qt::Key_Return) << 0 << "";
    // Plain Return in a box presses nothing, so the form must not have a default button that
    // answers to it.
    QTest::newRow("Return in a box") << "EditBianJu" << int(Qt::Key_Return) << 0 << "";
}

void TestTForm1::keysPressButtons()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, pressed);
    TemporaryWorkingFolder folder; // "生成图像" writes its picture here
    QVERIFY(folder.isCurrent());
    // In place before the key is sent, because pressing Button2 opens a web address.
    UrlCatcher browser;
    // A QSignalSpy cannot be copied, so the map holds shared pointers to the spies.
    QMap<QString, QSharedPointer<QSignalSpy>> clicks;
    // All seven buttons are watched, not just the expected one, so a key that also presses a
    // second button is noticed. The count below guards against a renamed button dropping out of
    // the search.
    for (QPushButton *button : form->findChildren<QPushButton *>(QRegularExpression("^Button[1-7]$")))
        clicks.insert(button->objectName(), QSharedPointer<QSignalSpy>::create(button, &QPushButton::clicked));
    QCOMPARE(clicks.size(), 7);

    QWidget *widget = control(focus);
    if (!widget->isVisibleTo(form))
        form->PageControl1->setCurrentIndex(1);
    form->activateWindow();
    widget->setFocus();
    QTRY_VERIFY(widget->hasFocus());
    const QString editorText = form->MemoText->toPlainText();
    // Sent to the widget that really has the focus, which for an editable combo box is the line
    // edit inside it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    // An empty expected name equals no button's name, so in those rows every count has to be zero.
    for (auto each = clicks.cbegin(); each != clicks.cend(); ++each)
        QCOMPARE(each.value()->count(), each.key() == pressed ? 1 : 0);
    if (pressed == QLatin1String("Button1")) {
        QCOMPARE(form->StatusPanel1->text(), QStringLiteral("图片生成完毕..."));
        QCOMPARE(form->MemoText->toPlainText(), editorText); // Ctrl+Return typed nothing
    }
    if (pressed == QLatin1String("Button2"))
        QCOMPARE(browser.opened.size(), 1);
    if (pressed == QLatin1String("Button3"))
        QVERIFY(!form->isVisible());
    // Return splits one paragraph in two, which brings the editor's starting text to three.
    if (pressed.isEmpty() && focus == QLatin1String("MemoText"))
        QCOMPARE(form->MemoText->document()->blockCount(), 3);
}

void TestTForm1::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("quotesSystemText");
    QTest::addColumn<QString>("shown");
    // The rows follow one rule: a stop is added when the last character sorts after the stop
    // itself, 0x2E. The letter e, the digit 1 and Chinese characters do; a quote at 0x22, a blank
    // at 0x20 and a line feed at 0x0A do not.
    QTest::newRow("letter gets a stop") << "'' is not a valid integer value" << false << "'' is not a valid integer value.";
    QTest::newRow("stop kept") << "Out of system resources." << false << "Out of system resources.";
    QTest::newRow("closing quote sorts before stop") << "Bad \"x\"" << false << "Bad \"x\"";
    QTest::newRow("Chinese gets a stop") << "失败" << false << "失败.";
    QTest::newRow("digit gets a stop") << "JPEG error #41" << false << "JPEG error #41.";
    QTest::newRow("blank below stop") << "text " << false << "text ";
    QTest::newRow("system line break kept") << "failed\r\n" << false << "failed\r\n";
    // Text quoted from the system may end in stops, blanks and line breaks of its own. They are
    // cut back so that exactly one stop remains: "Gone. . \t" is shown as "Gone."
    QTest::newRow("system text trimmed") << "Cannot create file \"/a\". Access is denied.\r\n" << true
                                         << "Cannot create file \"/a\". Access is denied.";
    QTest::newRow("system stops and blanks") << "Cannot open file \"/a\". Gone. . \t" << true
                                             << "Cannot open file \"/a\". Gone.";
    // An empty message has no last character to judge and stays empty.
    QTest::newRow("empty") << "" << false << "";
}

void TestTForm1::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(bool, quotesSystemText);
    QFETCH(QString, shown);
    QCOMPARE(parvenor::errorBoxText(message, quotesSystemText), shown);
}

void TestTForm1::errorBoxShowsInHandler()
{
    // The box is modal and holds up the handler until it is closed, so the watcher has to exist
    // before the error is thrown.
    MessageBoxWatcher watcher;
    parvenor::runHandler(form, [] { throw parvenor::Error(QStringLiteral("Something failed")); });
    QCOMPARE(watcher.shown.size(), 1);
    QCOMPARE(watcher.shown[0].title, QStringLiteral("Parvenor"));
    QCOMPARE(watcher.shown[0].text, QStringLiteral("Something failed."));
    QCOMPARE(watcher.shown[0].icon, QMessageBox::Critical);
    QCOMPARE(watcher.shown[0].buttons, QStringList({"OK"}));
    // An error in a handler ends that handler only; the window stays open.
    QVERIFY(form->isVisible());
}

// What a message box shows while it is up: whether it lies within the screen
// and shows its text whole, in its label or, for a text too large for that, in
// a view that wraps anywhere and scrolls.
struct MessageLook
{
    bool withinScreen = false;
    // In screen coordinates, so it can be compared with the centre of the form's frame.
    QPoint centre;
    bool inView = false;
    bool whole = false;
    bool scrolls = false;
};

// Called while the box is still up, since its widgets cannot be measured once it has closed.
static MessageLook lookOf(QMessageBox *box)
{
    QCoreApplication::processEvents(); // let the box lay itself out
    MessageLook look;
    look.withinScreen = box->screen()->availableGeometry().contains(box->frameGeometry());
    look.centre = box->frameGeometry().center();
    auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    auto *view = box->findChild<QTextEdit *>();
    // The box may have no text view, or one that is hidden. Either way the message is then in the
    // label.
    look.inView = view && view->isVisible();
    if (look.inView) {
        QTextDocument *document = view->document();
        // A text in the view counts as whole when the label is hidden, nothing runs off to the
        // side, and the lines either fit the height or can be reached with a visible scroll bar.
        look.whole = !label->isVisible() && view->toPlainText() == box->text()
                     && view->horizontalScrollBar()->maximum() == 0
                     && document->idealWidth() <= view->viewport()->width()
                     && (document->size().height() <= view->viewport()->height()
                         || view->verticalScrollBar()->isVisible());
        look.scrolls = view->verticalScrollBar()->isVisible() && view->verticalScrollBar()->maximum() > 0;
    } else {
        const QRect room = label->contentsRect();
        // These are the flags that match the label's own alignment, tabs and wrapping, so the
        // rectangle measured next is the room its text really needs.
        const int flags = int(label->alignment()) | Qt::TextExpandTabs | (label->wordWrap() ? Qt::TextWordWrap : 0);
        const QRect needed = label->fontMetrics().boundingRect(room, flags, label->text());
        look.whole = label->isVisible() && needed.width() <= room.width() && needed.height() <= room.height();
    }
    return look;
}

void TestTForm1::longMessagesFitTheScreen_data()
{
    QTest::addColumn<bool>("error"); // the size box's error box, else a plain message
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("inView");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("short error") << true << "abc" << false << false;
    // Digits without a blank give word wrapping no place to break, so even 300 of them need the
    // view. That many still fit it without scrolling, while 20,000 do not.
    QTest::newRow("20,000 digits") << true << QString(20000, u'7') << true << true;
    QTest::newRow("300 digits") << true << QString(300, u'7') << true << false;
    // These 8,000 characters could be wrapped at their blanks but would be too tall for a label,
    // so height alone also sends a text to the view.
    QTest::newRow("digits and blanks") << true << QString("1 ").repeated(4000) << true << true;
    QTest::newRow("short message") << false << "文本框内容不能为空." << false << false;
    QTest::newRow("message of 20,000 digits") << false << QString(20000, u'7') << true << true;
    QTest::newRow("message of 200 lines") << false << QString("第一行\n").repeated(200) << true << true;
    // Lines may break between Chinese characters without a blank, so this text wraps inside the
    // label.
    QTest::newRow("message of 200 Chinese characters") << false << QString(200, QChar(0x4e2d)) << false << false;
}

void TestTForm1::longMessagesFitTheScreen()
{
    QFETCH(bool, error);
    QFETCH(QString, text);
    QFETCH(bool, inView);
    QFETCH(bool, scrolls);
    MessageBoxWatcher boxes;
    QList<MessageLook> looks;
    // The looks are taken here because the box is gone by the time the paste or showMessage
    // returns.
    boxes.inspect = [&looks](QMessageBox *box) { looks.append(lookOf(box)); };
    if (error) {
        QLineEdit *size = form->EditFontSize->lineEdit();
        form->activateWindow();
        size->setFocus();
        // The paste must replace the 10 already in the box, or the error would quote both.
        size->selectAll();
        QGuiApplication::clipboard()->setText(text);
        // Pasting changes the text in a single step and so brings up a single box, however long
        // the text is.
        QTest::keyClick(size, Qt::Key_V, Qt::ControlModifier);
    } else {
        parvenor::showMessage(text);
    }
    // A text made only of digits fails as well: 300 or 20,000 of them are far beyond the range of
    // an integer.
    const QString shown = error ? "'" + text + "' is not a valid integer value." : text;
    QCOMPARE(boxes.texts(), QStringList{shown});
    QCOMPARE(boxes.shown[0].title, QStringLiteral("Parvenor"));
    QCOMPARE(boxes.shown[0].icon, error ? QMessageBox::Critical : QMessageBox::NoIcon);
    QCOMPARE(boxes.shown[0].buttons, QStringList({"OK"}));
    QCOMPARE(looks.size(), 1);
    // The error box is centred on the window, the plain message on the screen.
    if (error) {
        const QPoint offset = looks[0].centre - form->frameGeometry().center();
        QVERIFY2(qAbs(offset.x()) <= 2 && qAbs(offset.y()) <= 2, qPrintable(QString("%1,%2").arg(offset.x()).arg(offset.y())));
    } else {
        QVERIFY(boxes.shown[0].centredOnScreen);
    }
    QVERIFY(looks[0].withinScreen);
    QVERIFY(looks[0].whole);
    QCOMPARE(looks[0].inView, inView);
    QCOMPARE(looks[0].scrolls, scrolls);
}


namespace {

// Whether the cursor is busy each time the second status panel is told of a
// new picture: the click does so once the picture is written.
class BusyWhenPictureShown : public QObject
{
public:
    explicit BusyWhenPictureShown(QWidget *panel) { panel->installEventFilter(this); }
    // Gets one entry for each change, so its length tells how often a picture was reported.
    QList<bool> seen;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // QWidget sends this event to itself when its tool tip is set, which lets the filter look
        // at the cursor in the middle of the click.
        if (event->type() == QEvent::ToolTipChange) {
            // The pointer is null while no override cursor is set, so it is tested before the
            // shape is read.
            const QCursor *cursor = QGuiApplication::overrideCursor();
            seen.append(cursor && cursor->shape() == Qt::WaitCursor);
        }
        return false;
    }
};

} // namespace

void TestTForm1::busyCursorDuringClick_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("blocked"); // a folder in the place of temp.bmp
    QTest::addColumn<bool>("boxShown");
    QTest::newRow("picture made") << "中文" << false << false;
    QTest::newRow("empty text: a message") << "" << false << true;
    QTest::newRow("temp.bmp a folder: an error") << "中文" << true << true;
}

// The click shows the busy cursor while it works, and the normal one again
// before any box it shows and once it is done, whichever way it ends.
void TestTForm1::busyCursorDuringClick()
{
    QFETCH(QString, text);
    QFETCH(bool, blocked);
    QFETCH(bool, boxShown);
    TemporaryWorkingFolder folder;
    QVERIFY(folder.isCurrent());
    if (blocked) {
        QVERIFY(QDir().mkdir(QStringLiteral("temp.bmp")));
        // A folder with something in it is not removed by a plain delete, so the name stays taken
        // and the picture cannot be written.
        QVERIFY(QDir().mkdir(QStringLiteral("temp.bmp/inside")));
    }
    form->MemoText->setPlainText(text);
    MessageBoxWatcher boxes;
    QList<bool> busyUnderBox;
    // Notes for each box whether any override cursor is still set while the user would be reading
    // it.
    boxes.inspect = [&](QMessageBox *) { busyUnderBox.append(QGuiApplication::overrideCursor() != nullptr); };
    BusyWhenPictureShown shown(control(QStringLiteral("StatusPanel1")));
    QTest::mouseClick(form->Button1, Qt::LeftButton);

    // Null means that nothing is left on Qt's stack of override cursors, so every one set during
    // the click was taken off again.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    // Comparing whole lists checks the number of boxes too: one under a normal cursor, or none at
    // all.
    QCOMPARE(busyUnderBox, boxShown ? QList<bool>{false} : QList<bool>{});
    // The reverse of the line above: a finished picture is reported once under the busy cursor,
    // and a click that ends in a box reports none.
    QCOMPARE(shown.seen, boxShown ? QList<bool>{} : QList<bool>{true});
}

// Supplies main with a QApplication, which widgets need. The include after it brings in the moc
// output, because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestTForm1)
#include "tst_tform1.moc"
