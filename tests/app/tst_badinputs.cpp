#include "app/tform1.h"
#include "platform/fontmapping.h"
#include "styling/richedit.h"

#include "common/messageboxwatcher.h"
#include "common/smalldisk.h"

#include <QClipboard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QLabel>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>

// Bad inputs through the real window: numbers at the edges of 32 bits, pictures
// too large, odd texts and pastes, names that would leave the working folder,
// working folders that cannot be written, and an intermediate file that another
// program changes between the bitmap step and the JPEG step. For each: what the
// user sees, that the window still works afterwards with its settings as they
// were, and that no file but the named outputs changed.

// --- Another program at work between the two steps ---------------------------
//
// The bitmap file is written and then replaced by the JPEG within one click,
// with no event in between. To act at that moment, the test takes the C library's open() and
// open64(), through which the program and Qt open every file: the armed action
// runs once, just before the matching open of the matching file goes ahead.

namespace {

struct OpenHook
{
    const char *fileName;      // the output whose new file is being opened
    int skip;                  // matching opens to let pass first
    std::function<void()> act; // what the other program does
};

OpenHook *openHook = nullptr;

bool hookMatches(const char *path, int flags)
{
    if (!openHook)
        return false;
    // An output is written to a new file of its own, without a name where the
    // file system allows it (opened through its folder), else beside it,
    // named ".<name>." and a few more characters; it takes its name when
    // complete.
    if ((flags & O_TMPFILE) == O_TMPFILE)
        return openHook->skip-- == 0;
    if (!(flags & O_CREAT))
        return false;
    const char *base = std::strrchr(path, '/');
    const std::string newFile = "." + std::string(openHook->fileName) + ".";
    if (std::strncmp(base ? base + 1 : path, newFile.c_str(), newFile.size()) != 0)
        return false;
    return openHook->skip-- == 0;
}

} // namespace

namespace {

using Open = int (*)(const char *, int, ...);

int hookedOpen(Open realOpen, const char *path, int flags, va_list args)
{
    const mode_t mode = flags & (O_CREAT | O_TMPFILE) ? va_arg(args, mode_t) : 0;
    if (hookMatches(path, flags)) {
        OpenHook *hook = openHook;
        openHook = nullptr; // the action opens files itself
        hook->act();
    }
    return realOpen(path, flags, mode);
}

} // namespace

extern "C" int open64(const char *path, int flags, ...)
{
    static const Open realOpen = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open64"));
    va_list args;
    va_start(args, flags);
    const int fd = hookedOpen(realOpen, path, flags, args);
    va_end(args);
    return fd;
}

extern "C" int open(const char *path, int flags, ...)
{
    static const Open realOpen = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    va_list args;
    va_start(args, flags);
    const int fd = hookedOpen(realOpen, path, flags, args);
    va_end(args);
    return fd;
}

namespace {

// --- What may change ---------------------------------------------------------

// Every entry below a folder, symbolic links not followed: its kind, size and
// the hash of its content, or the link's target.
QMap<QString, QString> treeOf(const QString &root)
{
    QMap<QString, QString> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QString description;
        if (info.isSymLink()) {
            description = "link " + info.symLinkTarget();
        } else if (info.isDir()) {
            description = "folder";
        } else if (struct stat st; ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
            description = QString("special %1").arg(st.st_mode, 0, 8); // a FIFO is never read
        } else {
            QFile file(path);
            QCryptographicHash hash(QCryptographicHash::Sha1);
            if (file.open(QIODevice::ReadOnly))
                hash.addData(&file);
            description = QString("file %1 %2").arg(info.size()).arg(hash.result().toHex());
        }
        tree.insert(QDir(root).relativeFilePath(path), description);
    }
    return tree;
}

QMap<QString, QString> withoutOutputs(QMap<QString, QString> tree, const QStringList &outputs)
{
    for (const QString &name : outputs)
        tree.remove("work/" + name);
    return tree;
}

QByteArray bitmapHeaders(qint32 width, qint32 height, int bitsPerPixel, qint64 pixelBytes)
{
    QByteArray headers(54, '\0');
    uchar *h = reinterpret_cast<uchar *>(headers.data());
    h[0] = 'B';
    h[1] = 'M';
    qToLittleEndian<quint32>(quint32(54 + pixelBytes), h + 2);
    qToLittleEndian<quint32>(54, h + 10);
    qToLittleEndian<quint32>(40, h + 14);
    qToLittleEndian<qint32>(width, h + 18);
    qToLittleEndian<qint32>(height, h + 22);
    qToLittleEndian<quint16>(1, h + 26);
    qToLittleEndian<quint16>(quint16(bitsPerPixel), h + 28);
    qToLittleEndian<quint32>(quint32(pixelBytes), h + 34);
    return headers;
}

void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The texts of the file errors, as the window shows them: the full path, or
// the name alone where the working folder has none any more.
QString cannotCreate(const QString &name, const char *systemText)
{
    const QString path = QDir::currentPath().isEmpty() ? name : QDir::current().absoluteFilePath(name);
    return QString("Cannot create file \"%1\". %2.").arg(path, QLatin1String(systemText));
}

const QString finished = QStringLiteral("图片生成完毕...");
const QString refused = QStringLiteral("Out of system resources.");

// The ways a case prepares the working folder.
enum class Folder {
    ReadOnly,        // nothing may be created or deleted in it
    ReadOnlyWithOld, // the same, holding an old "temp.jpg"
    Deleted,         // removed after the window started
    TempBmpIsFolder, // "temp.bmp" is a folder with a file in it
    FullDisk,        // a disk of its own with no byte left
    OutputIsLink,    // "temp.png" is a link to a file outside the folder
    OutputIsDanglingLink, // "temp.png" is a link to a file that does not exist
    OutputIsFifo,    // "temp.png" is a FIFO that nobody reads
};

// What another program does to "temp.jpg" between the bitmap and the JPEG.
enum class Intruder {
    Truncates,     // cuts it to half its length
    ForgesHuge,    // headers of a 60000 x 60000 picture, few pixels
    ForgesWide,    // a complete picture one pixel high and 65501 wide
    ForgesOther,   // bytes of another format
    ForgesSmall,   // a complete, valid 2 x 2 blue picture
    FillsTheDisk,  // takes the last byte of the disk as the JPEG is about to be written
};

} // namespace

Q_DECLARE_METATYPE(Folder)
Q_DECLARE_METATYPE(Intruder)

class TestBadInputs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void numberSettings_data();
    void numberSettings();
    void lineWiderThanJpegAllows();
    void pastedText_data();
    void pastedText();
    void tenMebibytePaste();
    void longFontName();
    void lineBreaksInOneLineBoxes_data();
    void lineBreaksInOneLineBoxes();
    void outputType_data();
    void outputType();
    void workingFolder_data();
    void workingFolder();
    void replacedIntermediate_data();
    void replacedIntermediate();

private:
    struct Expected
    {
        QStringList messages; // the boxes shown, in order; none for success
        QStringList outputs;  // the names in the working folder that may change
        OpenHook *intruder = nullptr; // armed for the click only
    };

    void setSettings(const QString &size, const QString &margin, const QString &spacing);
    void typeInto(QWidget *box, const QString &text);
    void paste(QWidget *into, const QString &text);
    QStringList windowState() const;
    void clickAndCheck(const Expected &expected);
    void checkStillWorks();
    void prepareFolder(Folder folder);
    bool makeImmutable(bool on);
    bool makeSmallDisk();

    TForm1 *form = nullptr;
    QTemporaryDir *root = nullptr;
    QString work;
    QString previousFolder;
    MessageBoxWatcher *boxes = nullptr;
    bool immutable = false;
    std::unique_ptr<SmallDisk> disk;
};

// The working folder is "work" inside a temporary folder; a file lies beside
// it and two inside it, so that a write anywhere else shows.
void TestBadInputs::init()
{
    previousFolder = QDir::currentPath();
    root = new QTemporaryDir;
    QVERIFY(root->isValid());
    work = root->filePath("work");
    QVERIFY(QDir().mkpath(work + "/sub"));
    writeFile(root->filePath("beside.txt"), "beside the working folder");
    writeFile(work + "/keep.txt", "the user's own file");
    writeFile(work + "/sub/inner.bmp", "a file in a folder of the working folder");
    QVERIFY(QDir::setCurrent(work));
    form = new TForm1;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    boxes = new MessageBoxWatcher;
}

void TestBadInputs::cleanup()
{
    openHook = nullptr;
    if (immutable)
        makeImmutable(false);
    delete boxes;
    delete form;
    disk.reset();
    QDir::setCurrent(previousFolder);
    delete root;
}

// The working folder becomes a small disk of its own, to fill.
bool TestBadInputs::makeSmallDisk()
{
    disk = std::make_unique<SmallDisk>(work);
    return disk->isMounted();
}

void TestBadInputs::setSettings(const QString &size, const QString &margin, const QString &spacing)
{
    typeInto(form->EditFontSize, size);
    typeInto(form->EditBianJu, margin);
    typeInto(form->EdithangJu, spacing);
}

// Replaces a box's text by typing, as a user does: every key reaches the
// box's change handler.
void TestBadInputs::typeInto(QWidget *box, const QString &text)
{
    QWidget *edit = box;
    if (auto *combo = qobject_cast<QComboBox *>(box))
        edit = combo->lineEdit();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    for (const QChar c : text) {
        // Qt Test spells out only ASCII keys; others come as the text of a key.
        if (c.unicode() < 0x80)
            QTest::keyClick(edit, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    boxes->shown.clear(); // a size typed digit by digit may pass through errors
}

// Replaces the text of a box or the editor by a paste from the clipboard.
void TestBadInputs::paste(QWidget *into, const QString &text)
{
    QWidget *edit = into;
    if (auto *combo = qobject_cast<QComboBox *>(into))
        edit = combo->lineEdit();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

QStringList TestBadInputs::windowState() const
{
    return {form->MemoText->toPlainText(), form->ComboBoxFont->currentText(),
            form->EditFontSize->currentText(), form->EditBianJu->text(), form->EdithangJu->text(),
            form->ComboBoxOutPicType->currentText(), form->MemoText->textFont().name,
            QString::number(form->MemoText->textFont().height)};
}

// One click on "生成图像": the boxes shown, the status, the settings kept, the
// time taken and the files touched.
void TestBadInputs::clickAndCheck(const Expected &expected)
{
    const QStringList before = windowState();
    const QMap<QString, QString> tree = treeOf(root->path());
    form->StatusPanel1->setText("before");
    boxes->shown.clear();

    QElapsedTimer timer;
    timer.start();
    openHook = expected.intruder;
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    const qint64 elapsed = timer.elapsed();
    const bool intruderCame = !openHook;
    openHook = nullptr;
    QVERIFY2(intruderCame, "the other program never came");

    QCOMPARE(boxes->texts(), expected.messages);
    for (const MessageBoxWatcher::Shown &box : std::as_const(boxes->shown))
        QCOMPARE(box.title, QStringLiteral("Parvenor"));
    QCOMPARE(form->StatusPanel1->text(), expected.messages.isEmpty() ? finished : QString("before"));
    QCOMPARE(windowState(), before);
    QVERIFY2(elapsed < 5000, qPrintable(QString("%1 ms").arg(elapsed)));
    if (QFileInfo::exists(work)) {
        QCOMPARE(withoutOutputs(treeOf(root->path()), expected.outputs),
                 withoutOutputs(tree, expected.outputs));
    }
}

// The window goes on: with the defaults in a writable folder the next click
// makes its picture.
void TestBadInputs::checkStillWorks()
{
    openHook = nullptr;
    if (immutable)
        QVERIFY(makeImmutable(false));
    if (disk)
        disk->unfill();
    if (!QFileInfo::exists(work)) {
        QVERIFY(QDir().mkpath(work));
        QVERIFY(QDir::setCurrent(work));
    }
    QVERIFY(form->isVisible());
    QTest::qWait(10);
    form->MemoText->setPlainText(QStringLiteral("中国人民万岁"));
    typeInto(form->EditFontSize, "10");
    typeInto(form->ComboBoxFont, QStringLiteral("宋体"));
    form->EditBianJu->setText("10");
    form->EdithangJu->setText("4");
    form->ComboBoxOutPicType->setEditText("bmp");
    QFile::remove("temp.bmp");
    QDir("temp.bmp").removeRecursively();
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QCOMPARE(boxes->texts(), QStringList());
    QCOMPARE(form->StatusPanel1->text(), finished);
    QCOMPARE(QImage("temp.bmp", "BMP").size(), QSize(6 * 13 + 20, 13 + 20));
}

// As root, permissions do not stop a write; the immutable attribute does.
bool TestBadInputs::makeImmutable(bool on)
{
    const int code = QProcess::execute("chattr", {on ? "+i" : "-i", work});
    immutable = on && code == 0;
    return code == 0;
}

// Everything but making the folder read-only, which the test itself does.
void TestBadInputs::prepareFolder(Folder folder)
{
    switch (folder) {
    case Folder::ReadOnlyWithOld:
        writeFile("temp.jpg", "an old picture");
        break;
    case Folder::ReadOnly:
        break;
    case Folder::Deleted:
        QVERIFY(QDir(work).removeRecursively());
        break;
    case Folder::TempBmpIsFolder:
        QVERIFY(QDir().mkpath("temp.bmp"));
        writeFile("temp.bmp/inside.txt", "kept");
        break;
    case Folder::FullDisk:
        if (!makeSmallDisk())
            QSKIP("a small disk of its own needs root to be mounted");
        disk->fill();
        break;
    case Folder::OutputIsLink:
        QVERIFY(QFile::link(root->filePath("beside.txt"), "temp.png"));
        break;
    case Folder::OutputIsDanglingLink:
        QVERIFY(QFile::link(root->filePath("nothing here.txt"), "temp.png"));
        break;
    case Folder::OutputIsFifo:
        QCOMPARE(::mkfifo("temp.png", 0644), 0);
        break;
    }
}

// --- Numbers at the edges ----------------------------------------------------

void TestBadInputs::numberSettings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("margin");
    QTest::addColumn<QString>("spacing");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("message");

    const QString twoLines = QStringLiteral("中国人民万岁\n中国");
    QTest::newRow("size 2147483647") << twoLines << "2147483647" << "10" << "4" << "bmp" << refused;
    QTest::newRow("size -2147483648") << twoLines << "-2147483648" << "10" << "4" << "bmp" << refused;
    QTest::newRow("size $7FFFFFFF") << twoLines << "$7FFFFFFF" << "10" << "4" << "bmp" << refused;
    QTest::newRow("size 0: the face's default") << twoLines << "0" << "10" << "4" << "bmp" << "";
    // 2 * margin wraps to -2 in 32 bits.
    QTest::newRow("margin 2147483647") << twoLines << "10" << "2147483647" << "4" << "bmp" << refused;
    QTest::newRow("margin -2147483648") << twoLines << "10" << "-2147483648" << "4" << "bmp" << refused;
    QTest::newRow("margin 1073741824") << twoLines << "10" << "1073741824" << "4" << "bmp" << refused;
    QTest::newRow("spacing 2147483647") << twoLines << "10" << "10" << "2147483647" << "bmp" << refused;
    QTest::newRow("spacing -2147483648") << twoLines << "10" << "10" << "-2147483648" << "bmp" << refused;
    // One line has no spacing: any spacing gives the plain picture.
    QTest::newRow("spacing -2147483648, one line")
        << QStringLiteral("中国人民万岁") << "10" << "10" << "-2147483648" << "bmp" << "";
    QTest::newRow("over the pixel limit") << twoLines << "10" << "20000" << "4" << "bmp" << refused;
    QTest::newRow("over the pixel limit, jpg") << twoLines << "10" << "20000" << "4" << "jpg" << refused;
}

void TestBadInputs::numberSettings()
{
    QFETCH(QString, text);
    QFETCH(QString, size);
    QFETCH(QString, margin);
    QFETCH(QString, spacing);
    QFETCH(QString, type);
    QFETCH(QString, message);
    form->MemoText->setPlainText(text);
    form->ComboBoxOutPicType->setEditText(type);
    setSettings(size, margin, spacing);
    const QString output = "temp." + type;
    clickAndCheck({message.isEmpty() ? QStringList() : QStringList{message}, {output}});
    if (message.isEmpty())
        QVERIFY(!QImage(output, "BMP").isNull());
    else
        QVERIFY(!QFile::exists(output));
    checkStillWorks();
}

// A line wider than JPEG's 65,500 pixels in a picture small enough to make.
// The editor shows sizes beyond 1,000 pixels at 1,000 and breaks its lines
// there, so that a line of the picture is at most about 0.6 of the picture's
// character size: here two lines of one character at 120,000 pixels (90,000
// points). A negative margin and spacing leave a strip 66,000 pixels wide and
// 20 high. The bitmap is written; the JPEG step refuses it and keeps the
// bitmap under its own name.
void TestBadInputs::lineWiderThanJpegAllows()
{
    // Qt's own metrics wrap around at this size; they are scaled from a size
    // where they hold.
    const qint64 pixels = 120000;
    const QFontMetricsF metrics(parvenor::makeFont(QStringLiteral("宋体"), -1024, {}));
    const qint64 cell = qRound64((metrics.ascent() + metrics.descent()) * pixels / 1024);
    const qint64 advance = qRound64(metrics.horizontalAdvance(QStringLiteral("中")) * pixels / 1024);
    const qint64 margin = (65500 + 500 - advance) / 2;
    form->MemoText->setPlainText(QStringLiteral("中\n中"));
    form->ComboBoxOutPicType->setEditText("jpg");
    setSettings("90000", QString::number(margin), QString::number(20 - 2 * margin - 2 * cell));
    QCOMPARE(form->MemoText->lines().size(), 2);
    clickAndCheck({{"JPEG error #41.\n图片的宽度或高度超出了 JPEG 的 65,500 像素上限，位图已保存为“temp.bmp”."},
                   {"temp.jpg", "temp.bmp"}});
    QVERIFY(!QFile::exists("temp.jpg"));
    const QImage bitmap("temp.bmp", "BMP");
    QVERIFY2(qAbs(bitmap.height() - 20) <= 2, qPrintable(QString::number(bitmap.height())));
    QVERIFY2(qAbs(bitmap.width() - 66000) <= 2, qPrintable(QString::number(bitmap.width())));
    checkStillWorks();
}

// --- Texts -------------------------------------------------------------------

void TestBadInputs::pastedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("type");
    const QString units[] = {
        QString("a") + QChar(0) + "b" + QChar(0),              // NUL
        "\tcol 1\tcol 2\t\t",                                   // tabs
        QString("x") + QChar(0xd800) + "y" + QChar(0xdfff),    // lone surrogates
        QChar(0xdbff) + QString(),                              // a lone high one at the end
        QStringLiteral("עברית العربية abc"),                      // right-to-left
        QStringLiteral("e\u0301\u0302\u0303 a\u20dd \u0e01\u0e49\u0e49"), // combining marks
        QStringLiteral("😀👩‍👩‍👧🇨🇳 中国"),                        // emoji, joiners, flags
        QStringLiteral("\u202e\u2066mixed\u2069\u200d\ufeff\ufffd\uffff"), // direction marks, odd units
    };
    const char *names[] = {"nul", "tabs", "lone surrogates", "high surrogate at end", "right to left",
                           "combining marks", "emoji", "direction controls"};
    for (int i = 0; i < 8; ++i) {
        QTest::newRow(names[i]) << units[i] << "bmp";
        QTest::newRow(qPrintable(QString(names[i]) + ", jpg")) << units[i] << "jpg";
    }
    QString all;
    for (const QString &line : units)
        all += line + "\n";
    QTest::newRow("all of them, one per line") << all << "jpg";
}

// Pasted as it is; the picture is written like any other.
void TestBadInputs::pastedText()
{
    QFETCH(QString, text);
    QFETCH(QString, type);
    paste(form->MemoText, text);
    QVERIFY(!form->MemoText->text().isEmpty());
    form->ComboBoxOutPicType->setEditText(type);
    clickAndCheck({{}, {"temp." + type}});
    const QImage picture("temp." + type, type == "jpg" ? "JPG" : "BMP");
    QVERIFY(!picture.isNull());
    const int lines = int(form->MemoText->lines().size());
    QCOMPARE(picture.height(), lines * (13 + 4) - 4 + 20);
    checkStillWorks();
}

// 10 MiB of text: more than the editor lays out at once, so the paste is
// refused with a message and the editor keeps its text; the click then draws
// that text.
void TestBadInputs::tenMebibytePaste()
{
    const QByteArray line = QStringLiteral("中国人民万岁 0123456789 abcdefghijklmnopqrstuvwxyz\n").toUtf8();
    const QString text = QString::fromUtf8(line.repeated(10 * 1024 * 1024 / line.size()));
    const QString before = form->MemoText->toPlainText();
    QElapsedTimer timer;
    timer.start();
    paste(form->MemoText, text);
    QTRY_COMPARE(boxes->texts().size(), 1);
    const qint64 pasting = timer.elapsed();
    QVERIFY(boxes->texts().first().startsWith(QStringLiteral("粘贴的文本太多")));
    QCOMPARE(form->MemoText->toPlainText(), before);
    clickAndCheck({{}, {"temp.bmp"}});
    QCOMPARE(QImage("temp.bmp", "BMP").size(), QSize(6 * 13 + 20, 13 + 20));
    qInfo("paste refused in %lld ms", pasting);
    checkStillWorks();
}

// A long font name, typed: the editor keeps the first 31 bytes of it, the
// picture is drawn in the face that stands in for it.
void TestBadInputs::longFontName()
{
    const QString name = QString("Very Long Face Name 中文字体 / \\ ..").repeated(8).left(200);
    QCOMPARE(name.size(), 200);
    typeInto(form->ComboBoxFont, name);
    QCOMPARE(form->ComboBoxFont->currentText(), name);
    clickAndCheck({{}, {"temp.bmp"}});
    QVERIFY(!QImage("temp.bmp", "BMP").isNull());
    checkStillWorks();
}

// A one-line box takes only the first line of a text with line breaks,
// however the text comes in; the size box's handler runs once, on that line.
enum class Insertion { Paste, Drop, InputMethod };
Q_DECLARE_METATYPE(Insertion)

void TestBadInputs::lineBreaksInOneLineBoxes_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("cursor"); // -1: all selected
    QTest::addColumn<Insertion>("insertion");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("message"); // of the size box's handler, if any

    for (const char *box : {"ComboBoxFont", "EditFontSize", "EditBianJu", "EdithangJu", "ComboBoxOutPicType", "EditVer"}) {
        QTest::addRow("%s: 12 and a line feed", box) << box << "10" << -1 << Insertion::Paste << "12\n" << "12" << "";
        QTest::addRow("%s: 12, CR LF, 3", box) << box << "10" << -1 << Insertion::Paste << "12\r\n3" << "12" << "";
    }
    QTest::newRow("into the middle") << "EditFontSize" << "10" << 1 << Insertion::Paste << "5\n6\n7" << "150" << "";
    QTest::newRow("a paragraph separator") << "EdithangJu" << "" << 0 << Insertion::Paste << "12\u20293" << "12" << "";
    QTest::newRow("a lone CR") << "EditBianJu" << "" << 0 << Insertion::Paste << "7\r8" << "7" << "";
    QTest::newRow("the break first") << "EditFontSize" << "10" << -1 << Insertion::Paste << "\n12" << ""
                                     << "'' is not a valid integer value.";
    QTest::newRow("dropped") << "EditBianJu" << "10" << 2 << Insertion::Drop << "5\r\n6" << "105" << "";
    QTest::newRow("dropped into the size box") << "EditFontSize" << "1" << 1 << Insertion::Drop << "4\n" << "14" << "";
    QTest::newRow("committed by an input method") << "EditFontSize" << "10" << -1 << Insertion::InputMethod
                                                  << "12\n3" << "12" << "";
}

void TestBadInputs::lineBreaksInOneLineBoxes()
{
    QFETCH(QString, box);
    QFETCH(QString, before);
    QFETCH(int, cursor);
    QFETCH(Insertion, insertion);
    QFETCH(QString, text);
    QFETCH(QString, after);
    QFETCH(QString, message);
    QWidget *control = form->findChild<QWidget *>(box);
    QVERIFY(control);
    auto *combo = qobject_cast<QComboBox *>(control);
    QLineEdit *edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit *>(control);
    QVERIFY(edit);
    if (!edit->isVisibleTo(form))
        form->PageControl1->setCurrentIndex(1);
    edit->setText(before);
    form->activateWindow();
    control->setFocus();
    if (cursor < 0)
        edit->selectAll();
    else
        edit->setCursorPosition(cursor);
    const qint64 heightBefore = form->MemoText->textFont().height;
    QSignalSpy applied(form->MemoText, &parvenor::RichEdit::fontApplied);

    switch (insertion) {
    case Insertion::Paste:
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
        break;
    case Insertion::Drop: {
        QMimeData mime;
        mime.setText(text);
        const QPoint at = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &move);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &drop);
        break;
    }
    case Insertion::InputMethod: {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(QGuiApplication::focusObject(), &commit);
        break;
    }
    }
    QTRY_COMPARE(edit->text(), after);
    QTest::qWait(20);
    QCOMPARE(boxes->texts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (box == QLatin1String("EditFontSize")) {
        QCOMPARE(applied.count(), message.isEmpty() ? 1 : 0);
        if (message.isEmpty())
            QCOMPARE(form->MemoText->textFont().size(96), after.toLongLong());
        else
            QCOMPARE(form->MemoText->textFont().height, heightBefore);
    } else {
        QCOMPARE(applied.count(), box == QLatin1String("ComboBoxFont") ? 1 : 0);
    }
}

// --- Output types ------------------------------------------------------------

void TestBadInputs::outputType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("message"); // or the system's text of a file error
    QTest::addColumn<QString>("output");
    const QString leaves = QStringLiteral("图像输出类型不能包含“/”、空字符或其他控制字符.");
    QTest::newRow("slash") << "/" << leaves << "";
    QTest::newRow("parent folder") << "/../../beside.txt" << leaves << "";
    QTest::newRow("into a folder") << "bmp/../sub/inner.bmp" << leaves << "";
    QTest::newRow("dots stay inside") << ".." << "" << "temp...";
    QTest::newRow("nul") << QString("jpg") + QChar(0) << leaves << "";
    QTest::newRow("nul at the start") << QChar(0) + QString("bmp") << leaves << "";
    QTest::newRow("tab") << "jp\tg" << leaves << "";
    QTest::newRow("escape") << "\x1b[31mjpg" << leaves << "";
    QTest::newRow("unit separator") << "bmp\x1f" << leaves << "";
    QTest::newRow("delete") << "bm\x7fp" << leaves << "";
    // The new file's hidden name is no longer than the file's own.
    QTest::newRow("the longest name") << QString(250, u'x') << "" << "temp." + QString(250, u'x');
    QTest::newRow("300 characters") << QString(300, u'x') << "File name too long" << "";
    QTest::newRow("300 Chinese characters") << QString(300, QChar(0x4e2d)) << "File name too long" << "";
}

void TestBadInputs::outputType()
{
    QFETCH(QString, type);
    QFETCH(QString, message);
    QFETCH(QString, output);
    if (message == "File name too long")
        message = cannotCreate("temp." + type, "File name too long");
    writeFile("temp.bmp", "old");
    paste(form->ComboBoxOutPicType, type);
    QCOMPARE(form->ComboBoxOutPicType->currentText(), type);
    // The old output is deleted first, whatever follows.
    clickAndCheck({message.isEmpty() ? QStringList() : QStringList{message}, {"temp.bmp", output}});
    QVERIFY(!QFile::exists("temp.bmp"));
    if (message.isEmpty())
        QVERIFY(!QImage(output, "BMP").isNull());
    checkStillWorks();
}

// --- Working folders ---------------------------------------------------------

void TestBadInputs::workingFolder_data()
{
    QTest::addColumn<Folder>("folder");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("systemText"); // of the file error shown; none for success
    QTest::addColumn<QStringList>("outputs");
    const QStringList none;
    QTest::newRow("read-only") << Folder::ReadOnly << "bmp" << "Operation not permitted" << none;
    QTest::newRow("read-only, jpg") << Folder::ReadOnly << "jpg" << "Operation not permitted" << none;
    // The old file can be neither deleted nor replaced: it stays as it was.
    QTest::newRow("read-only with an old temp.jpg")
        << Folder::ReadOnlyWithOld << "jpg" << "Operation not permitted" << none;
    QTest::newRow("deleted after start") << Folder::Deleted << "bmp" << "No such file or directory" << none;
    QTest::newRow("temp.bmp is a folder") << Folder::TempBmpIsFolder << "bmp" << "Is a directory" << none;
    QTest::newRow("temp.bmp is a folder, jpg")
        << Folder::TempBmpIsFolder << "jpg" << "" << QStringList{"temp.jpg"};
    QTest::newRow("full disk") << Folder::FullDisk << "png" << "No space left on device" << none;
    QTest::newRow("full disk, jpg") << Folder::FullDisk << "jpg" << "No space left on device" << none;
    // What lies under the output's name is replaced, never written through
    // or waited on: the file outside the folder stays as it is.
    QTest::newRow("a link to a file outside") << Folder::OutputIsLink << "png" << "" << QStringList{"temp.png"};
    QTest::newRow("a dangling link") << Folder::OutputIsDanglingLink << "png" << "" << QStringList{"temp.png"};
    QTest::newRow("a FIFO") << Folder::OutputIsFifo << "png" << "" << QStringList{"temp.png"};
}

void TestBadInputs::workingFolder()
{
    QFETCH(Folder, folder);
    QFETCH(QString, type);
    QFETCH(QString, systemText);
    QFETCH(QStringList, outputs);
    form->ComboBoxOutPicType->setEditText(type);
    prepareFolder(folder);
    if (QTest::currentTestFailed())
        return;
    if ((folder == Folder::ReadOnly || folder == Folder::ReadOnlyWithOld) && !makeImmutable(true))
        QSKIP("chattr +i, which makes a folder read-only even for root, does not work here");
    const QString message = cannotCreate("temp." + type, qPrintable(systemText));
    clickAndCheck({systemText.isEmpty() ? QStringList() : QStringList{message}, outputs});
    if (systemText.isEmpty()) {
        const QString output = "temp." + type;
        QVERIFY(QFileInfo(output).isFile() && !QFileInfo(output).isSymLink());
        QVERIFY(readFile(output).startsWith(type == "jpg"   ? "\xff\xd8\xff\xe0"
                                            : type == "png" ? "\x89PNG"
                                                            : "BM"));
    }
    if (folder == Folder::TempBmpIsFolder)
        QCOMPARE(readFile("temp.bmp/inside.txt"), QByteArray("kept"));
    checkStillWorks();
}

// --- The intermediate file changed between the two steps -----------------------

// The bitmap never has the name "temp.jpg" and the JPEG is encoded from the
// click's own pixels, so whatever another program makes of "temp.jpg" after
// the bitmap is written is replaced by the JPEG of the click's picture.
void TestBadInputs::replacedIntermediate_data()
{
    QTest::addColumn<Intruder>("intruder");
    QTest::addColumn<QString>("message");
    QTest::newRow("truncated") << Intruder::Truncates << "";
    QTest::newRow("forged huge headers") << Intruder::ForgesHuge << "";
    QTest::newRow("forged 65501 pixels wide") << Intruder::ForgesWide << "";
    QTest::newRow("another format") << Intruder::ForgesOther << "";
    QTest::newRow("a valid bitmap of its own") << Intruder::ForgesSmall << "";
    QTest::newRow("disk full for the JPEG") << Intruder::FillsTheDisk << "No space left on device";
}

void TestBadInputs::replacedIntermediate()
{
    QFETCH(Intruder, intruder);
    QFETCH(QString, message);
    if (intruder == Intruder::FillsTheDisk)
        message = cannotCreate("temp.jpg", qPrintable(message));
    form->ComboBoxOutPicType->setEditText("jpg");
    const auto replace = [](const QByteArray &bytes) {
        return [bytes] { writeFile("temp.jpg", bytes); };
    };

    QByteArray wide = bitmapHeaders(65501, 1, 24, 196504);
    wide.append(196504, '\x7f');
    QByteArray small = bitmapHeaders(2, 2, 32, 16);
    small.append(QByteArray("\xff\0\0\0", 4).repeated(4));
    // The other program comes when the JPEG is about to be written: the first
    // new file is the bitmap's.
    OpenHook hook{"temp.jpg", 1, {}};
    switch (intruder) {
    case Intruder::Truncates:
        hook.act = [] {
            const QByteArray bytes = readFile("temp.jpg");
            writeFile("temp.jpg", bytes.left(bytes.size() / 2));
        };
        break;
    case Intruder::ForgesHuge:
        hook.act = replace(bitmapHeaders(60000, 60000, 32, 60000LL * 60000 * 4) + "pixels");
        break;
    case Intruder::ForgesWide: hook.act = replace(wide); break;
    case Intruder::ForgesOther: hook.act = replace("GIF89a\x01\0\x01\0\0\0\0;"); break;
    case Intruder::ForgesSmall: hook.act = replace(small); break;
    case Intruder::FillsTheDisk:
        if (!makeSmallDisk())
            QSKIP("a small disk of its own needs root to be mounted");
        hook.act = [this] { disk->fill(); };
        break;
    }
    // The other program's own file on the disk it filled may change too.
    clickAndCheck({message.isEmpty() ? QStringList() : QStringList{message}, {"temp.jpg", "filler"}, &hook});
    QVERIFY(!QFile::exists("temp.bmp"));
    // A JPEG that could not be written leaves no bitmap under its name.
    if (intruder == Intruder::FillsTheDisk)
        QVERIFY(!QFile::exists("temp.jpg"));
    if (message.isEmpty()) {
        // The window's own one-line picture, black text on white.
        const QImage picture("temp.jpg", "JPG");
        QCOMPARE(picture.size(), QSize(98, 33));
        QVERIFY(qGray(picture.pixel(0, 0)) > 240);
        int darkest = 255;
        for (int x = 0; x < picture.width(); ++x)
            darkest = std::min(darkest, qGray(picture.pixel(x, 16)));
        QVERIFY(darkest < 100);
    }
    checkStillWorks();
}

QTEST_MAIN(TestBadInputs)
#include "tst_badinputs.moc"
