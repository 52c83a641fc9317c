#include "app/quitsignals.h"
#include "app/tform1.h"
#include "render/outputfile.h"
#include "styling/richedit.h"

#include "common/messageboxwatcher.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <unistd.h>

// A program ended while it writes a picture leaves nothing behind under the
// pictures' names but complete pictures, and no hidden file of its own once
// it, or the next program in the folder, has cleaned up: SIGTERM and SIGINT
// end it cleanly, at once; after SIGKILL its unfinished files either never had
// a name or are removed by the next start or click. Each case runs the window
// in a child process of its own, in a folder of its own.
class TestKilled : public QObject
{
    Q_OBJECT

private slots:
    void killedMidClick_data();
    void killedMidClick();
    void startRemovesWhatTheKilledLeftAndTermEnds();
};

namespace {

const char childSwitch[] = "--click-until-killed";

// The child: the window in the given folder, a text that makes a picture of
// some hundred megabytes, one click, then the event loop until a signal ends
// it. Says on standard output how it ended.
int clickInChild(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    parvenor::QuitOnSignals quitOnSignals;
    if (::chdir(argv[2]) != 0)
        return 2;
    if (qstrcmp(argv[4], "named") == 0)
        parvenor::OutputFile::setUnnamedFilesAllowed(false);
    int received = 0;
    {
        TForm1 form;
        form.show();
        QString text;
        for (int i = 0; i < 300; ++i)
            text += QString(60, QChar(0x4e2d + i % 50)) + u'\n';
        form.MemoText->setPlainText(text);
        form.EditFontSize->setEditText(QStringLiteral("40"));
        form.ComboBoxOutPicType->setEditText(QString::fromLatin1(argv[3]));
        MessageBoxWatcher boxes;
        QTimer::singleShot(0, form.Button1, &QPushButton::click);
        app.exec();
        received = quitOnSignals.received();
        std::printf("quit by signal %d, messages: %s\n", received, qPrintable(boxes.texts().join(u'|')));
        std::fflush(stdout);
    }
    parvenor::endBySignal(received);
    return 0;
}

// Whether the process has a file of folder open: a picture being written,
// with a name or without.
bool writesInto(qint64 pid, const QString &folder)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget().startsWith(folder + u'/'))
            return true;
    }
    return false;
}

QStringList hiddenEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .filter(QRegularExpression(QStringLiteral("^\\.")));
}

// Every picture left under its name is whole: it reads as a picture of the
// click's size.
void checkPicturesWhole(const QString &folder)
{
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        const QImage picture(folder + u'/' + name, name.endsWith(QLatin1String(".bmp")) ? "BMP" : nullptr);
        QVERIFY2(!picture.isNull() && picture.height() > 10000, qPrintable(name + " is not a whole picture"));
    }
}

} // namespace

void TestKilled::killedMidClick_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("naming");
    const std::pair<int, const char *> endings[] = {{SIGKILL, "SIGKILL"}, {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}};
    for (const auto &[number, name] : endings) {
        for (const char *type : {"bmp", "jpg", "png"}) {
            for (const char *naming : {"unnamed", "named"}) {
                QTest::addRow("%s, %s, %s files", name, type, naming)
                    << number << QString::fromLatin1(type) << QString::fromLatin1(naming);
            }
        }
    }
}

void TestKilled::killedMidClick()
{
    QFETCH(int, signal);
    QFETCH(QString, type);
    QFETCH(QString, naming);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();

    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QString::fromLatin1(childSwitch), folder, type, naming});
    child.start();
    QVERIFY(child.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    while (!writesInto(child.processId(), folder) && child.state() == QProcess::Running
           && waited.elapsed() < 60000)
        QThread::usleep(500);
    QVERIFY2(child.state() == QProcess::Running, "the child ended before it wrote");
    QVERIFY2(writesInto(child.processId(), folder), "the child never wrote");
    ::kill(pid_t(child.processId()), signal);
    QElapsedTimer ending;
    ending.start();
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit); // by the signal, as its default action does
    const QByteArray out = child.readAllStandardOutput();
    if (signal != SIGKILL) {
        // Ended by way of the event loop, without a message, the picture
        // abandoned at its next write.
        const QByteArray expected = "quit by signal " + QByteArray::number(signal) + ", messages: \n";
        QVERIFY2(out == expected, (out + "\n--- ended by signal " + QByteArray::number(child.exitCode())
                                    + ", its standard error:\n" + child.readAllStandardError())
                                       .constData());
        QVERIFY2(ending.elapsed() < 10000, qPrintable(QString::number(ending.elapsed())));
    }
    checkPicturesWhole(folder);
    if (signal != SIGKILL || naming == "unnamed")
        QCOMPARE(hiddenEntries(folder), QStringList());
    // What the next start or click removes.
    parvenor::removeStaleTemporaries(folder);
    QCOMPARE(hiddenEntries(folder), QStringList());
}

// The program itself: at its start it removes the temporaries of a program
// that died in its folder, nothing else; SIGTERM ends it by way of its event
// loop, by that signal.
void TestKilled::startRemovesWhatTheKilledLeftAndTermEnds()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString stale = dir.filePath(QStringLiteral(".temp.jpg.parvenor-1-x1"));
    const QString other = dir.filePath(QStringLiteral(".temp.jpg.x1"));
    for (const QString &name : {stale, other}) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(dir.path());
    program.start(QStringLiteral(PARVENOR_PROGRAM), {});
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(stale), 30000);
    QVERIFY(QFile::exists(other));
    QVERIFY(program.state() == QProcess::Running);
    QTest::qWait(200); // into its event loop
    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
}

int main(int argc, char **argv)
{
    if (argc >= 5 && qstrcmp(argv[1], childSwitch) == 0)
        return clickInChild(argc, argv);
    QApplication app(argc, argv);
    TestKilled test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_killed.moc"
