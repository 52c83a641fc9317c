#pragma once

#include "platform/fontmapping.h"
#include "platform/systemcolors.h"

#include <QString>

namespace parvenor {

// The editor's font: the text-style state that the style controls write and
// the picture reads its colour and style from.
struct EditorFont
{
    static constexpr int maxNameBytes = 31; // of the name's GBK form
    static constexpr int gb2312Charset = 134;

    QString name = QStringLiteral("宋体");
    qint64 height = -12; // pixels: negative a character height, positive a cell height
    Color color = Color::system(SysColor::WindowText);
    FontStyles style;
    int charset = gb2312Charset;

    qint64 size(int ppi) const;
};

} // namespace parvenor
