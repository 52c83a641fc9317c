#pragma once

#include <QString>

#include <sys/uio.h>
#include <vector>

namespace parvenor {

// A file of the working folder written anew: its bytes go to a new file of its
// own, created exclusively under a hidden name beside it, which takes the
// file's name only when commit() has written everything. So whatever lies under that name (a link,
// a FIFO, a device, another program's file) is replaced, never written through
// or waited on, and a write that fails leaves the old file, or none, and no
// half-written one. Without commit the new file is removed again. Written with
// plain system calls: one open, the writes asked for, one close and one
// rename. Every failure, a write that stops short and a failing close
// included, raises "Cannot create file ..." with the file's name and the
// system's text.
class OutputFile
{
public:
    explicit OutputFile(const QString &fileName);
    ~OutputFile();

    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Appends the bytes.
    void write(const void *data, qint64 size);
    // Writes the bytes at offset, from any thread; the writes of one file must
    // not overlap.
    void writeAt(qint64 offset, const void *data, qint64 size);
    // Writes the pieces one after the other from offset, the same way.
    void writeAt(qint64 offset, std::vector<iovec> pieces);
    // Closes the new file and gives it the file's name.
    void commit();

private:
    [[noreturn]] void fail(int error) const;
    void discard() noexcept;

    QString m_fileName;
    QByteArray m_name;      // the file's name, encoded
    QByteArray m_newName;   // the new file's own name until commit() renames it
    int m_fd = -1;
    qint64 m_end = 0;       // where write() appends
};

} // namespace parvenor
