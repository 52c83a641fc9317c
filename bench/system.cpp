/*
 * Takes memory figures and machine facts from text files under /proc, and runs child programs
 * under a time limit. Two helpers scan such a file for the first line with a given key, and the
 * public functions turn its text into bytes or a description. A file that cannot be opened gives 0
 * or an empty text, not an error. To measure the peak of one stretch of work, call
 * resetPeakResident() before it and peakResidentBytes() after it.
 */
#include "system.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <jpeglib.h>

extern char **environ;

namespace bench {

namespace {

// A "Name:   1234 kB" field of /proc/self/status, in bytes.
qint64 statusField(const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The colon is part of the match, so a longer field name with the same beginning is passed
        // over. "VmHWM:   1234 kB" gives 1234 * 1024 = 1263616.
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

QByteArray firstMatch(const QString &file, const QByteArray &key)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : in.readAll().split('\n')) {
        // The key matches as a bare prefix, and the value is all that follows the first colon,
        // unit included.
        if (line.startsWith(key))
            return line.mid(line.indexOf(':') + 1).trimmed();
    }
    return {};
}

} // namespace

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The second field counts resident pages, not bytes: 2560 pages of 4096 bytes make 10485760.
    return statm.readLine().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

qint64 peakResidentBytes() { return statusField("VmHWM"); }

void resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

void settleDisk()
{
    // Only much dirty data is worth the wait: a sync also leaves the next
    // run to start cold.
    constexpr qint64 worthSyncing = 256 << 20;
    // The value is in kB: "300000 kB" becomes 307200000 bytes, above the limit of 268435456, and
    // leads to a sync.
    const qint64 dirty = firstMatch(QStringLiteral("/proc/meminfo"), "Dirty").split(' ').value(0).toLongLong() * 1024;
    if (dirty > worthSyncing)
        ::sync();
}

ChildRun runChild(const QStringList &command, const QStringList &extraEnvironment,
                  double timeoutSeconds)
{
    ChildRun run;
    std::vector<QByteArray> args, env;
    for (const QString &arg : command)
        args.push_back(arg.toLocal8Bit());
    for (char **e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const QString &e : extraEnvironment)
        env.push_back(e.toLocal8Bit());
    // These pointers lead into the bytes held by args and env, so both vectors must be complete
    // before this point and stay unchanged until the spawn.
    std::vector<char *> argv, envp;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (QByteArray &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    run.started = true;

    int status = 0;
    rusage usage{};
    // With WNOHANG, wait4 returns 0 while the child still runs. Once it has ended, the same call
    // reaps it and fills in status and usage.
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (timer.nsecsElapsed() > timeoutSeconds * 1e9) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this blocking wait ends; it reaps the child and still
            // collects its usage.
            wait4(pid, &status, 0, &usage);
            run.timedOut = true;
            break;
        }
        QThread::usleep(200);
    }
    run.seconds = timer.nsecsElapsed() / 1e9;
    // Linux gives ru_maxrss in kilobytes.
    run.peakBytes = qint64(usage.ru_maxrss) * 1024;
    // A child ended by a signal, the timeout's included, has no exit status and reports -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

QString findProgram(const QStringList &names)
{
    for (const QString &name : names) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

QString machineDescription()
{
    const QByteArray cpu = firstMatch(QStringLiteral("/proc/cpuinfo"), "model name");
    const qint64 memory = firstMatch(QStringLiteral("/proc/meminfo"), "MemTotal").split(' ').value(0).toLongLong();
    return QStringLiteral("%1, %2 cores, %3 GB RAM; %4 %5; Qt %6; libjpeg-turbo %7 (API %8)")
        .arg(QString::fromLatin1(cpu))
        .arg(QThread::idealThreadCount())
        .arg(memory / (1024.0 * 1024.0), 0, 'f', 1)
        .arg(QSysInfo::prettyProductName(), QSysInfo::kernelVersion(), QString::fromLatin1(qVersion()))
#ifdef LIBJPEG_TURBO_VERSION
        .arg(QStringLiteral(QT_STRINGIFY(LIBJPEG_TURBO_VERSION)))
#else
        .arg(QStringLiteral("?"))
#endif
        .arg(JPEG_LIB_VERSION);
}

} // namespace bench
