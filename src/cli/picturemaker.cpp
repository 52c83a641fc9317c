#include "cli/picturemaker.h"

#include "platform/error.h"
#include "platform/fontsize.h"
#include "render/measuredfont.h"
#include "render/picturesink.h"
#include "styling/richedit.h"

#include <QFileInfo>
#include <QScrollBar>
#include <QTextDocument>

namespace parvenor {

namespace {

// The pixels per inch sizes are read at: the window's on a standard screen.
constexpr int ppi = 96;

// The window's editor, whose height plays no part in its lines.
constexpr int editorHeight = 169;

} // namespace

PictureMaker::PictureMaker()
    : m_editor(std::make_unique<RichEdit>(ppi))
{
    m_editor->resize(570, editorHeight);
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

TextPictureRequest PictureMaker::request(const QString &text, const PictureSettings &settings)
{
    if (text.isEmpty())
        throw Error(QStringLiteral("the text is empty"));
    TextPictureRequest request;
    request.lines = lines(text, settings);
    request.faceName = settings.font;
    request.height = heightFromSize(settings.size, ppi);
    request.color = settings.colour.resolved();
    request.style = settings.style;
    request.margin = settings.margin;
    request.spacing = settings.spacing;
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
    if (pageHeight > 0 && count > 1) {
        const qint64 height = lineHeight(request);
        const qint64 whole = count * (height + request.spacing) - request.spacing + 2 * qint64(request.margin);
        if (whole > pageHeight)
            perPage = linesPerPage(height, request.spacing, request.margin, pageHeight);
    }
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
