#include "platform/fontmapping.h"
#include "platform/qtworkarounds.h"
#include "render/drawingthreads.h"
#include "render/measuredfont.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

// The workarounds of Qt's behaviour that no picture shows reliably: each
// fails here, at once, when it is gone.
class TestQtWorkarounds : public QObject
{
    Q_OBJECT

private slots:
    void gammaTablesAreMadeBeforeThreadsDraw();
    void threadsDrawWithFontsOfTheirOwn();
    void paintingNeedsNoNewThread_data();
    void paintingNeedsNoNewThread();
};

// Threads that first blend text at the same time would make the tables at
// once, without a lock: a race no single run is sure to show.
void TestQtWorkarounds::gammaTablesAreMadeBeforeThreadsDraw()
{
    QVERIFY(!parvenor::qtworkaround::textGammaPrepared()); // nothing drew yet in this process
    parvenor::DrawingThreads threads(3);
    std::atomic<int> prepared{0};
    threads.run(3, [&](int) { prepared += parvenor::qtworkaround::textGammaPrepared(); });
    QCOMPARE(prepared.load(), 3);
}

// A font drawn on two threads at once resolves its face in data both share.
void TestQtWorkarounds::threadsDrawWithFontsOfTheirOwn()
{
    parvenor::TextPictureRequest request;
    request.faceName = QStringLiteral("宋体");
    request.height = -2000; // measured at another size than drawn
    const parvenor::MeasuredFont font = parvenor::measureFont(request);
    QVERIFY(parvenor::qtworkaround::sharesData(font.font, QFont(font.font)));
    const parvenor::MeasuredFont copy = parvenor::copyForThread(font);
    QVERIFY(!parvenor::qtworkaround::sharesData(copy.font, font.font));
    QVERIFY(!parvenor::qtworkaround::sharesData(copy.measuringFont, font.measuringFont));
    QCOMPARE(copy.font, font.font);
    QCOMPARE(copy.measuringFont, font.measuringFont);
}

namespace {

const char paintSwitch[] = "--paint-without-room";

// Far less than a thread's stack takes, enough for what painting allocates.
constexpr rlim_t room = 512 << 10;

// Lets the process take only room more address space than it has, or as
// much as it likes.
bool limitAddressSpace(bool limited)
{
    rlim_t limit = RLIM_INFINITY;
    if (limited) {
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly))
            return false;
        limit = rlim_t(statm.readLine().split(' ').value(0).toLongLong() * ::sysconf(_SC_PAGESIZE)) + room;
    }
    const rlimit value{limit, RLIM_INFINITY};
    return ::setrlimit(RLIMIT_AS, &value) == 0;
}

// The child: a window's tiled background, a fill large enough for Qt to
// split among its pool's threads, painted while the system has no address
// space left for a new thread. With "kept" the pool's thread is kept first;
// otherwise it is asked for while there is no room, and the room comes back
// before the painting. Says whether the thread was kept and whether the
// background was painted.
int paintInChild(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const bool keptFirst = qstrcmp(argv[2], "kept") == 0;
    QImage face(8, 8, QImage::Format_RGB32);
    face.fill(QColor(0xef, 0xef, 0xef));
    const QPixmap tile = QPixmap::fromImage(face);
    QImage window(600, 400, QImage::Format_RGB32);
    window.fill(Qt::black);
    bool kept = keptFirst && parvenor::qtworkaround::keepOnePoolThread();
    if (!limitAddressSpace(true))
        return 2;
    if (!keptFirst) {
        kept = parvenor::qtworkaround::keepOnePoolThread();
        if (!limitAddressSpace(false))
            return 2;
    }
    {
        QPainter painter(&window);
        painter.drawTiledPixmap(window.rect(), tile);
    }
    if (!limitAddressSpace(false))
        return 2;
    const bool painted = window.pixel(0, 0) == face.pixel(0, 0) && window.pixel(599, 399) == face.pixel(0, 0);
    std::printf("kept %d, painted %d\n", int(kept), int(painted));
    return 0;
}

} // namespace

// Qt's painting hands parts of a large fill to its thread pool and waits for
// them; a part whose thread the system refused to create would never be done.
// With the pool's thread kept from the start the fill needs no new thread;
// where there was no room even for that one, the pool is left as Qt makes it:
// it starts threads once there is room again, and the application ends.
void TestQtWorkarounds::paintingNeedsNoNewThread_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("said");
    QTest::newRow("thread kept, then no room") << "kept" << "kept 1, painted 1\n";
    QTest::newRow("no room for the thread, then room") << "refused" << "kept 0, painted 1\n";
}

void TestQtWorkarounds::paintingNeedsNoNewThread()
{
#if defined(__SANITIZE_THREAD__)
    QSKIP("ThreadSanitizer does not see the locks of Qt's own pool, which is not instrumented");
#endif
    QFETCH(QString, order);
    QFETCH(QString, said);
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(paintSwitch), order});
    const bool finished = child.waitForFinished(60000);
    if (!finished)
        child.kill();
    QVERIFY2(finished, "the painting waits for good");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()), said);
}

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], paintSwitch) == 0)
        return paintInChild(argc, argv);
    QGuiApplication app(argc, argv);
    QGuiApplication::setAttribute(Qt::AA_Use96Dpi); // as QTEST_MAIN sets it
    TestQtWorkarounds test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_qtworkarounds.moc"
