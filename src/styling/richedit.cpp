#include "styling/richedit.h"

#include "platform/fontsize.h"
#include "platform/memory.h"
#include "styling/gbk.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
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

// Parsing markup costs Qt about this much per UTF-16 unit, in the estimate's
// microseconds, before the text it holds is laid out.
constexpr qreal markupUnitCost = 0.1;

// A change of the text this large may have brought back a text too tall for
// the size shown (an undo, say): the size is fitted again.
constexpr int largeChange = 1000;
// A paragraph from which on its shaping is kept between drawings.
constexpr int longBlock = 4096;

// A text shown smaller for its height's sake is shown this high at most.
constexpr qreal shrunkTextHeight = 0.99 * RichEdit::maxTextHeight;

// What a character taken into the editor costs Qt in memory at most: its
// text, its glyphs and their positions in the layout, its share of the undo
// step, the layout of its paragraph made anew beside the old. Qt 6.4 was
// measured at about 60 bytes a character of a long line.
constexpr qint64 bytesPerCharacter = 128;

// Room left besides, under a limit of the address space, for what the window
// draws and what the next click starts with: Qt does not survive an
// allocation that fails while it takes a text in.
constexpr qint64 unaccountedMemory = qint64(64) << 20;

// An input method's commit this long is checked as a paste is.
constexpr qsizetype longCommit = 64;

// Read through a view: a line that is its whole paragraph shares the
// paragraph's text, and writing access would copy it.
QStringView withoutLineBreak(QStringView line)
{
    while (!line.isEmpty() && (line.back() == QChar::LineSeparator || line.back() == QChar::ParagraphSeparator))
        line.chop(1);
    return line;
}

// Whether the key types text, as QTextEdit decides: a line or paragraph break,
// or text that is printable, a formatting character or a private use one,
// unless typed with Ctrl alone.
bool typesText(const QKeyEvent *event)
{
    if (event->matches(QKeySequence::InsertParagraphSeparator) || event->matches(QKeySequence::InsertLineSeparator))
        return true;
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    if (c.category() == QChar::Other_Format)
        return true;
    if (event->modifiers() == Qt::ControlModifier || event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse
        || (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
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
    connect(document(), &QTextDocument::contentsChange, this, &RichEdit::textChanged);
    connect(document(), &QTextDocument::contentsChange, this, &RichEdit::keepLongBlocksShaped);
}

// The highlighter clears its formats as it goes, a change of the whole text.
RichEdit::~RichEdit()
{
    disconnect(document(), nullptr, this, nullptr);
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
            const QStringView text = withoutLineBreak(QStringView(blockText).mid(line.textStart(), line.textLength()));
            result.append(cutToGbkBytes(text.size() == blockText.size() ? blockText : text.toString(), maxLineBytes));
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
    m_fallback.setFaceName(m_font.name);
    showFont();
    updatePalette();
    emit fontApplied();
}

// The font is shown at its own size up to maxShownPixelSize, and smaller
// where the text would pass maxTextHeight at that size: at the largest size
// that keeps it a little below, so that typing can go on.
void RichEdit::showFont()
{
    const qint64 height = std::clamp(m_font.height, -maxShownPixelSize, maxShownPixelSize);
    QFont shown = makeFont(m_font.name, height, m_font.style);
    const QString text = document()->toRawText();
    m_shownSmaller = !fitsAt(text, shown, maxTextHeight);
    if (m_shownSmaller) {
        int low = 1, high = shown.pixelSize() - 1;
        while (low < high) {
            const int middle = (low + high + 1) / 2;
            if (fitsAt(text, makeFont(m_font.name, -middle, m_font.style), shrunkTextHeight))
                low = middle;
            else
                high = middle - 1;
        }
        shown = makeFont(m_font.name, -low, m_font.style);
    }
    setFont(shown);
}

bool RichEdit::fitsAt(QStringView text, const QFont &font, qreal height) const
{
    LayoutLimits limits;
    limits.height = height - 2 * document()->documentMargin();
    return !estimator().estimate({text}, font, wrapWidth(), tabStop(), limits).passedLimit;
}

// Measures each character once for the face name and style, at any size.
const LayoutEstimator &RichEdit::estimator() const
{
    if (!m_estimator || m_estimated.name != m_font.name || m_estimated.style != m_font.style) {
        m_estimator.emplace(m_fallback.fallback());
        m_estimated = m_font;
    }
    return *m_estimator;
}

// Why the text the editor would hold with added in place of its selection
// must be refused: too tall for the editor or for any picture at the size
// shown (lines of character cells by the widest line hold at least as many
// pixels as the picture, whatever its margin and spacing, when neither is
// negative), too much for Qt to lay out at once, or, under a limit of the
// address space, more than the memory left holds.
std::optional<Message> RichEdit::refusal(QStringView added, qreal markupCost) const
{
    const QString text = document()->toRawText();
    const QTextCursor cursor = textCursor();
    LayoutLimits limits;
    limits.height = maxTextHeight - 2 * document()->documentMargin();
    limits.pixels = maxPicturePixels;
    limits.cost = maxLayoutCost - markupCost;
    const QStringView whole(text);
    const LayoutEstimate estimate = estimator().estimate(
        {whole.first(cursor.selectionStart()), added, whole.sliced(cursor.selectionEnd())}, font(), wrapWidth(),
        tabStop(), limits);
    if (!estimate.passedLimit) {
        const std::optional<qint64> left = addressSpaceLeft();
        if (left && qint64(added.size()) * bytesPerCharacter + unaccountedMemory > *left)
            return Message::PasteNoMemory;
        return std::nullopt;
    }
    if (estimate.cost > limits.cost)
        return Message::PasteTooMuch;
    return Message::PasteTooTall;
}

// Only the formats, as reading a dragged text at every move would copy it
// each time.
bool RichEdit::canInsertFromMimeData(const QMimeData *source) const
{
    if (acceptRichText() && (source->hasHtml() || source->hasFormat(QStringLiteral("application/x-qrichtext"))
                             || source->hasFormat(QStringLiteral("application/x-qt-richtext"))))
        return true;
    return source->hasText();
}

// Reads what is pasted as Qt does (Markdown when it comes first, rich text,
// then plain text), and inserts it only when the editor may take it.
void RichEdit::insertFromMimeData(const QMimeData *source)
{
    if (!source || isReadOnly())
        return;
    if (m_movingOwnText) {
        QTextEdit::insertFromMimeData(source);
        return;
    }
    const QStringList formats = source->formats();
    QString markup;
    enum class Markup { None, Markdown, Html } kind = Markup::None;
    if (!formats.isEmpty() && formats.first() == QStringLiteral("text/markdown")) {
        markup = QString::fromUtf8(source->data(QStringLiteral("text/markdown")));
        kind = Markup::Markdown;
    } else if (acceptRichText() && source->hasFormat(QStringLiteral("application/x-qrichtext"))) {
        // Qt's own older rich text, always UTF-8.
        markup = QStringLiteral("<meta name=\"qrichtext\" content=\"1\" />")
                 + QString::fromUtf8(source->data(QStringLiteral("application/x-qrichtext")));
        kind = Markup::Html;
    } else if (acceptRichText() && source->hasHtml()) {
        markup = source->html();
        kind = Markup::Html;
    }
    if (kind == Markup::None) {
        const QString text = source->text();
        if (text.isNull()) {
            ensureCursorVisible();
            return;
        }
        if (const std::optional<Message> why = refusal(text)) {
            emit insertionRefused(*why);
            return;
        }
        insert(QTextDocumentFragment::fromPlainText(text));
        return;
    }
    const qreal markupCost = markupUnitCost * qreal(markup.size());
    if (markupCost > maxLayoutCost) {
        emit insertionRefused(Message::PasteTooMuch);
        return;
    }
    const QTextDocumentFragment fragment = kind == Markup::Markdown
                                               ? QTextDocumentFragment::fromMarkdown(markup)
                                               : QTextDocumentFragment::fromHtml(markup, document());
    if (const std::optional<Message> why = refusal(fragment.toRawText(), markupCost)) {
        emit insertionRefused(*why);
        return;
    }
    insert(fragment);
}

void RichEdit::insert(const QTextDocumentFragment &fragment)
{
    QTextCursor cursor = textCursor();
    m_inserting = true;
    cursor.insertFragment(fragment);
    m_inserting = false;
    setTextCursor(cursor);
    if (m_shownSmaller)
        showFont();
    ensureCursorVisible();
}

// A selection dragged within the editor is gone before the drop inserts it,
// and moves whatever the editor may take.
void RichEdit::dropEvent(QDropEvent *event)
{
    m_movingOwnText = event->dropAction() == Qt::MoveAction
                      && (event->source() == this || event->source() == viewport());
    QTextEdit::dropEvent(event);
    m_movingOwnText = false;
}

// Near the tallest text the editor takes, keys that would type text where
// nothing is selected do nothing; every other key works.
void RichEdit::keyPressEvent(QKeyEvent *event)
{
    if (typesText(event) && !textCursor().hasSelection() && nearHeightLimit()) {
        QApplication::beep();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

// A committed text is taken as typed, or when long as pasted; a refused one
// is dropped, what is being composed stays.
void RichEdit::inputMethodEvent(QInputMethodEvent *event)
{
    const QString commit = event->commitString();
    bool refused = false;
    if (commit.size() > longCommit) {
        if (const std::optional<Message> why = refusal(commit)) {
            emit insertionRefused(*why);
            refused = true;
        }
    } else if (!commit.isEmpty() && !textCursor().hasSelection() && nearHeightLimit()) {
        QApplication::beep();
        refused = true;
    }
    if (!refused) {
        QTextEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent composing(event->preeditString(), event->attributes());
    QTextEdit::inputMethodEvent(&composing);
    event->accept();
}

// Within two lines of maxTextHeight, as the document is laid out, lines of a
// fallback face included (at most half as high again as the font's own).
bool RichEdit::nearHeightLimit() const
{
    const qreal height = document()->documentLayout()->documentSize().height();
    return height + 3 * LayoutEstimator::lineHeight(font()) > maxTextHeight;
}

// A change that removes as much as it adds changed only formats, such as the
// highlighter's.
void RichEdit::textChanged(int, int removed, int added)
{
    if (m_inserting || removed == added)
        return;
    if (added >= largeChange || (m_shownSmaller && removed >= largeChange))
        showFont();
}

// Qt throws a paragraph's shaping away after each layout and each drawing of
// it, and the cursor's blink draws the cursor's paragraph twice a second: a
// paragraph of a million characters was itemised and its character
// attributes found anew each time, a fifth of a core for a window left alone.
// Long paragraphs keep theirs; short ones are cheap to redo.
void RichEdit::keepLongBlocksShaped(int from, int, int added)
{
    const QTextBlock last = document()->findBlock(from + added);
    for (QTextBlock block = document()->findBlock(from); block.isValid(); block = block.next()) {
        if (QTextLayout *layout = block.layout())
            layout->setCacheEnabled(block.length() >= longBlock);
        if (block == last)
            break;
    }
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

// The width the viewport will have once the editor is shown.
int RichEdit::unshownWidth() const
{
    int width = contentsRect().width();
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
        width -= verticalScrollBar()->sizeHint().width();
    return width;
}

// The width lines wrap at: the document's, less its margins.
qreal RichEdit::wrapWidth() const
{
    if (lineWrapMode() == QTextEdit::NoWrap)
        return LayoutLimits::none;
    qreal width = document()->textWidth();
    if (width <= 0)
        width = unshownWidth();
    return width - 2 * document()->documentMargin();
}

qreal RichEdit::tabStop() const
{
    return document()->defaultTextOption().tabStopDistance();
}

// A document is laid out lazily, and only once the editor knows its width.
void RichEdit::ensureLaidOut()
{
    if (testAttribute(Qt::WA_PendingResizeEvent) || !isVisible()) {
        // Not shown yet: give the document the width the viewport will have.
        const int width = unshownWidth();
        if (width > 0 && int(document()->textWidth()) != width)
            document()->setTextWidth(width);
    }
    keepPages();
    document()->documentLayout()->documentSize();
}

} // namespace parvenor
