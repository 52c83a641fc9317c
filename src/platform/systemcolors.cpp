/*
 * Turns a Windows system-colour index into a concrete colour. systemColor tries the application
 * palette first and hands the indexes it has no case for to classicValue, a fixed table. Nothing
 * is cached between calls, so Color::resolved, which comes here for a system colour, follows a
 * palette change the next time it is used.
 */
#include "platform/systemcolors.h"

#include <QGuiApplication>
#include <QPalette>

namespace parvenor {

namespace {

// Classic values for the indexes that have no palette role.
QRgb classicValue(int index)
{
    // Only indexes without a case in systemColor get here, so an index given a palette role there
    // needs no entry in this table.
    switch (index) {
    case SysColor::ScrollBar: return qRgb(200, 200, 200);
    case SysColor::Background: return qRgb(0, 0, 0);
    case SysColor::ActiveCaption: return qRgb(153, 180, 209);
    case SysColor::InactiveCaption: return qRgb(191, 205, 219);
    case SysColor::WindowFrame: return qRgb(100, 100, 100);
    case SysColor::CaptionText: return qRgb(0, 0, 0);
    case SysColor::ActiveBorder: return qRgb(180, 180, 180);
    case SysColor::InactiveBorder: return qRgb(244, 247, 252);
    case SysColor::AppWorkSpace: return qRgb(171, 171, 171);
    case SysColor::InactiveCaptionText: return qRgb(67, 78, 84);
    case SysColor::GradientActiveCaption: return qRgb(185, 209, 234);
    case SysColor::GradientInactiveCaption: return qRgb(215, 228, 242);
    case SysColor::MenuHighlight: return qRgb(51, 153, 255);
    case SysColor::MenuBar: return qRgb(240, 240, 240);
    // Also the answer for numbers that name no colour: 25, a gap in SysColor, and -1 both come out
    // black.
    default: return qRgb(0, 0, 0);
    }
}

} // namespace

QColor systemColor(int index)
{
    const QPalette palette = QGuiApplication::palette();
    switch (index) {
    case SysColor::Menu: return palette.color(QPalette::Window);
    case SysColor::Window: return palette.color(QPalette::Base);
    // The palette's WindowText role serves menu text here; the index called WindowText does not
    // use it.
    case SysColor::MenuText: return palette.color(QPalette::WindowText);
    // The program's text is ink on white paper, in the editor as in the
    // picture: its window-text colour, the automatic colour, is black under
    // every scheme, never a dark scheme's light text.
    case SysColor::WindowText: return QColor(Qt::black);
    case SysColor::Highlight: return palette.color(QPalette::Highlight);
    case SysColor::HighlightText: return palette.color(QPalette::HighlightedText);
    case SysColor::BtnFace: return palette.color(QPalette::Button);
    case SysColor::BtnShadow: return palette.color(QPalette::Dark);
    // The one colour taken from a named group: the disabled text, whereas the other roles are read
    // from the palette's current group.
    case SysColor::GrayText: return palette.color(QPalette::Disabled, QPalette::Text);
    case SysColor::BtnText: return palette.color(QPalette::ButtonText);
    case SysColor::BtnHighlight: return palette.color(QPalette::Light);
    case SysColor::DkShadow3D: return palette.color(QPalette::Shadow);
    case SysColor::Light3D: return palette.color(QPalette::Midlight);
    case SysColor::InfoText: return palette.color(QPalette::ToolTipText);
    case SysColor::InfoBk: return palette.color(QPalette::ToolTipBase);
    case SysColor::HotLight: return palette.color(QPalette::Link);
    default: return QColor(classicValue(index));
    }
}

} // namespace parvenor
