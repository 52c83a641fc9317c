#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <vector>

namespace parvenor {

// A fixed group of threads that work on the parts of one job at a time. Part k
// of every job runs on thread k, so what a part leaves in its thread stays
// usable by the same part of the next job: Qt keeps fonts, shaped text and
// rasterised glyphs per thread, and a text laid out in one thread must be
// drawn in that thread. The threads start with the first job and end with the
// group. They are plain threads, which Qt adopts when they first use it; their
// start and end are the system's own, which thread checkers understand, and
// their stacks small.
class DrawingThreads
{
public:
    // Beyond this many, more threads would only wait for the file to be written.
    static constexpr int maxThreads = 16;

    // One thread per core, at most maxThreads.
    DrawingThreads();
    explicit DrawingThreads(int count);
    ~DrawingThreads();

    DrawingThreads(const DrawingThreads &) = delete;
    DrawingThreads &operator=(const DrawingThreads &) = delete;

    int count() const { return m_count; }

    // How many of the threads are running, once they have been started (this
    // starts them): parts up to that many run at the same time.
    int available();

    // Runs part(k) on thread k for every k below parts (at most count()) and
    // returns when all have returned. Should the system refuse to create some
    // of the threads, their parts run on the calling thread, every time. The
    // first exception a part throws is thrown again here, once every part has
    // finished.
    void run(int parts, const std::function<void(int)> &part);

private:
    void start();
    static void *begin(void *start);
    void work(int index);

    const int m_count;
    bool m_started = false;
    std::vector<pthread_t> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;  // a new job, or the end
    std::condition_variable m_done;  // the last part of a job has returned
    const std::function<void(int)> *m_part = nullptr;
    int m_parts = 0;
    int m_running = 0;
    quint64 m_job = 0;
    bool m_stopping = false;
    std::exception_ptr m_failure;
};

} // namespace parvenor
