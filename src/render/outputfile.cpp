#include "render/outputfile.h"

#include "platform/error.h"
#include "platform/stoprequest.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parvenor {

const char temporaryPattern[] = R"(^\..+\.parvenor-([0-9]+)-[0-9a-z]+$)";

namespace {

// The largest piece one write(2) takes on Linux.
constexpr qint64 maxWrite = 0x7ffff000;

// New files are made with these permissions, less the process's umask, as
// any new file is.
constexpr mode_t newFileMode = 0666;

// A name part of a file is at most 255 bytes here; a hidden name adds a dot,
// ".parvenor-", at most 10 digits, "-" and at most 13 random characters to
// the name it is made from.
constexpr qsizetype maxBaseBytes = 255 - 1 - 10 - 10 - 1 - 13;

std::atomic<bool> unnamedFilesAllowed{true};

// An unnamed file is given its name through its entry in /proc, the one way
// to link it that needs no privilege.
QByteArray procPath(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int retryOnSignal(int (*call)(int, int), int fd, int operation)
{
    int result;
    do {
        result = call(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

} // namespace

void OutputFile::setUnnamedFilesAllowed(bool allowed)
{
    unnamedFilesAllowed = allowed;
}

OutputFile::OutputFile(const QString &fileName)
    : m_fileName(fileName)
{
    // Hidden names beside the file's that no other file has, no longer than
    // the file's own name can be, and saying whose they are.
    const QFileInfo info(fileName);
    QByteArray base = QFile::encodeName(info.fileName());
    if (base.size() > maxBaseBytes)
        base = "parvenor";
    const QByteArray folder = QFile::encodeName(info.path());
    m_prefix = folder + "/." + base + ".parvenor-" + QByteArray::number(qint64(::getpid())) + '-';
    if (!unnamedFilesAllowed || !openUnnamed(folder))
        openNamed();
}

OutputFile::~OutputFile()
{
    discard(); // only after a failure, which has been reported, or without commit
}

bool OutputFile::openUnnamed(const QByteArray &folder)
{
    static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
    if (!linkable)
        return false;
    int fd;
    do {
        fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, newFileMode);
    } while (fd < 0 && errno == EINTR);
    // A file system without unnamed files, or a folder that fails anyway:
    // the named file then says why.
    if (fd < 0)
        return false;
    // Locked from the start, for the moment it has a hidden name in commit.
    retryOnSignal(::flock, fd, LOCK_EX);
    m_fd = fd;
    m_unnamed = true;
    return true;
}

void OutputFile::openNamed()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = newHiddenName();
        int fd;
        do {
            fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, newFileMode);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            fail(errno);
        // Until it is locked, another program's clean-up may take the file for
        // a dead one's: it is used only if it still has its name once locked.
        // Where locks are not kept, the clean-up cannot lock it either and
        // leaves it alone.
        retryOnSignal(::flock, fd, LOCK_EX);
        struct stat opened = {}, named = {};
        if (::fstat(fd, &opened) == 0 && ::lstat(name.constData(), &named) == 0 && sameFile(opened, named)) {
            m_fd = fd;
            m_newName = name;
            return;
        }
        ::close(fd);
    }
    fail(EEXIST);
}

QByteArray OutputFile::newHiddenName() const
{
    return m_prefix + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

void OutputFile::write(const void *data, qint64 size)
{
    writeAt(m_end, data, size);
    m_end += size;
}

void OutputFile::writeAt(qint64 offset, const void *data, qint64 size)
{
    const auto *bytes = static_cast<const char *>(data);
    while (size > 0) {
        stopIfRequested();
        const ssize_t written = ::pwrite(m_fd, bytes, size_t(std::min(size, maxWrite)), off_t(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            fail(errno);
        if (written == 0)
            fail(ENOSPC); // the system took nothing more without saying why
        bytes += written;
        size -= written;
        offset += written;
    }
}

void OutputFile::writeAt(qint64 offset, std::vector<iovec> pieces)
{
    size_t first = 0;
    while (first < pieces.size()) {
        stopIfRequested();
        const int count = int(std::min<size_t>(pieces.size() - first, IOV_MAX));
        const ssize_t written = ::pwritev(m_fd, pieces.data() + first, count, off_t(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            fail(errno);
        if (written == 0)
            fail(ENOSPC);
        offset += written;
        // Past the pieces written whole, and into the one written in part.
        size_t done = size_t(written);
        while (first < pieces.size() && done >= pieces[first].iov_len)
            done -= pieces[first++].iov_len;
        if (first < pieces.size()) {
            pieces[first].iov_base = static_cast<char *>(pieces[first].iov_base) + done;
            pieces[first].iov_len -= done;
        }
    }
}

QByteArray OutputFile::readBack() const
{
    const auto failed = [this](int error) { return cannotOpenFile(m_fileName, qt_error_string(error)); };
    struct stat status = {};
    if (::fstat(m_fd, &status) != 0)
        throw failed(errno);
    QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t read =
            ::pread(m_fd, bytes.data() + done, size_t(std::min(bytes.size() - done, maxWrite)), off_t(done));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            throw failed(errno);
        if (read == 0)
            throw failed(EIO); // shorter than the system said it was
        done += read;
    }
    return bytes;
}

void OutputFile::commit()
{
    commitAs(m_fileName);
}

void OutputFile::commitAs(const QString &fileName)
{
    // A second descriptor keeps the lock, and an unnamed file, while the
    // first is closed: a failing close (network file systems report failed
    // writes there) is seen before the file takes its name, and no clean-up
    // takes the file for a dead program's while it has a hidden name.
    const int fd = std::exchange(m_fd, -1);
    m_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    const int dupError = errno;
    if (::close(fd) != 0 && errno != EINTR)
        fail(errno);
    if (m_fd < 0)
        fail(dupError);
    if (m_unnamed && m_newName.isEmpty()) {
        // A link cannot replace a file: the file is linked to a hidden name of
        // its own, then renamed over the file's.
        const QByteArray source = procPath(m_fd);
        for (int attempt = 0; attempt < 100 && m_newName.isEmpty(); ++attempt) {
            const QByteArray name = newHiddenName();
            if (::linkat(AT_FDCWD, source.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
                m_newName = name;
            else if (errno != EEXIST)
                fail(fileName, errno);
        }
        if (m_newName.isEmpty())
            fail(fileName, EEXIST);
    }
    if (::rename(m_newName.constData(), QFile::encodeName(fileName).constData()) != 0)
        fail(fileName, errno);
    m_newName.clear();
    ::close(std::exchange(m_fd, -1));
}

void OutputFile::discard() noexcept
{
    // Removed while still locked, so that no clean-up removes another file
    // given the same name since.
    if (!m_newName.isEmpty())
        ::unlink(std::exchange(m_newName, QByteArray()).constData());
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

void OutputFile::fail(int error) const
{
    fail(m_fileName, error);
}

void OutputFile::fail(const QString &fileName, int error) const
{
    throw cannotCreateFile(fileName, qt_error_string(error));
}

void removeStaleTemporaries(const QString &folder)
{
    static const QRegularExpression pattern(QString::fromLatin1(temporaryPattern));
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    const qint64 ownPid = ::getpid();
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch() || match.captured(1).toLongLong() == ownPid)
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened = {}, named = {};
        // Only a lock taken here shows that no program is writing the file;
        // where none can be taken, the file stays.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named))
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

} // namespace parvenor
