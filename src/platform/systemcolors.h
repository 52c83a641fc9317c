#pragma once

#include <QColor>
#include <QMetaType>

namespace parvenor {

// Windows system-colour indexes the program names.
namespace SysColor {
enum : int {
    ScrollBar = 0, Background = 1, ActiveCaption = 2, InactiveCaption = 3, Menu = 4,
    Window = 5, WindowFrame = 6, MenuText = 7, WindowText = 8, CaptionText = 9,
    ActiveBorder = 10, InactiveBorder = 11, AppWorkSpace = 12, Highlight = 13,
    HighlightText = 14, BtnFace = 15, BtnShadow = 16, GrayText = 17, BtnText = 18,
    InactiveCaptionText = 19, BtnHighlight = 20, DkShadow3D = 21, Light3D = 22,
    InfoText = 23, InfoBk = 24, HotLight = 26, GradientActiveCaption = 27,
    GradientInactiveCaption = 28, MenuHighlight = 29, MenuBar = 30,
};
}

// The RGB value of a system colour in the current colour scheme. The desktop's
// colour scheme here is the application palette; indexes it has no role for
// keep the classic values, and the window-text colour is always black.
QColor systemColor(int index);

// A colour value: either an RGB value or a system colour that is resolved
// whenever it is used.
class Color
{
public:
    constexpr Color() = default;
    static constexpr Color rgb(int r, int g, int b) { return Color(false, qRgb(r, g, b)); }
    static constexpr Color system(int index) { return Color(true, uint(index)); }

    bool isSystem() const { return m_system; }
    int systemIndex() const { return m_system ? int(m_value) : -1; }
    QColor resolved() const { return m_system ? systemColor(int(m_value)) : QColor(QRgb(m_value)); }

    friend constexpr bool operator==(const Color &, const Color &) = default;

private:
    constexpr Color(bool system, uint value) : m_system(system), m_value(value) {}
    bool m_system = false;
    uint m_value = 0xff000000; // black
};

} // namespace parvenor

Q_DECLARE_METATYPE(parvenor::Color)
