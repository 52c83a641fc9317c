#pragma once

#include <QLabel>
#include <QString>

namespace parvenor {

// Names a control and puts it at its place, in pixels relative to its parent.
template<typename Control>
Control *place(Control *control, const char *name, int left, int top, int width, int height)
{
    control->setObjectName(QLatin1String(name));
    control->setGeometry(left, top, width, height);
    return control;
}

// A label sizes itself to its caption and lies beneath the other controls, so
// blanks at its end run under the box beside it.
template<typename Label = QLabel>
Label *placeLabel(QWidget *parent, const char *name, const QString &caption, int left, int top)
{
    auto *label = new Label(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->move(left, top);
    label->adjustSize();
    label->lower();
    return label;
}

} // namespace parvenor
