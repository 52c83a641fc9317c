#include "app/tform1.h"

#include "about/aboutpage.h"
#include "about/links.h"
#include "app/errorhandler.h"
#include "app/identity.h"
#include "app/picturepanel.h"
#include "app/skin.h"
#include "platform/error.h"
#include "platform/fontmapping.h"
#include "platform/messages.h"
#include "platform/product.h"
#include "platform/screeninfo.h"
#include "platform/systemcolors.h"
#include "platform/wholenumber.h"
#include "render/drawingthreads.h"
#include "render/drawingwarmup.h"
#include "render/generate.h"
#include "render/outputfile.h"
#include "styling/colorbox.h"
#include "styling/richedit.h"
#include "widgets/busycursor.h"
#include "widgets/clicklabel.h"
#include "widgets/comboboxaccessible.h"
#include "widgets/fixedwindow.h"
#include "widgets/oneline.h"
#include "widgets/placement.h"
#include "widgets/useredits.h"
#include "widgets/wholeentries.h"

#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>

#include <optional>

using namespace parvenor;

namespace {

// The fixed positions below add up to this size: the banner ends at 65, the tabs at 65 + 294 =
// 359, and the status bar at 391 + 19 = 410.
constexpr int clientWidth = 582;
constexpr int clientHeight = 410;

// How long the window waits, after the last change or key, before it makes
// the drawing threads ready: longer than the pause between two keys typed.
constexpr int warmUpAfterMilliseconds = 300;

// An editable combo box: any text may be typed; nothing is completed or added.
QComboBox *editableComboBox(QWidget *parent, const QStringList &items)
{
    auto *box = new QComboBox(parent);
    box->setEditable(true);
    // Becoming editable gives the box its line edit and a default completer, so the completer can
    // be taken away only after setEditable().
    box->setCompleter(nullptr);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMaxVisibleItems(8);
    box->addItems(items);
    return box;
}

// "Default" and every family the font database offers, each once, sorted
// without regard to case.
QStringList fontList()
{
    QStringList names = QFontDatabase::families();
    names.append(QStringLiteral("Default"));
    // Only exact repeats go, including a family that is itself called "Default". Names that differ
    // just in case both stay, and the stable sort keeps them in the order they came in.
    names.removeDuplicates();
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint)
    , m_ppi(readScreenPpi())
    , m_drawingThreads(std::make_unique<DrawingThreads>())
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(appTitle());
    setWindowIcon(programIcon());
    setFixedSize(clientWidth, clientHeight);
    keepFixedWindowAliveWhenMaximised(this);
    setFont(makeFont(QStringLiteral("宋体"), -12, {}));
    QPalette background = palette();
    background.setColor(QPalette::Window, systemColor(SysColor::BtnFace));
    setPalette(background);
    setAutoFillBackground(true);

    nameComboBoxesByAccessibleName(); // before the first box is made
    createWindowControls();
    createSettingsPage();
    createAboutPage();
    setTabOrder();
    nameForScreenReaders();
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        keepToOneLine(edit);
    connectHandlers();
    connectKeys();
    m_picturePanel = new PicturePanel(StatusPanel1);
    SkinData1 = new SkinData(this);
    SkinData1->setObjectName(QStringLiteral("SkinData1"));
    centreOnScreen();
    FormCreate();
    connectWarmUp();
}

// Closing the window takes the focus from its boxes, and an editable combo box
// then reports a typed entry of its list as chosen: no handler may run once
// the window is being destroyed.
TForm1::~TForm1()
{
    qApp->removeEventFilter(this);
    stopWarmUp();
    for (QObject *control : findChildren<QObject *>())
        disconnect(control, nullptr, this, nullptr);
}

void TForm1::createWindowControls()
{
    Image1 = place(new ClickLabel(this), "Image1", 0, 0, 582, 65);
    Image1->setPixmap(QPixmap(QStringLiteral(":/banner.jpg")));

    PageControl1 = place(new QTabWidget(this), "PageControl1", 0, 65, 582, 294);
    // The page starts without a parent; addTab() moves it into the tab widget, which owns it from
    // then on.
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, QStringLiteral("软件设置"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet2, QStringLiteral("关于我们"));
    PageControl1->setCurrentIndex(0);

    Button1 = place(new QPushButton(QStringLiteral("生成图像"), this), "Button1", 327, 364, 75, 25);
    Button2 = place(new QPushButton(QStringLiteral("检测更新"), this), "Button2", 415, 364, 75, 25);
    Button3 = place(new QPushButton(QStringLiteral("退出程序"), this), "Button3", 503, 364, 75, 25);

    StatusBar1 = place(new QStatusBar(this), "StatusBar1", 0, 391, 582, 19);
    StatusBar1->setSizeGripEnabled(false);
    // The panels are placed rather than added: the bar would lay them out from
    // x = 2 with gaps between them and draw their frames around them. Their
    // text starts 2 pixels in, inside any frame the skin gives them.
    StatusPanel0 = place(new QLabel(StatusBar1), "StatusPanel0", 0, 2, 150, 16);
    StatusPanel1 = place(new QLabel(StatusBar1), "StatusPanel1", 150, 2, 250, 16);
    for (QLabel *panel : {StatusPanel0, StatusPanel1})
        panel->setIndent(2);
}

void TForm1::createSettingsPage()
{
    GroupBox1 = place(new QGroupBox(TabSheet1), "GroupBox1", 0, 0, 574, 267);
    // The editor gets the same resolution that clickSettings() later hands to the picture, so both
    // work from one value.
    MemoText = place(new RichEdit(m_ppi, GroupBox1), "MemoText", 2, 14, 570, 169);
    Button4 = place(new QPushButton(QStringLiteral("加粗"), GroupBox1), "Button4", 3, 187, 48, 19);
    Button5 = place(new QPushButton(QStringLiteral("倾斜"), GroupBox1), "Button5", 51, 187, 48, 19);
    Button6 = place(new QPushButton(QStringLiteral("下划线"), GroupBox1), "Button6", 99, 187, 48, 19);
    Button7 = place(new QPushButton(QStringLiteral("默认"), GroupBox1), "Button7", 147, 187, 48, 19);

    // One label carries all five headings, and the runs of spaces set each beside its box. With
    // characters 12 pixels wide and spaces 6, the second heading starts at 8 + 24 + 19 * 6 = 146
    // and ends at 170, just before the size box at 173. A change to the font or to a box's
    // position means counting the spaces again.
    const QString headings = QStringLiteral("字体") + QString(19, u' ') + QStringLiteral("字号")
                             + QString(10, u' ') + QStringLiteral("边距") + QString(7, u' ')
                             + QStringLiteral("行距") + QString(7, u' ') + QStringLiteral("颜色");
    Label1 = placeLabel(GroupBox1, "Label1", headings, 8, 213);
    // Still empty here: FormCreate() adds the font families.
    ComboBoxFont = place(editableComboBox(GroupBox1, {}), "ComboBoxFont", 35, 210, 107, 20);
    EditFontSize = place(editableComboBox(GroupBox1, {"10", "20", "30", "40", "50", "60", "70", "80"}),
                         "EditFontSize", 173, 210, 49, 20);
    EditFontSize->setEditText(QStringLiteral("10"));
    EditBianJu = place(new QLineEdit(GroupBox1), "EditBianJu", 258, 210, 29, 20);
    EdithangJu = place(new QLineEdit(GroupBox1), "EdithangJu", 324, 210, 29, 20);
    ColorBoxFontcolor = place(new ColorBox(GroupBox1), "ColorBoxFontcolor", 390, 208, 89, 22);
    Label2 = placeLabel(GroupBox1, "Label2", QStringLiteral("格式"), 8, 242);
    ComboBoxOutPicType = place(editableComboBox(GroupBox1, {"bmp", "jpg", "png"}), "ComboBoxOutPicType",
                               34, 238, 109, 20);
    ComboBoxOutPicType->setEditText(QStringLiteral("bmp"));
    QComboBox *const boxes[] = {ComboBoxFont, EditFontSize, ColorBoxFontcolor, ComboBoxOutPicType};
    for (QComboBox *box : boxes)
        showEntriesWhole(box);
}

void TForm1::createAboutPage()
{
    GroupBox2 = place(new QGroupBox(TabSheet2), "GroupBox2", 0, 0, 574, 267);
    EditVer = place(new QLineEdit(productVersion(), GroupBox2), "EditVer", 120, 92, 97, 20);
    // The links are kept because connectHandlers() connects their labels to this window.
    m_aboutLinks = buildAboutPage(GroupBox2);
}

void TForm1::setTabOrder()
{
    const QList<QWidget *> order = {
        PageControl1, ComboBoxFont, EditBianJu, EdithangJu, ComboBoxOutPicType, Button4, Button5,
        Button6, EditFontSize, Button7, MemoText, ColorBoxFontcolor,
        EditVer, m_aboutLinks.home, m_aboutLinks.recommended1, m_aboutLinks.recommended2, m_aboutLinks.recommended3,
        Button1, Button2, Button3, Image1,
    };
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // The banner is a link of the About page, reached by Tab only there; the
    // settings page keeps its order.
    Image1->setFocusPolicy(Qt::NoFocus);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int page) {
        Image1->setFocusPolicy(PageControl1->widget(page) == TabSheet2 ? Qt::TabFocus : Qt::NoFocus);
        if (Image1->focusPolicy() == Qt::NoFocus && Image1->hasFocus())
            PageControl1->setFocus();
    });
}

// Each box is named by its heading, the banner by where it leads; the buttons
// are named by their captions.
void TForm1::nameForScreenReaders()
{
    const std::pair<QWidget *, QString> names[] = {
        {MemoText, QStringLiteral("文本")},
        {ComboBoxFont, QStringLiteral("字体")},
        {EditFontSize, QStringLiteral("字号")},
        {EditBianJu, QStringLiteral("边距")},
        {EdithangJu, QStringLiteral("行距")},
        {ColorBoxFontcolor, QStringLiteral("颜色")},
        {ComboBoxOutPicType, QStringLiteral("格式")},
        {EditVer, QStringLiteral("版本")},
        {Image1, QStringLiteral("Parvenor 主页")},
    };
    for (const auto &[control, name] : names)
        control->setAccessibleName(name);
}

// The editable boxes report every change the user makes and every choice from
// their lists, never a text the program sets; what an input method composes
// counts once it is committed.
void TForm1::connectHandlers()
{
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    connect(Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
    // Typing and choosing from the list arrive through different signals. Both lead to one
    // handler, which takes no argument and reads the box's current text itself.
    connect(new UserEdits(ComboBoxFont->lineEdit()), &UserEdits::edited, this, &TForm1::ComboBoxFontChange);
    connect(ComboBoxFont, &QComboBox::textActivated, this, &TForm1::ComboBoxFontChange);
    connect(new UserEdits(EditFontSize->lineEdit()), &UserEdits::edited, this, &TForm1::EditFontSizeChange);
    connect(EditFontSize, &QComboBox::textActivated, this, &TForm1::EditFontSizeChange);
    // Unlike the signals of the boxes above, this one is also sent when code changes the index, so
    // a colour selected by the program reaches the editor too.
    connect(ColorBoxFontcolor, &QComboBox::currentIndexChanged, this, &TForm1::ColorBoxFontcolorChange);
    // Once the paste or drop has ended: a drop must not wait for the box.
    connect(MemoText, &RichEdit::insertionRefused, this, &TForm1::MemoTextInsertionRefused, Qt::QueuedConnection);
    connect(Image1, &ClickLabel::clicked, this, &TForm1::Image1Click);
    connect(m_aboutLinks.home, &ClickLabel::clicked, this, &TForm1::Label6Click);
    connect(m_aboutLinks.recommended1, &ClickLabel::clicked, this, &TForm1::Label11Click);
    connect(m_aboutLinks.recommended2, &ClickLabel::clicked, this, &TForm1::Label12Click);
    connect(m_aboutLinks.recommended3, &ClickLabel::clicked, this, &TForm1::Label13Click);
}

// Return and the keypad's Enter press the focused button, as Space does;
// Ctrl with either presses "生成图像" wherever the focus is, the editor included.
void TForm1::connectKeys()
{
    // Qt turns this on by itself only for buttons in a QDialog, and this window is a plain
    // QWidget; without it, Return would do nothing on a focused button.
    for (QPushButton *button : {Button1, Button2, Button3, Button4, Button5, Button6, Button7})
        button->setAutoDefault(true);
    auto *generate = new QShortcut(this);
    generate->setKeys({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    // Going through the button's click() gives the keys the same path as the mouse, and a disabled
    // button would ignore them as well.
    connect(generate, &QShortcut::activated, Button1, &QPushButton::click);
}

// Placed by the program itself, so that it is centred with or without a
// window manager; once shown, the frame is known and counted too.
void TForm1::centreOnScreen()
{
    // Moves by the distance between the two centres, so the present position does not matter. On a
    // free area of 1920 x 1080 at (0, 0) the centre is (959, 539); a frameless window of 582 x 410
    // at (0, 0) has its centre at (290, 204) and goes to (669, 335). Without a screen it stays
    // put.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(pos() + screen->availableGeometry().center() - frameGeometry().center());
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first showing centres the window; when it is hidden and shown again, it stays where
    // the user has moved it.
    if (!m_placed) {
        m_placed = true;
        centreOnScreen();
    }
}

void TForm1::FormCreate()
{
    ComboBoxFont->addItems(fontList());
    // Filling an empty combo box selects its first entry, so the text is set after the items. As
    // the box is editable, the name stands even when no such family is in the list.
    ComboBoxFont->setEditText(QStringLiteral("宋体"));
    EditFontSize->setEditText(QStringLiteral("10"));
    EditBianJu->setText(QStringLiteral("10"));
    EdithangJu->setText(QStringLiteral("4"));
    // The version comes from the edit box on the about page, so that page must have been built.
    StatusPanel0->setText(QStringLiteral("当前版本:") + EditVer->text());
}

// Collects the settings, asks what to do with them, and shows the answer.
// Whatever memory the click could not get ends it as a picture too large for
// the system.
void TForm1::Button1Click()
{
    runHandler(this, [this] {
        // A large picture holds the window for seconds; any box comes with
        // the normal cursor.
        std::optional<BusyCursor> busy(std::in_place);
        stopWarmUp();
        removeStaleTemporaries(QDir::currentPath());
        removeOldOutput();
        try {
            const std::variant<QString, PictureJob> plan = planPicture(clickSettings());
            if (const QString *message = std::get_if<QString>(&plan)) {
                busy.reset();
                showMessage(*message);
                return;
            }
            makePicture(std::get<PictureJob>(plan), m_drawingThreads.get());
            StatusPanel1->setText(messageText(Message::PictureDone));
            m_picturePanel->setPicture(std::get<PictureJob>(plan).fileName);
        } catch (const std::bad_alloc &) {
            throw outOfSystemResources();
        }
    });
}

// Numbers are passed on as the text typed, not converted here. Font name and size come from their
// boxes, but colour and style from the editor. The resolution was read once, when the window was
// made, while the colour depth is read anew at each click.
ClickSettings TForm1::clickSettings()
{
    ClickSettings settings;
    settings.text = MemoText->text();
    settings.fontSize = EditFontSize->currentText();
    settings.margin = EditBianJu->text();
    settings.spacing = EdithangJu->text();
    settings.fontName = ComboBoxFont->currentText();
    settings.outputType = ComboBoxOutPicType->currentText();
    settings.color = MemoText->textFont().color;
    settings.style = MemoText->textFont().style;
    settings.lines = MemoText->lines();
    settings.ppi = m_ppi;
    settings.bitsPerPixel = screenBitsPerPixel();
    return settings;
}

// Every change that the picture's glyphs depend on starts the wait over.
void TForm1::connectWarmUp()
{
    m_warmUpIdle = new QTimer(this);
    m_warmUpIdle->setSingleShot(true);
    m_warmUpIdle->setInterval(warmUpAfterMilliseconds);
    connect(m_warmUpIdle, &QTimer::timeout, this, &TForm1::startWarmUp);
    m_warmUpSteps = new QTimer(this);
    m_warmUpSteps->setInterval(0);
    connect(m_warmUpSteps, &QTimer::timeout, this, &TForm1::warmUpStep);
    connect(MemoText->document(), &QTextDocument::contentsChanged, this, &TForm1::scheduleWarmUp);
    connect(MemoText, &RichEdit::fontApplied, this, &TForm1::scheduleWarmUp);
    connect(ComboBoxFont->lineEdit(), &QLineEdit::textChanged, this, &TForm1::scheduleWarmUp);
    connect(EditFontSize->lineEdit(), &QLineEdit::textChanged, this, &TForm1::scheduleWarmUp);
    connect(EditBianJu, &QLineEdit::textChanged, this, &TForm1::scheduleWarmUp);
    connect(EdithangJu, &QLineEdit::textChanged, this, &TForm1::scheduleWarmUp);
    connect(ColorBoxFontcolor, &QComboBox::currentIndexChanged, this, &TForm1::scheduleWarmUp);
    qApp->installEventFilter(this);
}

bool TForm1::warmingUp() const
{
    return m_warmUpIdle->isActive() || m_warmUpSteps->isActive();
}

void TForm1::scheduleWarmUp()
{
    stopWarmUp();
    m_warmUpIdle->start();
}

// A key or a button pressed anywhere holds the work back until the window
// is idle again, where it left off.
void TForm1::postponeWarmUp()
{
    if (!warmingUp())
        return;
    m_warmUpSteps->stop();
    m_warmUpIdle->start();
}

void TForm1::stopWarmUp()
{
    m_warmUpIdle->stop();
    m_warmUpSteps->stop();
    m_warmUp.reset();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::InputMethod:
        postponeWarmUp();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// For the picture a click would make now; settings a click would refuse
// leave nothing to prepare.
void TForm1::startWarmUp()
{
    if (!m_warmUp) {
        try {
            const std::variant<QString, PictureJob> plan = planPicture(clickSettings());
            if (!std::holds_alternative<PictureJob>(plan))
                return;
            m_warmUp = std::make_unique<DrawingWarmUp>(std::get<PictureJob>(plan).picture, m_drawingThreads.get());
        } catch (...) {
            return;
        }
    }
    if (m_warmUp->done())
        m_warmUp.reset();
    else
        m_warmUpSteps->start();
}

void TForm1::warmUpStep()
{
    m_warmUp->step();
    if (m_warmUp->done()) {
        m_warmUpSteps->stop();
        m_warmUp.reset();
    }
}

void TForm1::MemoTextInsertionRefused(Message why)
{
    showMessage(messageText(why));
}

void TForm1::Button3Click()
{
    // Takes the same way out as the title bar's close button, close event included.
    close();
}

// The style buttons keep no state of their own: the style lives in the editor, where
// clickSettings() reads it.
void TForm1::Button4Click()
{
    MemoText->setFontStyle(FontStyle::Bold);
}

void TForm1::Button5Click()
{
    MemoText->setFontStyle(FontStyle::Italic);
}

void TForm1::Button6Click()
{
    MemoText->setFontStyle(FontStyle::Underline);
}

void TForm1::Button7Click()
{
    MemoText->setFontStyle({});
}

// Runs at each edit, so typing "Arial" also hands the editor the unfinished names "A", "Ar" and so
// on.
void TForm1::ComboBoxFontChange()
{
    MemoText->setFontName(ComboBoxFont->currentText());
}

void TForm1::EditFontSizeChange()
{
    // The box takes any text, and clearing it passes an empty string to the conversion, so this
    // runs under runHandler() as the work of Button1Click() does.
    runHandler(this, [this] { MemoText->setFontSize(toWholeNumber(EditFontSize->currentText())); });
}

void TForm1::ColorBoxFontcolorChange()
{
    MemoText->setFontColor(ColorBoxFontcolor->selected());
}

void TForm1::Image1Click()
{
    // The version text is read at the moment of the click, as in the other link handlers.
    openLink(this, Site::Home, EditVer->text());
}

void TForm1::Label6Click()
{
    openLink(this, Site::Home, EditVer->text());
}

// Compares no versions here: it opens the same link as the banner, with the version text passed
// along.
void TForm1::Button2Click()
{
    openLink(this, Site::Home, EditVer->text());
}

void TForm1::Label11Click()
{
    openLink(this, Site::Home, EditVer->text());
}

// This label and the next lead to sites of their own; the other link handlers all pass Site::Home.
void TForm1::Label12Click()
{
    openLink(this, Site::Recommended2, EditVer->text());
}

void TForm1::Label13Click()
{
    openLink(this, Site::Recommended3, EditVer->text());
}
