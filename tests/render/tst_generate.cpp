/*
 * Drives the main form as a user would and checks the files, message boxes and status text that
 * come of it. A typical test fills the form's fields through small helpers, presses Button1 with
 * click(), and then reads temp.bmp back from the current folder. init() gives each test and each
 * table row its own folder, form and box watcher, so tests start from the form's defaults. Those
 * are six Chinese characters at 10 points with margin 10 and spacing 4, which make the 98x33
 * picture many tests expect. Only the last test bypasses the form and calls the picture functions
 * directly.
 */
#include "app/tform1.h"
#include "render/generate.h"
#include "styling/colorbox.h"
#include "styling/richedit.h"

#include "common/colourscheme.h"
#include "common/inkcell.h"
#include "common/messageboxwatcher.h"
#include "common/workingfolder.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

// "生成图像" through the real window, writing real files into a temporary
// working folder.
class TestGenerate : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaultsGiveOneLinePicture();
    void headerFields();
    void twoLinesHaveOneSpacing();
    void negativeSpacingOverlapsWithWhiteCells();
    void settingsThatAreNoNumber_data();
    void settingsThatAreNoNumber();
    void onlyLineBreaksWriteEmptyFile();
    void outputTypeNamesTheFile_data();
    void outputTypeNamesTheFile();
    void emptySettings_data();
    void emptySettings();
    void redTextIsRed();
    void systemColourDrawnInCurrentValue();
    void inkUnderEveryScheme_data();
    void inkUnderEveryScheme();
    void styleReachesPicture();
    void wrappedParagraphBecomesLines();
    void fallbackParagraphWrapsAsTheEditorShows_data();
    void fallbackParagraphWrapsAsTheEditorShows();
    void tabIsNotExpanded();
    void widerLaterLinesKeepEarlierOnes();
    void impossiblePictures_data();
    void impossiblePictures();
    void unwritableFile();
    void outputTypeLeavingFolderIsRefused_data();
    void outputTypeLeavingFolderIsRefused();
    void noCharacterVanishes_data();
    void noCharacterVanishes();
    void emojiKeepTheirColours_data();
    void emojiKeepTheirColours();
    void emojiOnSixteenBitsReducedLikeAllPixels();

private:
    void setText(const QString &text) { form->MemoText->setPlainText(text); }
    // Sets the text of an editable box, so values that are not in its list can be entered too.
    void setBox(QComboBox *box, const QString &text) { box->setEditText(text); }
    // The click is delivered before the call returns, and the tests read the files right after it.
    void click() { QTest::mouseClick(form->Button1, Qt::LeftButton); }
    QImage readPicture(const QString &name = QStringLiteral("temp.bmp"));
    QByteArray fileBytes(const QString &name) const;
    QRect inkBounds(const QImage &image) const;
    void selectColour(const QString &name);

    // These three are created in init() and deleted in cleanup(), so they are valid only while a
    // test runs.
    TForm1 *form = nullptr;
    TemporaryWorkingFolder *folder = nullptr;
    MessageBoxWatcher *boxes = nullptr;
};

void TestGenerate::init()
{
    // The folder comes first: the form writes to the current folder, which must already be the
    // temporary one. The watcher comes last, once the window is up.
    folder = new TemporaryWorkingFolder;
    QVERIFY(folder->isCurrent());
    form = new TForm1;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    boxes = new MessageBoxWatcher;
}

void TestGenerate::cleanup()
{
    // Released in the reverse order of init(), so the folder outlasts the form that writes into
    // it.
    delete boxes;
    delete form;
    delete folder;
}

QByteArray TestGenerate::fileBytes(const QString &name) const
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QImage TestGenerate::readPicture(const QString &name)
{
    // The format is named because the tests also read bitmaps called temp.gif or temp.PNG. A
    // missing or empty file gives a null picture of size 0x0.
    QImage image(name, "BMP");
    // One common format makes the pixels opaque, so that they compare equal to values built with
    // qRgb().
    return image.convertToFormat(QImage::Format_RGB32);
}

QRect TestGenerate::inkBounds(const QImage &image) const
{
    // Starts as a null rectangle, which the union ignores, and is returned like that when there is
    // no ink. Any pixel that is not pure white counts, even the faintest edge of a stroke.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) != 0xffffff)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

void TestGenerate::selectColour(const QString &name)
{
    // findText() gives -1 for a name that is not in the list, which the check catches before it
    // could be used as an index.
    const int index = form->ColorBoxFontcolor->findText(name);
    QVERIFY(index >= 0);
    form->ColorBoxFontcolor->setCurrentIndex(index);
}

void TestGenerate::defaultsGiveOneLinePicture()
{
    // 10 points at 96 ppi: 13-pixel characters in a 13-pixel cell; six Chinese
    // characters of 13 pixels each, a margin of 10 on every side.
    click();
    QVERIFY(boxes->shown.isEmpty());
    const QImage picture = readPicture();
    QCOMPARE(picture.size(), QSize(6 * 13 + 20, 13 + 20));
    const QRect ink = inkBounds(picture);
    QVERIFY(!ink.isEmpty());
    // The ink must lie wholly in the text area: 78 by 13 pixels starting at (10, 10).
    QVERIFY(QRect(10, 10, 78, 13).contains(ink));
    QCOMPARE(form->StatusPanel1->text(), QStringLiteral("图片生成完毕..."));
    QVERIFY(!QFile::exists("temp.jpg"));
}

void TestGenerate::headerFields()
{
    click();
    const QByteArray file = fileBytes("temp.bmp");
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(file.constData() + at); };
    const auto u32 = [&](int at) { return qFromLittleEndian<qint32>(file.constData() + at); };
    // The size of the default picture: 6 * 13 + 20 by 13 + 20. At four bytes per pixel a row needs
    // no padding, so the pixels take 98 * 33 * 4 = 12936 bytes.
    const int width = 98, height = 33;
    QCOMPARE(file.left(2), QByteArray("BM"));
    QCOMPARE(u32(2), 54 + width * height * 4);
    QCOMPARE(u32(6), 0);
    QCOMPARE(u32(10), 54);
    QCOMPARE(u32(14), 40);
    QCOMPARE(u32(18), width);
    QCOMPARE(u32(22), height);
    QCOMPARE(u16(26), 1);
    QCOMPARE(u16(28), 32);
    QCOMPARE(u32(30), 0);
    QCOMPARE(u32(34), width * height * 4);
    QCOMPARE(u32(46), 0);
    QCOMPARE(file.size(), 54 + width * height * 4);
    // Blue, green, red, 0 for the white corner of the bottom row.
    QCOMPARE(file.mid(54, 4), QByteArray("\xff\xff\xff\x00", 4));
}

void TestGenerate::twoLinesHaveOneSpacing()
{
    setText(QStringLiteral("中国\n人民"));
    click();
    const QImage picture = readPicture();
    // The spacing of 4 counts once, between the lines and not after the last: 26 + 4 + 20 = 50.
    QCOMPARE(picture.height(), 2 * 13 + 4 + 20);
    QCOMPARE(picture.width(), 2 * 13 + 20);
    // The second line's ink starts within its own cell, h + s below the first.
    const QImage second = picture.copy(0, 10 + 13 + 4, picture.width(), 13);
    QVERIFY(!inkBounds(second).isEmpty());
}

void TestGenerate::negativeSpacingOverlapsWithWhiteCells()
{
    // A full-width block of ink, then a line of blanks whose white cells are
    // drawn 5 pixels up into it.
    setText(QStringLiteral("██████\n      "));
    // Without margin and spacing the picture consists of the two cells only, so half its height is
    // the height of one line.
    form->EditBianJu->setText("0");
    form->EdithangJu->setText("0");
    click();
    const QImage apart = readPicture();
    form->EdithangJu->setText("-5");
    click();
    const QImage overlapping = readPicture();
    // The overlap makes the picture smaller: 26 rows become 21, and the second cell starts at row
    // 8.
    QCOMPARE(overlapping.height(), apart.height() - 5);
    const int h = apart.height() / 2;
    const int blanksWidth = QFontMetrics(form->MemoText->font()).horizontalAdvance("      ");
    QVERIFY(blanksWidth > 0);
    // Rows h-5 .. h-1 were ink in the first picture, are white under the blanks.
    bool inkUnder = false;
    // Proves that these rows held ink before the overlap. Without that, finding them white
    // afterwards would show nothing.
    for (int y = h - 5; y < h; ++y)
        inkUnder |= !inkBounds(apart.copy(0, y, 4, 1)).isEmpty();
    QVERIFY(inkUnder);
    // The second line's background is painted too and covers rows 8 to 12 of the first. Only the
    // leftmost 4 columns are examined, which lie under the blanks.
    QVERIFY(inkBounds(overlapping.copy(0, h - 5, 4, 5)).isEmpty());
}

void TestGenerate::settingsThatAreNoNumber_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("margin");
    QTest::addColumn<QString>("spacing");
    QTest::addColumn<QSize>("pictureSize");
    // 9 points: 12-pixel characters.
    QTest::newRow("size abc") << "abc" << "10" << "4" << QSize(6 * 12 + 20, 12 + 20);
    QTest::newRow("size with trailing blank") << "12 " << "10" << "4" << QSize(6 * 12 + 20, 12 + 20);
    // An unreadable margin counts as 0, leaving the bare text of 78 by 13 pixels.
    QTest::newRow("margin abc") << "10" << "abc" << "4" << QSize(6 * 13, 13);
    QTest::newRow("spacing abc, one line") << "10" << "10" << "abc" << QSize(6 * 13 + 20, 13 + 20);
    // Settings accept hexadecimal: $10 is 16 points, and 16 * 96 / 72 = 21.33 gives 21 pixels.
    QTest::newRow("hex size") << "$10" << "0" << "0" << QSize(6 * 21, 21);
}

void TestGenerate::settingsThatAreNoNumber()
{
    QFETCH(QString, size);
    QFETCH(QString, margin);
    QFETCH(QString, spacing);
    QFETCH(QSize, pictureSize);
    setBox(form->EditFontSize, size);
    form->EditBianJu->setText(margin);
    form->EdithangJu->setText(spacing);
    click();
    // The fallback is silent; only an empty setting brings up a box.
    QVERIFY(boxes->shown.isEmpty());
    QCOMPARE(readPicture().size(), pictureSize);
}

void TestGenerate::onlyLineBreaksWriteEmptyFile()
{
    // This text is not empty, so it passes the check that emptySettings() covers, yet it leaves no
    // line to draw. The result is a file of 0 bytes, still reported as done.
    setText(QStringLiteral("\n\n\n"));
    click();
    QVERIFY(boxes->shown.isEmpty());
    QVERIFY(QFile::exists("temp.bmp"));
    QCOMPARE(QFileInfo("temp.bmp").size(), 0);
    QCOMPARE(form->StatusPanel1->text(), QStringLiteral("图片生成完毕..."));
}

void TestGenerate::outputTypeNamesTheFile_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("gif") << "gif" << "temp.gif";
    // The type is compared with its case: capitals select no conversion, and the file holds a
    // plain bitmap whatever its name says.
    QTest::newRow("capital PNG is no PNG") << "PNG" << "temp.PNG";
    QTest::newRow("capital JPG is not converted") << "JPG" << "temp.JPG";
    // A blank is not empty, so it is accepted and becomes part of the name.
    QTest::newRow("blank") << " " << "temp. ";
    QTest::newRow("dots stay in the folder") << ".." << "temp...";
}

void TestGenerate::outputTypeNamesTheFile()
{
    QFETCH(QString, type);
    QFETCH(QString, fileName);
    setBox(form->ComboBoxOutPicType, type);
    click();
    QVERIFY(boxes->shown.isEmpty());
    // The whole listing is compared, so a leftover temp.bmp beside the named file would fail as
    // well.
    QCOMPARE(QDir::current().entryList(QDir::Files), QStringList{fileName});
    QCOMPARE(fileBytes(fileName).left(2), QByteArray("BM"));
    QCOMPARE(readPicture(fileName).size(), QSize(98, 33));
}

void TestGenerate::emptySettings_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("message");
    QTest::newRow("text") << "MemoText" << "文本框内容不能为空.";
    QTest::newRow("size") << "EditFontSize" << "字体大小不能为空.";
    QTest::newRow("margin") << "EditBianJu" << "边距不能为空.";
    QTest::newRow("spacing") << "EdithangJu" << "行距不能为空.";
    QTest::newRow("font") << "ComboBoxFont" << "字体类型不能为空.";
    QTest::newRow("output type") << "ComboBoxOutPicType" << "图像输出类型不能为空.";
}

void TestGenerate::emptySettings()
{
    QFETCH(QString, control);
    QFETCH(QString, message);
    // Every setting after the empty one is emptied too: only the first counts.
    const QStringList order = {"MemoText", "EditFontSize", "EditBianJu", "EdithangJu",
                               "ComboBoxFont", "ComboBoxOutPicType"};
    // The list follows the order in which the form checks its settings. For "EdithangJu" the last
    // three are emptied, and only the message for the spacing may appear.
    for (qsizetype i = order.indexOf(control); i < order.size(); ++i) {
        QWidget *widget = form->findChild<QWidget *>(order[i]);
        if (auto *box = qobject_cast<QComboBox *>(widget))
            box->setEditText(QString());
        else if (auto *edit = qobject_cast<QLineEdit *>(widget))
            edit->clear();
        else
            form->MemoText->clear();
    }
    // Results of an earlier run must disappear even though the click is refused, so that no old
    // picture passes for a new one. Each file is closed at the end of its loop pass, before the
    // click.
    for (const char *old : {"temp.bmp", "temp.jpg"}) {
        QFile file(old);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    // A marker: if it is still there afterwards, the refused click did not touch the status text.
    form->StatusPanel1->setText("before");
    click();
    QCOMPARE(boxes->shown.size(), 1);
    QCOMPARE(boxes->shown[0].text, message);
    QCOMPARE(boxes->shown[0].title, QStringLiteral("Parvenor"));
    QCOMPARE(boxes->shown[0].icon, QMessageBox::NoIcon);
    QCOMPARE(boxes->shown[0].buttons, QStringList{"OK"});
    QVERIFY(boxes->shown[0].centredOnScreen);
    QVERIFY(QDir::current().entryList(QDir::Files).isEmpty());
    QCOMPARE(form->StatusPanel1->text(), QStringLiteral("before"));
}

void TestGenerate::redTextIsRed()
{
    // Red on white: every pixel keeps full red, with green and blue equal;
    // the strokes' cores are pure red.
    selectColour("clRed");
    // At 40 points the characters are 53 pixels high, and their strokes are wide enough to have
    // cores of unmixed colour.
    setBox(form->EditFontSize, "40");
    click();
    const QImage picture = readPicture();
    int red = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            QCOMPARE(qRed(pixel), 255);
            // Mixing red with white lowers green and blue by the same amount. Smoothing by
            // subpixels would make them differ, so this also requires plain grey smoothing.
            QCOMPARE(qGreen(pixel), qBlue(pixel));
            red += pixel == qRgb(255, 0, 0);
        }
    QVERIFY(red > 20);
}

void TestGenerate::systemColourDrawnInCurrentValue()
{
    selectColour("clBtnFace");
    setBox(form->EditFontSize, "40");
    const QPalette original = QApplication::palette();
    QPalette scheme = original;
    scheme.setColor(QPalette::Button, QColor(0x12, 0x34, 0x56));
    // The palette changes after the colour was chosen, so the picture can show the new value only
    // if the colour is resolved when it is drawn.
    QApplication::setPalette(scheme);
    click();
    // Restored before anything is checked, because a failed check leaves the function at once and
    // the next tests would run with the changed palette.
    QApplication::setPalette(original);
    const QImage picture = readPicture();
    bool found = false;
    for (int y = 0; y < picture.height() && !found; ++y)
        for (int x = 0; x < picture.width() && !found; ++x)
            found = picture.pixel(x, y) == qRgb(0x12, 0x34, 0x56);
    QVERIFY(found);
}

// The picture is white paper under every scheme: the automatic colour is
// black on it, the other colours are drawn as chosen, a system colour at its
// current value.
void TestGenerate::inkUnderEveryScheme_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QColor>("ink");
    for (const QString &scheme : ColourScheme::names()) {
        const QPalette colours = ColourScheme::palette(scheme);
        // An empty entry means that no colour is chosen, which leaves the form's initial one in
        // force.
        QTest::addRow("%s, automatic", qPrintable(scheme)) << scheme << QString() << QColor(Qt::black);
        QTest::addRow("%s, clWindowText", qPrintable(scheme)) << scheme << "clWindowText" << QColor(Qt::black);
        QTest::addRow("%s, clBlack", qPrintable(scheme)) << scheme << "clBlack" << QColor(Qt::black);
        QTest::addRow("%s, clRed", qPrintable(scheme)) << scheme << "clRed" << QColor(255, 0, 0);
        QTest::addRow("%s, clBtnFace", qPrintable(scheme)) << scheme << "clBtnFace" << colours.color(QPalette::Button);
        QTest::addRow("%s, clWindow", qPrintable(scheme)) << scheme << "clWindow" << colours.color(QPalette::Base);
    }
}

void TestGenerate::inkUnderEveryScheme()
{
    QFETCH(QString, scheme);
    QFETCH(QString, entry); // empty: the editor's colour at start
    QFETCH(QColor, ink);
    ColourScheme colours(scheme);
    if (!entry.isEmpty())
        selectColour(entry);
    setBox(form->EditFontSize, "40");
    click();
    const QImage picture = readPicture();
    QVERIFY(!picture.isNull());
    // The corner lies in the margin, where there is never ink, so it shows the colour of the paper
    // itself.
    QCOMPARE(QColor(picture.pixel(0, 0)), QColor(Qt::white));
    int inInk = 0;
    // Only exact matches count; the smoothed edges of the strokes are mixtures with white.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            inInk += picture.pixel(x, y) == ink.rgb();
    QVERIFY(inInk > 20);
}

void TestGenerate::styleReachesPicture()
{
    setText("IIIIII");
    click();
    // Counted before the second click, which replaces temp.bmp. Only pixels darker than middle
    // grey are counted, so faint edges weigh little.
    const int plainInk = [&] {
        int ink = 0;
        const QImage picture = readPicture();
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                ink += qGray(picture.pixel(x, y)) < 128;
        return ink;
    }();
    QTest::mouseClick(form->Button4, Qt::LeftButton); // bold
    click();
    const QImage bold = readPicture();
    int boldInk = 0;
    for (int y = 0; y < bold.height(); ++y)
        for (int x = 0; x < bold.width(); ++x)
            boldInk += qGray(bold.pixel(x, y)) < 128;
    QVERIFY2(boldInk > plainInk, qPrintable(QString("%1 vs %2").arg(boldInk).arg(plainInk)));
}

void TestGenerate::wrappedParagraphBecomesLines()
{
    // One paragraph far wider than the editor: the picture has as many lines
    // as the editor shows, none wider than the editor.
    // The size box agrees with the editor's 9 points.
    setBox(form->EditFontSize, "9");
    setText(QString(200, QChar(0x4e2d)));
    const QStringList lines = form->MemoText->lines();
    QVERIFY(lines.size() > 1);
    click();
    const QImage picture = readPicture();
    // Each line takes 12 pixels and a spacing of 4, except that the last has no spacing. Three
    // lines would give 3 * 16 - 4 + 20 = 64.
    QCOMPARE(picture.height(), int(lines.size()) * (12 + 4) - 4 + 20);
    QVERIFY(picture.width() - 20 <= form->MemoText->viewport()->width());
}

void TestGenerate::fallbackParagraphWrapsAsTheEditorShows_data()
{
    // Characters drawn in other faces than the font's: the editor measures
    // them in the same faces as the picture, so no line of the picture is
    // wider than the editor, and the editor's lines stay as they were once
    // it has painted.
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("unit");
    QTest::newRow("emoji") << "宋体" << QString::fromUcs4(U"\U0001F600\u2764\uFE0F");
    // A thumbs-up with a skin tone, then two regional indicators that form one flag: both are
    // clusters of two code points that are drawn as a single sign.
    QTest::newRow("emoji sequences") << "宋体" << QString::fromUcs4(U"\U0001F44D\U0001F3FD\U0001F1E8\U0001F1F3");
    QTest::newRow("ideographs of other faces") << "宋体" << QString::fromUcs4(U"镕\U00020000\U00020023\u3400中");
    // An unassigned code point and a private-use one, for which a box is drawn, followed by an
    // ordinary character.
    QTest::newRow("boxes") << "宋体" << QString::fromUcs4(U"\u0378\U000F0000中");
    QTest::newRow("sans face") << "Default" << QString::fromUcs4(U"\U0001F600\U00020023镕a");
}

void TestGenerate::fallbackParagraphWrapsAsTheEditorShows()
{
    QFETCH(QString, face);
    QFETCH(QString, unit);
    // The size box agrees with the editor's 9 points; another face is typed,
    // so that the editor takes it too.
    setBox(form->EditFontSize, "9");
    if (face != form->ComboBoxFont->currentText()) {
        // Selecting everything first makes the typed name replace the old one instead of being
        // added to it.
        form->ComboBoxFont->lineEdit()->selectAll();
        QTest::keyClicks(form->ComboBoxFont->lineEdit(), face);
    }
    // The comparison below only means something when the editor lays out its text in the face that
    // the picture uses.
    QCOMPARE(form->MemoText->textFont().name, face);
    setText(unit.repeated(100));
    const QStringList lines = form->MemoText->lines();
    QVERIFY(lines.size() > 2);
    // Painting is forced at once, and then pending events are handled, so that a late change of
    // the layout would show up in the next comparison.
    form->MemoText->viewport()->repaint();
    QCoreApplication::processEvents();
    QCOMPARE(form->MemoText->lines(), lines);
    click();
    const QImage picture = readPicture();
    // The cell height is taken from the editor's font, because the 12 pixels of the Song face need
    // not hold for the other one.
    QCOMPARE(picture.height(), int(lines.size()) * (QFontMetrics(form->MemoText->font()).height() + 4) - 4 + 20);
    QVERIFY2(picture.width() - 20 <= form->MemoText->viewport()->width(),
             qPrintable(QString("%1 in %2").arg(picture.width() - 20).arg(form->MemoText->viewport()->width())));
}

void TestGenerate::tabIsNotExpanded()
{
    // A tab stands for itself, one blank wide, not for a move to a tab stop.
    form->EditBianJu->setText("0");
    setText(QStringLiteral("中\t国"));
    click();
    // Kept now, since the next click overwrites the file.
    const int withTab = readPicture().width();
    setText(QStringLiteral("中 国"));
    click();
    QCOMPARE(withTab, readPicture().width());
    // Two characters take 26 pixels, so the blank between them must be narrower than the 13 of one
    // more character.
    QVERIFY(withTab < 2 * 13 + 13);
}

void TestGenerate::widerLaterLinesKeepEarlierOnes()
{
    setText(QStringLiteral("中\n中中\n中中中"));
    form->EditBianJu->setText("0");
    form->EdithangJu->setText("0");
    click();
    const QImage picture = readPicture();
    // The widest line sets the width, 3 * 13, although it comes last; three cells of 13 make the
    // height.
    QCOMPARE(picture.size(), QSize(39, 39));
    // Each line's ink stays in its cell; right of it all is white.
    for (int line = 0; line < 3; ++line) {
        const QRect ink = inkBounds(picture.copy(0, line * 13, 39, 13));
        QVERIFY(!ink.isEmpty());
        // right() is the last column inside the rectangle, so the ink of the first line must end
        // at column 12 or before.
        QVERIFY(ink.right() < (line + 1) * 13);
    }
}

void TestGenerate::impossiblePictures_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("margin");
    QTest::addColumn<QString>("spacing");
    // The margin counts on both sides: 78 - 200 is below zero.
    QTest::newRow("negative width") << "10" << "-100" << "0";
    QTest::newRow("huge size") << "2147483647" << "10" << "4";
    // About 40,078 by 40,030 pixels: both sides fit an int easily, but at four bytes per pixel the
    // picture would take over 6 GB.
    QTest::newRow("over the pixel limit") << "10" << "20000" << "4";
    // The width would be 2 * 2147483647 + 78 = 4294967372. Cut to 32 bits that is a plausible 76,
    // so the sum has to be made in a wider type.
    QTest::newRow("huge margin") << "10" << "2147483647" << "4";
    QTest::newRow("huge spacing") << "10" << "10" << "2147483647";
}

void TestGenerate::impossiblePictures()
{
    QFETCH(QString, size);
    QFETCH(QString, margin);
    QFETCH(QString, spacing);
    // The second line is needed for the huge spacing, which has no effect on a picture of one
    // line.
    setText(QStringLiteral("中国人民万岁\n中国"));
    setBox(form->EditFontSize, size);
    form->EditBianJu->setText(margin);
    form->EdithangJu->setText(spacing);
    form->StatusPanel1->setText("before");
    QElapsedTimer timer;
    timer.start();
    click();
    // The sizes have to be refused by calculation, before time goes into drawing or filling
    // memory.
    QVERIFY(timer.elapsed() < 5000);
    QCOMPARE(boxes->texts(), QStringList{"Out of system resources."});
    QCOMPARE(boxes->shown[0].icon, QMessageBox::Critical);
    QVERIFY(!QFile::exists("temp.bmp"));
    QCOMPARE(form->StatusPanel1->text(), QStringLiteral("before"));
}

void TestGenerate::unwritableFile()
{
    // A folder that already bears the file's name makes creating the file fail for any user, even
    // root.
    QVERIFY(QDir::current().mkdir("temp.png"));
    setBox(form->ComboBoxOutPicType, "png");
    click();
    const QString path = QDir::current().absoluteFilePath("temp.png");
    QCOMPARE(boxes->texts(), QStringList{QString("Cannot create file \"%1\". Is a directory.").arg(path)});
    QCOMPARE(form->StatusPanel1->text(), QString());
}

void TestGenerate::outputTypeLeavingFolderIsRefused_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("parent folder") << "/../escaped";
    QTest::newRow("separator") << "bmp/x";
    // The NUL is joined on as a character because a literal would end at it, leaving the ordinary
    // type "bmp".
    QTest::newRow("nul") << QString("bmp") + QChar(0) + "x";
}

void TestGenerate::outputTypeLeavingFolderIsRefused()
{
    QFETCH(QString, type);
    QFile old("temp.bmp");
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.close();
    setBox(form->ComboBoxOutPicType, type);
    click();
    QCOMPARE(boxes->shown.size(), 1);
    QVERIFY(boxes->shown[0].text.contains(QStringLiteral("图像输出类型")));
    // This also shows that the old temp.bmp was removed, although the type was refused.
    QVERIFY(QDir::current().entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    QVERIFY(!QFile::exists(folder->path() + "/../escaped"));
}

void TestGenerate::noCharacterVanishes_data()
{
    addFallbackRows();
}

void TestGenerate::noCharacterVanishes()
{
    // A missing font counts as a failure and not as a skipped test, so an incomplete setup cannot
    // go unnoticed.
    if (const QString face = missingFallbackFace(); !face.isEmpty())
        QFAIL(qPrintable(face + QStringLiteral(" is not installed (see tools/setup.sh)")));
    QFETCH(QString, size);
    QFETCH(QString, text);
    QFETCH(int, shows);
    selectColour("clBlue");
    setBox(form->EditFontSize, size);
    setText(text);
    click();
    QVERIFY(boxes->shown.isEmpty());
    const QImage picture = readPicture();
    // Cuts off the default margin of 10 on each side, leaving just the text for the check.
    const QImage cell = picture.copy(10, 10, picture.width() - 20, picture.height() - 20);
    // Whole-number division gives the character height in pixels: 40 * 96 / 72 is 53.
    const QString fault = checkFallbackCell(InkCell(cell), Shows(shows), size.toInt() * 96 / 72);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestGenerate::emojiKeepTheirColours_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("bmp") << "bmp" << "temp.bmp";
    QTest::newRow("jpg") << "jpg" << "temp.jpg";
}

void TestGenerate::emojiKeepTheirColours()
{
    if (const QString face = missingFallbackFace(); !face.isEmpty())
        QFAIL(qPrintable(face + QStringLiteral(" is not installed (see tools/setup.sh)")));
    QFETCH(QString, type);
    QFETCH(QString, fileName);
    // With blue text, red or yellow pixels can only come from the colours of the emoji themselves.
    selectColour("clBlue");
    setBox(form->EditFontSize, "40");
    setBox(form->ComboBoxOutPicType, type);
    setText(QString::fromUcs4(U"\u2764\uFE0F\U0001F600"));
    click();
    // The format is not named here, because one of the rows reads a real JPEG file.
    const QImage picture = QImage(fileName).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!picture.isNull());
    const InkCell cell(picture);
    QVERIFY2(cell.red > 200, qPrintable(QString::number(cell.red)));
    // The grinning face's yellow.
    int yellow = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            // Wide limits instead of one exact colour, since JPEG changes values slightly and the
            // face is shaded.
            yellow += qRed(p) > 200 && qGreen(p) > 150 && qBlue(p) < 100;
        }
    QVERIFY2(yellow > 200, qPrintable(QString::number(yellow)));
}

void TestGenerate::emojiOnSixteenBitsReducedLikeAllPixels()
{
    parvenor::TextPictureRequest request;
    request.lines = {QString::fromUcs4(U"中\u2764\uFE0F\U0001F600国")};
    request.faceName = QStringLiteral("宋体");
    request.height = -40;
    request.color = Qt::blue;
    // The full-colour picture from the same request serves as the reference for the file that
    // makePicture() writes.
    const QImage picture = parvenor::drawTextPicture(request);
    parvenor::PictureJob job;
    job.picture = request;
    job.fileName = QStringLiteral("temp.bmp");
    job.bitsPerPixel = 16;
    parvenor::makePicture(job);
    // Bytes 28 and 29 hold the depth, 16. The explicit length of 2 keeps the zero byte in the
    // expected value.
    QCOMPARE(fileBytes("temp.bmp").mid(28, 2), QByteArray("\x10\x00", 2));
    const QImage reduced = readPicture();
    QCOMPARE(reduced.size(), picture.size());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb full = picture.pixel(x, y), five = reduced.pixel(x, y);
            // Reading the file widens 5 bits to 8 again, so only the upper five are compared: 200
            // is stored as 25 and may come back as 206, and both give 25 when shifted.
            if (qRed(full) >> 3 != qRed(five) >> 3 || qGreen(full) >> 3 != qGreen(five) >> 3
                || qBlue(full) >> 3 != qBlue(five) >> 3)
                QFAIL(qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
        }
}

QTEST_MAIN(TestGenerate)
#include "tst_generate.moc"
