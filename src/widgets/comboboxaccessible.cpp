/*
 * Gives assistive tools a view of combo boxes in which the accessible name wins over the current
 * text. Once the factory is installed, Qt hands it an object whose interface is wanted, and it
 * wraps a QComboBox in the class here. The wrapper stores nothing about the box: each answer is
 * read from the widget when asked, so a box made editable later gains its second child at once.
 */
#include "widgets/comboboxaccessible.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace parvenor {

namespace {

// A combo box as Qt presents it, its list and its line edit as its children,
// with one difference: its name is its accessible name, its text only where it
// has none.
class ComboBoxAccessible : public QAccessibleWidget
{
public:
    explicit ComboBoxAccessible(QComboBox *box)
        : QAccessibleWidget(box, QAccessible::ComboBox)
    {
    }

    int childCount() const override { return box()->isEditable() ? 2 : 1; }

    QAccessibleInterface *child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && box()->isEditable())
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }

    // The inverse of child(), so the two must keep the same numbering: list 0, line edit 1, and -1
    // for anything else.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (child->object() == box()->view())
            return 0;
        if (box()->isEditable() && child->object() == box()->lineEdit())
            return 1;
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Null unless the box is editable. The point comes in screen coordinates, hence the
        // mapping before the test.
        const QLineEdit *edit = box()->lineEdit();
        if (edit && edit->rect().contains(edit->mapFromGlobal(QPoint(x, y))))
            return child(1);
        return nullptr;
    }

    // The line edit never has the focus itself (the box is its focus proxy),
    // but it is where the typing goes.
    QAccessibleInterface *focusChild() const override
    {
        return box()->isEditable() ? child(1) : nullptr;
    }

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            // A box named "Size" showing "12" gives "Size" as its name and "12" as its value;
            // without an accessible name both are "12".
            if (!box()->accessibleName().isEmpty())
                return box()->accessibleName();
            return value();
        case QAccessible::Value:
            return value();
        case QAccessible::Accelerator:
            return QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

    QString localizedActionDescription(const QString &action) const override
    {
        if (action == showMenuAction() || action == pressAction())
            return QComboBox::tr("Open the combo box selection popup");
        return QString();
    }

    void doAction(const QString &action) override
    {
        // Without this check an unknown action would toggle the popup as well, since both known
        // ones share the code below.
        if (action != showMenuAction() && action != pressAction())
            return;
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QComboBox *box() const { return static_cast<QComboBox *>(widget()); }
    QString value() const { return box()->isEditable() ? box()->lineEdit()->text() : box()->currentText(); }
};

QAccessibleInterface *comboBoxAccessible(const QString &, QObject *object)
{
    // Null for other objects lets Qt go on to its other factories. The new interface passes to
    // Qt's accessibility cache, which deletes it.
    auto *box = qobject_cast<QComboBox *>(object);
    return box ? new ComboBoxAccessible(box) : nullptr;
}

} // namespace

void nameComboBoxesByAccessibleName()
{
    QAccessible::installFactory(comboBoxAccessible);
}

} // namespace parvenor
