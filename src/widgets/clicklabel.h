#pragma once

#include <QLabel>
#include <QMouseEvent>

namespace parvenor {

// A label (or picture) that reports a left click, like a clickable static control.
class ClickLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace parvenor
