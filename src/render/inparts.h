#pragma once

#include "render/drawingthreads.h"

#include <barrier>
#include <exception>
#include <functional>
#include <mutex>

namespace parvenor {

// The first failure of any part, passed on to the caller once all are done.
class Failures
{
public:
    template<typename Work>
    bool guard(Work &&work) noexcept
    {
        try {
            work();
            return true;
        } catch (...) {
            std::lock_guard lock(m_mutex);
            if (!m_first)
                m_first = std::current_exception();
            return false;
        }
    }
    bool any()
    {
        std::lock_guard lock(m_mutex);
        return bool(m_first);
    }
    void rethrow()
    {
        if (m_first)
            std::rethrow_exception(m_first);
    }

private:
    std::mutex m_mutex;
    std::exception_ptr m_first;
};

// Runs count parts, part k on thread k of the group (on the calling thread
// when there is one part, or no group): each part first makes its state, then,
// once every part has, decide() runs once, then each part finishes with its
// state. A part's state is made, used and released on its own thread, on
// every path: Qt keeps fonts and shaped text per thread. The first failure
// ends the work, tells abandoned(), and is thrown here.
template<typename State, typename Make, typename Decide, typename Finish, typename Abandoned>
void inParts(DrawingThreads *threads, int count, Make make, Decide decide, Finish finish,
             Abandoned abandoned)
{
    Failures failures;
    auto decideOnce = [&]() noexcept { failures.guard(decide); };
    std::barrier meeting(count, decideOnce);
    const std::function<void(int)> part = [&](int k) {
        State state;
        failures.guard([&] { make(k, state); });
        meeting.arrive_and_wait();
        if (!failures.any() && !failures.guard([&] { finish(k, state); }))
            abandoned();
    };
    if (count == 1)
        part(0);
    else
        threads->run(count, part);
    failures.rethrow();
}

} // namespace parvenor
