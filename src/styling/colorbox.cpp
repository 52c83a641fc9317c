/*
 * Fills a drop-down list from one fixed table of names and colours, which also answers lookups by
 * name without a widget. Each row carries its name as text, its colour as item data and a small
 * icon painted from that colour. Selection reads the item data back, so a system colour comes out
 * as a system colour and not as the RGB it shows at the moment. Only the icons hold resolved
 * colours, and they are repainted when the application's palette changes.
 */
#include "styling/colorbox.h"

#include <QEvent>
#include <QItemDelegate>
#include <QPainter>
#include <QPixmap>

namespace parvenor {

namespace {

struct NamedColor { const char *name; Color value; };

// The order here is the order of the rows and of colorNames(), so a row's index is also its index
// in this table. The first entry is the one selected in a new box.
const NamedColor namedColors[] = {
    {"clBlack", Color::rgb(0, 0, 0)},
    {"clMaroon", Color::rgb(128, 0, 0)},
    {"clGreen", Color::rgb(0, 128, 0)},
    {"clOlive", Color::rgb(128, 128, 0)},
    {"clNavy", Color::rgb(0, 0, 128)},
    {"clPurple", Color::rgb(128, 0, 128)},
    {"clTeal", Color::rgb(0, 128, 128)},
    {"clGray", Color::rgb(128, 128, 128)},
    {"clSilver", Color::rgb(192, 192, 192)},
    {"clRed", Color::rgb(255, 0, 0)},
    {"clLime", Color::rgb(0, 255, 0)},
    {"clYellow", Color::rgb(255, 255, 0)},
    {"clBlue", Color::rgb(0, 0, 255)},
    {"clFuchsia", Color::rgb(255, 0, 255)},
    {"clAqua", Color::rgb(0, 255, 255)},
    {"clWhite", Color::rgb(255, 255, 255)},
    {"clMoneyGreen", Color::rgb(192, 220, 192)},
    {"clSkyBlue", Color::rgb(166, 202, 240)},
    {"clCream", Color::rgb(255, 251, 240)},
    {"clMedGray", Color::rgb(160, 160, 164)},
    {"clActiveBorder", Color::system(SysColor::ActiveBorder)},
    {"clActiveCaption", Color::system(SysColor::ActiveCaption)},
    {"clAppWorkSpace", Color::system(SysColor::AppWorkSpace)},
    {"clBackground", Color::system(SysColor::Background)},
    {"clBtnFace", Color::system(SysColor::BtnFace)},
    {"clBtnHighlight", Color::system(SysColor::BtnHighlight)},
    {"clBtnShadow", Color::system(SysColor::BtnShadow)},
    {"clBtnText", Color::system(SysColor::BtnText)},
    {"clCaptionText", Color::system(SysColor::CaptionText)},
    {"clGradientActiveCaption", Color::system(SysColor::GradientActiveCaption)},
    {"clGradientInactiveCaption", Color::system(SysColor::GradientInactiveCaption)},
    {"clGrayText", Color::system(SysColor::GrayText)},
    {"clHighlight", Color::system(SysColor::Highlight)},
    {"clHighlightText", Color::system(SysColor::HighlightText)},
    {"clHotLight", Color::system(SysColor::HotLight)},
    {"clInactiveBorder", Color::system(SysColor::InactiveBorder)},
    {"clInactiveCaption", Color::system(SysColor::InactiveCaption)},
    {"clInactiveCaptionText", Color::system(SysColor::InactiveCaptionText)},
    {"clInfoBk", Color::system(SysColor::InfoBk)},
    {"clInfoText", Color::system(SysColor::InfoText)},
    {"clMenu", Color::system(SysColor::Menu)},
    {"clMenuBar", Color::system(SysColor::MenuBar)},
    {"clMenuHighlight", Color::system(SysColor::MenuHighlight)},
    {"clMenuText", Color::system(SysColor::MenuText)},
    {"clScrollBar", Color::system(SysColor::ScrollBar)},
    {"cl3DDkShadow", Color::system(SysColor::DkShadow3D)},
    {"cl3DLight", Color::system(SysColor::Light3D)},
    {"clWindow", Color::system(SysColor::Window)},
    {"clWindowFrame", Color::system(SysColor::WindowFrame)},
    {"clWindowText", Color::system(SysColor::WindowText)},
};

QPixmap swatch(const QColor &color)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(color);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so 11 puts the
    // right and bottom edges on pixel 11, the last of the 12.
    painter.drawRect(0, 0, 11, 11);
    return pixmap;
}

// Draws the rows as the box's own list does, each ColorBox::itemHeight high
// whatever the font.
class RowDelegate : public QItemDelegate
{
public:
    using QItemDelegate::QItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The width still follows the text and icon; only the height is replaced.
        return {QItemDelegate::sizeHint(option, index).width(), ColorBox::itemHeight};
    }
};

} // namespace

QStringList colorNames()
{
    QStringList names;
    for (const NamedColor &entry : namedColors)
        names.append(QString::fromLatin1(entry.name));
    return names;
}

std::optional<Color> namedColor(QStringView name)
{
    for (const NamedColor &entry : namedColors) {
        // Case is ignored, so "CLRED" finds clRed, but the whole name must match: "Red" finds
        // nothing.
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.value;
    }
    return std::nullopt;
}

ColorBox::ColorBox(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(false);
    setIconSize(QSize(12, 12));
    setMaxVisibleItems(8);
    // The combo box does not take ownership of a delegate; having the box as parent gets it
    // deleted.
    setItemDelegate(new RowDelegate(this));
    for (const NamedColor &entry : namedColors)
        addItem(QString::fromLatin1(entry.name), QVariant::fromValue(entry.value));
    // Goes over the rows present, so it must come after they are added.
    updateSwatches();
    setCurrentIndex(0);
}

Color ColorBox::selected() const
{
    return colorAt(currentIndex());
}

Color ColorBox::colorAt(int index) const
{
    // An index without a row, such as -1 for no selection, gives an invalid variant and so a
    // default-constructed Color.
    return itemData(index).value<Color>();
}

void ColorBox::changeEvent(QEvent *event)
{
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange)
        updateSwatches();
}

// System colours are shown in their current value.
void ColorBox::updateSwatches()
{
    // Replaces the icon alone; the row's stored colour stays unresolved, ready for the next
    // palette change.
    for (int i = 0; i < count(); ++i)
        setItemIcon(i, swatch(colorAt(i).resolved()));
}

} // namespace parvenor
