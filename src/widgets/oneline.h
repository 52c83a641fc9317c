#pragma once

class QLineEdit;

namespace parvenor {

// Keeps a one-line box to one line: of a text pasted, dropped or committed by
// an input method, only what comes before its first line break goes in.
void keepToOneLine(QLineEdit *edit);

} // namespace parvenor
