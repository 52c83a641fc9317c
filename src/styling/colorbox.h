#pragma once

#include "platform/systemcolors.h"

#include <QComboBox>

namespace parvenor {

// A drop-down list of named colours, each shown as a small square of its
// colour and its name: the standard colours, four further ones and the system
// colours, whose value stays a system colour.
class ColorBox : public QComboBox
{
    Q_OBJECT
public:
    static constexpr int itemHeight = 16; // of each row of the drop-down list

    explicit ColorBox(QWidget *parent = nullptr);

    Color selected() const;
    Color colorAt(int index) const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void updateSwatches();
};

} // namespace parvenor
