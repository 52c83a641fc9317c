#include "app/errorhandler.h"
#include "app/skin.h"
#include "app/tform1.h"
#include "platform/fontmapping.h"
#include "styling/colorbox.h"
#include "styling/richedit.h"

#include "common/colourscheme.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using parvenor::SkinData;

namespace {

template<typename Control>
Control *place(Control *control, int left, int top, int width, int height)
{
    control->setGeometry(left, top, width, height);
    return control;
}

QComboBox *editableBox(QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setEditable(true);
    box->addItems({"宋体", "Default", "DejaVu Sans", "DejaVu Serif"});
    return box;
}

// One control of each kind the windows use, at the main window's sizes and in
// its font. The window itself holds the focus, so no caret blinks in a grab.
class Fixture : public QWidget
{
public:
    Fixture()
    {
        setFont(parvenor::makeFont(QStringLiteral("宋体"), -12, {}));
        setFocusPolicy(Qt::StrongFocus);
        resize(420, 340);
        smallButton = place(new QPushButton(QStringLiteral("下划线"), this), 4, 4, 48, 19);
        button = place(new QPushButton(QStringLiteral("生成图像"), this), 56, 4, 75, 25);
        edit = place(new QLineEdit(QStringLiteral("10"), this), 136, 4, 29, 20);
        fontBox = place(editableBox(this), 170, 4, 107, 20);
        colorBox = place(new parvenor::ColorBox(this), 282, 2, 89, 22);
        editor = place(new parvenor::RichEdit(96, this), 4, 40, 200, 110);
        tabs = place(new QTabWidget(this), 210, 40, 200, 110);
        tabs->addTab(new QWidget, QStringLiteral("软件设置"));
        tabs->addTab(new QWidget, QStringLiteral("关于我们"));
        group = place(new QGroupBox(this), 4, 160, 200, 60);
        titledGroup = place(new QGroupBox(QStringLiteral("公益推荐"), this), 210, 160, 200, 60);
        statusBar = place(new QStatusBar(this), 0, 321, 420, 19);
        statusBar->setSizeGripEnabled(false);
        for (int width : {150, 250}) {
            auto *panel = new QLabel(QStringLiteral("当前版本:1.0.20100128"), statusBar);
            panel->setFixedWidth(width);
            statusBar->addWidget(panel);
        }
    }

    // The part of the fixture a row names; the drop-down list is opened first.
    QWidget *control(const QString &name)
    {
        if (name == QLatin1String("drop-down list")) {
            fontBox->showPopup();
            return fontBox->view();
        }
        const QHash<QString, QWidget *> controls = {
            {"small button", smallButton},
            {"button", button},
            {"edit box", edit},
            {"editable combo box", fontBox},
            {"colour box", colorBox},
            {"rich-text box", editor},
            {"vertical scroll bar", editor->verticalScrollBar()},
            {"horizontal scroll bar", editor->horizontalScrollBar()},
            {"tabs", tabs->tabBar()},
            {"tab pane", tabs},
            {"group box", group},
            {"titled group box", titledGroup},
            {"status bar", statusBar},
        };
        return controls.value(name);
    }

    QPushButton *smallButton;
    QPushButton *button;
    QLineEdit *edit;
    QComboBox *fontBox;
    parvenor::ColorBox *colorBox;
    parvenor::RichEdit *editor;
    QTabWidget *tabs;
    QGroupBox *group;
    QGroupBox *titledGroup;
    QStatusBar *statusBar;
};

QImage picture(QWidget *widget)
{
    return widget->grab().toImage();
}

// Shown away from the pointer, so that no control is drawn hovered.
void showAndSettle(QWidget *window)
{
    QCursor::setPos(0, 0);
    window->move(100, 100);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->setFocus();
    QCoreApplication::processEvents();
}

// Opens a message box as the generator's messages do and returns a picture of
// its OK button, taken while the box is up.
QImage messageBoxButton()
{
    QImage shot;
    QTimer::singleShot(0, [&shot] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        QAbstractButton *ok = box->button(QMessageBox::Ok);
        shot = picture(ok);
        ok->click();
    });
    QMessageBox::information(nullptr, QStringLiteral("Parvenor"), QStringLiteral("请输入要生成图片的文字！"));
    return shot;
}

QString writeFile(const QTemporaryDir &dir, const char *name, const QByteArray &contents)
{
    const QString path = dir.filePath(QLatin1String(name));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(contents);
    return path;
}

} // namespace

class TestSkin : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void sheetAndPicturesLoad();
    void everyKindIsSkinnedAndRestored_data();
    void everyKindIsSkinnedAndRestored();
    void taggedControlStaysStandard_data();
    void taggedControlStaysStandard();
    void untaggingSkinsAgain();
    void laterWindowsAreSkinned();
    void ownFontAndColourOutlastTheSkin();
    void unreadableSkinChangesNothing_data();
    void unreadableSkinChangesNothing();
    void mainWindowIsSkinned();
    void textsFitTheMainWindowsControls();
    void windowLooksTheSameUnderEveryScheme_data();
    void windowLooksTheSameUnderEveryScheme();
    void textsStandOutUnderEveryScheme_data();
    void textsStandOutUnderEveryScheme();
    void longMessageStandsOut_data();
    void longMessageStandsOut();
    void linksKeepTheirColours_data();
    void linksKeepTheirColours();
    void taggedControlFollowsTheScheme_data();
    void taggedControlFollowsTheScheme();
};

void TestSkin::cleanup()
{
    // Each test leaves the application without a skin.
    QVERIFY(qApp->styleSheet().isEmpty());
}

void TestSkin::sheetAndPicturesLoad()
{
    SkinData skin;
    QVERIFY(skin.isActive());
    QVERIFY(!skin.styleSheet().trimmed().isEmpty());
    QCOMPARE(qApp->styleSheet(), skin.styleSheet());
    // Every picture the sheet names is stored with it.
    static const QRegularExpression url(QStringLiteral(R"(url\(([^)]*)\))"));
    int pictures = 0;
    for (const QRegularExpressionMatch &match : url.globalMatch(skin.styleSheet())) {
        QVERIFY2(!QPixmap(match.captured(1)).isNull(), qPrintable(match.captured(1)));
        ++pictures;
    }
    QVERIFY(pictures > 0);
}

void TestSkin::everyKindIsSkinnedAndRestored_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"small button", "button", "edit box", "editable combo box", "colour box",
                             "drop-down list", "rich-text box", "vertical scroll bar",
                             "horizontal scroll bar", "tabs", "tab pane", "group box",
                             "titled group box", "status bar"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestSkin::everyKindIsSkinnedAndRestored()
{
    QFETCH(QString, name);
    Fixture window;
    showAndSettle(&window);
    const QImage standard = picture(window.control(name));

    SkinData skin;
    QCoreApplication::processEvents();
    QVERIFY(picture(window.control(name)) != standard);

    skin.setActive(false);
    QVERIFY(!skin.isActive());
    QVERIFY(qApp->styleSheet().isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(picture(window.control(name)), standard);
}

// A tagged control, and the parts Qt builds inside it, keep the standard look
// beside skinned controls of the same kind, whether the tag came before the
// skin or while it was on.
void TestSkin::taggedControlStaysStandard_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("tagWhileSkinned");
    for (const char *name : {"small button", "editable combo box", "rich-text box"}) {
        QTest::addRow("%s, tagged first", name) << QString::fromLatin1(name) << false;
        QTest::addRow("%s, tagged while skinned", name) << QString::fromLatin1(name) << true;
    }
}

void TestSkin::taggedControlStaysStandard()
{
    QFETCH(QString, name);
    QFETCH(bool, tagWhileSkinned);
    Fixture window;
    Fixture other; // the same kinds, untagged
    showAndSettle(&other);
    showAndSettle(&window);
    QWidget *tagged = window.control(name);
    const QImage standard = picture(tagged);

    if (!tagWhileSkinned)
        tagged->setProperty("tag", SkinData::DisableTag);
    SkinData skin;
    if (tagWhileSkinned)
        tagged->setProperty("tag", SkinData::DisableTag);
    QCoreApplication::processEvents();

    QCOMPARE(picture(tagged), standard);
    QVERIFY(picture(other.control(name)) != standard);
    if (auto *box = qobject_cast<QComboBox *>(tagged)) {
        QVERIFY(!SkinData::wantsSkin(box->lineEdit()));
        box->showPopup();
        QVERIFY(!SkinData::wantsSkin(box->view()));
        QVERIFY(!SkinData::wantsSkin(box->view()->verticalScrollBar()));
        box->hidePopup();
    }
    if (auto *editor = qobject_cast<QTextEdit *>(tagged))
        QVERIFY(!SkinData::wantsSkin(editor->verticalScrollBar()));
    QVERIFY(SkinData::wantsSkin(window.button));
}

void TestSkin::untaggingSkinsAgain()
{
    Fixture window;
    showAndSettle(&window);
    window.smallButton->setProperty("tag", SkinData::DisableTag);
    SkinData skin;
    QCoreApplication::processEvents();
    const QImage standard = picture(window.smallButton);
    window.smallButton->setProperty("tag", 0);
    QCoreApplication::processEvents();
    QVERIFY(picture(window.smallButton) != standard);
}

// Windows that appear after the skin, such as message boxes, are skinned too.
void TestSkin::laterWindowsAreSkinned()
{
    const QImage standard = messageBoxButton();
    QVERIFY(!standard.isNull());
    SkinData skin;
    const QImage skinned = messageBoxButton();
    QVERIFY(!skinned.isNull());
    QVERIFY(skinned != standard);
}

// The editor sets its own font and text colour; dropping the skin must not
// bring back those it had when the skin came.
void TestSkin::ownFontAndColourOutlastTheSkin()
{
    Fixture window;
    showAndSettle(&window);
    SkinData skin;
    QCoreApplication::processEvents();
    window.editor->setFontName(QStringLiteral("DejaVu Serif"));
    window.editor->setFontColor(parvenor::Color::rgb(255, 0, 0));
    window.editor->setFontSize(20);
    skin.setActive(false);
    QCOMPARE(window.editor->font().families().first(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(window.editor->font().pixelSize(), 27);
    QCOMPARE(window.editor->palette().color(QPalette::Text), QColor(255, 0, 0));
}

void TestSkin::unreadableSkinChangesNothing_data()
{
    QTest::addColumn<QByteArray>("contents"); // empty: no file at all
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("blank") << QByteArray(" \n\t\n") << true;
}

void TestSkin::unreadableSkinChangesNothing()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, exists);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = exists ? writeFile(dir, "skin.qss", contents) : dir.filePath("none.qss");
    Fixture window;
    showAndSettle(&window);
    const QImage standard = picture(window.button);

    SkinData skin(path);
    QVERIFY(skin.styleSheet().trimmed().isEmpty());
    QVERIFY(qApp->styleSheet().isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(picture(window.button), standard);
    skin.setActive(false);
    skin.setActive(true);
    QVERIFY(qApp->styleSheet().isEmpty());
}

// The window builds its skin itself; its pages keep the size the window's
// group boxes fill.
void TestSkin::mainWindowIsSkinned()
{
    TForm1 form;
    showAndSettle(&form);
    auto *skin = form.findChild<SkinData *>(QStringLiteral("SkinData1"));
    QVERIFY(skin);
    QVERIFY(skin->isActive());
    QCOMPARE(form.TabSheet1->size(), QSize(574, 267));
    QCOMPARE(form.GroupBox1->geometry(), form.TabSheet1->rect());

    const QImage skinned = picture(form.Button1);
    skin->setActive(false);
    QCoreApplication::processEvents();
    QVERIFY(picture(form.Button1) != skinned);
    skin->setActive(true);
}

// Within the skin's frames and padding every caption and every box's text
// keeps its full height, and every caption its full width.
void TestSkin::textsFitTheMainWindowsControls()
{
    TForm1 form;
    showAndSettle(&form);
    const QList<QPushButton *> buttons = form.findChildren<QPushButton *>();
    QVERIFY(buttons.size() >= 7);
    for (QPushButton *button : buttons) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const QFontMetrics metrics(button->font());
        QVERIFY2(room.width() >= metrics.horizontalAdvance(button->text()), qPrintable(button->text()));
        QVERIFY2(room.height() >= metrics.height(), qPrintable(button->text()));
    }
    const QList<QLineEdit *> edits = form.findChildren<QLineEdit *>();
    QVERIFY(edits.size() >= 6);
    for (QLineEdit *edit : edits) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        const QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        QVERIFY2(room.height() >= QFontMetrics(edit->font()).height(), qPrintable(edit->parentWidget()->objectName() + QLatin1Char('/') + edit->objectName()));
    }
    for (QLabel *panel : {form.StatusPanel0, form.StatusPanel1})
        QVERIFY(panel->contentsRect().height() >= panel->fontMetrics().height());
    for (int i = 0; i < form.PageControl1->count(); ++i) {
        const QTabBar *bar = form.PageControl1->tabBar();
        QVERIFY(bar->tabRect(i).width() > bar->fontMetrics().horizontalAdvance(bar->tabText(i)));
        QVERIFY(bar->tabRect(i).height() > bar->fontMetrics().height());
    }
}

// The skin is one fixed look: a dark or a high-contrast scheme changes no
// pixel of either page.
void TestSkin::windowLooksTheSameUnderEveryScheme_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<int>("page");
    for (const QString &scheme : {QStringLiteral("dark"), QStringLiteral("high contrast")})
        for (int page : {0, 1})
            QTest::addRow("%s, page %d", qPrintable(scheme), page) << scheme << page;
}

void TestSkin::windowLooksTheSameUnderEveryScheme()
{
    QFETCH(QString, scheme);
    QFETCH(int, page);
    const auto shot = [page](const QString &name) {
        ColourScheme colours(name);
        TForm1 form;
        form.PageControl1->setCurrentIndex(page);
        showAndSettle(&form);
        form.Button3->setFocus(); // no caret blinks in the picture
        QCoreApplication::processEvents();
        return picture(&form);
    };
    const QImage light = shot(QStringLiteral("light"));
    QCOMPARE(shot(scheme), light);
}

namespace {

// Where a text of the window is drawn, in the coordinates of the widget that
// draws it: a label's first word (its blanks run under the boxes beside it),
// a tab's caption, a group box's title, a button or a status panel inside
// its frame.
QRect textArea(QWidget *widget)
{
    if (auto *box = qobject_cast<QGroupBox *>(widget)) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.lineWidth = 1;
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        option.textAlignment = box->alignment();
        return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    }
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        if (qobject_cast<QStatusBar *>(label->parentWidget()))
            return label->contentsRect(); // inside the panel's frame
        const QString word = label->text().section(u' ', 0, 0, QString::SectionSkipEmpty);
        return QRect(0, 0, label->fontMetrics().horizontalAdvance(word), label->height());
    }
    if (qobject_cast<QPushButton *>(widget))
        return widget->rect().adjusted(2, 2, -2, -2); // inside the frame
    return widget->rect();
}

} // namespace

// Every text of the window against what lies behind it on the screen, at
// least 4.5:1 (WCAG AA) under every scheme. (The green links keep the green
// they have always had, 3.8:1 on the page.)
void TestSkin::textsStandOutUnderEveryScheme_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("tab"); // a tab's caption; -1: the control's text
    const QStringList page1 = {"Label1", "Label2", "Button4", "Button1", "StatusPanel0"};
    const QStringList page2 = {"Label3", "Label4", "Label5", "Label6", "Label7", "Label8",
                               "Label9", "Label10", "GroupBox3"};
    for (const QString &scheme : ColourScheme::names()) {
        for (const QString &name : page1 + page2)
            QTest::addRow("%s, %s", qPrintable(scheme), qPrintable(name)) << scheme << name << -1;
        for (int tab : {0, 1})
            QTest::addRow("%s, tab %d", qPrintable(scheme), tab) << scheme << QStringLiteral("PageControl1") << tab;
    }
}

void TestSkin::textsStandOutUnderEveryScheme()
{
    QFETCH(QString, scheme);
    QFETCH(QString, name);
    QFETCH(int, tab);
    ColourScheme colours(scheme);
    TForm1 form;
    auto *control = form.findChild<QWidget *>(name);
    QVERIFY(control);
    if (form.TabSheet2->isAncestorOf(control))
        form.PageControl1->setCurrentIndex(1);
    showAndSettle(&form);
    form.Button3->setFocus();
    QCoreApplication::processEvents();

    QWidget *drawer = control;
    QRect area = textArea(control);
    if (tab >= 0) {
        drawer = form.PageControl1->tabBar();
        area = form.PageControl1->tabBar()->tabRect(tab).adjusted(2, 2, -2, -1);
    }
    const QImage shot = form.grab(QRect(drawer->mapTo(&form, area.topLeft()), area.size())).toImage();
    const double contrast = textContrast(shot);
    QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1:1").arg(contrast, 0, 'f', 2)));
}

// A message too long for its box scrolls in a view of its own, which reads
// like the box's text under every scheme.
void TestSkin::longMessageStandsOut_data()
{
    QTest::addColumn<QString>("scheme");
    for (const QString &scheme : ColourScheme::names())
        QTest::newRow(qPrintable(scheme)) << scheme;
}

void TestSkin::longMessageStandsOut()
{
    QFETCH(QString, scheme);
    ColourScheme colours(scheme);
    TForm1 form;
    showAndSettle(&form);
    double contrast = 0;
    QTimer poll; // until the box is up with its view laid out
    QObject::connect(&poll, &QTimer::timeout, [&contrast] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        auto *view = box ? box->findChild<QTextEdit *>(QStringLiteral("MessageText")) : nullptr;
        if (!view || !view->isVisible())
            return;
        const QRect area(view->viewport()->mapTo(box, QPoint()), view->viewport()->size()); // the text, no scroll bar
        contrast = textContrast(box->grab(area).toImage());
        box->buttons().first()->click();
    });
    poll.start(10);
    parvenor::showErrorBox(&form, QString(20000, u'1'));
    QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1:1").arg(contrast, 0, 'f', 2)));
}

// The links keep their own colours under the skin, whatever the scheme.
void TestSkin::linksKeepTheirColours_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("colour");
    for (const QString &scheme : ColourScheme::names()) {
        QTest::addRow("%s, Label6", qPrintable(scheme)) << scheme << "Label6" << QColor(0, 0, 0x80);
        QTest::addRow("%s, Label11", qPrintable(scheme)) << scheme << "Label11" << QColor(0, 0x80, 0);
    }
}

void TestSkin::linksKeepTheirColours()
{
    QFETCH(QString, scheme);
    QFETCH(QString, name);
    QFETCH(QColor, colour);
    ColourScheme colours(scheme);
    TForm1 form;
    form.PageControl1->setCurrentIndex(1);
    showAndSettle(&form);
    auto *label = form.findChild<QLabel *>(name);
    QVERIFY(label);
    const QImage shot = form.grab(QRect(label->mapTo(&form, QPoint()), label->size())).toImage();
    // The strokes are the link's colour, blended into the background at their
    // edges: the pixel most unlike the background lies on the way from the
    // background to that colour, most of the way.
    const QColor background(commonestColour(shot));
    QColor extreme = background;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (contrastRatio(shot.pixel(x, y), background.rgb()) > contrastRatio(extreme.rgb(), background.rgb()))
                extreme = QColor(shot.pixel(x, y));
    const int channels[3][3] = {{background.red(), colour.red(), extreme.red()},
                                {background.green(), colour.green(), extreme.green()},
                                {background.blue(), colour.blue(), extreme.blue()}};
    const double share = double(background.red() - extreme.red()) / (background.red() - colour.red());
    QVERIFY2(share > 0.4, qPrintable(extreme.name()));
    for (const auto &channel : channels)
        QVERIFY2(qAbs(channel[0] + share * (channel[1] - channel[0]) - channel[2]) <= 8, qPrintable(extreme.name()));
}

// A control tagged to stay unskinned takes the scheme's colours, its
// background and its text together, not the skin's beside the scheme's.
void TestSkin::taggedControlFollowsTheScheme_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("name");
    for (const QString &scheme : ColourScheme::names())
        for (const char *name : {"EditBianJu", "Button4", "ComboBoxOutPicType", "Label2"})
            QTest::addRow("%s, %s", qPrintable(scheme), name) << scheme << QString::fromLatin1(name);
}

void TestSkin::taggedControlFollowsTheScheme()
{
    QFETCH(QString, scheme);
    QFETCH(QString, name);
    ColourScheme colours(scheme);
    const QPalette expected = ColourScheme::palette(scheme);
    TForm1 form;
    auto *control = form.findChild<QWidget *>(name);
    QVERIFY(control);
    control->setProperty("tag", SkinData::DisableTag);
    showAndSettle(&form);
    const QPalette shown = control->palette();
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Text, QPalette::Button, QPalette::ButtonText,
                                     QPalette::WindowText})
        QCOMPARE(shown.color(role), expected.color(role));
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        const QImage shot = picture(edit);
        QCOMPARE(QColor(commonestColour(shot)), expected.color(QPalette::Base));
        QVERIFY(textContrast(shot) >= 4.5);
    }
}

QTEST_MAIN(TestSkin)
#include "tst_skin.moc"
