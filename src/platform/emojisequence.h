#pragma once

#include <QStringView>

namespace parvenor {

// Where the emoji presentation sequence starting at `at` ends, by Unicode's
// emoji rules (UTS #51): a character of emoji presentation not followed by
// U+FE0E, an emoji followed by U+FE0F, an emoji modifier sequence (a skin
// tone), a flag (a pair of regional indicators), a keycap, a tag sequence,
// and any of these joined by U+200D. `at` itself when none starts there, as
// for a digit or U+2764 on their own, which show as text.
qsizetype emojiSequenceEnd(QStringView text, qsizetype at);

// Whether c may start an emoji sequence; emojiSequenceEnd decides.
bool mayStartEmoji(char32_t c);

} // namespace parvenor
