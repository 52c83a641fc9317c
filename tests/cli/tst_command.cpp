/*
 * Runs the command-line program as a child process and judges it by its exit status, its two
 * output streams and the files it leaves. For every data row Qt Test calls init, the test and then
 * cleanup, so each row begins in an empty folder of its own. The tests write their inputs there by
 * relative name, start the program through run, which sets no working folder and so passes on the
 * current one, and read the results back by relative name. The statuses they expect are 0 for
 * success, 1 when an input failed and 2 for a usage error.
 */
#include "common/workingfolder.h"
#include "styling/colorbox.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QtTest>

// The command as scripts run it: a child process, its files, its standard
// streams and its exit status.
class TestCommand : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void helpAndVersion_data();
    void helpAndVersion();
    void usageErrors_data();
    void usageErrors();
    void sameTextSamePicture_data();
    void sameTextSamePicture();
    void badInputsDoNotStopTheOthers();
    void pipeToStandardOutput_data();
    void pipeToStandardOutput();
    void outputFolderWithPages();
    void failedWriteLeavesTheOldFile();
    void needsNoDisplay();
    void completionKnowsTheOptionsAndColours();

private:
    // What one run left behind. A child that did not start, did not finish in time or crashed
    // leaves the defaults, and since -1 equals no status a test expects, the status check then
    // fails.
    struct Result
    {
        int status = -1;
        QByteArray out;
        // Empty lines are dropped, so the size is the number of messages and the closing line
        // break does not count as one.
        QStringList errors; // the lines of standard error
    };
    Result run(const QStringList &arguments, const QByteArray &input = {},
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    // Owned by the fixture from init to cleanup; null between tests.
    TemporaryWorkingFolder *folder = nullptr;
};

// Opened without text mode, so the bytes reach the disk as given. The line-break rows need that: a
// translated break would change what they test.
static void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened gives the same empty array as an empty file, so callers compare
// with known contents or check the status first.
static QByteArray readAll(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Three lines with text, an empty one between the second and third, and a break at the end. The
// emoji is the one character GBK has no code for; the GBK row takes it out.
static const char text[] = "天地玄黄，宇宙洪荒。日月盈昃，辰宿列张。\n寒来暑往，秋收冬藏。\n\n闰余成岁 😀\n";

void TestCommand::init()
{
    folder = new TemporaryWorkingFolder;
    QVERIFY(folder->isCurrent());
}

void TestCommand::cleanup()
{
    delete folder;
    folder = nullptr;
}

// Feeds input to the child and waits up to 60 seconds for its end. Standard output and standard
// error stay apart, so a message can never end up among a picture's bytes.
TestCommand::Result TestCommand::run(const QStringList &arguments, const QByteArray &input,
                                     const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(PARVENOR_RENDER), arguments);
    Result result;
    if (!process.waitForStarted())
        return result;
    process.write(input);
    // Gives the child its end of input. Without it a command reading standard input would wait for
    // more until the time is up.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.status = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.errors = QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    return result;
}

void TestCommand::helpAndVersion_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("starts");
    QTest::addRow("--help") << "--help" << "Usage: parvenor-render [options] [FILE...]";
    QTest::addRow("-h") << "-h" << "Usage: parvenor-render";
    QTest::addRow("--version") << "--version" << "parvenor-render 1.0.20100128\n";
}

void TestCommand::helpAndVersion()
{
    QFETCH(QString, option);
    QFETCH(QString, starts);
    const Result result = run({option});
    QCOMPARE(result.status, 0);
    QVERIFY2(QString::fromUtf8(result.out).startsWith(starts), result.out.constData());
    QCOMPARE(result.errors, QStringList());
    // Help and version go to standard output alone and create no file.
    QCOMPARE(QDir().entryList(QDir::Files), QStringList());
}

void TestCommand::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");
    QTest::addRow("unknown option") << QStringList{"--shiny", "a.txt"} << "shiny";
    QTest::addRow("size no number") << QStringList{"--size", "abc", "a.txt"} << "'abc' is not a whole number";
    // The number must be the whole argument: "12 " is refused, not trimmed to 12.
    QTest::addRow("size with a blank after") << QStringList{"--size", "12 ", "a.txt"} << "--size";
    QTest::addRow("margin no number") << QStringList{"--margin=1.5", "a.txt"} << "--margin";
    QTest::addRow("width zero") << QStringList{"--width", "0", "a.txt"} << "--width: 0 is below 1";
    QTest::addRow("page height negative") << QStringList{"--page-height", "-5", "a.txt"} << "--page-height";
    QTest::addRow("unknown colour") << QStringList{"--colour", "clPink", "a.txt"} << "'clPink'";
    QTest::addRow("short hex colour") << QStringList{"--colour", "#fff", "a.txt"} << "'#fff'";
    QTest::addRow("unknown format") << QStringList{"--format", "gif", "a.txt"} << "unknown format 'gif'";
    QTest::addRow("unknown extension") << QStringList{"-o", "a.gif", "a.txt"} << "a.gif";
    QTest::addRow("unknown encoding") << QStringList{"--encoding", "latin1", "a.txt"} << "latin1";
    QTest::addRow("empty font") << QStringList{"--font=", "a.txt"} << "--font";
    // The same file named twice still counts as two inputs, which one output name cannot hold.
    QTest::addRow("-o with two inputs") << QStringList{"-o", "x.png", "a.txt", "a.txt"} << "--output-dir";
    QTest::addRow("pages to standard output") << QStringList{"-o", "-", "--page-height", "100", "a.txt"}
                                             << "standard output";
    QTest::addRow("standard input twice") << QStringList{"-", "-"} << "standard input";
}

// A usage error draws nothing, says what is wrong on one line and how to get
// help on another, and exits with 2.
void TestCommand::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    // The input exists and is readable, so the refusal can only come from the arguments.
    writeFile("a.txt", text);
    const Result result = run(arguments);
    QCOMPARE(result.status, 2);
    QCOMPARE(result.errors.size(), 2);
    QVERIFY2(result.errors.first().startsWith("parvenor-render: ") && result.errors.first().contains(says),
             qPrintable(result.errors.first()));
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(QDir().entryList(QDir::Files), QStringList{"a.txt"});
}

void TestCommand::sameTextSamePicture_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("options");
    const QByteArray lf(text);
    QByteArray crlf = lf, cr = lf;
    crlf.replace("\n", "\r\n");
    cr.replace("\n", "\r");
    // The blank before the emoji goes with it, exactly as in the plain text the test compares
    // with.
    const QByteArray gbk = QStringEncoder("GB18030")(QString::fromUtf8(lf).remove(QStringLiteral(" 😀")));
    QTest::addRow("UTF-8 with a byte-order mark") << QByteArray("\xEF\xBB\xBF") + lf << QStringList();
    QTest::addRow("CR LF") << crlf << QStringList();
    QTest::addRow("CR") << cr << QStringList();
    // Only a break right after "。" changes, so the first two lines end in CR LF while the empty
    // line and the last keep LF: both kinds in one file.
    QTest::addRow("mixed breaks") << QByteArray(lf).replace("。\n", "。\r\n") << QStringList();
    QTest::addRow("GBK") << gbk << QStringList{"--encoding", "gbk"};
}

// An input's encoding, byte-order mark and line breaks make no difference to
// the picture.
void TestCommand::sameTextSamePicture()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, options);
    QString plain = QString::fromUtf8(text);
    if (options.contains("gbk"))
        plain.remove(QStringLiteral(" 😀"));
    writeFile("plain.txt", plain.toUtf8());
    writeFile("variant.txt", bytes);
    QCOMPARE(run({"plain.txt"}).status, 0);
    const Result result = run(QStringList{"variant.txt"} + options);
    QCOMPARE(result.status, 0);
    QCOMPARE(result.errors, QStringList());
    // Heights come first because a lost or doubled line then shows as two numbers; the byte
    // comparison only says that the files differ.
    QCOMPARE(QImage("variant.png").height(), QImage("plain.png").height());
    QVERIFY(readAll("variant.png") == readAll("plain.png"));
}

// Each refused input is said on one line naming it; the others are drawn,
// and the status says that some failed.
void TestCommand::badInputsDoNotStopTheOthers()
{
    writeFile("good.txt", text);
    writeFile("empty.txt", "");
    // In UTF-8 the byte E9 opens a sequence of three, but a line break follows, so the text is
    // invalid.
    writeFile("latin1.txt", "caf\xe9\n");
    QVERIFY(QDir().mkdir("folder.txt"));
    const Result result = run({"missing.txt", "empty.txt", "good.txt", "latin1.txt", "folder.txt",
                               "--margin", "10"});
    QCOMPARE(result.status, 1);
    QCOMPARE(result.errors.size(), 4);
    // In the order of the arguments. good.txt has no message, so latin1.txt, fourth on the command
    // line, is third here.
    const char *const named[] = {"missing.txt: ", "empty.txt: the text is empty", "latin1.txt: the text is not UTF-8",
                                 "folder.txt: "};
    for (int i = 0; i < 4; ++i)
        QVERIFY2(result.errors.at(i).startsWith(QStringLiteral("parvenor-render: ") + named[i]),
                 qPrintable(result.errors.at(i)));
    QVERIFY(!QImage("good.png").isNull());
    for (const char *none : {"missing.png", "empty.png", "latin1.png", "folder.png"})
        QVERIFY2(!QFile::exists(none), none);
}

void TestCommand::pipeToStandardOutput_data()
{
    QTest::addColumn<QStringList>("toStandardOutput");
    QTest::addColumn<QStringList>("toFile");
    QTest::addRow("no output named") << QStringList() << QStringList{"-o", "file.png"};
    QTest::addRow("-o - as JPEG") << QStringList{"-o", "-", "--format", "jpg"} << QStringList{"-o", "file.jpg"};
    QTest::addRow("- as bitmap") << QStringList{"-", "--format=bmp"} << QStringList{"-o", "file.bmp"};
}

// Standard input's picture on standard output is the file's bytes.
void TestCommand::pipeToStandardOutput()
{
    QFETCH(QStringList, toStandardOutput);
    QFETCH(QStringList, toFile);
    const Result piped = run(toStandardOutput, text);
    QCOMPARE(piped.status, 0);
    QCOMPARE(piped.errors, QStringList());
    QCOMPARE(run(toFile, text).status, 0);
    QVERIFY(piped.out.size() > 100);
    // The second element of toFile is the name after -o. Its extension is all that tells the
    // second run the format.
    QVERIFY(piped.out == readAll(toFile.at(1)));
    // One file in the folder shows that the piped run wrote none.
    QCOMPARE(QDir().entryList(QDir::Files), QStringList{toFile.at(1)});
}

void TestCommand::outputFolderWithPages()
{
    QByteArray many;
    for (int i = 0; i < 30; ++i)
        many += "第" + QByteArray::number(i) + "行\n";
    writeFile("long.txt", many);
    writeFile("short.txt", "一行\n");
    // Neither out nor out/pictures exists yet; the command has to make both.
    const Result result = run({"long.txt", "short.txt", "--output-dir", "out/pictures", "--page-height", "200"});
    QCOMPARE(result.status, 0);
    const QStringList pages = QDir("out/pictures").entryList(QDir::Files, QDir::Name);
    // More than three files, of which short.txt gives one, so the long text fills at least three
    // pages.
    QVERIFY2(pages.size() > 3, qPrintable(pages.join(' ')));
    QCOMPARE(pages.last(), "short.png");
    for (int i = 0; i < pages.size() - 1; ++i) {
        // Looked up by number and not by position, since by name long-10.png sorts before
        // long-2.png. With as many names as files, this proves the numbers run from 1 without a
        // gap or a padded zero.
        QCOMPARE(pages.contains(QStringLiteral("long-%1.png").arg(i + 1)), true);
        const QImage page("out/pictures/" + pages.at(i));
        QVERIFY(!page.isNull() && page.height() <= 200);
    }
}

// A picture that cannot be made leaves the file it would have replaced as
// it was, and nothing half-written beside it.
void TestCommand::failedWriteLeavesTheOldFile()
{
    writeFile("a.txt", text);
    writeFile("a.png", "old");
    const Result tooLarge = run({"a.txt", "--margin", "100000"});
    QCOMPARE(tooLarge.status, 1);
    QCOMPARE(tooLarge.errors.size(), 1);
    QVERIFY2(tooLarge.errors.first().startsWith("parvenor-render: a.txt: Out of system resources"),
             qPrintable(tooLarge.errors.first()));
    QCOMPARE(readAll("a.png"), QByteArray("old"));
    writeFile("wide.txt", QString(3000, QChar(0x6c34)).toUtf8());
    // JPEG stores width and height in 16 bits, at most 65535, so a picture 70000 wide fails in the
    // encoder and not, like the one above, for want of memory.
    const Result jpegTooLarge = run({"wide.txt", "-o", "a.jpg", "--width", "70000", "--size", "30"});
    QCOMPARE(jpegTooLarge.status, 1);
    QVERIFY2(jpegTooLarge.errors.first().contains("JPEG error #41"), qPrintable(jpegTooLarge.errors.first()));
    // Hidden files are listed too, so a temporary file with a leading dot would be noticed. a.jpg
    // must be absent.
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), (QStringList{"a.png", "a.txt", "wide.txt"}));
}

// Whatever the environment names, the command draws offscreen.
void TestCommand::needsNoDisplay()
{
    writeFile("a.txt", text);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Were these followed, Qt would look for an X server that is not there and the run would fail.
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DISPLAY", ":4242");
    environment.insert("WAYLAND_DISPLAY", "nowhere-4242");
    const Result result = run({"a.txt"}, {}, environment);
    QCOMPARE(result.status, 0);
    QCOMPARE(result.errors, QStringList());
    QVERIFY(!QImage("a.png").isNull());
    // Qt's own options are none of the command's.
    QCOMPARE(run({"-platform", "xcb", "a.txt"}, {}, environment).status, 2);
}

// The bash completion offers every option --help lists and every name of
// the colour box, and nothing else.
void TestCommand::completionKnowsTheOptionsAndColours()
{
    const QString completion = QString::fromUtf8(readAll(PARVENOR_SOURCE_DIR "/packaging/parvenor-render.bash-completion"));
    QVERIFY(!completion.isEmpty());
    const QString help = QString::fromUtf8(run({"--help"}).out);
    // The look-behind refuses a hyphen inside a word, so "--page-height" is one match and does not
    // yield "-height" as well.
    static const QRegularExpression optionPattern(QStringLiteral("(?<![\\w-])--?[a-z][a-z-]*"));
    QSet<QString> helpOptions, offered;
    for (const QRegularExpressionMatch &m : optionPattern.globalMatch(help.section(QStringLiteral("Options:"), 1)))
        helpOptions.insert(m.captured());
    // The offered options are the text between the first pair of double quotes after this
    // condition. If the script words the condition differently, nothing is found and the
    // comparison below fails.
    const QString words = completion.section(QStringLiteral("if [[ $cur == -* ]]"), 1);
    for (const QRegularExpressionMatch &m : optionPattern.globalMatch(words.section(u'"', 1, 1)))
        offered.insert(m.captured());
    helpOptions.remove(QStringLiteral("-h"));
    helpOptions.remove(QStringLiteral("-V"));
    // Guards the pattern itself: two empty sets would be equal. An option added to the help
    // changes the 19.
    QVERIFY2(helpOptions.contains("--page-height") && helpOptions.contains("-o") && helpOptions.size() == 19,
             qPrintable(QStringList(helpOptions.begin(), helpOptions.end()).join(' ')));
    QCOMPARE(offered, helpOptions);

    static const QRegularExpression colourPattern(QStringLiteral("\\bcl[0-9A-Za-z]+"));
    QStringList colours;
    for (const QRegularExpressionMatch &m : colourPattern.globalMatch(completion))
        colours.append(m.captured());
    // Compares lists, not sets: the script must name each colour once, in the order of
    // colorNames(). The whole script is searched, so any other word beginning with "cl" would
    // count as a colour.
    QCOMPARE(colours, parvenor::colorNames());
}

// Without a GUI application the test itself needs no display either; QImage works without one.
QTEST_GUILESS_MAIN(TestCommand)
#include "tst_command.moc"
