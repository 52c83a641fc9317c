#pragma once

class QGroupBox;

namespace parvenor {

class ClickLabel;

// The labels of the About page that open a web page.
struct AboutLinks
{
    ClickLabel *home = nullptr;         // Label6
    ClickLabel *recommended1 = nullptr; // Label11
    ClickLabel *recommended2 = nullptr; // Label12
    ClickLabel *recommended3 = nullptr; // Label13
};

// Fills the About page's group box (which already holds EditVer) with the
// product's details: Label3 to Label13 and GroupBox3.
AboutLinks buildAboutPage(QGroupBox *groupBox2);

} // namespace parvenor
