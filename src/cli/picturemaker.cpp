#include "cli/picturemaker.h"

#include "platform/error.h"
#include "platform/fontsize.h"
#include "platform/memory.h"
#include "render/drawingwarmup.h"
#include "render/measuredfont.h"
#include "render/picturesink.h"
#include "styling/richedit.h"

#include <QFileInfo>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace parvenor {

namespace {

// The pixels per inch sizes are read at: the window's on a standard screen.
constexpr int ppi = 96;

// The window's editor, whose height plays no part in its lines.
constexpr int editorHeight = 169;

// The text cut into lines about as long as the editor's of ideographs, each
// of them as wide as the font is high: as many lines as the picture will
// have or more, so that the warm-up readies as many threads as its drawing
// will use. Only their characters matter besides.
QStringList roughLines(const QString &text, qint64 pixelHeight, int width)
{
    const qsizetype perLine = std::max<qsizetype>(1, width / std::max<qint64>(1, pixelHeight));
    QStringList lines;
    for (const QStringView paragraph : QStringView(text).tokenize(u'\n')) {
        qsizetype at = 0;
        do {
            qsizetype length = std::min(perLine, paragraph.size() - at);
            if (at + length < paragraph.size() && paragraph[at + length - 1].isHighSurrogate())
                ++length; // a surrogate pair stays whole
            lines.append(paragraph.sliced(at, length).toString());
            at += length;
        } while (at < paragraph.size());
    }
    return lines;
}

} // namespace

PictureMaker::PictureMaker()
    : m_editor(std::make_unique<RichEdit>(ppi))
{
    m_editor->resize(570, editorHeight);
    // The editor's own first text is laid out before any drawing thread
    // starts, as the window's is: what the text-shaping library makes on its
    // first use (its language list, say) is then made on this thread, before
    // the threads that share it exist.
    m_editor->lines();
}

PictureMaker::~PictureMaker() = default;

// The editor is never shown, so it lays its text out at the width its
// viewport would have once shown: the editor is made as wide as that needs.
void PictureMaker::setWrapWidth(int width)
{
    const qreal margins = 2 * m_editor->document()->documentMargin();
    const int viewport = width + qRound(margins);
    const int around = m_editor->width() - m_editor->contentsRect().width()
                       + m_editor->verticalScrollBar()->sizeHint().width();
    m_editor->resize(viewport + around, editorHeight);
    m_editor->document()->setTextWidth(viewport);
}

QStringList PictureMaker::lines(const QString &text, const PictureSettings &settings)
{
    m_editor->clear();
    m_editor->setFontName(settings.font);
    m_editor->setFontSize(settings.size);
    m_editor->setFontStyle(settings.style);
    setWrapWidth(settings.width);
    m_editor->setPlainText(text);
    QStringList result = m_editor->lines();
    m_editor->clear();
    return result;
}

// Fonts and glyphs are kept per thread: each drawing thread's first picture
// in a font would load every glyph it draws, then draw. That work is done
// here, on the drawing threads, while this thread's editor wraps the text.
// The warm-up leaves nothing but those caches behind, and a failure in it
// only leaves the drawing to meet the same failure.
void PictureMaker::warmUp(const TextPictureRequest &request) noexcept
{
    // A picture being drawn has the threads: they get ready as it draws.
    const std::unique_lock busy(m_threadsInUse, std::try_to_lock);
    if (!busy.owns_lock())
        return;
    try {
        DrawingWarmUp warmUp(request, &m_threads);
        while (!warmUp.done())
            warmUp.step();
    } catch (...) {
    }
}

TextPictureRequest PictureMaker::request(const QString &text, const PictureSettings &settings)
{
    if (text.isEmpty())
        throw Error(QStringLiteral("the text is empty"));
    TextPictureRequest request;
    request.faceName = settings.font;
    request.height = heightFromSize(settings.size, ppi);
    request.color = settings.colour.resolved();
    request.style = settings.style;
    request.margin = settings.margin;
    request.spacing = settings.spacing;
    // Joined before the editor's lines are returned, or on the way out.
    std::jthread warming;
    const auto font = std::make_tuple(request.faceName, request.height, request.style);
    // Under a limit of the address space, a thread's stack takes its share.
    const bool limited = addressSpaceLimited();
    if (m_warmed != font && !limited) {
        TextPictureRequest rough = request;
        rough.lines = roughLines(text, std::abs(request.height), settings.width);
        try {
            warming = std::jthread([this, rough = std::move(rough)] { warmUp(rough); });
            m_warmed = font;
        } catch (const std::system_error &) {
            // No thread to spare: the drawing loads its glyphs itself.
        }
    }
    request.lines = lines(text, settings);
    return request;
}

qint64 PictureMaker::lineHeight(const TextPictureRequest &request)
{
    return measureFont(request).lineHeight;
}

QStringList PictureMaker::write(const TextPictureRequest &request, OutputFormat format, const QString &fileName,
                                qint64 pageHeight)
{
    const qint64 count = request.lines.size();
    qint64 perPage = count;
    if (pageHeight > 0 && count > 1)
        perPage = linesPerPage(lineHeight(request), request.spacing, request.margin, pageHeight);
    const std::lock_guard busy(m_threadsInUse);
    if (perPage >= count) {
        drawTextPicture(request, &m_threads, *pictureFileSink(format, fileName));
        return {fileName};
    }
    QStringList written;
    TextPictureRequest page = request;
    for (qint64 first = 0; first < count; first += perPage) {
        page.lines = request.lines.mid(first, perPage);
        const QString name = pageFileName(fileName, int(written.size() + 1));
        drawTextPicture(page, &m_threads, *pictureFileSink(format, name));
        written.append(name);
    }
    return written;
}

qint64 linesPerPage(qint64 lineHeight, qint64 spacing, qint64 margin, qint64 pageHeight)
{
    const qint64 step = lineHeight + spacing;
    if (step <= 0)
        return std::numeric_limits<qint64>::max();
    // k lines take k * step - spacing + 2 * margin.
    const qint64 room = pageHeight - 2 * margin + spacing;
    return std::max<qint64>(1, room / step);
}

QString pageFileName(const QString &fileName, int number)
{
    const QFileInfo info(fileName);
    const QString suffix = info.suffix();
    QString base = fileName;
    if (!suffix.isEmpty())
        base.chop(suffix.size() + 1);
    QString name = base + u'-' + QString::number(number);
    if (!suffix.isEmpty())
        name += u'.' + suffix;
    return name;
}

} // namespace parvenor
