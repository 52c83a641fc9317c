#include "platform/memory.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <atomic>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace parvenor {

namespace {

bool isFontFile(const QByteArray &path)
{
    const QByteArray lower = path.toLower();
    for (const char *suffix : {".ttf", ".ttc", ".otf", ".otc", ".pfb", ".pfa"}) {
        if (lower.endsWith(suffix))
            return true;
    }
    return false;
}

// Drops the resident pages of every read-only, private mapping of a font
// file. Without write permission no page of such a mapping can differ from
// the file, so nothing is lost: a page read again is read from the file.
void dropFontPages()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return;
    // Read whole first: the mappings are left alone while they are listed.
    const QList<QByteArray> lines = maps.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // start-end perms offset device inode path
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] != "r--p" || !isFontFile(fields[5]))
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        bool startOk = false, endOk = false;
        const quintptr start = range.value(0).toULongLong(&startOk, 16);
        const quintptr end = range.value(1).toULongLong(&endOk, 16);
        if (startOk && endOk && end > start)
            ::madvise(reinterpret_cast<void *>(start), end - start, MADV_DONTNEED);
    }
}

} // namespace

std::optional<qint64> addressSpaceTaken()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 pages = statm.readLine().split(' ').value(0).toLongLong();
    return pages * ::sysconf(_SC_PAGESIZE);
}

std::optional<qint64> addressSpaceLeft()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    const std::optional<qint64> taken = addressSpaceTaken();
    if (!taken)
        return std::nullopt;
    return qint64(limit.rlim_cur) - *taken;
}

bool addressSpaceLimited()
{
    static const bool limited = addressSpaceLeft().has_value();
    return limited;
}

// Blocks from this size on get mappings of their own: a picture's large
// buffers, which go back to the system when freed. Smaller ones, such as a
// strip's memory, come from malloc's arenas, and are used again without the
// system having to map and clear them anew. Set once, the threshold no
// longer follows the largest block freed, as malloc's own does up to 32 MB.
constexpr int mmapThreshold = 4 << 20;

LargeWork::LargeWork()
{
    ::mallopt(M_MMAP_THRESHOLD, mmapThreshold);
}

namespace {

std::atomic<bool> givesBack{true};

} // namespace

void setLargeWorkGivesBack(bool yes)
{
    givesBack.store(yes, std::memory_order_relaxed);
}

LargeWork::~LargeWork()
{
    if (!givesBack.load(std::memory_order_relaxed))
        return;
    ::malloc_trim(0);
    dropFontPages();
}

} // namespace parvenor
