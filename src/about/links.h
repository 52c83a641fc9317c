#pragma once

#include <QString>
#include <QUrl>

class QWidget;

namespace parvenor {

enum class Site { Home, Recommended2, Recommended3 };

// base address + "?qq=" + "Parvenor" + version, nothing encoded.
QString linkAddress(Site site, const QString &version);

// Hands the address to the desktop's default handler for web addresses; the
// outcome is not examined.
void openLink(QWidget *owner, Site site, const QString &version);

} // namespace parvenor
