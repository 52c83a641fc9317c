#include "render/drawingthreads.h"

#include "platform/memory.h"
#include "platform/qtworkarounds.h"

#include <QThread>

#include <algorithm>
#include <malloc.h>
#include <pthread.h>
#include <string>

namespace parvenor {

DrawingThreads::DrawingThreads()
    : DrawingThreads(std::min(QThread::idealThreadCount(), maxThreads))
{
}

DrawingThreads::DrawingThreads(int count)
    : m_count(std::max(1, count))
{
}

int DrawingThreads::available()
{
    if (!m_started)
        start();
    return int(m_threads.size());
}

DrawingThreads::~DrawingThreads()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (const pthread_t thread : m_threads)
        ::pthread_join(thread, nullptr);
}

namespace {

// A drawing thread needs well under 100 KB of stack; the system's 8 MB a
// thread would be address space taken for nothing, which a limit of the
// address space counts.
constexpr size_t stackSize = 1 << 20;

// Under a limit of the address space the threads share at most this many of
// malloc's arenas: each arena takes 64 MB of it, and malloc would give every
// thread one of its own. Without a limit each thread keeps its own, as the
// threads' first glyphs, allocated side by side, would otherwise queue for
// the arenas' locks.
constexpr int mallocArenasUnderLimit = 4;

struct Start
{
    DrawingThreads *group;
    int index;
};

} // namespace

void *DrawingThreads::begin(void *start)
{
    const Start what = *static_cast<Start *>(start);
    delete static_cast<Start *>(start);
    what.group->work(what.index);
    return nullptr;
}

// A thread the system refuses to create is left out, and so are the ones
// after it: their parts run on the calling thread.
void DrawingThreads::start()
{
    m_started = true;
    // Made here, on the thread that starts the group, before any thread
    // blends text.
    qtworkaround::prepareTextGamma();
    // As the threads' budget (cutFor) reads it: the limit as it is now.
    if (addressSpaceLeft())
        ::mallopt(M_ARENA_MAX, mallocArenasUnderLimit);
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstacksize(&attributes, stackSize);
    m_threads.reserve(size_t(m_count));
    for (int k = 0; k < m_count; ++k) {
        auto *start = new Start{this, k};
        pthread_t thread;
        if (::pthread_create(&thread, &attributes, &DrawingThreads::begin, start) != 0) {
            delete start;
            break;
        }
        m_threads.push_back(thread);
    }
    ::pthread_attr_destroy(&attributes);
}

void DrawingThreads::run(int parts, const std::function<void(int)> &part)
{
    parts = std::clamp(parts, 0, m_count);
    if (parts == 0)
        return;
    if (!m_started)
        start();
    const int onThreads = std::min(parts, int(m_threads.size()));
    std::unique_lock lock(m_mutex);
    m_part = &part;
    m_parts = onThreads;
    m_running = onThreads;
    m_failure = nullptr;
    ++m_job;
    m_wake.notify_all();
    lock.unlock();
    for (int k = onThreads; k < parts; ++k) {
        try {
            part(k);
        } catch (...) {
            std::lock_guard failureLock(m_mutex);
            if (!m_failure)
                m_failure = std::current_exception();
        }
    }
    lock.lock();
    m_done.wait(lock, [this] { return m_running == 0; });
    m_part = nullptr;
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
}

void DrawingThreads::work(int index)
{
    const std::string name = "drawing " + std::to_string(index);
    pthread_setname_np(pthread_self(), name.c_str());
    quint64 seen = 0;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || m_job != seen; });
        if (m_stopping)
            return;
        seen = m_job;
        if (index >= m_parts)
            continue;
        const std::function<void(int)> &part = *m_part;
        lock.unlock();
        std::exception_ptr failure;
        try {
            part(index);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure && !m_failure)
            m_failure = failure;
        if (--m_running == 0)
            m_done.notify_one();
    }
}

} // namespace parvenor
