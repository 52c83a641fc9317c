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
    TemporaryHome()
        : m_home(qgetenv("HOME"))
        , m_config(qgetenv("XDG_CONFIG_HOME"))
    {
        QDir().mkpath(configPath());
        qputenv("HOME", QFile::encodeName(path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configPath()));
    }
    ~TemporaryHome()
    {
        qputenv("HOME", m_home);
        qputenv("XDG_CONFIG_HOME", m_config);
    }

    QString path() const { return m_dir.path(); }
    QString configPath() const { return m_dir.filePath(QStringLiteral(".config")); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // The pictures folder's line of user-dirs.dirs, as xdg-user-dirs writes it.
    void setPicturesLine(const QByteArray &value) const
    {
        QFile file(configPath() + QStringLiteral("/user-dirs.dirs"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("XDG_PICTURES_DIR=\"" + value + "\"\n");
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configPath());
        return environment;
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_home;
    QByteArray m_config;
};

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
};

void TestStartup::picturesFolderFollowsXdgUserDirs_data()
{
    QTest::addColumn<QByteArray>("line"); // empty: no user-dirs.dirs
    QTest::addColumn<QString>("pictures"); // below the home folder
    QTest::newRow("not set up") << QByteArray() << "Pictures";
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
    const QString expected = home.filePath(pictures + QStringLiteral("/Parvenor"));
    QCOMPARE(parvenor::picturesWorkingFolder(), expected);

    // The same folder as xdg-user-dirs' own tool names, which gives the home
    // folder for one that is not set up or switched off.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-user-dir"));
    if (tool.isEmpty())
        QSKIP("xdg-user-dir is not installed (Debian package xdg-user-dirs)");
    QProcess process;
    process.setProcessEnvironment(home.environment());
    process.start(tool, {QStringLiteral("PICTURES")});
    QVERIFY(process.waitForFinished());
    QString named = QDir::cleanPath(QString::fromLocal8Bit(process.readAllStandardOutput().trimmed()));
    if (named == home.path())
        named = home.filePath(QStringLiteral("Pictures"));
    QCOMPARE(parvenor::picturesWorkingFolder(), named + QStringLiteral("/Parvenor"));
}

void TestStartup::enteringThePicturesFolder_data()
{
    QTest::addColumn<QStringList>("folders"); // made below the home folder first
    QTest::addColumn<QString>("blocker");     // a file made there first
    QTest::addColumn<bool>("entered");
    QTest::newRow("both folders missing") << QStringList{} << QString() << true;
    QTest::newRow("only the pictures folder there") << QStringList{"Pictures"} << QString() << true;
    QTest::newRow("already there") << QStringList{"Pictures/Parvenor"} << QString() << true;
    QTest::newRow("a file in the place of the pictures folder") << QStringList{} << "Pictures" << false;
    QTest::newRow("a file in the place of the folder") << QStringList{"Pictures"} << "Pictures/Parvenor" << false;
}

void TestStartup::enteringThePicturesFolder()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, blocker);
    QFETCH(bool, entered);
    TemporaryHome home;
    for (const QString &folder : folders)
        QVERIFY(QDir().mkpath(home.filePath(folder)));
    if (!blocker.isEmpty()) {
        QFile file(home.filePath(blocker));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    TemporaryWorkingFolder start;
    QVERIFY(start.isCurrent());
    const QString folder = home.filePath(QStringLiteral("Pictures/Parvenor"));

    const QString message = parvenor::enterPicturesWorkingFolder();
    if (entered) {
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QCOMPARE(QDir::currentPath(), canonical(folder));
        return;
    }
    // The message names the folder, the system's reason and where the
    // pictures go instead; the program stays where it started.
    QCOMPARE(QDir::currentPath(), canonical(start.path()));
    QVERIFY2(message.contains(folder), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("：.")), qPrintable(message));
    QVERIFY2(message.contains(canonical(start.path())), qPrintable(message));
    QVERIFY(QFileInfo(home.filePath(blocker)).isFile());
}

// The real program: its one option moves it into the pictures folder before
// the window opens; Qt's own options change nothing; every other argument is
// ignored with a note on stderr, which comes once the working folder is
// settled, so each run passes one and waits for the note.
void TestStartup::programOnItsCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("blocked"); // a file in the place of the pictures folder
    QTest::addColumn<bool>("inPictures");
    const QStringList qtOptions = {"-reverse", "-qwindowtitle", "X", "-qwindowgeometry", "300x200+10+10",
                                   "-style", "nosuchstyle", "-platform", "nosuchplatform"};
    QTest::newRow("no option") << QStringList{"--no-such-option"} << false << false;
    QTest::newRow("pictures folder") << QStringList{"--pictures-folder", "--no-such-option"} << false << true;
    QTest::newRow("pictures folder blocked") << QStringList{"--pictures-folder", "--no-such-option"} << true << false;
    QTest::newRow("Qt's options") << qtOptions << false << false;
    QTest::newRow("Qt's options and the pictures folder")
        << QStringList{"--pictures-folder"} + qtOptions << false << true;
}

void TestStartup::programOnItsCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, blocked);
    QFETCH(bool, inPictures);
    TemporaryHome home;
    if (blocked) {
        QFile file(home.filePath(QStringLiteral("Pictures")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QTemporaryDir start;
    QVERIFY(start.isValid());

    QProcess program;
    program.setProcessEnvironment(home.environment()); // keeps QT_QPA_PLATFORM=offscreen
    program.setWorkingDirectory(start.path());
    program.start(QStringLiteral(PARVENOR_PROGRAM), arguments);
    QVERIFY(program.waitForStarted());
    QByteArray errors;
    QElapsedTimer waited;
    waited.start();
    while (!errors.contains("parvenor: ignoring arguments:") && waited.elapsed() < 30000
           && program.state() == QProcess::Running) {
        program.waitForReadyRead(100);
        errors += program.readAllStandardError();
    }
    const QString folder = QFileInfo(QStringLiteral("/proc/%1/cwd").arg(program.processId())).symLinkTarget();
    const bool running = program.state() == QProcess::Running;
    program.kill();
    program.waitForFinished();
    QVERIFY2(running, errors.constData());

    QStringList ignored = arguments;
    ignored.removeAll(QStringLiteral("--pictures-folder"));
    QVERIFY2(errors.contains("parvenor: ignoring arguments: " + ignored.join(u' ').toLocal8Bit() + '\n'),
             errors.constData());
    QVERIFY2(!errors.contains("invalid style override"), errors.constData());
    const QString pictures = home.filePath(QStringLiteral("Pictures/Parvenor"));
    QCOMPARE(folder, canonical(inPictures ? pictures : start.path()));
    QCOMPARE(QFileInfo::exists(pictures), inPictures);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
