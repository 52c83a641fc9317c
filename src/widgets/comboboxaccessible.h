#pragma once

namespace parvenor {

// Lets every combo box created from now on be named, for screen readers, by
// its accessible name where it has one. Qt's own interface for combo boxes
// names them by their current text on this platform, whatever their accessible
// name. Installing it again changes nothing.
void nameComboBoxesByAccessibleName();

} // namespace parvenor
