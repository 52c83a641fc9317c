#include "render/outputfile.h"

#include "platform/error.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <cstdio>
#include <unistd.h>

namespace parvenor {

namespace {

// The largest piece one write(2) takes on Linux.
constexpr qint64 maxWrite = 0x7ffff000;

// New files are made with these permissions, less the process's umask, as
// any new file is.
constexpr mode_t newFileMode = 0666;

// A name part of a file is at most 255 bytes here; the new file's name adds
// two dots and at most 13 random characters to the name it is made from.
constexpr qsizetype maxBaseBytes = 255 - 2 - 13;

} // namespace

OutputFile::OutputFile(const QString &fileName)
    : m_fileName(fileName)
    , m_name(QFile::encodeName(fileName))
{
    // A hidden name beside the file's that no other file has, no longer than
    // the file's own name can be.
    const QFileInfo info(fileName);
    QByteArray base = QFile::encodeName(info.fileName());
    if (base.size() > maxBaseBytes)
        base = "parvenor";
    const QByteArray prefix = QFile::encodeName(info.path()) + "/." + base + '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = prefix + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        do {
            m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, newFileMode);
        } while (m_fd < 0 && errno == EINTR);
        if (m_fd >= 0) {
            m_newName = name;
            return;
        }
        if (errno != EEXIST)
            fail(errno);
    }
    fail(EEXIST);
}

OutputFile::~OutputFile()
{
    discard(); // only after a failure, which has been reported, or without commit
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

void OutputFile::commit()
{
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0 && errno != EINTR)
        fail(errno);
    if (::rename(m_newName.constData(), m_name.constData()) != 0)
        fail(errno);
    m_newName.clear();
}

void OutputFile::discard() noexcept
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (!m_newName.isEmpty())
        ::unlink(std::exchange(m_newName, QByteArray()).constData());
}

void OutputFile::fail(int error) const
{
    throw cannotCreateFile(m_fileName, qt_error_string(error));
}

} // namespace parvenor
