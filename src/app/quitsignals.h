#pragma once

#include <QObject>

class QSocketNotifier;

namespace parvenor {

// Ends the application cleanly on SIGTERM, SIGINT and SIGHUP: the handler only
// requests a stop (stoprequest.h) and wakes the event loop through a pipe, so
// that a click under way stops at its next write, its unfinished files
// removed, and the application then quits. A second signal of the same kind
// ends the program at once. One per application.
class QuitOnSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitOnSignals(QObject *parent = nullptr);
    ~QuitOnSignals() override;

    // The signal that ended the application, or 0.
    int received() const { return m_received; }

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
    int m_received = 0;
};

// Ends the process by signal number as the signal's default action does, once
// everything has been cleaned up, so that whoever started the program sees how
// it ended; returns when number is 0.
void endBySignal(int number);

} // namespace parvenor
