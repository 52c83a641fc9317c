#include "platform/error.h"
#include "render/outputfile.h"

#include "common/smalldisk.h"
#include "common/workingfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using parvenor::Error;
using parvenor::OutputFile;
using parvenor::removeStaleTemporaries;

// Every picture file is written anew and takes its name only once complete:
// whatever lies under the name is replaced, never written through or waited
// on, and a failure leaves the old file as it was and nothing half-written.
class TestOutputFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void replacesWhatLiesUnderTheName_data();
    void replacesWhatLiesUnderTheName();
    void failureLeavesTheOldFile();
    void withoutCommitNothingChanges_data();
    void withoutCommitNothingChanges();
    void writesAtOffsetsFromThreads();
    void newFileHasTheUsualPermissions_data();
    void newFileHasTheUsualPermissions();
    void readsBackAndTakesAnotherName();
    void staleFilesOfDeadWritersOnly();

private:
    // Qt Test runs init and cleanup around each data row, so no row sees the files of another.
    std::unique_ptr<TemporaryWorkingFolder> m_dir;
};

namespace {

// A file that can't be opened reads as empty, so compare the result with non-empty bytes.
QByteArray readAll(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opens the name directly and so follows links, unlike OutputFile. A failed check returns from
// this helper only, and the calling test runs on, already marked as failed.
void writeAll(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Everything in the working folder, hidden names included.
QStringList entries()
{
    // QDir::System is needed to list FIFOs and dangling links. Sorting by name lets the result be
    // compared with a fixed list.
    return QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void write(const QString &name, const QByteArray &bytes)
{
    OutputFile file(name);
    file.write(bytes.constData(), bytes.size());
    file.commit();
}

} // namespace

void TestOutputFile::init()
{
    m_dir = std::make_unique<TemporaryWorkingFolder>();
    QVERIFY(m_dir->isCurrent());
    QVERIFY(QDir().mkdir(QStringLiteral("outside")));
    writeAll(QStringLiteral("outside/victim.txt"), "the user's own file");
}

void TestOutputFile::cleanup()
{
    m_dir.reset();
    // Set back here, where a failed check cannot skip it.
    OutputFile::setUnnamedFilesAllowed(true);
}

void TestOutputFile::replacesWhatLiesUnderTheName_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("nothing") << "nothing";
    QTest::newRow("an old file") << "file";
    QTest::newRow("a link to a file outside") << "link";
    QTest::newRow("a dangling link") << "dangling";
    QTest::newRow("a FIFO nobody reads") << "fifo";
    QTest::newRow("a link to a device") << "device";
}

void TestOutputFile::replacesWhatLiesUnderTheName()
{
    QFETCH(QString, what);
    const QString name = QStringLiteral("temp.png");
    // "nothing" matches no branch, so the name stays free.
    if (what == "file")
        writeAll(name, "an old picture, longer than the new one");
    else if (what == "link")
        QVERIFY(QFile::link(QStringLiteral("outside/victim.txt"), name));
    else if (what == "dangling")
        QVERIFY(QFile::link(QStringLiteral("outside/not there.txt"), name));
    else if (what == "fifo")
        QCOMPARE(::mkfifo(name.toLocal8Bit().constData(), 0644), 0);
    else if (what == "device")
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), name));

    // Opening the FIFO itself for writing would block here, since nobody reads it.
    write(name, "new");

    // isFile follows links, so a link to a regular file would pass without the second check.
    QVERIFY(QFileInfo(name).isFile() && !QFileInfo(name).isSymLink());
    QCOMPARE(readAll(name), QByteArray("new"));
    QCOMPARE(readAll(QStringLiteral("outside/victim.txt")), QByteArray("the user's own file"));
    // Writing through the dangling link would have created its target.
    QVERIFY(!QFileInfo::exists(QStringLiteral("outside/not there.txt")));
    QCOMPARE(entries(), (QStringList{"outside", "temp.png"}));
}

void TestOutputFile::failureLeavesTheOldFile()
{
    // Unmounted when the function returns, before cleanup removes the folder beneath it. The disk
    // starts without "outside", which is why the last check expects temp.bmp alone.
    const SmallDisk disk(m_dir->path());
    if (!disk.isMounted())
        QSKIP("a small disk of its own needs root to be mounted");
    writeAll(QStringLiteral("temp.bmp"), "the old picture");
    try {
        write(QStringLiteral("temp.bmp"), QByteArray(256 * 1024, 'x')); // on a disk of 64 KiB
        QFAIL("a write to a full disk passed as success");
    } catch (const Error &error) {
        // The message gives the full path although the file was named relatively.
        QCOMPARE(error.message(), QStringLiteral("Cannot create file \"%1/temp.bmp\". No space left on device")
                                      .arg(m_dir->path()));
    }
    QCOMPARE(readAll(QStringLiteral("temp.bmp")), QByteArray("the old picture"));
    QCOMPARE(entries(), QStringList{"temp.bmp"});
}

// Named or not while it is written, the new file is gone without commit.
void TestOutputFile::withoutCommitNothingChanges_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::newRow("a file without a name") << true;
    QTest::newRow("a hidden name, where there are none") << false;
}

void TestOutputFile::withoutCommitNothingChanges()
{
    QFETCH(bool, unnamed);
    OutputFile::setUnnamedFilesAllowed(unnamed);
    writeAll(QStringLiteral("temp.bmp"), "the old picture");
    {
        OutputFile file(QStringLiteral("temp.bmp"));
        file.write("abandoned", 9);
        QCOMPARE(file.isUnnamed(), unnamed); // the temporary folder allows both
        const QStringList hidden = entries().filter(QRegularExpression(parvenor::temporaryPattern));
        QCOMPARE(hidden.size(), unnamed ? 0 : 1);
        if (!unnamed)
            QVERIFY2(hidden[0].startsWith(".temp.bmp.parvenor-" + QString::number(::getpid()) + '-'),
                     qPrintable(hidden[0]));
    }
    QCOMPARE(readAll(QStringLiteral("temp.bmp")), QByteArray("the old picture"));
    QCOMPARE(entries(), (QStringList{"outside", "temp.bmp"}));
}

// Strips of a picture go to their own places of the file as they are done.
void TestOutputFile::writesAtOffsetsFromThreads()
{
    constexpr int parts = 8;
    constexpr qint64 partSize = 100000;
    QByteArray expected;
    for (int k = 0; k < parts; ++k)
        expected += QByteArray(partSize, char('a' + k));
    {
        OutputFile file(QStringLiteral("temp.bmp"));
        std::vector<std::thread> threads;
        // Starts with the last part, so the first write may land at offset 7 * 100000 = 700000,
        // far past the end of a still empty file.
        for (int k = parts - 1; k >= 0; --k) {
            threads.emplace_back([&file, &expected, k] {
                file.writeAt(k * partSize, expected.constData() + k * partSize, partSize);
            });
        }
        // The threads hold references to file and expected, and commit may only follow once all
        // parts are written.
        for (std::thread &thread : threads)
            thread.join();
        file.commit();
    }
    QCOMPARE(readAll(QStringLiteral("temp.bmp")), expected);
}

void TestOutputFile::newFileHasTheUsualPermissions_data()
{
    withoutCommitNothingChanges_data();
}

void TestOutputFile::newFileHasTheUsualPermissions()
{
    QFETCH(bool, unnamed);
    OutputFile::setUnnamedFilesAllowed(unnamed);
    const mode_t previous = ::umask(022);
    write(QStringLiteral("temp.bmp"), "new");
    ::umask(previous);
    QCOMPARE(QFileInfo(QStringLiteral("temp.bmp")).permissions() & 0x7777,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
                 | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

// A bitmap read back before its JPEG is written, then kept under another
// name: it is never seen under its own.
void TestOutputFile::readsBackAndTakesAnotherName()
{
    OutputFile file(QStringLiteral("temp.jpg"));
    file.write("bitmap", 6);
    file.writeAt(3, "MAP", 3);
    QCOMPARE(file.readBack(), QByteArray("bitMAP"));
    file.commitAs(QStringLiteral("temp.bmp"));
    QCOMPARE(entries(), (QStringList{"outside", "temp.bmp"}));
    QCOMPARE(readAll(QStringLiteral("temp.bmp")), QByteArray("bitMAP"));

    // A name that cannot be taken leaves nothing behind.
    QVERIFY(QDir().mkpath(QStringLiteral("taken/inside")));
    try {
        OutputFile other(QStringLiteral("temp.jpg"));
        other.write("x", 1);
        other.commitAs(QStringLiteral("taken"));
        QFAIL("a folder was replaced");
    } catch (const Error &error) {
        QVERIFY2(error.message().startsWith(QStringLiteral("Cannot create file")), qPrintable(error.message()));
    }
    QCOMPARE(entries(), (QStringList{"outside", "taken", "temp.bmp"}));
}

namespace {

const char writerSwitch[] = "--write-and-wait";

// Another program writing a file under a hidden name: it says "writing" once
// it has one, then waits to be killed.
int writeAndWait(const char *folder)
{
    if (::chdir(folder) != 0)
        return 2;
    OutputFile::setUnnamedFilesAllowed(false);
    OutputFile file(QStringLiteral("temp.png"));
    file.write("half a picture", 14);
    std::printf("writing\n");
    std::fflush(stdout);
    ::pause();
    return 0;
}

} // namespace

// The clean-up of two programs in one folder: a file another program is still
// writing stays, and goes once that program has been killed; nothing but the
// program's own temporaries is touched, and the caller's own stay.
void TestOutputFile::staleFilesOfDeadWritersOnly()
{
    QProcess writer;
    writer.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(writerSwitch), m_dir->path()});
    QVERIFY(writer.waitForReadyRead(10000));
    QCOMPARE(writer.readAllStandardOutput(), QByteArray("writing\n"));
    const QRegularExpression pattern(parvenor::temporaryPattern);
    const QStringList others = entries().filter(pattern);
    QCOMPARE(others.size(), 1);
    QVERIFY(others[0].startsWith(".temp.png.parvenor-" + QString::number(writer.processId()) + '-'));

    // What merely looks like a temporary: a folder, a link to a file, and
    // files of other programs.
    const QStringList notOurs = {".temp.bmp.parvenor-1-dir", ".temp.bmp.parvenor-1-link", ".temp.bmp.x1y2",
                                 "temp.bmp.parvenor-1-abc", ".temp.bmp.parvenor-abc"};
    QVERIFY(QDir().mkdir(notOurs[0]));
    QVERIFY(QFile::link(QStringLiteral("outside/victim.txt"), notOurs[1]));
    for (qsizetype i = 2; i < notOurs.size(); ++i)
        writeAll(notOurs[i], "theirs");
    // Of a program that died, as another one of this run's files could be.
    writeAll(QStringLiteral(".temp.jpg.parvenor-1-dead"), "left behind");
    OutputFile::setUnnamedFilesAllowed(false);
    OutputFile own(QStringLiteral("temp.bmp"));
    OutputFile::setUnnamedFilesAllowed(true);
    const QStringList before = entries();

    removeStaleTemporaries(m_dir->path());
    QStringList expected = before;
    expected.removeOne(QStringLiteral(".temp.jpg.parvenor-1-dead"));
    QCOMPARE(entries(), expected);

    ::kill(pid_t(writer.processId()), SIGKILL);
    QVERIFY(writer.waitForFinished(10000));
    QCOMPARE(entries(), expected); // nothing removes it by itself
    removeStaleTemporaries(m_dir->path());
    expected.removeOne(others[0]);
    QCOMPARE(entries(), expected);
    QCOMPARE(readAll(QStringLiteral("outside/victim.txt")), QByteArray("the user's own file"));
}

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], writerSwitch) == 0)
        return writeAndWait(argv[2]);
    QCoreApplication app(argc, argv);
    TestOutputFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_outputfile.moc"
