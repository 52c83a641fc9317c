#pragma once

#include <QString>

namespace parvenor {

// The application's title: the task bar's text and every message box's caption.
inline QString appTitle() { return QStringLiteral("Parvenor"); }

} // namespace parvenor
