#pragma once

#include <QString>
#include <QStringView>

namespace parvenor {

// Bytes that a text takes in the GBK code page (code page 936): one for ASCII,
// two for a character GBK encodes, one ("?") for a character it cannot encode
// and two for a surrogate pair (one "?" per unit). The euro sign, which code
// page 936 encodes as the single byte 0x80, takes one. Linear in the text.
qsizetype gbkByteLength(QStringView text);

// The longest prefix of whole characters whose GBK form fits in maxBytes bytes.
// A surrogate pair is never split.
QString cutToGbkBytes(const QString &text, qsizetype maxBytes);

} // namespace parvenor
