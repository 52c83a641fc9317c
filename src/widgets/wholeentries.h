#pragma once

#include <QObject>

class QComboBox;

namespace parvenor {

// Makes the box's drop-down list as wide as its widest entry, up to the width
// of the screen, so that every entry reads whole; one still wider than the
// screen is cut at its end, never in the middle.
void showEntriesWhole(QComboBox *box);

} // namespace parvenor
