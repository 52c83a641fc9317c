#pragma once

#include "platform/fontmapping.h"
#include "platform/systemcolors.h"
#include "render/generate.h"

#include <QString>
#include <QStringList>
#include <variant>

namespace parvenor {

// What the generate click reads from the window, as the window holds it.
struct ClickSettings
{
    // The texts of the boxes.
    QString text;
    QString fontSize;
    QString margin;
    QString spacing;
    QString fontName;
    QString outputType;
    // The editor's font and lines.
    Color color;
    FontStyles style;
    QStringList lines;
    // The screen.
    int ppi = 96;
    int bitsPerPixel = 32;
};

// The message for the first setting, in the order checked, whose text is
// empty; an empty string when all are filled. Blanks count as filled.
QString firstEmptySettingMessage(const ClickSettings &settings);

// "temp." followed by the output type. A type holding a path separator (the
// name would leave the working folder), a NUL (it would be cut short) or any
// other control character (line breaks, tabs, escapes: names no one can type
// or see) is refused.
QString outputFileName(const QString &outputType);

// What a click does with the settings: the message for the first empty one, or
// the picture to make. A size, margin or spacing that is no whole number counts
// as 9, 0 and 0. Raises the refusal of an output type outputFileName refuses.
std::variant<QString, PictureJob> planPicture(const ClickSettings &settings);

} // namespace parvenor
