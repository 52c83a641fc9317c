/*
 * Turns a left release, a plain key press and a screen reader's press action into the same
 * clicked() signal, so a receiver connects once for all three. Constructing a label also registers
 * the factory through which Qt finds its accessible interface. Painting adds a focus frame over
 * what QLabel draws.
 */
#include "widgets/clicklabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace parvenor {

namespace {

// A link for screen readers, named by the label's accessible name or else its
// caption, that a press action clicks.
class ClickLabelAccessible : public QAccessibleWidget
{
public:
    explicit ClickLabelAccessible(ClickLabel *label)
        : QAccessibleWidget(label, QAccessible::Link)
    {
        addControllingSignal(QStringLiteral("clicked()"));
    }

    QString text(QAccessible::Text kind) const override
    {
        const auto *label = static_cast<const ClickLabel *>(widget());
        if (kind == QAccessible::Name && label->accessibleName().isEmpty())
            return label->text();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &name) override
    {
        // The signal is invoked by name through the meta-object; a disabled label ignores the
        // action.
        if (name == pressAction() && widget()->isEnabled())
            QMetaObject::invokeMethod(widget(), "clicked");
    }
};

// Null for other objects leaves them to Qt's other factories.
QAccessibleInterface *clickLabelAccessible(const QString &, QObject *object)
{
    auto *label = qobject_cast<ClickLabel *>(object);
    return label ? new ClickLabelAccessible(label) : nullptr;
}

} // namespace

ClickLabel::ClickLabel(QWidget *parent)
    : ClickLabel(QString(), parent)
{
}

ClickLabel::ClickLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    // The static's initialiser runs once per process, however many labels are made.
    static const bool installed = [] {
        QAccessible::installFactory(clickLabelAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setFocusPolicy(Qt::TabFocus);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the label that was pressed even when the pointer has left it, so
    // letting go outside cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

void ClickLabel::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // The keypad's Enter carries KeypadModifier, which is masked out so that it still clicks.
        if (event->modifiers() & ~Qt::KeypadModifier) // Ctrl+Return belongs to the window
            break;
        // A held key clicks once; its repeats are still consumed, so they don't reach the parent.
        if (!event->isAutoRepeat())
            emit clicked();
        event->accept();
        return;
    default:
        break;
    }
    QLabel::keyPressEvent(event);
}

void ClickLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.backgroundColor = palette().color(QPalette::Window);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

} // namespace parvenor
