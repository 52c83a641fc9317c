/*
 * Measures what a first click costs, step by step, by drawing the same lines several times into a
 * throwaway bitmap file. A sink wrapped around the real bitmap sink notes when the drawing calls
 * it, and those moments become the phases of one drawing. The first three drawings share one group
 * of threads and must keep their order, since each relies on what the one before left loaded; the
 * fourth gets a group of its own.
 */
#include "firstclick.h"

#include "report.h"

#include "platform/fontsize.h"
#include "render/bitmapfile.h"
#include "render/drawingthreads.h"
#include "render/textpicture.h"

#include <QElapsedTimer>
#include <QFile>

#include <mutex>

namespace bench {

namespace {

using namespace parvenor;

// A bitmap file sink that notes when the drawing reaches it.
class TimingSink : public PictureSink
{
public:
    explicit TimingSink(const QString &fileName) : m_inner(fileName, 32) { m_timer.start(); }

    void begin(int width, int height) override
    {
        // Read before the inner sink begins, so whatever that does to set up the file counts as
        // drawing, not as shaping.
        m_shaped = m_timer.nsecsElapsed();
        m_inner.begin(width, height);
    }
    int stripsPerPart() const override { return m_inner.stripsPerPart(); }
    uchar *rows(int top, int count) override { return m_inner.rows(top, count); }
    qsizetype bytesPerLine() const override { return m_inner.bytesPerLine(); }
    void strip(int index, int top, QImage &pixels) override { m_inner.strip(index, top, pixels); }
    int helpersWanted() const override { return m_inner.helpersWanted(); }
    void help() override { m_inner.help(); }
    void drawingDone() noexcept override
    {
        m_drawn = m_timer.nsecsElapsed();
        m_inner.drawingDone();
    }
    void abandon() noexcept override { m_inner.abandon(); }
    void finish() override { m_inner.finish(); }

    DrawingPhases phases() const
    {
        // The end is the moment of this call, so call it as soon as the drawing has returned. With
        // the marks at 30 and 80 ms and the end at 90 ms, the phases are 30, 50 and 10 ms.
        const qint64 end = m_timer.nsecsElapsed();
        // A picture of one strip has no drawingDone of its own.
        const qint64 drawn = m_drawn ? m_drawn : end;
        return {m_shaped / 1e9, (drawn - m_shaped) / 1e9, (end - drawn) / 1e9};
    }

private:
    BitmapFileSink m_inner;
    QElapsedTimer m_timer;
    qint64 m_shaped = 0;
    qint64 m_drawn = 0;
};

TextPictureRequest requestFor(const QStringList &lines)
{
    TextPictureRequest request;
    request.lines = lines;
    request.faceName = QStringLiteral("宋体");
    request.height = heightFromSize(10, 96);
    request.margin = 10;
    request.spacing = 4;
    return request;
}

DrawingPhases timedDrawing(const TextPictureRequest &request, DrawingThreads &threads)
{
    const QString name = QStringLiteral("firstclick.bmp");
    DrawingPhases phases;
    {
        // The inner scope destroys the sink before the file it wrote is removed.
        TimingSink sink(name);
        drawTextPicture(request, &threads, sink);
        phases = sink.phases();
    }
    QFile::remove(name);
    return phases;
}

// The parameter hides the function of the same name, hence the qualified call.
QString cell(double seconds) { return bench::seconds(seconds); }

QString phasesCell(const DrawingPhases &p)
{
    return QStringLiteral("%1 (%2 + %3 + %4)").arg(cell(p.total()), cell(p.shaped), cell(p.drawn), cell(p.finished));
}

} // namespace

FirstClickBreakdown breakDownFirstClick(const QString &title, const QStringList &lines)
{
    FirstClickBreakdown b;
    b.title = title;
    const TextPictureRequest text = requestFor(lines);
    {
        DrawingThreads threads;
        QElapsedTimer timer;
        timer.start();
        // An empty job for every available thread starts the group without drawing; otherwise the
        // start would be counted in the one-character drawing.
        threads.run(threads.available(), [](int) {});
        b.threadsStarted = timer.nsecsElapsed() / 1e9;
        // Enough lines for every thread to draw some: a picture of few
        // lines is drawn on the calling thread alone.
        b.oneCharacter = timedDrawing(requestFor(QStringList(80, QStringLiteral("中"))), threads);
        b.firstText = timedDrawing(text, threads);
        b.nextText = timedDrawing(text, threads);
    }
    {
        DrawingThreads threads; // started by the drawing, within its shaping
        b.coldText = timedDrawing(text, threads);
    }
    return b;
}

void printFirstClickTable(const QList<FirstClickBreakdown> &rows)
{
    print(QStringLiteral("| text | first click on new threads | threads started | one character: faces loaded "
                         "| the text: lines shaped, glyphs rasterised | the text again: a later click | first ÷ later "
                         "| the steps' sum ÷ the first click |"));
    print(QStringLiteral("|---|--:|--:|--:|--:|--:|--:|--:|"));
    for (const FirstClickBreakdown &b : rows) {
        // All values go into one arg call, so a percent sign in a title is not taken for a
        // placeholder. A cold drawing of 0.30 s against a later one of 0.20 s gives a first ÷
        // later of 1.5; a last column near 1 means the steps account for the whole first click.
        print(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 |")
                  .arg(b.title, phasesCell(b.coldText), cell(b.threadsStarted), phasesCell(b.oneCharacter),
                       phasesCell(b.firstText), phasesCell(b.nextText),
                       ratio(b.coldText.total() / b.nextText.total()), ratio(b.firstTotal() / b.coldText.total())));
    }
}

} // namespace bench
