/*
 * Drives the picture-making command and the window with equal input and compares what they write,
 * then checks wrapping, page splitting, page names and the refusal of empty text on the command's
 * side alone. init() gives each test, and each data row, a new temporary folder and a new window;
 * cleanup() takes them down. Pictures travel through files: PictureMaker turns text and settings
 * into a request, writes it under a relative name, and the test reads that file back as bytes or
 * as an image. The slots ending in _data fill the tables that the slots of the same name fetch by
 * column name.
 */
#include "app/tform1.h"
#include "cli/options.h"
#include "cli/picturemaker.h"
#include "platform/error.h"
#include "styling/colorbox.h"
#include "styling/richedit.h"

#include "common/workingfolder.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace parvenor;

// The command's pictures against the window's: the same text and settings
// must give the same file, byte for byte.
class TestPictureMaker : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaultWidthIsTheEditors();
    void sameFileAsTheWindow_data();
    void sameFileAsTheWindow();
    void wrapsAtTheWidthAsked_data();
    void wrapsAtTheWidthAsked();
    void pages_data();
    void pages();
    void pageFileNames_data();
    void pageFileNames();
    void emptyTextIsRefused();

private:
    QByteArray windowFile(const QString &text, const PictureSettings &settings, const QString &type);
    // Both pointers stay null until init() reaches them, so cleanup() can delete them even if
    // init() returned early at a failed check.
    TForm1 *form = nullptr;
    TemporaryWorkingFolder *folder = nullptr;
};

static QByteArray readAll(const QString &name)
{
    QFile file(name);
    // An unreadable file yields a nine-byte marker instead of an empty array, so a failed
    // comparison shows what happened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void TestPictureMaker::init()
{
    // The folder comes before the window because the tests use relative file names, which resolve
    // against the current folder.
    folder = new TemporaryWorkingFolder;
    QVERIFY(folder->isCurrent());
    form = new TForm1;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
}

void TestPictureMaker::cleanup()
{
    // The reverse of the order in init(): the window goes while its working folder still exists.
    delete form;
    form = nullptr;
    delete folder;
    folder = nullptr;
}

// Sets the window's boxes as a user would and presses "生成图像"; the handlers
// of the font and size boxes run as they do for every change the user makes.
QByteArray TestPictureMaker::windowFile(const QString &text, const PictureSettings &settings, const QString &type)
{
    form->MemoText->setPlainText(text);
    form->ComboBoxFont->setEditText(settings.font);
    form->ComboBoxFontChange();
    form->EditFontSize->setEditText(QString::number(settings.size));
    form->EditFontSizeChange();
    const int colour = colorNames().indexOf(QStringLiteral("clRed"));
    // Just two colours are selected here. Any other one, such as clBlack in the table, leaves the
    // box as the new window set it, so a row with a further colour needs a branch of its own.
    if (settings.colour == namedColor(u"clRed"))
        form->ColorBoxFontcolor->setCurrentIndex(colour);
    else if (settings.colour == namedColor(u"clBtnFace"))
        form->ColorBoxFontcolor->setCurrentIndex(colorNames().indexOf(QStringLiteral("clBtnFace")));
    // The comparisons are with single styles: a combination such as bold and italic equals none of
    // them and would end at Button7.
    if (settings.style == FontStyle::Bold)
        form->Button4->click();
    else if (settings.style == FontStyle::Italic)
        form->Button5->click();
    else if (settings.style == FontStyle::Underline)
        form->Button6->click();
    else
        form->Button7->click();
    form->EditBianJu->setText(QString::number(settings.margin));
    form->EdithangJu->setText(QString::number(settings.spacing));
    form->ComboBoxOutPicType->setEditText(type);
    // click() runs the connected handler before it returns, so the file can be read on the next
    // line.
    form->Button1->click();
    return readAll(QStringLiteral("temp.") + type);
}

void TestPictureMaker::defaultWidthIsTheEditors()
{
    // sameFileAsTheWindow() leaves the width at its default, so its comparison depends on this
    // equality.
    QCOMPARE(form->MemoText->wrapWidth(), qreal(editorWrapWidth));
    QCOMPARE(PictureSettings().width, editorWrapWidth);
}

void TestPictureMaker::sameFileAsTheWindow_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("font");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<QString>("type");

    const QString wrapping = QStringLiteral(
        "天地玄黄，宇宙洪荒。日月盈昃，辰宿列张。寒来暑往，秋收冬藏。闰余成岁，律吕调阳。云腾致雨，露结为霜。"
        "金生丽水，玉出昆冈。剑号巨阙，珠称夜光。果珍李柰，菜重芥姜。海咸河淡，鳞潜羽翔。");
    const QString mixed = QStringLiteral(
        "Words wrap at their ends: the quick brown fox jumps over the lazy dog, 然后是中文，"
        "emoji 😀👍🏽🇨🇳 and a family 👨‍👩‍👧, an ideograph beyond GB 2312 𠀀 and a tab\there.\n\n"
        "Second paragraph after an empty line.\n");
    const QString start = QStringLiteral("中国人民万岁\n");
    // Styles pass through the table as plain integers, with 0 for no style, and become FontStyles
    // again in the test.
    const int plain = 0, bold = int(FontStyle::Bold), italic = int(FontStyle::Italic),
              underline = int(FontStyle::Underline);
    const struct
    {
        const char *name;
        QString text;
        const char *font;
        int size, style;
        const char *colour;
        int margin, spacing;
    } cases[] = {
        {"start text, defaults", start, "宋体", 10, plain, "clBlack", 10, 4},
        {"wrapping Song 20 bold", wrapping, "宋体", 20, bold, "clRed", 10, 4},
        {"mixed Hei 12 italic", mixed, "黑体", 12, italic, "clBlack", 0, 0},
        {"mixed Default 9 underline", mixed, "Default", 9, underline, "clBtnFace", 5, 10},
        {"wrapping DejaVu Serif 36", wrapping + mixed, "DejaVu Serif", 36, plain, "clRed", 20, -3},
    };
    // Five cases in three file types make fifteen rows.
    for (const auto &c : cases) {
        for (const char *type : {"bmp", "jpg", "png"}) {
            QTest::addRow("%s, %s", c.name, type)
                << c.text << QString::fromUtf8(c.font) << c.size << c.style << QString::fromLatin1(c.colour)
                << c.margin << c.spacing << QString::fromLatin1(type);
        }
    }
}

void TestPictureMaker::sameFileAsTheWindow()
{
    QFETCH(QString, text);
    QFETCH(QString, font);
    QFETCH(int, size);
    QFETCH(int, style);
    QFETCH(QString, colour);
    QFETCH(int, margin);
    QFETCH(int, spacing);
    QFETCH(QString, type);

    PictureSettings settings;
    settings.font = font;
    settings.size = size;
    settings.style = FontStyles(style);
    settings.colour = *namedColor(colour);
    settings.margin = margin;
    settings.spacing = spacing;
    // The window has to go first: the memo's lines compared below exist once windowFile() has set
    // the text, font and size.
    const QByteArray window = windowFile(text, settings, type);

    PictureMaker maker;
    const TextPictureRequest request = maker.request(text, settings);
    // Checked before the bytes, so that a difference in wrapping is reported as lines and not just
    // as unequal files.
    QCOMPARE(request.lines, form->MemoText->lines());
    const QString name = QStringLiteral("command.") + type;
    QCOMPARE(maker.write(request, *namedFormat(type), name), QStringList{name});
    const QByteArray command = readAll(name);
    // Without this, two unreadable files would both give the short marker and count as equal.
    QVERIFY(window.size() > 100);
    QVERIFY2(command == window, qPrintable(QStringLiteral("%1 bytes from the command, %2 from the window")
                                                .arg(command.size())
                                                .arg(window.size())));
}

void TestPictureMaker::wrapsAtTheWidthAsked_data()
{
    QTest::addColumn<int>("width");
    QTest::addRow("narrow") << 120;
    QTest::addRow("the editor's") << editorWrapWidth;
    QTest::addRow("wide") << 1500;
}

// Lines fill the width and never pass it: the picture is at most the width
// and the margins wide, and its last full line leaves less than a
// character's room.
void TestPictureMaker::wrapsAtTheWidthAsked()
{
    QFETCH(int, width);
    PictureSettings settings;
    settings.width = width;
    settings.size = 20;
    // With one width for all characters, the number on a line is a plain division.
    const QString text = QString(200, QChar(0x6c34)); // 水, all one width
    PictureMaker maker;
    const TextPictureRequest request = maker.request(text, settings);
    QVERIFY(maker.write(request, OutputFormat::Png, QStringLiteral("w.png")).size() == 1);
    const QImage picture(QStringLiteral("w.png"));
    // 20 * 96 / 72 is 26.67, rounded to 27.
    const int character = 27; // 20 points at 96 pixels per inch
    const int perLine = width / character;
    // Division rounding up, for a last line that is not full. Width 120 holds 120 / 27 = 4
    // characters, hence 50 lines; width 1500 holds 55, hence 4 lines, the last with 35.
    QCOMPARE(request.lines.size(), (200 + perLine - 1) / perLine);
    QCOMPARE(request.lines.first().size(), perLine);
    QVERIFY(picture.width() <= width + 2 * settings.margin);
    QVERIFY(picture.width() > width - character + 2 * settings.margin);
}

void TestPictureMaker::pages_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("pageHeight"); // in lines and spacings, then pixels beyond
    QTest::addColumn<int>("extra");
    QTest::addColumn<int>("pages");
    // Ten lines at three a page give pages of 3, 3, 3 and 1.
    QTest::addRow("three lines a page") << 10 << 4 << 3 << 0 << 4;
    // One pixel less than four lines need leaves room for three, so twelve lines take four pages.
    QTest::addRow("a pixel short of four") << 12 << 4 << 4 << -1 << 4;
    QTest::addRow("even pages") << 8 << 2 << 2 << 0 << 4;
    // With a page height of 0 lines, the 5 pixels are the whole limit; each line still gets a
    // page.
    QTest::addRow("a line taller than the page") << 3 << 4 << 0 << 5 << 3;
    QTest::addRow("the whole picture fits") << 5 << 4 << 5 << 0 << 1;
}

// Each page holds the picture's rows of its lines, with the margins around
// them; no line is cut.
void TestPictureMaker::pages()
{
    QFETCH(int, lines);
    QFETCH(int, spacing);
    QFETCH(int, pageHeight);
    QFETCH(int, extra);
    QFETCH(int, pages);
    PictureSettings settings;
    settings.spacing = spacing;
    QStringList paragraphs;
    // The first character changes from line to line, so a page cut at a wrong line does not match
    // its neighbour's pixels.
    for (int i = 0; i < lines; ++i)
        paragraphs.append(QStringLiteral("甲乙丙丁戊己庚辛壬癸").at(i % 10) + QStringLiteral("行文字"));
    PictureMaker maker;
    const TextPictureRequest request = maker.request(paragraphs.join(u'\n'), settings);
    // Holds because each four-character paragraph fits the default width without wrapping.
    QCOMPARE(request.lines.size(), lines);
    const qint64 h = PictureMaker::lineHeight(request);
    const int margin = settings.margin;
    // Spacing lies between lines, so n lines have n - 1 of them. With a line height of 20, spacing
    // 4 and margin 10, three lines need 3 * 24 - 4 + 20 = 88 pixels.
    const qint64 limit = pageHeight > 0 ? pageHeight * (h + spacing) - spacing + 2 * margin + extra : extra;

    QCOMPARE(maker.write(request, OutputFormat::Png, QStringLiteral("whole.png")), QStringList{"whole.png"});
    const QImage whole(QStringLiteral("whole.png"));
    const QStringList written = maker.write(request, OutputFormat::Png, QStringLiteral("out.png"), limit);
    QCOMPARE(written.size(), pages);
    // A text that fits keeps the name it was given, without a page number, and the same bytes as
    // with no limit.
    if (pages == 1) {
        QCOMPARE(written, QStringList{"out.png"});
        QCOMPARE(readAll("out.png"), readAll("whole.png"));
        return;
    }
    // A negative extra costs one line, and the minimum of 1 covers the line taller than its page.
    const qint64 perPage = std::max<qint64>(1, extra < 0 ? pageHeight - 1 : pageHeight);
    for (int j = 0; j < pages; ++j) {
        QCOMPARE(written.at(j), QStringLiteral("out-%1.png").arg(j + 1));
        const QImage page(written.at(j));
        // The last page takes what is left: for ten lines at three a page, min(3, 10 - 9) = 1.
        const qint64 count = std::min<qint64>(perPage, lines - j * perPage);
        QCOMPARE(page.height(), count * (h + spacing) - spacing + 2 * margin);
        // A page of one line may exceed the limit, since a line is not divided.
        QVERIFY(count == 1 || page.height() <= limit);
        const int linesHeight = page.height() - 2 * margin;
        // Page j starts j * perPage lines down the whole picture. The full width is compared too,
        // so a page must be as wide as the whole even if its own lines are shorter.
        const QImage expected = whole.copy(0, int(margin + j * perPage * (h + spacing)), whole.width(), linesHeight);
        // QImage's comparison takes the pixel format into account, so both sides are brought to
        // one format first.
        QCOMPARE(page.copy(0, margin, page.width(), linesHeight).convertToFormat(QImage::Format_RGB32),
                 expected.convertToFormat(QImage::Format_RGB32));
    }
}

void TestPictureMaker::pageFileNames_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("page");
    QTest::addRow("plain") << "a.png" << "a-2.png";
    // A dot in a folder's name must not be taken for the start of the extension.
    QTest::addRow("folder with a dot") << "out.d/notes.jpg" << "out.d/notes-2.jpg";
    QTest::addRow("two dots") << "a.b.bmp" << "a.b-2.bmp";
    QTest::addRow("no extension") << "dir.x/picture" << "dir.x/picture-2";
}

void TestPictureMaker::pageFileNames()
{
    QFETCH(QString, file);
    QFETCH(QString, page);
    QCOMPARE(pageFileName(file, 2), page);
}

void TestPictureMaker::emptyTextIsRefused()
{
    PictureMaker maker;
    // The exception has to come from request(), before there is anything to write.
    QVERIFY_THROWS_EXCEPTION(parvenor::Error, maker.request(QString(), PictureSettings()));
}

// The class with Q_OBJECT is declared in a .cpp file, so the moc output has to be included after
// it.
QTEST_MAIN(TestPictureMaker)
#include "tst_picturemaker.moc"
