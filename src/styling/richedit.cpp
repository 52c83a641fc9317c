#include "styling/richedit.h"

#include "platform/fontsize.h"
#include "styling/gbk.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace parvenor {

namespace {

// The editor shows sizes beyond this at this size; the picture still draws
// them at their own size.
constexpr qint64 maxShownPixelSize = 1000;

constexpr QColor paper(255, 255, 255);

// Without pages Qt lays a document out only up to 2^23 pixels: below that
// its search for the next page never ends. With pages of this height it goes
// on until its fixed-point heights wrap at 2^25 pixels; a page break adds a
// few pixels once in 4 million.
constexpr qreal pageHeight = 1 << 22;

QString withoutLineBreak(QString line)
{
    while (!line.isEmpty()
           && (line.back() == QChar::LineSeparator || line.back() == QChar::ParagraphSeparator))
        line.chop(1);
    return line;
}

} // namespace

RichEdit::RichEdit(int ppi, QWidget *parent)
    : QTextEdit(parent)
    , m_ppi(ppi)
    , m_fallback(document())
{
    setAcceptRichText(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
    applyFont();
    setPlainText(QStringLiteral("中国人民万岁\n"));
    keepPages();
}

void RichEdit::setFontName(const QString &name)
{
    if (name.isEmpty())
        return;
    m_font.name = cutToGbkBytes(name, EditorFont::maxNameBytes);
    applyFont();
}

void RichEdit::setFontSize(qint32 points)
{
    m_font.height = heightFromSize(points, m_ppi);
    applyFont();
}

void RichEdit::setFontColor(const Color &color)
{
    m_font.color = color;
    applyFont();
}

void RichEdit::setFontStyle(FontStyles style)
{
    m_font.style = style;
    applyFont();
}

QString RichEdit::text() const
{
    return document()->isEmpty() ? QString() : toPlainText();
}

QStringList RichEdit::lines()
{
    ensureLaidOut();
    QStringList result;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        const QString blockText = block.text();
        if (!layout || layout->lineCount() == 0) {
            result.append(QString());
            continue;
        }
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            QString text = withoutLineBreak(blockText.mid(line.textStart(), line.textLength()));
            result.append(cutToGbkBytes(text, maxLineBytes));
        }
    }
    if (!result.isEmpty() && result.back().isEmpty())
        result.removeLast();
    return result;
}

// Without the focus the selection is hidden: the document is drawn as if
// nothing were selected, so each selected character keeps its own colour
// (a selection drawn in the background's colour would repaint them all in
// one colour).
void RichEdit::paintEvent(QPaintEvent *event)
{
    if (hasFocus() || !textCursor().hasSelection()) {
        QTextEdit::paintEvent(event);
        return;
    }
    const QScrollBar *across = horizontalScrollBar();
    const QPoint offset(isRightToLeft() ? across->maximum() - across->value() : across->value(),
                        verticalScrollBar()->value());
    QPainter painter(viewport());
    painter.translate(-offset);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.clip = event->rect().translated(offset);
    painter.setClipRect(context.clip);
    document()->documentLayout()->draw(&painter, context);
}

// The whole font becomes the default format of the document, so everything
// without a format of its own shows it at once; characters its face lacks
// show in the faces the picture takes for them.
void RichEdit::applyFont()
{
    qint64 height = m_font.height;
    if (height < -maxShownPixelSize)
        height = -maxShownPixelSize;
    else if (height > maxShownPixelSize)
        height = maxShownPixelSize;
    setFont(makeFont(m_font.name, height, m_font.style));
    m_fallback.setFaceName(m_font.name);
    updatePalette();
    emit fontApplied();
}

// The editor previews the picture's white paper whatever the colour scheme:
// a white background, and the text in the font's colour, resolved now (the
// automatic colour is black).
void RichEdit::updatePalette()
{
    QPalette colours;
    colours.setColor(QPalette::Base, paper);
    colours.setColor(QPalette::Text, m_font.color.resolved());
    setPalette(colours);
}

void RichEdit::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    keepPages();
}

// QTextEdit and QTextDocument::setTextWidth lay the document out without
// pages whenever its width changes. Until the editor has a width the document
// is not laid out at all, and stays so.
void RichEdit::keepPages()
{
    const QSizeF size = document()->pageSize();
    if (!size.isNull() && size.height() != pageHeight)
        document()->setPageSize(QSizeF(size.width(), pageHeight));
}

// A document is laid out lazily, and only once the editor knows its width.
void RichEdit::ensureLaidOut()
{
    if (testAttribute(Qt::WA_PendingResizeEvent) || !isVisible()) {
        // Not shown yet: give the document the width the viewport will have.
        int width = contentsRect().width();
        if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
            width -= verticalScrollBar()->sizeHint().width();
        if (width > 0 && int(document()->textWidth()) != width)
            document()->setTextWidth(width);
    }
    keepPages();
    document()->documentLayout()->documentSize();
}

} // namespace parvenor
