#pragma once

namespace parvenor {

// A request, from a signal handler, that the program end: the work under way
// stops at its next write, its files removed, and the program quits.
// Both functions are async-signal-safe.
void requestStop() noexcept;
bool stopRequested() noexcept;

// Raised where work stops because a stop was requested. Deliberately no
// Error: it is shown nowhere, only unwinds the work.
struct Stopped
{
};

// Raises Stopped when a stop has been requested.
void stopIfRequested();

} // namespace parvenor
