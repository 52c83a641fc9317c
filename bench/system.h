#pragma once

#include <QString>
#include <QStringList>

// What the benchmark asks of the system: the memory of this process, child
// programs run with their time and peak memory, and a line about the machine.

namespace bench {

// Resident bytes of the whole process now (/proc/self/statm: anonymous, file
// and shared pages), and the most it has held since the last
// resetPeakResident() (VmHWM of /proc/self/status).
qint64 residentBytes();
qint64 peakResidentBytes();
// Starts a new peak at the current resident size (Linux's clear_refs "5").
void resetPeakResident();

// Writes the dirty pages to disk and waits when there are many, so that a
// timed run does not pay for the write-back of the files of the runs before it.
void settleDisk();

struct ChildRun
{
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;
    double seconds = 0;    // from the start to the end of the child
    qint64 peakBytes = 0;  // the child's own peak resident memory
};

// Runs command (program first) in the current folder with extraEnvironment
// ("NAME=value") added, its output thrown away, and waits for it, killing it
// after timeoutSeconds.
ChildRun runChild(const QStringList &command, const QStringList &extraEnvironment,
                  double timeoutSeconds);

// The first of names found on PATH, or an empty string.
QString findProgram(const QStringList &names);

// Processor, cores, memory, kernel, Qt and libjpeg-turbo versions.
QString machineDescription();

} // namespace bench
