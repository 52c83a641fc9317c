/*
 * Passes a stop request from a signal handler to the working code through one atomic flag, which
 * stays set once raised.
 */
#include "platform/stoprequest.h"

#include <atomic>

namespace parvenor {

namespace {

std::atomic<bool> stopFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

} // namespace

void requestStop() noexcept
{
    // Relaxed order suffices: the flag publishes no other data.
    stopFlag.store(true, std::memory_order_relaxed);
}

bool stopRequested() noexcept
{
    return stopFlag.load(std::memory_order_relaxed);
}

void stopIfRequested()
{
    if (stopRequested())
        throw Stopped();
}

} // namespace parvenor
