/*
 * Drives OutputFile through real files in a temporary working folder: bytes go in by write or
 * writeAt, and commit puts the finished file under its name. Each test prepares what lies under a
 * name, writes, and then checks both the content and the full list of folder entries, so a
 * leftover hidden file is noticed as well. Names are relative, so the tests depend on the folder
 * made in init being the current one. The file in "outside" stands for data that a link might lead
 * to.
 */
#include "platform/error.h"
#include "render/outputfile.h"

#include "common/smalldisk.h"
#include "common/workingfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <thread>

using parvenor::Error;
using parvenor::OutputFile;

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
    void withoutCommitNothingChanges();
    void writesAtOffsetsFromThreads();
    void newFileHasTheUsualPermissions();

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

void TestOutputFile::withoutCommitNothingChanges()
{
    writeAll(QStringLiteral("temp.bmp"), "the old picture");
    {
        OutputFile file(QStringLiteral("temp.bmp"));
        file.write("abandoned", 9);
        // The three are "outside", temp.bmp and the uncommitted file, which must be gone once the
        // scope ends.
        QCOMPARE(entries().size(), 3); // the new file, hidden, beside the old one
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

void TestOutputFile::newFileHasTheUsualPermissions()
{
    // The umask belongs to the whole process, so it is fixed for the write and then put back. With
    // 022, a mode of 0666 becomes 0644.
    const mode_t previous = ::umask(022);
    write(QStringLiteral("temp.bmp"), "new");
    ::umask(previous);
    // Qt keeps one hex digit each for owner, current user, group and others. The expected value is
    // 0x6644, the user digit repeating the owner's because the test owns the file.
    QCOMPARE(QFileInfo(QStringLiteral("temp.bmp")).permissions() & 0x7777,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
                 | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

QTEST_GUILESS_MAIN(TestOutputFile)
#include "tst_outputfile.moc"
