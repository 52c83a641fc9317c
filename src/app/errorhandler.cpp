#include "app/errorhandler.h"

#include "platform/product.h"
#include "widgets/fixedwindow.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace parvenor {

namespace {

// A message box that never exceeds its screen. A text that the box's label
// cannot show whole, a word wider than the label or more lines than fit on
// the screen, is shown instead in a view that wraps anywhere and scrolls.
class MessageBox : public QMessageBox
{
public:
    MessageBox(Icon icon, const QString &title, const QString &text, StandardButtons buttons,
               QWidget *parent = nullptr)
        : QMessageBox(icon, title, text, buttons, parent)
    {
        keepFixedWindowAliveWhenMaximised(this);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event); // sizes and places the box
        fitToScreen();
    }

    // The box sizes itself anew to its label whenever its layout changes.
    bool event(QEvent *event) override
    {
        const bool handled = QMessageBox::event(event);
        if (event->type() == QEvent::LayoutRequest && m_fitted.isValid())
            setFixedSize(m_fitted);
        return handled;
    }

private:
    void fitToScreen();

    QSize m_fitted; // once the text has been moved into its view
};

QMargins frameOf(const QWidget *window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// The window manager's frame is known only once the box is on the screen; the
// main window's frame stands in for it until then.
QMargins expectedFrame(const QWidget *box)
{
    const QMargins own = frameOf(box);
    if (!own.isNull())
        return own;
    const QWidget *main = box->parentWidget() ? box->parentWidget()->window() : QApplication::activeWindow();
    return main && main != box ? frameOf(main) : own;
}

bool showsWhole(const QLabel *label)
{
    const QRect room = label->contentsRect();
    const int flags = int(label->alignment()) | Qt::TextExpandTabs | (label->wordWrap() ? Qt::TextWordWrap : 0);
    const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, room.width(), room.height()), flags,
                                                           label->text());
    return needed.width() <= room.width() && needed.height() <= room.height();
}

// The rectangle moved, as little as it takes, to lie within the area.
QRect movedWithin(QRect rect, const QRect &area)
{
    rect.moveRight(std::min(rect.right(), area.right()));
    rect.moveBottom(std::min(rect.bottom(), area.bottom()));
    rect.moveLeft(std::max(rect.left(), area.left()));
    rect.moveTop(std::max(rect.top(), area.top()));
    return rect;
}

QTextEdit *wrappingView(const QLabel *label)
{
    auto *view = new QTextEdit;
    view->setObjectName(QStringLiteral("MessageText"));
    view->setReadOnly(true);
    view->setTextInteractionFlags(label->textInteractionFlags());
    view->setFocusPolicy(label->focusPolicy());
    view->setFrameShape(QFrame::NoFrame);
    view->setFont(label->font());
    view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->viewport()->setAutoFillBackground(false);
    view->document()->setDocumentMargin(0);
    view->setPlainText(label->text());
    return view;
}

void MessageBox::fitToScreen()
{
    auto *label = findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    auto *grid = qobject_cast<QGridLayout *>(layout());
    const int index = grid && label ? grid->indexOf(label) : -1;
    if (index < 0)
        return;
    // Shown again (Qt 6.8 shows a box anew when exec() follows show()): Qt
    // has sized it to its hidden label; the view and the place stay as they
    // were.
    if (m_fitted.isValid()) {
        setFixedSize(m_fitted);
        return;
    }
    const QMargins frame = expectedFrame(this);
    const QRect screen = this->screen()->availableGeometry() - frame;
    if (showsWhole(label) && width() <= screen.width() && height() <= screen.height())
        return;

    const QPoint centre = geometry().center();
    const int boxWidth = std::min(width(), screen.width());
    QTextEdit *view = wrappingView(label);
    const int viewWidth = label->width() - (width() - boxWidth);
    view->document()->setTextWidth(viewWidth);
    const int textHeight = int(std::ceil(view->document()->size().height()));
    const int boxHeight = std::min(height() - label->height() + textHeight, screen.height());

    int row, column, rowSpan, columnSpan;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    label->hide();
    grid->addWidget(view, row, column, rowSpan, columnSpan);
    m_fitted = QSize(boxWidth, boxHeight);
    setFixedSize(m_fitted);
    QRect placed(QPoint(), m_fitted);
    placed.moveCenter(centre); // where the box was centred, as far as the screen allows
    move(movedWithin(placed, screen).topLeft() - QPoint(frame.left(), frame.top()));
}

} // namespace

QString errorBoxText(const QString &message, bool quotesSystemText)
{
    QString text = message;
    if (quotesSystemText) {
        qsizetype end = text.size();
        while (end > 0 && (text.at(end - 1).unicode() <= 32 || text.at(end - 1) == u'.'))
            --end;
        text.truncate(end);
    }
    if (!text.isEmpty() && text.back().unicode() > u'.')
        text += u'.';
    return text;
}

void showErrorBox(QWidget *owner, const QString &text)
{
    MessageBox box(QMessageBox::Critical, appTitle(), text, QMessageBox::Ok, owner);
    box.exec();
}

} // namespace parvenor

namespace parvenor {

void showMessage(const QString &text)
{
    MessageBox box(QMessageBox::NoIcon, appTitle(), text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.show(); // the frame is known once shown
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        box.move(box.pos() + screen->availableGeometry().center() - box.frameGeometry().center());
    box.exec();
}

} // namespace parvenor
