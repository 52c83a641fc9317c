#pragma once

#include "platform/version.h"

#include <QString>

namespace parvenor {

// The application's title: the task bar's text, the window's caption and
// every message box's caption. It is also the product's name.
inline QString appTitle() { return QStringLiteral("Parvenor"); }

// The version the window shows at start (the links send what its box holds).
inline QString productVersion() { return QStringLiteral(PARVENOR_VERSION); }

} // namespace parvenor
