#pragma once

#include <QObject>

class QLineEdit;

namespace parvenor {

// Reports each change the user makes to a line edit's text, as textEdited
// does, except for input methods: text still being composed reports nothing,
// and a change an input method commits is reported once its event has been
// delivered, so that a handler which opens a modal box never runs inside it.
class UserEdits : public QObject
{
    Q_OBJECT
public:
    explicit UserEdits(QLineEdit *edit); // a child of the line edit

signals:
    void edited();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void textEdited();

    bool m_inInputMethod = false;
    bool m_editedByInputMethod = false;
};

} // namespace parvenor
