/*
 * Derives the font size from the stored height and a resolution.
 */
#include "styling/editorfont.h"

#include "platform/fontsize.h"

namespace parvenor {

qint64 EditorFont::size(int ppi) const
{
    return sizeFromHeight(height, ppi);
}

} // namespace parvenor
