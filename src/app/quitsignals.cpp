/*
 * Turns a signal into an orderly quit in two halves joined by a pipe. The handler asks for a stop
 * and writes the signal's number; the event loop then wakes readPipe, which keeps the first number
 * and quits the application. After the object is destroyed, endBySignal can raise that number
 * again with its default action.
 */
#include "app/quitsignals.h"

#include "platform/stoprequest.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace parvenor {

namespace {

constexpr int quitSignals[] = {SIGTERM, SIGINT, SIGHUP};

int pipeEnds[2] = {-1, -1};

// Async-signal-safe: an atomic flag and a write of the signal's number.
void onSignal(int number)
{
    // The interrupted code may be about to read errno, which the write below can change.
    const int savedErrno = errno;
    requestStop();
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

QuitOnSignals::QuitOnSignals(QObject *parent)
    : QObject(parent)
{
    // The pipe comes before the handlers, which write to it. Being non-blocking, it never stalls
    // the handler, and readPipe's loop ends once it is empty.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // the signals keep their default action
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitOnSignals::readPipe);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume; a second signal takes its default action.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int number : quitSignals)
        ::sigaction(number, &action, nullptr);
}

QuitOnSignals::~QuitOnSignals()
{
    if (!m_notifier)
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    for (const int number : quitSignals) {
        // SA_RESETHAND already restored the received signal's default action on arrival.
        if (number != m_received)
            ::sigaction(number, &action, nullptr);
    }
}

void QuitOnSignals::readPipe()
{
    unsigned char byte = 0;
    // Drains the pipe; SIGTERM followed by SIGINT leaves m_received at SIGTERM.
    while (::read(pipeEnds[0], &byte, 1) == 1) {
        if (!m_received)
            m_received = byte;
    }
    if (m_received)
        QCoreApplication::quit();
}

void endBySignal(int number)
{
    if (number == 0)
        return;
    ::signal(number, SIG_DFL);
    ::raise(number);
}

} // namespace parvenor
