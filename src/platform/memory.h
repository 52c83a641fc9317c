#pragma once

#include <QtGlobal>

#include <optional>

namespace parvenor {

// Memory for one large piece of work, such as drawing a picture on several
// threads. While it lives, malloc gives every large block a mapping of its
// own (rather than raising that threshold after the first large block is
// freed, as it does by itself), so that a large block goes back to the system
// when it is freed.
// When it ends, what the work left resident goes back too: the memory malloc
// keeps free, and the pages of the font files that each drawing thread's
// faces mapped, which are read-only and come back from the system's file
// cache when a face needs them again.
// How much address space the process may still take, where a limit is set
// on it (as `ulimit -v` sets one); nothing when there is none.
std::optional<qint64> addressSpaceLeft();

class LargeWork
{
public:
    LargeWork();
    ~LargeWork();

    LargeWork(const LargeWork &) = delete;
    LargeWork &operator=(const LargeWork &) = delete;
};

} // namespace parvenor
