#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace parvenor {

// Reads a text as a signed 32-bit whole number: leading spaces, one optional
// sign, then decimal digits in range, or "$", "x", "X", "0x", "0X" and at most
// eight significant hexadecimal digits taken as a 32-bit pattern; nothing may
// follow. Any other text is no whole number.
std::optional<qint32> readWholeNumber(QStringView text);

// As readWholeNumber, but a text that is no whole number raises the error
// "'<text>' is not a valid integer value".
qint32 toWholeNumber(const QString &text);

} // namespace parvenor
