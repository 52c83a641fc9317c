#pragma once

#include <QString>
#include <QUrl>

class QWidget;

namespace parvenor {

// The three web sites the program links to. The home page is also the first
// of the recommended sites.
enum class Site { Home, Recommended2, Recommended3 };

// The site's root address, with "http://" and a trailing "/": what the links
// open before the query, and what the About page shows for the home page.
QString baseAddress(Site site);

// The caption of the site's entry among the recommended sites.
QString recommendationCaption(Site site);

// The maker's contact address, as the About page shows it.
QString contactAddress();

// base address + "?qq=" + "Parvenor" + version, nothing encoded.
QString linkAddress(Site site, const QString &version);

// Hands the address to the desktop's default handler for web addresses; the
// outcome is not examined.
void openLink(QWidget *owner, Site site, const QString &version);

} // namespace parvenor
