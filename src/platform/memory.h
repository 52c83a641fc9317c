#pragma once

#include <QtGlobal>

#include <optional>

namespace parvenor {

// How much address space the process has taken.
std::optional<qint64> addressSpaceTaken();
// How much address space the process may still take, where a limit is set
// on it (as `ulimit -v` sets one); nothing when there is none.
std::optional<qint64> addressSpaceLeft();
// Whether a limit was set on the address space when this was first asked,
// as at the program's start.
bool addressSpaceLimited();

// Memory for one large piece of work, such as drawing a picture on several
// threads. While it lives, malloc gives every large block a mapping of its
// own (rather than raising that threshold after the first large block is
// freed, as it does by itself), so that a large block goes back to the system
// when it is freed.
// When it ends, what the work left resident goes back too: the memory malloc
// keeps free, and the pages of the font files that each drawing thread's
// faces mapped, which are read-only and come back from the system's file
// cache when a face needs them again.
class LargeWork
{
public:
    LargeWork();
    ~LargeWork();

    LargeWork(const LargeWork &) = delete;
    LargeWork &operator=(const LargeWork &) = delete;
};

// Whether a LargeWork gives back what its work left resident when it ends,
// as it does unless told otherwise. A program that draws its pictures one
// after another and then ends tells it not to: what would go back goes at
// its exit anyway, and its next picture finds malloc's free memory and the
// font files' pages still in place. Set before any work starts.
void setLargeWorkGivesBack(bool givesBack);

} // namespace parvenor
