#include "platform/fontmapping.h"
#include "platform/qtworkarounds.h"
#include "render/drawingthreads.h"
#include "render/measuredfont.h"

#include <QtTest>

#include <atomic>

// The workarounds of Qt's behaviour that no picture shows reliably: each
// fails here, at once, when it is gone.
class TestQtWorkarounds : public QObject
{
    Q_OBJECT

private slots:
    void gammaTablesAreMadeBeforeThreadsDraw();
    void threadsDrawWithFontsOfTheirOwn();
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

QTEST_MAIN(TestQtWorkarounds)
#include "tst_qtworkarounds.moc"
