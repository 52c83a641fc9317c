#include "about/links.h"

#include "platform/product.h"

#include <QDesktopServices>

namespace parvenor {

namespace {

// The product's fixed web data, one entry per site.
struct SiteData {
    const char16_t *address;
    const char16_t *caption;
};

constexpr SiteData sites[] = {
    {u"http://parvenor.example/", u"公益软件免费下载站"},   // Site::Home
    {u"http://www.aixin.example/", u"爱心公益网"},          // Site::Recommended2
    {u"http://www.lvse-jiayuan.example/", u"绿色环保之家"}, // Site::Recommended3
};

constexpr char16_t contact[] = u"mail@parvenor.example";

const SiteData &dataOf(Site site)
{
    return sites[static_cast<int>(site)];
}

} // namespace

QString baseAddress(Site site)
{
    return QString::fromUtf16(dataOf(site).address);
}

QString recommendationCaption(Site site)
{
    return QString::fromUtf16(dataOf(site).caption);
}

QString contactAddress()
{
    return QString::fromUtf16(contact);
}

QString linkAddress(Site site, const QString &version)
{
    return baseAddress(site) + QStringLiteral("?qq=") + appTitle() + version;
}

// The owner only stands for the window the request comes from: the desktop
// decides where the browser opens. Tolerant parsing keeps every character of
// the version as typed instead of refusing the address.
void openLink(QWidget *owner, Site site, const QString &version)
{
    Q_UNUSED(owner);
    QDesktopServices::openUrl(QUrl(linkAddress(site, version), QUrl::TolerantMode));
}

} // namespace parvenor
