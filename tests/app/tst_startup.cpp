/*
 * Tests which working folder the program chooses and enters, and what it answers on the command
 * line. Two of the tests call the functions inside the test process, the other two start the real
 * program as a child. Both kinds run against a throwaway home folder, whose fixture points HOME,
 * XDG_CONFIG_HOME and TMPDIR into itself: the functions see it through the process environment,
 * the children through a copy handed to them. The fixture has to be built before a test changes a
 * variable of its own, because its constructor saves the values that its destructor puts back.
 */
#include "app/startup.h"

#include "common/workingfolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A home folder of the test's own, with its own XDG configuration, for the
// test process while it lives.
class TemporaryHome
{
public:
    // The old values are read in the initialiser list, before the body overwrites them. m_dir is
    // made earlier still, so it lies in the temporary folder of the outside environment, not in
    // the one set below.
    TemporaryHome()
        : m_home(qgetenv("HOME"))
        , m_config(qgetenv("XDG_CONFIG_HOME"))
        , m_state(qgetenv("XDG_STATE_HOME"))
        , m_temporary(qgetenv("TMPDIR"))
    {
        // Both folders must exist before they are used: opening user-dirs.dirs for writing does
        // not create its folder, and a temporary folder cannot be made below a TMPDIR that is
        // missing.
        QDir().mkpath(configPath());
        QDir().mkpath(temporaryPath());
        qputenv("HOME", QFile::encodeName(path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configPath()));
        // With this unset the program falls back to .local/state below HOME, which is what the
        // rows expecting .local/state/Parvenor rely on.
        qunsetenv("XDG_STATE_HOME");
        qputenv("TMPDIR", QFile::encodeName(temporaryPath()));
    }
    ~TemporaryHome()
    {
        qputenv("HOME", m_home);
        qputenv("XDG_CONFIG_HOME", m_config);
        restore("XDG_STATE_HOME", m_state);
        restore("TMPDIR", m_temporary);
    }

    QString path() const { return m_dir.path(); }
    QString configPath() const { return m_dir.filePath(QStringLiteral(".config")); }
    // The temporary folder (TMPDIR) while the fixture lives.
    QString temporaryPath() const { return m_dir.filePath(QStringLiteral("tmp")); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // The pictures folder's line of user-dirs.dirs, as xdg-user-dirs writes it.
    void setPicturesLine(const QByteArray &value) const
    {
        // Opening for writing empties the file, so a second call replaces the line. "$HOME" is
        // written as it stands and left to the reader to expand: $HOME/Bilder becomes
        // XDG_PICTURES_DIR="$HOME/Bilder".
        QFile file(configPath() + QStringLiteral("/user-dirs.dirs"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("XDG_PICTURES_DIR=\"" + value + "\"\n");
    }

    // For child processes: the current environment with the fixture's folders put in again, so a
    // HOME or XDG_STATE_HOME changed by a test after the fixture was built does not reach the
    // child.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configPath());
        environment.remove(QStringLiteral("XDG_STATE_HOME"));
        environment.insert(QStringLiteral("TMPDIR"), temporaryPath());
        return environment;
    }

private:
    // A null value means that the variable was not set before; it is unset again, since an empty
    // variable is not the same as a missing one.
    static void restore(const char *name, const QByteArray &value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    QTemporaryDir m_dir;
    QByteArray m_home;
    QByteArray m_config;
    QByteArray m_state;
    QByteArray m_temporary;
};

// The path with its symbolic links resolved, to be compared with the working folder the system
// reports, which has none. It is empty for a path that does not exist, so it is of use only once
// the folder has been made.
QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

// The command line and the folder the program works in.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void picturesFolderFollowsXdgUserDirs_data();
    void picturesFolderFollowsXdgUserDirs();
    void enteringThePicturesFolder_data();
    void enteringThePicturesFolder();
    void programOnItsCommandLine_data();
    void programOnItsCommandLine();
    void terminal_data();
    void terminal();
};

void TestStartup::picturesFolderFollowsXdgUserDirs_data()
{
    QTest::addColumn<QByteArray>("line"); // empty: no user-dirs.dirs
    QTest::addColumn<QString>("pictures"); // below the home folder
    QTest::newRow("not set up") << QByteArray() << "Pictures";
    // A pictures folder that is the home folder itself is how xdg-user-dirs marks one as switched
    // off, so these two spellings lead to the default name and not to Parvenor directly below the
    // home folder.
    QTest::newRow("the home folder: switched off") << QByteArray("$HOME") << "Pictures";
    QTest::newRow("the home folder with a slash") << QByteArray("$HOME/") << "Pictures";
    QTest::newRow("a folder of its own") << QByteArray("$HOME/Bilder") << "Bilder";
    QTest::newRow("a Chinese name") << QByteArray("$HOME/图片") << "图片";
    QTest::newRow("a folder below another") << QByteArray("$HOME/media/pics") << "media/pics";
}

void TestStartup::picturesFolderFollowsXdgUserDirs()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, pictures);
    TemporaryHome home;
    if (!line.isEmpty())
        home.setPicturesLine(line);
    // Plain paths are compared here, as this test makes none of these folders and canonical()
    // would give an empty string. For $HOME/media/pics the result is media/pics/Parvenor below the
    // home folder.
    const QString expected = home.filePath(pictures + QStringLiteral("/Parvenor"));
    QCOMPARE(parvenor::picturesWorkingFolder(), expected);

    // The same folder as xdg-user-dirs' own tool names, which gives the home
    // folder for one that is not set up or switched off.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-user-dir"));
    // The check against the fixed expectation has run by now, so a machine without the tool loses
    // only the second comparison.
    if (tool.isEmpty())
        QSKIP("xdg-user-dir is not installed (Debian package xdg-user-dirs)");
    QProcess process;
    process.setProcessEnvironment(home.environment());
    process.start(tool, {QStringLiteral("PICTURES")});
    QVERIFY(process.waitForFinished());
    // The tool ends its answer with a line break, and cleanPath drops a trailing slash, so
    // "$HOME/" also equals the home path in the next step and is turned into Pictures there.
    QString named = QDir::cleanPath(QString::fromLocal8Bit(process.readAllStandardOutput().trimmed()));
    if (named == home.path())
        named = home.filePath(QStringLiteral("Pictures"));
    QCOMPARE(parvenor::picturesWorkingFolder(), named + QStringLiteral("/Parvenor"));
}

// Where the pictures folder cannot be used, or no home folder is known, the
// program works in a folder of its own, never where it started.
void TestStartup::enteringThePicturesFolder_data()
{
    QTest::addColumn<QStringList>("folders"); // made below the home folder first
    QTest::addColumn<QStringList>("blockers"); // files made there first
    QTest::addColumn<QByteArray>("home");     // HOME; "-": unset; empty: the test's home
    QTest::addColumn<bool>("stateHome");      // XDG_STATE_HOME set, to "state"
    QTest::addColumn<QString>("expected");    // below the home folder; "tmp/": a new folder there
    const QString pictures = QStringLiteral("Pictures/Parvenor");
    const QString own = QStringLiteral(".local/state/Parvenor");
    QTest::newRow("both folders missing") << QStringList{} << QStringList{} << QByteArray() << false << pictures;
    QTest::newRow("only the pictures folder there") << QStringList{"Pictures"} << QStringList{} << QByteArray()
                                                    << false << pictures;
    QTest::newRow("already there") << QStringList{"Pictures/Parvenor"} << QStringList{} << QByteArray() << false
                                   << pictures;
    QTest::newRow("a file in the place of the pictures folder")
        << QStringList{} << QStringList{"Pictures"} << QByteArray() << false << own;
    QTest::newRow("a file in the place of the folder")
        << QStringList{"Pictures"} << QStringList{"Pictures/Parvenor"} << QByteArray() << false << own;
    QTest::newRow("pictures folder blocked, XDG_STATE_HOME set")
        << QStringList{} << QStringList{"Pictures"} << QByteArray() << true << "state/Parvenor";
    // The three rows without a usable HOME set XDG_STATE_HOME, because the default .local/state
    // would have no home folder to lie in.
    QTest::newRow("HOME unset") << QStringList{} << QStringList{} << QByteArray("-") << true << "state/Parvenor";
    QTest::newRow("HOME is the root") << QStringList{} << QStringList{} << QByteArray("/") << true
                                      << "state/Parvenor";
    QTest::newRow("HOME relative") << QStringList{} << QStringList{} << QByteArray("home") << true
                                   << "state/Parvenor";
    // Pictures and .local are both files, so neither the pictures folder nor the program's own can
    // be made, and a new folder below TMPDIR is what remains.
    QTest::newRow("own folder blocked too")
        << QStringList{} << QStringList{"Pictures", ".local"} << QByteArray() << false << "tmp/";
}

void TestStartup::enteringThePicturesFolder()
{
    QFETCH(QStringList, folders);
    QFETCH(QStringList, blockers);
    QFETCH(QByteArray, home);
    QFETCH(bool, stateHome);
    QFETCH(QString, expected);
    TemporaryHome fixture;
    // Folders come before blockers: the row that blocks Pictures/Parvenor with a file needs
    // Pictures to be there to hold it.
    for (const QString &folder : folders)
        QVERIFY(QDir().mkpath(fixture.filePath(folder)));
    for (const QString &blocker : blockers) {
        QFile file(fixture.filePath(blocker));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // These changes have to follow the fixture, whose constructor unsets XDG_STATE_HOME and sets
    // HOME itself. Its destructor undoes them at the end of the row.
    if (stateHome)
        qputenv("XDG_STATE_HOME", QFile::encodeName(fixture.filePath(QStringLiteral("state"))));
    if (home == "-")
        qunsetenv("HOME");
    else if (!home.isEmpty())
        qputenv("HOME", home);
    TemporaryWorkingFolder start;
    // Without this the later comparison with the start folder would prove nothing, as the process
    // might have been elsewhere from the beginning.
    QVERIFY(start.isCurrent());

    const parvenor::StartFolder result = parvenor::enterPicturesWorkingFolder();
    // Entering succeeds in each row, the blocked ones too: a fallback shows in the message, not in
    // this flag.
    QVERIFY(result.entered);
    const QString folder = QDir::currentPath();
    QVERIFY(folder != canonical(start.path()));
    QVERIFY(folder != QDir::rootPath());
    // The wanted folder was entered, so there is nothing to tell the user. The rows that go on
    // past this block fell back and must have a message.
    if (expected == QLatin1String("Pictures/Parvenor")) {
        QVERIFY2(result.message.isEmpty(), qPrintable(result.message));
        QCOMPARE(folder, canonical(fixture.filePath(expected)));
        return;
    }
    // The name of the new folder is not known beforehand, so its parent is checked instead, and
    // that only the owner has access: mode 0700 leaves nothing under the mask, while 0750 would
    // leave the group's read and execute bits.
    if (expected == QLatin1String("tmp/")) {
        QCOMPARE(QFileInfo(folder).canonicalPath(), canonical(fixture.temporaryPath()));
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFileInfo(folder).permissions() & others, QFile::Permissions());
    } else {
        QCOMPARE(folder, canonical(fixture.filePath(expected)));
    }
    // The message says why and names the folder the pictures go to.
    QVERIFY2(result.message.contains(folder), qPrintable(result.message));
    // A dot straight after the full-width colon would be a relative folder, such as a bare "."; a
    // full path begins with a slash.
    QVERIFY2(!result.message.contains(QStringLiteral("：.")), qPrintable(result.message));
    // Falling back must leave the user's files alone, neither deleting them nor putting a folder
    // in their place.
    for (const QString &blocker : blockers)
        QVERIFY(QFileInfo(fixture.filePath(blocker)).isFile());
}

// The real program: its one option moves it into the pictures folder before
// the window opens; Qt's own options change nothing; every other argument is
// ignored with a note on stderr, which comes once the working folder is
// settled, so each run passes one and waits for the note.
void TestStartup::programOnItsCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("blocked"); // a file in the place of the pictures folder
    QTest::addColumn<bool>("fromRoot"); // started in "/"
    QTest::addColumn<QString>("expected"); // "start", or a folder below the home folder
    // The style and the platform do not exist. If the platform reached Qt, the program could not
    // start; if the style did, Qt would complain on stderr.
    const QStringList qtOptions = {"-reverse", "-qwindowtitle", "X", "-qwindowgeometry", "300x200+10+10",
                                   "-style", "nosuchstyle", "-platform", "nosuchplatform"};
    const QString pictures = QStringLiteral("Pictures/Parvenor");
    const QString own = QStringLiteral(".local/state/Parvenor");
    QTest::newRow("no option") << QStringList{"--no-such-option"} << false << false << "start";
    QTest::newRow("pictures folder") << QStringList{"--pictures-folder", "--no-such-option"} << false << false
                                     << pictures;
    QTest::newRow("pictures folder blocked") << QStringList{"--pictures-folder", "--no-such-option"} << true
                                             << false << own;
    QTest::newRow("pictures folder blocked, started in /")
        << QStringList{"--pictures-folder", "--no-such-option"} << true << true << own;
    QTest::newRow("Qt's options") << qtOptions << false << false << "start";
    QTest::newRow("Qt's options and the pictures folder")
        << QStringList{"--pictures-folder"} + qtOptions << false << false << pictures;
}

void TestStartup::programOnItsCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, blocked);
    QFETCH(bool, fromRoot);
    QFETCH(QString, expected);
    TemporaryHome home;
    if (blocked) {
        QFile file(home.filePath(QStringLiteral("Pictures")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QTemporaryDir start;
    QVERIFY(start.isValid());

    QProcess program;
    program.setProcessEnvironment(home.environment()); // keeps QT_QPA_PLATFORM=offscreen
    program.setWorkingDirectory(fromRoot ? QDir::rootPath() : start.path());
    // PARVENOR_PROGRAM is set by the build and must be a string literal, since QStringLiteral
    // works on nothing else.
    program.start(QStringLiteral(PARVENOR_PROGRAM), arguments);
    QVERIFY(program.waitForStarted());
    QByteArray errors;
    QElapsedTimer waited;
    waited.start();
    // Ends when the note is there, when 30 seconds are over or when the program has stopped. The
    // output is gathered over the rounds because the note may arrive in pieces.
    while (!errors.contains("parvenor: ignoring arguments:") && waited.elapsed() < 30000
           && program.state() == QProcess::Running) {
        program.waitForReadyRead(100);
        errors += program.readAllStandardError();
    }
    // The system's link to the working folder of the running process. It vanishes with the
    // process, so it is read before the kill, as is the running state, which would otherwise tell
    // of the kill.
    const QString folder = QFileInfo(QStringLiteral("/proc/%1/cwd").arg(program.processId())).symLinkTarget();
    const bool running = program.state() == QProcess::Running;
    program.kill();
    program.waitForFinished();
    QVERIFY2(running, errors.constData());

    // The note lists what is left without the program's own option, in the order given:
    // "--pictures-folder --no-such-option" must give "parvenor: ignoring arguments:
    // --no-such-option".
    QStringList ignored = arguments;
    ignored.removeAll(QStringLiteral("--pictures-folder"));
    QVERIFY2(errors.contains("parvenor: ignoring arguments: " + ignored.join(u' ').toLocal8Bit() + '\n'),
             errors.constData());
    QVERIFY2(!errors.contains("invalid style override"), errors.constData());
    const QString pictures = home.filePath(QStringLiteral("Pictures/Parvenor"));
    QCOMPARE(folder, canonical(expected == QLatin1String("start") ? start.path() : home.filePath(expected)));
    // Checked in both directions: a run without the option, or with a blocked folder, must not
    // leave Pictures/Parvenor behind.
    QCOMPARE(QFileInfo::exists(pictures), expected == QLatin1String("Pictures/Parvenor"));
}

// Answered in the terminal with or without a display; without one, one line
// that says which display was tried and how to run under a virtual one.
void TestStartup::terminal_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment"); // NAME=value, or NAME alone to unset it
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("error"); // the whole of stderr
    // Names alone, so terminal() removes them. Rows append their own entries after these, and as
    // the list is worked through in order, "DISPLAY=:987" sets again what "DISPLAY" has just
    // removed.
    const QStringList noDisplay = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"};
    // Only the first line of the help; terminal() compares the beginning of the output.
    const QByteArray usage = "Usage: parvenor [--pictures-folder]\n";
    const QByteArray version = "Parvenor 1.0.20100128\n";
    const QByteArray virtualDisplay = "; to run it without a screen, use a virtual display: xvfb-run -a parvenor\n";
    QTest::newRow("--help, no display") << QStringList{"--help"} << noDisplay << 0 << usage << QByteArray();
    QTest::newRow("--help on a display") << QStringList{"--help"} << QStringList{} << 0 << usage << QByteArray();
    QTest::newRow("--version, no display") << QStringList{"--version"} << noDisplay << 0 << version << QByteArray();
    // --version wins over the other arguments: no note about "x" on stderr, and no pictures folder
    // made.
    QTest::newRow("--version among others") << QStringList{"--pictures-folder", "--version", "x"} << noDisplay << 0
                                            << version << QByteArray();
    QTest::newRow("DISPLAY unset") << QStringList{} << noDisplay << 1 << QByteArray()
                                   << "parvenor: cannot open its window (DISPLAY is not set)" + virtualDisplay;
    QTest::newRow("DISPLAY pointing nowhere")
        << QStringList{"--pictures-folder"} << noDisplay + QStringList{"DISPLAY=:987"} << 1 << QByteArray()
        << "parvenor: cannot open its window (tried the X display \":987\" from DISPLAY)" + virtualDisplay;
    QTest::newRow("Wayland display missing")
        << QStringList{} << noDisplay + QStringList{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=nowhere"} << 1
        << QByteArray()
        << "parvenor: cannot open its window (tried the Wayland display \"nowhere\" from WAYLAND_DISPLAY)"
               + virtualDisplay;
    QTest::newRow("no such platform") << QStringList{} << noDisplay + QStringList{"QT_QPA_PLATFORM=nosuch"} << 1
                                      << QByteArray()
                                      << "parvenor: cannot open its window (tried Qt's platform \"nosuch\" from "
                                         "QT_QPA_PLATFORM)"
                                             + virtualDisplay;
}

void TestStartup::terminal()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, error);
    TemporaryHome home;
    // It is new and empty, so the display name "nowhere" finds no socket in it.
    QTemporaryDir runtime; // Wayland's library wants one
    QProcessEnvironment variables = home.environment();
    variables.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    for (const QString &entry : environment) {
        if (entry.contains(u'='))
            variables.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        else
            variables.remove(entry);
    }
    QTemporaryDir start;
    QProcess program;
    program.setProcessEnvironment(variables);
    program.setWorkingDirectory(start.path());
    program.start(QStringLiteral(PARVENOR_PROGRAM), arguments);
    // The program must end by itself in each row; one that opened its window would go on running
    // and fail here.
    QVERIFY(program.waitForFinished(30000));
    const QByteArray errors = program.readAllStandardError();
    // An abort, as Qt does when it finds no usable platform, counts as a crash and makes the exit
    // code meaningless, so this is checked first.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    QCOMPARE(errors, error);
    const QByteArray output = program.readAllStandardOutput();
    QVERIFY2(output.startsWith(out), output.constData());
    // Applies to the help rows alone: the text after the usage line must mention --version as
    // well.
    QVERIFY(!out.startsWith("Usage") || output.contains("--version"));
    // Answering in the terminal leaves no trace: nothing in the folder the program started in, and
    // no Pictures in the home folder even where --pictures-folder was given.
    QCOMPARE(QDir(start.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("Pictures"))));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
