#include "render/drawingthreads.h"

#include <algorithm>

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
    for (QThread *thread : std::as_const(m_threads)) {
        thread->wait();
        delete thread;
    }
}

// A thread the system refuses to create is left out, and so are the ones
// after it: their parts run on the calling thread.
void DrawingThreads::start()
{
    m_started = true;
    for (int k = 0; k < m_count; ++k) {
        QThread *thread = QThread::create([this, k] { work(k); });
        thread->setObjectName(QStringLiteral("drawing %1").arg(k));
        thread->start();
        if (!thread->isRunning()) {
            delete thread;
            break;
        }
        m_threads.append(thread);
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
