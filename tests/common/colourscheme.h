#pragma once

#include <QApplication>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>

// A desktop colour scheme for one test: made the application's palette on
// construction, the previous palette restored on destruction.
class ColourScheme
{
public:
    static QStringList names() { return {"light", "dark", "high contrast"}; }

    explicit ColourScheme(const QString &name)
        : m_previous(QApplication::palette())
    {
        QApplication::setPalette(palette(name));
    }
    ~ColourScheme() { QApplication::setPalette(m_previous); }

    // "light": the standard light palette; "dark": qt6ct's "darker" scheme;
    // "high contrast": white and yellow on black.
    static QPalette palette(const QString &name)
    {
        if (name == QLatin1String("dark")) {
            QPalette dark(rgb(0xffffff), rgb(0x424245), rgb(0x979797), rgb(0x302f2e),
                          rgb(0x4a4947), rgb(0xffffff), rgb(0xffffff), rgb(0x3d3d3d),
                          rgb(0x222020));
            dark.setColor(QPalette::Midlight, rgb(0x5e5c5b));
            dark.setColor(QPalette::Shadow, rgb(0xe7e4e0));
            dark.setColor(QPalette::Highlight, rgb(0x12608a));
            dark.setColor(QPalette::HighlightedText, rgb(0xf9f9f9));
            dark.setColor(QPalette::Link, rgb(0x0986d3));
            dark.setColor(QPalette::AlternateBase, rgb(0x5c5b5a));
            dark.setColor(QPalette::ToolTipBase, rgb(0x3f3f36));
            dark.setColor(QPalette::ToolTipText, rgb(0xffffff));
            dark.setColor(QPalette::Disabled, QPalette::Text, rgb(0x808080));
            dark.setColor(QPalette::Disabled, QPalette::WindowText, rgb(0x808080));
            dark.setColor(QPalette::Disabled, QPalette::ButtonText, rgb(0x808080));
            return dark;
        }
        if (name == QLatin1String("high contrast")) {
            QPalette high(rgb(0xffffff), rgb(0x000000), rgb(0xffffff), rgb(0xffffff),
                          rgb(0x808080), rgb(0xffffff), rgb(0xffff00), rgb(0x000000),
                          rgb(0x000000));
            high.setColor(QPalette::Highlight, rgb(0x1aebff));
            high.setColor(QPalette::HighlightedText, rgb(0x000000));
            high.setColor(QPalette::ToolTipBase, rgb(0x000000));
            high.setColor(QPalette::ToolTipText, rgb(0xffff00));
            return high;
        }
        return QPalette(rgb(0xefefef));
    }

private:
    static QColor rgb(QRgb value) { return QColor::fromRgb(value); }

    QPalette m_previous;
};

// WCAG 2 contrast of two colours, from 1 (none) to 21 (black on white).
inline double contrastRatio(QRgb a, QRgb b)
{
    const auto luminance = [](QRgb rgb) {
        const auto channel = [](int value) {
            const double c = value / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour most pixels of a picture have: the background behind a text.
inline QRgb commonestColour(const QImage &image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000];
    QRgb commonest = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            most = it.value(), commonest = it.key();
    return commonest;
}

// How far a text stands out: the contrast of the pixel most unlike the
// background against the background.
inline double textContrast(const QImage &image)
{
    const QRgb background = commonestColour(image);
    double best = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, contrastRatio(image.pixel(x, y), background));
    return best;
}
