#pragma once

#include <QString>

namespace parvenor {

// The context in which the error texts pass the system's description of a
// file error through Qt's translators (QCoreApplication::translate): a
// translator of the window's language answers it with chineseSystemText().
inline constexpr char systemTextContext[] = "parvenor::SystemText";

// The system's description of an error number, as Qt gives it, passed
// through the translators in that context.
QString systemText(int errorNumber);

// The system's description of an error in Chinese, as the window's own
// texts, for a description as Qt gave it (qt_error_string, which
// QFile::errorString quotes): in English, in Qt's translation or in the
// locale's language. Empty where no error number gives that text.
QString chineseSystemText(const QString &description);

} // namespace parvenor
