#include "widgets/useredits.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>

namespace parvenor {

// An editable combo box is its line edit's focus proxy: input methods send
// their events to the box, which hands them on to the line edit.
UserEdits::UserEdits(QLineEdit *edit)
    : QObject(edit)
{
    edit->installEventFilter(this);
    if (QWidget *proxy = edit->focusProxy())
        proxy->installEventFilter(this);
    connect(edit, &QLineEdit::textEdited, this, &UserEdits::textEdited);
}

// Delivers the input method's event itself, to know which changes it made.
bool UserEdits::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::InputMethod || m_inInputMethod)
        return false;
    const auto *input = static_cast<QInputMethodEvent *>(event);
    const bool commits = !input->commitString().isEmpty() || input->replacementLength() > 0;
    m_inInputMethod = true;
    m_editedByInputMethod = false;
    QCoreApplication::sendEvent(watched, event);
    m_inInputMethod = false;
    if (commits && m_editedByInputMethod)
        QMetaObject::invokeMethod(this, &UserEdits::edited, Qt::QueuedConnection);
    return true;
}

void UserEdits::textEdited()
{
    if (m_inInputMethod)
        m_editedByInputMethod = true;
    else
        emit edited();
}

} // namespace parvenor
