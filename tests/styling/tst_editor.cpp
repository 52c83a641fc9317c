/*
 * Drives the main window's text editor and its size, font, colour and style controls with key
 * presses, mouse clicks, pastes and a few direct calls, then checks what the editor made of them.
 * init() opens a new TForm1 and a new message watcher before each data row and cleanup() deletes
 * both, so rows share no window state; the clipboard outlives a row, and each pasting test fills
 * it first. Results are read from MemoText in three ways: textFont() for the font asked for,
 * font(), palette() and lines() for what Qt makes of it, and a grab of the viewport for the
 * pixels.
 */
#include "app/tform1.h"
#include "styling/colorbox.h"
#include "styling/gbk.h"
#include "styling/richedit.h"

#include "common/colourscheme.h"
#include "common/inkcell.h"
#include "common/messageboxwatcher.h"
#include "common/sweepcharacters.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

using parvenor::Color;
using parvenor::FontStyle;
using parvenor::FontStyles;
namespace SysColor = parvenor::SysColor;

// The editor and its style controls, driven through real input.
class TestEditor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void typingSizeResizesAtEachKey();
    void deletingDigits();
    void sizeThatIsNoNumber_data();
    void sizeThatIsNoNumber();
    void pastedSizes_data();
    void pastedSizes();
    void choosingFromSizeListRunsOnce();
    void arrowKeysChooseFromList();
    void programmaticTextFiresNothing();
    void styleButtons_data();
    void styleButtons();
    void fontNameFollowsBox();
    void emptyFontBoxKeepsFace();
    void longFontNameIsCut();
    void colourBoxEntries();
    void colourChoices_data();
    void colourChoices();
    void previewIsWhitePaper_data();
    void previewIsWhitePaper();
    void fontAppliesToTypedText();
    void pastedFormattingIsKept();
    void editorSettings();
    void hiddenSelectionKeepsColours();
    void lines_data();
    void lines();
    void longParagraphWrapsAsShown();
    void longLineIsCutToGbkBytes();
    void editorShowsEveryCharacter_data();
    void editorShowsEveryCharacter();
    void editorInksEveryCharacter_data();
    void editorInksEveryCharacter();
    void documentKeepsPages_data();
    void documentKeepsPages();

private:
    // Looked up at each call rather than kept, as form points to another window in every row.
    QLineEdit *sizeEdit() const { return form->EditFontSize->lineEdit(); }
    void clearSize();
    // Owned; made in init() and deleted in cleanup(). previewIsWhitePaper() swaps it for a second
    // window halfway, so no pointer into the old one may be kept across that.
    TForm1 *form = nullptr;
    MessageBoxWatcher *boxes = nullptr;
};

namespace {

// Looks for an exact match, so the blended edges of a stroke do not count. QColor(QRgb) ignores
// alpha: compare with an opaque colour.
bool hasPixel(const QImage &image, const QColor &colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)) == colour)
                return true;
    return false;
}

} // namespace

void TestEditor::init()
{
    form = new TForm1;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // Focus is real only in the active window; the checks of hasFocus() and focusWidget() depend
    // on this.
    form->activateWindow();
    // A new watcher has nothing recorded, which the checks for an empty list and for exact message
    // lists count on.
    boxes = new MessageBoxWatcher;
}

void TestEditor::cleanup()
{
    delete boxes;
    delete form;
}

// Empties the size box by key, as a user would. The editor answers the empty text with a message
// box, as deletingDigits() shows, so a test that looks at messages must clear boxes->shown
// afterwards.
void TestEditor::clearSize()
{
    sizeEdit()->setFocus();
    sizeEdit()->selectAll();
    QTest::keyClick(sizeEdit(), Qt::Key_Delete);
}

void TestEditor::typingSizeResizesAtEachKey()
{
    sizeEdit()->setFocus();
    // The first key replaces the selection, so the box goes straight to "2" and is never empty,
    // which would bring up a message.
    sizeEdit()->selectAll();
    QSignalSpy applied(form->MemoText, &parvenor::RichEdit::fontApplied);
    QTest::keyClicks(sizeEdit(), "24");
    QCOMPARE(applied.count(), 2); // "2", then "24"
    QCOMPARE(form->MemoText->textFont().size(96), 24);
    // 24 points at 96 dots per inch are 24 * 96 / 72 = 32 pixels. The editor's own font holds them
    // as a negative height, Qt's as a positive pixel size.
    QCOMPARE(form->MemoText->textFont().height, -32);
    QCOMPARE(form->MemoText->font().pixelSize(), 32);
    QVERIFY(boxes->shown.isEmpty());
}

void TestEditor::deletingDigits()
{
    sizeEdit()->setFocus();
    // Moving to the end without marking also drops any selection, so Backspace takes one digit and
    // not the whole text.
    sizeEdit()->end(false);
    QTest::keyClick(sizeEdit(), Qt::Key_Backspace);
    QCOMPARE(form->MemoText->textFont().size(96), 1);
    QTest::keyClick(sizeEdit(), Qt::Key_Backspace);
    QCOMPARE(boxes->texts(), QStringList{"'' is not a valid integer value."});
    QCOMPARE(boxes->shown[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes->shown[0].title, QStringLiteral("Parvenor"));
    // A text that is no number leaves the last good size, here the 1 from the first Backspace, and
    // the box stays empty instead of getting the old number back.
    QCOMPARE(form->MemoText->textFont().size(96), 1);
    QCOMPARE(form->EditFontSize->currentText(), QString());
}

// Typed text is checked at every key, so the message names the text as it stood at the first bad
// key: "1 2" fails at its second key as '1 ', while "12 " passes twice and fails at the blank.
void TestEditor::sizeThatIsNoNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letters") << "abc" << "'a' is not a valid integer value.";
    QTest::newRow("trailing blank") << "12 " << "'12 ' is not a valid integer value.";
    QTest::newRow("inner blank") << "1 2" << "'1 ' is not a valid integer value.";
}

void TestEditor::sizeThatIsNoNumber()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    clearSize();
    // Drops the message that emptying the box has just caused.
    boxes->shown.clear();
    const qint64 before = form->MemoText->textFont().height;
    QTest::keyClicks(sizeEdit(), typed);
    QVERIFY(!boxes->shown.isEmpty());
    // Looks at the first message and no further, since the keys after the bad one are checked too
    // and may add their own.
    QCOMPARE(boxes->shown[0].text, shown);
    QCOMPARE(form->EditFontSize->currentText(), typed);
    // Digits typed before the bad key have been applied already ("12 " goes through 1 and 12), so
    // the size is unchanged only where the first key is refused. front() needs a text that is not
    // empty, as each row has.
    if (!typed.front().isDigit())
        QCOMPARE(form->MemoText->textFont().height, before);
}

// A paste reaches the box as one change and is checked whole: "1 2" is refused as '1 2' here, but
// as '1 ' when typed.
void TestEditor::pastedSizes_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("error");
    QTest::newRow("leading blank") << " 12" << 12 << QString();
    // Both 0x and $ introduce a hexadecimal number: 10 is then 1 * 16 + 0 = 16 points.
    QTest::newRow("0x") << "0x10" << 16 << QString();
    QTest::newRow("dollar") << "$10" << 16 << QString();
    // A refused paste keeps the size the editor starts with: 12 pixels (see editorSettings()),
    // which are 12 * 72 / 96 = 9 points.
    QTest::newRow("trailing blank") << "12 " << 9 << "'12 ' is not a valid integer value.";
    QTest::newRow("inner blank") << "1 2" << 9 << "'1 2' is not a valid integer value.";
}

void TestEditor::pastedSizes()
{
    QFETCH(QString, pasted);
    QFETCH(int, points);
    QFETCH(QString, error);
    sizeEdit()->setFocus();
    sizeEdit()->selectAll();
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(sizeEdit(), Qt::Key_V, Qt::ControlModifier);
    // The box keeps the text as pasted, blanks and prefix included, whether or not it was taken.
    QCOMPARE(form->EditFontSize->currentText(), pasted);
    QCOMPARE(form->MemoText->textFont().size(96), points);
    QCOMPARE(boxes->texts(), error.isEmpty() ? QStringList() : QStringList{error});
}

// Choosing an entry changes both the box's index and its text; the font must still be applied
// once, not once for each.
void TestEditor::choosingFromSizeListRunsOnce()
{
    QSignalSpy applied(form->MemoText, &parvenor::RichEdit::fontApplied);
    form->EditFontSize->showPopup();
    QAbstractItemView *view = form->EditFontSize->view();
    // The list may open and close with a delay, so both states are waited for; a click before it
    // is visible could miss the entry.
    QTRY_VERIFY(view->isVisible());
    const QModelIndex entry = view->model()->index(2, 0); // "30"
    // visualRect() is in the viewport's coordinates, so the click has to go to the viewport and
    // not to the view.
    const QRect rect = view->visualRect(entry);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(form->EditFontSize->currentText(), QStringLiteral("30"));
    QCOMPARE(applied.count(), 1);
    QCOMPARE(form->MemoText->textFont().size(96), 30);
    QCOMPARE(form->MemoText->textFont().height, -40);
}

void TestEditor::arrowKeysChooseFromList()
{
    QSignalSpy applied(form->MemoText, &parvenor::RichEdit::fontApplied);
    form->EditFontSize->setFocus();
    QTest::keyClick(form->EditFontSize, Qt::Key_Down);
    QCOMPARE(form->EditFontSize->currentText(), QStringLiteral("20"));
    QCOMPARE(applied.count(), 1);
    // 20 points are 20 * 96 / 72 = 26.67 pixels, rounded to 27 and not cut to 26.
    QCOMPARE(form->MemoText->textFont().height, -27);
}

// Text set by code must not count as an edit. editorInksEveryCharacter() relies on this and runs
// the box's handler itself.
void TestEditor::programmaticTextFiresNothing()
{
    QSignalSpy applied(form->MemoText, &parvenor::RichEdit::fontApplied);
    form->EditFontSize->setEditText("40");
    form->ComboBoxFont->setEditText("DejaVu Sans");
    QCOMPARE(applied.count(), 0);
}

// The style expected is the one after the last click. A click sets the style and does not toggle
// or add to it: a second style replaces the first, and the same button twice changes nothing.
void TestEditor::styleButtons_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<int>("style");
    QTest::newRow("bold") << QStringList{"Button4"} << int(FontStyle::Bold);
    QTest::newRow("italic replaces bold") << QStringList{"Button4", "Button5"} << int(FontStyle::Italic);
    QTest::newRow("underline") << QStringList{"Button6"} << int(FontStyle::Underline);
    QTest::newRow("plain after underline") << QStringList{"Button6", "Button7"} << 0;
    QTest::newRow("bold twice stays bold") << QStringList{"Button4", "Button4"} << int(FontStyle::Bold);
}

void TestEditor::styleButtons()
{
    QFETCH(QStringList, clicks);
    QFETCH(int, style);
    // Each name in the rows has to be the object name of a push button in the window; for another
    // name findChild() returns null and there is nothing to click.
    for (const QString &name : clicks)
        QTest::mouseClick(form->findChild<QPushButton *>(name), Qt::LeftButton);
    QCOMPARE(int(form->MemoText->textFont().style), style);
    // The style is looked for in the document's default font, which draws the text that has no
    // format of its own.
    const QFont shown = form->MemoText->document()->defaultFont();
    QCOMPARE(shown.bold(), bool(style & int(FontStyle::Bold)));
    QCOMPARE(shown.italic(), bool(style & int(FontStyle::Italic)));
    QCOMPARE(shown.underline(), bool(style & int(FontStyle::Underline)));
    QVERIFY(!shown.strikeOut());
}

void TestEditor::fontNameFollowsBox()
{
    QLineEdit *edit = form->ComboBoxFont->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "DejaVu Serif");
    QCOMPARE(form->MemoText->textFont().name, QStringLiteral("DejaVu Serif"));
    QCOMPARE(form->MemoText->font().families().first(), QStringLiteral("DejaVu Serif"));
    // QFontInfo tells which face was really matched, not which was asked for, so this holds only
    // where DejaVu Serif is installed.
    const QFontInfo shown(form->MemoText->font());
    QCOMPARE(shown.family(), QStringLiteral("DejaVu Serif"));
}

// Unlike the size box, an empty font box is no error: the editor keeps the face it had and no
// message comes up.
void TestEditor::emptyFontBoxKeepsFace()
{
    QLineEdit *edit = form->ComboBoxFont->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QCOMPARE(form->ComboBoxFont->currentText(), QString());
    QCOMPARE(form->MemoText->textFont().name, QStringLiteral("宋体"));
    QVERIFY(boxes->shown.isEmpty());
}

void TestEditor::longFontNameIsCut()
{
    // 20 Chinese characters are 40 bytes: the name keeps the 15 that fit in 31.
    QLineEdit *edit = form->ComboBoxFont->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QGuiApplication::clipboard()->setText(QString(20, QChar(0x5b8b)));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    // 15 characters take 30 bytes and a sixteenth would need 32, so the name ends on a whole
    // character and the 31st byte goes unused.
    QCOMPARE(form->MemoText->textFont().name, QString(15, QChar(0x5b8b)));
}

void TestEditor::colourBoxEntries()
{
    parvenor::ColorBox *box = form->ColorBoxFontcolor;
    QCOMPARE(box->count(), 50);
    QVERIFY(!box->isEditable());
    QCOMPARE(box->currentText(), QStringLiteral("clBlack"));
    QCOMPARE(box->itemText(15), QStringLiteral("clWhite"));
    QCOMPARE(box->colorAt(9), Color::rgb(255, 0, 0));
    QCOMPARE(box->itemText(17), QStringLiteral("clSkyBlue"));
    QCOMPARE(box->colorAt(17), Color::rgb(166, 202, 240));
    QCOMPARE(box->itemText(20), QStringLiteral("clActiveBorder"));
    QCOMPARE(box->colorAt(24), Color::system(SysColor::BtnFace));
    QCOMPARE(box->itemText(49), QStringLiteral("clWindowText"));
    QCOMPARE(box->colorAt(49), Color::system(SysColor::WindowText));
    // The first 20 entries, 0 to 19, are fixed colours and the 30 from 20 to 49 are system
    // colours. Each has an icon beside its name.
    for (int i = 0; i < box->count(); ++i) {
        QVERIFY(!box->itemIcon(i).isNull());
        QCOMPARE(box->colorAt(i).isSystem(), i >= 20);
    }
}

// value is what the editor's font keeps, shown is what Qt paints with. They differ in kind for
// system colours: the font keeps the reference to the system colour and the palette gets the
// colour it stands for.
void TestEditor::colourChoices_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<Color>("value");
    QTest::addColumn<QColor>("shown");
    QTest::newRow("red") << "clRed" << Color::rgb(255, 0, 0) << QColor(255, 0, 0);
    // The automatic colour is ink on white paper.
    QTest::newRow("window text is automatic black")
        << "clWindowText" << Color::system(SysColor::WindowText) << QColor(Qt::black);
    QTest::newRow("button face stays a system colour")
        << "clBtnFace" << Color::system(SysColor::BtnFace) << QGuiApplication::palette().color(QPalette::Button);
}

void TestEditor::colourChoices()
{
    QFETCH(QString, entry);
    QFETCH(Color, value);
    QFETCH(QColor, shown);
    // Choose with the keyboard: End, then Up to the entry.
    parvenor::ColorBox *box = form->ColorBoxFontcolor;
    box->setFocus();
    QTest::keyClick(box, Qt::Key_End);
    // The entry must be in the box: findText() gives -1 for an unknown name, which the index never
    // reaches by going up. clWindowText is the last entry, 49, so its row needs no Up at all.
    const int target = box->findText(entry);
    while (box->currentIndex() > target)
        QTest::keyClick(box, Qt::Key_Up);
    QCOMPARE(box->currentText(), entry);
    QCOMPARE(form->MemoText->textFont().color, value);
    QCOMPARE(form->MemoText->palette().color(QPalette::Text), shown);
}

// The editor previews the picture's paper whatever the scheme: white, the
// automatic colour black on it, any other colour as chosen.
void TestEditor::previewIsWhitePaper_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("entry"); // empty: the colour at start
    QTest::addColumn<QColor>("ink");
    // Two rows for each scheme: the colour the editor starts with, and one chosen from the box.
    for (const QString &scheme : ColourScheme::names()) {
        QTest::addRow("%s, automatic", qPrintable(scheme)) << scheme << QString() << QColor(Qt::black);
        QTest::addRow("%s, clRed", qPrintable(scheme)) << scheme << "clRed" << QColor(255, 0, 0);
    }
}

void TestEditor::previewIsWhitePaper()
{
    QFETCH(QString, scheme);
    QFETCH(QString, entry);
    QFETCH(QColor, ink);
    delete form; // the scheme is in place when the window opens
    ColourScheme colours(scheme);
    // Takes the place of the window init() made, so cleanup() deletes this one.
    form = new TForm1;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    if (!entry.isEmpty())
        form->ColorBoxFontcolor->setCurrentIndex(form->ColorBoxFontcolor->findText(entry));
    // 30 points are 40 pixels: strokes that thick have cores of unmixed ink, which thin ones may
    // lack.
    form->MemoText->setFontSize(30);
    // Takes the focus out of the editor, so that no text cursor is in the picture.
    form->Button1->setFocus();
    QCoreApplication::processEvents();
    const QImage shot = form->MemoText->viewport()->grab().toImage();
    QCOMPARE(QColor(commonestColour(shot)), QColor(Qt::white));
    // Every pixel lies on the way from the paper to the ink (the strokes'
    // edges are blended), and the strokes' cores are the ink.
    const auto onTheWayToInk = [&ink](const QColor &pixel) {
        // share is how far a channel has gone from white (0) to the ink (1); a true blend has gone
        // equally far in each. For red ink, (255, 128, 128) gives 127 / 255 = 0.50 in green and in
        // blue and passes, while (255, 128, 100) gives 0.50 and 0.61 and fails. -1 means that no
        // channel has been measured yet.
        double share = -1;
        for (const auto &[value, target] : {std::pair(pixel.red(), ink.red()), std::pair(pixel.green(), ink.green()),
                                           std::pair(pixel.blue(), ink.blue())}) {
            // Where the ink itself is 255 the blend cannot move, and the division below would be
            // by zero; such a channel must be exactly 255.
            if (target == 255) {
                if (value != 255)
                    return false;
                continue;
            }
            const double channelShare = (255.0 - value) / (255 - target);
            // Leaves room for the rounding to whole channel values: with a target of 0, 0.02 is
            // about 5 steps of 255.
            if (share >= 0 && qAbs(channelShare - share) > 0.02)
                return false;
            share = channelShare;
        }
        return true;
    };
    int inInk = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor pixel(shot.pixel(x, y));
            QVERIFY2(onTheWayToInk(pixel), qPrintable(pixel.name()));
            inInk += pixel == ink;
        }
    // An empty white viewport would pass the loop above, every pixel having a share of 0; this
    // makes sure that text was drawn, and in the full ink.
    QVERIFY(inInk > 20);
}

void TestEditor::fontAppliesToTypedText()
{
    form->MemoText->setFocus();
    form->MemoText->moveCursor(QTextCursor::End);
    QTest::keyClicks(form->MemoText, "abc");
    QTest::mouseClick(form->Button4, Qt::LeftButton);
    // Typed text has no format of its own: it shows the default font.
    QTextCursor cursor(form->MemoText->document());
    // charFormat() describes the character before the cursor, here the "c" just typed.
    cursor.movePosition(QTextCursor::End);
    // A weight stored with the characters would win over the default font, and the style buttons
    // would no longer reach text typed earlier.
    QVERIFY(!cursor.charFormat().hasProperty(QTextFormat::FontWeight));
    QVERIFY(form->MemoText->document()->defaultFont().bold());
}

void TestEditor::pastedFormattingIsKept()
{
    auto *mime = new QMimeData;
    mime->setHtml("<span style=\"font-size:30px; color:#00ff00\">绿</span>");
    // The clipboard takes ownership of mime, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
    form->MemoText->setFocus();
    form->MemoText->moveCursor(QTextCursor::End);
    QTest::keyClick(form->MemoText, Qt::Key_V, Qt::ControlModifier);
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    QTextCursor cursor = form->MemoText->document()->find(QStringLiteral("绿"));
    QVERIFY(!cursor.isNull());
    // The style click came after the paste, yet the pasted colour is still there: changing the
    // editor's font does not wipe formats the text brought along.
    QCOMPARE(cursor.charFormat().foreground().color(), QColor(0, 255, 0));
}

void TestEditor::editorSettings()
{
    parvenor::RichEdit *memo = form->MemoText;
    QVERIFY(memo->acceptRichText());
    QCOMPARE(memo->lineWrapMode(), QTextEdit::WidgetWidth);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo->toPlainText(), QStringLiteral("中国人民万岁\n"));
    // Tab moves on, Enter breaks the paragraph.
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form->ColorBoxFontcolor);
    memo->setFocus();
    memo->moveCursor(QTextCursor::Start);
    QTest::keyClick(memo, Qt::Key_Return);
    // The start text ends in a break and so has two paragraphs, the second one empty; Enter adds
    // the third.
    QCOMPARE(memo->document()->blockCount(), 3);
    // Its font is its own, not the window's.
    QCOMPARE(memo->font().pixelSize(), 12);
    // The name asked for is 宋体 (see emptyFontBoxKeepsFace()), while Qt's font names this family
    // first: the two need not be equal.
    QCOMPARE(memo->font().families().first(), QStringLiteral("AR PL SungtiL GB"));
    // Without the focus the selection is not drawn.
    memo->selectAll();
    form->Button1->setFocus();
    QVERIFY(!hasPixel(memo->viewport()->grab().toImage(), QGuiApplication::palette().color(QPalette::Highlight)));
}

// Without the focus the selection's background is hidden, and each selected
// character keeps its own colour; with the focus back the selection shows.
void TestEditor::hiddenSelectionKeepsColours()
{
    auto *mime = new QMimeData;
    mime->setHtml("<span style=\"font-size:30px; color:#ff0000\">红色的字</span>");
    QGuiApplication::clipboard()->setMimeData(mime);
    parvenor::RichEdit *memo = form->MemoText;
    memo->setFocus();
    // Removes the start text, so that the pasted red characters are alone in the view and the
    // pixel check below can allow red as the only ink.
    memo->clear();
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(memo->textCursor().hasSelection());
    const QColor highlight = QGuiApplication::palette().color(QPalette::Highlight);
    // Shows that the highlight can be found in a grab at all; without this its absence below would
    // prove nothing.
    QVERIFY(hasPixel(memo->viewport()->grab().toImage(), highlight));

    QTest::keyClick(memo, Qt::Key_Tab);
    QVERIFY(!memo->hasFocus());
    // The selection is merely not drawn: the cursor still holds it, so it can come back with the
    // focus.
    QCOMPARE(memo->textCursor().selectedText(), QStringLiteral("红色的字"));
    const QImage hidden = memo->viewport()->grab().toImage();
    QVERIFY(!hasPixel(hidden, highlight));
    QVERIFY(hasPixel(hidden, QColor(255, 0, 0)));
    // Nothing but the paper and the red strokes blended into it.
    for (int y = 0; y < hidden.height(); ++y)
        for (int x = 0; x < hidden.width(); ++x) {
            const QColor pixel(hidden.pixel(x, y));
            // Red over white keeps the red channel at 255 and lowers green and blue alike, as in
            // (255, 128, 128) halfway. Any other hue breaks one of the two conditions.
            QVERIFY2(pixel.red() == 255 && pixel.green() == pixel.blue(), qPrintable(pixel.name()));
        }

    memo->setFocus();
    QVERIFY(hasPixel(memo->viewport()->grab().toImage(), highlight));
}

void TestEditor::lines_data()
{
    // A break closes a line and does not open another: "a\n\n\n" has four paragraphs but three
    // lines, as an empty last paragraph is not counted. An empty text therefore has no lines at
    // all.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("start content") << QStringLiteral("中国人民万岁\n") << QStringList{"中国人民万岁"};
    QTest::newRow("empty") << QString() << QStringList{};
    QTest::newRow("no closing break") << QStringLiteral("ab\ncd") << QStringList{"ab", "cd"};
    QTest::newRow("empty lines before the last count")
        << QStringLiteral("a\n\n\n") << QStringList{"a", "", ""};
    QTest::newRow("only breaks") << QStringLiteral("\n\n") << QStringList{"", ""};
    QTest::newRow("tab kept") << QStringLiteral("a\tb") << QStringList{"a\tb"};
}

void TestEditor::lines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    form->MemoText->setPlainText(text);
    QCOMPARE(form->MemoText->lines(), lines);
    // text() is empty just when nothing was set; a text of breaks alone is not empty, though its
    // lines are.
    QCOMPARE(form->MemoText->text().isEmpty(), text.isEmpty());
}

void TestEditor::longParagraphWrapsAsShown()
{
    // 30 + 6 + 100 = 136 characters in one paragraph, with blanks and a Latin word among the
    // ideographs so that both kinds of wrapping place occur.
    const QString paragraph = QString(30, QChar(0x4e2d)) + QStringLiteral(" word ") + QString(100, QChar(0x4e2d));
    form->MemoText->setPlainText(paragraph);
    const QStringList lines = form->MemoText->lines();
    QVERIFY(lines.size() >= 3);
    // Wrapping adds and drops nothing: joined without a separator, the lines give back the
    // paragraph, blanks at the line ends included.
    QCOMPARE(lines.join(QString()), paragraph);
    // Each line is as the editor lays it out at its own width.
    const QTextLayout *layout = form->MemoText->document()->begin().layout();
    // The text is a single paragraph, so the lines of the first block's layout are the lines of
    // the whole document.
    QCOMPARE(layout->lineCount(), int(lines.size()));
    const int width = form->MemoText->viewport()->width();
    const QFontMetrics metrics(form->MemoText->font());
    // Trimmed before measuring, as a blank at a wrap may hang over the edge of the view.
    for (const QString &line : lines)
        QVERIFY(metrics.horizontalAdvance(line.trimmed()) <= width);
}

void TestEditor::longLineIsCutToGbkBytes()
{
    // A display line longer than 4096 GBK bytes: a huge editor width keeps the
    // line whole, so the cut is what shortens it.
    form->MemoText->setLineWrapMode(QTextEdit::NoWrap);
    // 1 + 3000 * 2 = 6001 bytes in GBK. The one-byte "a" in front makes the limit of 4096 fall in
    // the middle of a two-byte character.
    const QString line = QStringLiteral("a") + QString(3000, QChar(0x4e2d));
    form->MemoText->setPlainText(line);
    const QStringList lines = form->MemoText->lines();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(parvenor::gbkByteLength(lines[0]), 4095);
    // "a" and 2047 ideographs are 1 + 2047 * 2 = 4095 bytes; one more would make 4097. The cut
    // stays below the limit and does not split a character.
    QCOMPARE(lines[0], line.left(1 + 2047));
}

void TestEditor::editorShowsEveryCharacter_data()
{
    addFallbackRows();
}

void TestEditor::editorShowsEveryCharacter()
{
    // A missing font fails the test instead of skipping it, and says which face to install, before
    // the pixels give a less clear error.
    if (const QString face = missingFallbackFace(); !face.isEmpty())
        QFAIL(qPrintable(face + QStringLiteral(" is not installed (see tools/setup.sh)")));
    // What the picture draws for each kind of character, the editor shows.
    QFETCH(QString, size);
    QFETCH(QString, text);
    QFETCH(int, shows);
    const int index = form->ColorBoxFontcolor->findText("clBlue");
    QVERIFY(index >= 0);
    form->ColorBoxFontcolor->setCurrentIndex(index);
    // Both the emptying and the keys go through the box's own check; the message that the empty
    // text causes is not looked at in this test.
    clearSize();
    QTest::keyClicks(sizeEdit(), size);
    form->MemoText->setPlainText(text);
    form->Button1->setFocus(); // no cursor in the editor
    QVERIFY(!form->MemoText->hasFocus());
    const QImage shown = form->MemoText->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The bottom right corner serves as the background, so the text of a row must not reach it.
    const QRgb background = shown.pixel(shown.width() - 1, shown.height() - 1);
    // The size in points becomes pixels in whole numbers, multiplied before dividing: 10 * 96 / 72
    // = 13, whereas 10 / 72 first would give 0.
    const QString fault = checkFallbackCell(InkCell(shown, background), Shows(shows), size.toInt() * 96 / 72);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// Every character of GBK, and those people post beside it, inks its cell in
// the editor in every face of the font list's Windows names, as in the
// picture: each line as the editor laid it out, with the fallback's faces
// over it, drawn on its own.
void TestEditor::editorInksEveryCharacter_data()
{
    addSweepFaceRows();
}

void TestEditor::editorInksEveryCharacter()
{
    QFETCH(QString, face);
    form->ComboBoxFont->setEditText(face);
    // setEditText() applies nothing by itself (see programmaticTextFiresNothing()), so without
    // this call every row would test the start font.
    form->ComboBoxFontChange(); // as an edit of the box runs it
    QCOMPARE(form->MemoText->textFont().name, face);
    // Static, so that the long list is built once and serves every row.
    static const QStringList lines = gbkCharacters() + postedCharacters();
    form->MemoText->setPlainText(lines.join(u'\n'));
    QTextDocument *document = form->MemoText->document();
    // One character to a paragraph; the count would differ if a character in the list were itself
    // a paragraph break.
    QCOMPARE(document->blockCount(), lines.size());
    QImage cell(100, 100, QImage::Format_RGB32);
    QStringList blank;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // Qt lays out long documents bit by bit. Asking for the rectangle forces the layout as far
        // as this block; a block not yet laid out has no lines to draw and would look blank.
        document->documentLayout()->blockBoundingRect(block); // laid out up to it
        cell.fill(Qt::white);
        QPainter painter(&cell);
        // draw() adds the layout's own position in the document; taking it off puts each character
        // at (20, 20) of the cell, with a margin for ink that reaches left of or above its origin.
        block.layout()->draw(&painter, QPointF(20, 20) - block.layout()->position());
        painter.end();
        // One character is passed, so a result of one entry means that this one left no ink. The
        // blanks are collected, not failed at once, so that one run reports them together.
        if (blankCells(cell, {block.text()}, 0, cell.height(), cell.height()).size() == 1)
            blank.append(QStringLiteral("U+%1").arg(block.text().toUcs4().value(0), 4, 16, QChar(u'0')).toUpper());
    }
    // Gives the full count but names the first 40 at most, to keep the message readable.
    QVERIFY2(blank.isEmpty(), qPrintable(QStringLiteral("%1 blank: %2").arg(blank.size()).arg(blank.mid(0, 40).join(u' '))));
}

// Qt lays out a document without pages only up to 2^23 pixels and loops for
// ever beyond; the editor's document keeps a page height whatever resets it.
void TestEditor::documentKeepsPages_data()
{
    QTest::addColumn<QString>("change");
    // The empty change matches no branch of the test: the document is checked as the window opened
    // with it.
    QTest::newRow("shown") << "";
    QTest::newRow("narrower") << "narrower";
    QTest::newRow("wider") << "wider";
    QTest::newRow("lines before shown") << "unshown";
    QTest::newRow("font") << "font";
}

void TestEditor::documentKeepsPages()
{
    QFETCH(QString, change);
    std::unique_ptr<parvenor::RichEdit> own;
    parvenor::RichEdit *memo = form->MemoText;
    if (change == "narrower" || change == "wider") {
        memo->resize(memo->width() + (change == "wider" ? 100 : -100), memo->height());
        QCoreApplication::processEvents();
    } else if (change == "unshown") {
        // Never shown, so lines() has to get the text laid out itself, without the help of a show
        // event.
        own = std::make_unique<parvenor::RichEdit>(96);
        own->resize(300, 100);
        memo = own.get();
        QCOMPARE(memo->lines(), QStringList{QStringLiteral("中国人民万岁")});
        // A width above 0 shows that the text was laid out to wrap at a given width; Qt uses -1
        // for a width that is not set.
        QVERIFY(memo->document()->textWidth() > 0);
    } else if (change == "font") {
        form->MemoText->setFontSize(70);
    }
    const qreal pageHeight = memo->document()->pageSize().height();
    // 8388607 is 2^23 - 1. The height must be above 0, as otherwise the document has no pages, and
    // below this bound, so that a single page stays within what Qt can lay out.
    QVERIFY2(pageHeight > 0 && pageHeight < 8388607, qPrintable(QString::number(pageHeight)));
}

QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
