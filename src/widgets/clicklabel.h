#pragma once

#include <QLabel>
#include <QMouseEvent>

namespace parvenor {

// A label (or picture) that acts as a link: a left click, or Return, Enter or
// Space while it has the focus, reports a click. It takes the focus by Tab
// alone, shows it with a focus frame, and is a link with a press action for
// screen readers.
class ClickLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ClickLabel(QWidget *parent = nullptr);
    explicit ClickLabel(const QString &text, QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace parvenor
