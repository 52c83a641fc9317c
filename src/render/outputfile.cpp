#include "render/outputfile.h"

#include "platform/error.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace parvenor {

namespace {

// The largest piece one write(2) takes on Linux.
constexpr qint64 maxWrite = 0x7ffff000;

} // namespace

OutputFile::OutputFile(const QString &fileName)
    : m_fileName(fileName)
{
    const QByteArray name = QFile::encodeName(fileName);
    do {
        m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0)
        fail(errno);
}

OutputFile::~OutputFile()
{
    if (m_fd >= 0)
        ::close(m_fd); // only after a failure, which has been reported
}

void OutputFile::write(const void *data, qint64 size)
{
    const auto *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t written = ::write(m_fd, bytes, size_t(std::min(size, maxWrite)));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            fail(errno);
        if (written == 0)
            fail(ENOSPC); // the system took nothing more without saying why
        bytes += written;
        size -= written;
    }
}

void OutputFile::close()
{
    const int fd = std::exchange(m_fd, -1);
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR)
        fail(errno);
}

void OutputFile::fail(int error) const
{
    throw cannotCreateFile(m_fileName, qt_error_string(error));
}

} // namespace parvenor
