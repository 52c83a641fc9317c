#pragma once

class QGroupBox;

namespace parvenor {

// Fills the About page's group box (which already holds EditVer) with the
// product's details: Label3 to Label13 and GroupBox3.
void buildAboutPage(QGroupBox *groupBox2);

} // namespace parvenor
