#pragma once

#include "platform/systemcolors.h"

#include <QComboBox>
#include <QStringList>

#include <optional>

namespace parvenor {

// The names of the colour box's entries, in its order ("clBlack", ...).
QStringList colorNames();
// The value of the entry of that name, in any case; none for another name.
std::optional<Color> namedColor(QStringView name);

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
