#include "render/drawingthreads.h"

#include <QThread>

#include <algorithm>
#include <pthread.h>
#include <string>
#include <system_error>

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
    for (std::thread &thread : m_threads)
        thread.join();
}

// A thread the system refuses to create is left out, and so are the ones
// after it: their parts run on the calling thread.
void DrawingThreads::start()
{
    m_started = true;
    m_threads.reserve(size_t(m_count));
    for (int k = 0; k < m_count; ++k) {
        try {
            m_threads.emplace_back([this, k] { work(k); });
        } catch (const std::system_error &) {
            break;
        }
    }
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
