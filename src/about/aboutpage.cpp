/*
 * Builds the fixed contents of the About page: rows of captions and values at set pixel positions,
 * and a nested box of recommended sites. Labels that lead to a web page go through placeLink,
 * which gives them their colour, font and pointer. No click is connected here; the four link
 * labels are returned so that the caller can do that.
 */
#include "about/aboutpage.h"

#include "about/links.h"
#include "platform/fontmapping.h"
#include "platform/product.h"
#include "widgets/clicklabel.h"
#include "widgets/placement.h"

#include <QGroupBox>
#include <QLabel>

namespace parvenor {

namespace {

constexpr QColor navy(0x00, 0x00, 0x80);
constexpr QColor green(0x00, 0x80, 0x00);

// A label that opens a web page: its own colour and pointer, in the Song face
// at 12 pixels whatever its parent's font.
ClickLabel *placeLink(QWidget *parent, const char *name, const QString &caption, int left, int top,
                      const QColor &color, Qt::CursorShape cursor)
{
    auto *label = placeLabel<ClickLabel>(parent, name, caption, left, top);
    label->setFont(makeFont(QStringLiteral("宋体"), -12, {}));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // A skin's rule for labels would override the palette; the label's own
    // style sheet comes before it.
    label->setStyleSheet(QStringLiteral("color: %1").arg(color.name()));
    label->setCursor(cursor);
    // The size follows from the font and the style, so it is taken after both are set.
    label->adjustSize();
    return label;
}

// The entries differ only in site and height; the tops 32, 56 and 80 keep them 24 pixels apart.
ClickLabel *recommend(QGroupBox *groupBox3, const char *name, Site site, int top)
{
    return placeLink(groupBox3, name, recommendationCaption(site), 16, top, green, Qt::PointingHandCursor);
}

} // namespace

AboutLinks buildAboutPage(QGroupBox *groupBox2)
{
    AboutLinks links;
    placeLabel(groupBox2, "Label3", QStringLiteral("软件名称:"), 56, 72);
    placeLabel(groupBox2, "Label7", appTitle(), 120, 72);
    placeLabel(groupBox2, "Label4", QStringLiteral("软件版本:") + QString(6, u' '), 56, 96);
    placeLabel(groupBox2, "Label5", QStringLiteral("官方网站:"), 56, 120);
    links.home = placeLink(groupBox2, "Label6", baseAddress(Site::Home), 120, 120, navy, Qt::WhatsThisCursor);
    placeLabel(groupBox2, "Label8", QStringLiteral("软件性质:"), 56, 144);
    placeLabel(groupBox2, "Label9", QStringLiteral("免费无限制"), 120, 144);
    placeLabel(groupBox2, "Label10", QStringLiteral("联系我们:  ") + contactAddress(), 56, 168);

    auto *groupBox3 = place(new QGroupBox(QStringLiteral("公益推荐"), groupBox2), "GroupBox3", 264, 70, 289, 113);
    // The home page has two labels: the one above shows its address, this one its caption.
    links.recommended1 = recommend(groupBox3, "Label11", Site::Home, 32);
    links.recommended2 = recommend(groupBox3, "Label12", Site::Recommended2, 56);
    links.recommended3 = recommend(groupBox3, "Label13", Site::Recommended3, 80);
    return links;
}

} // namespace parvenor
