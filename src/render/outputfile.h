#pragma once

#include <QByteArray>
#include <QString>

#include <sys/uio.h>
#include <vector>

namespace parvenor {

// A file of the working folder written anew: its bytes go to a new file of its
// own, which takes the file's name only when commit() has written everything.
// So whatever lies under that name (a link, a FIFO, a device, another
// program's file) is replaced, never written through or waited on, and a
// write that fails leaves the old file, or none, and no half-written one.
// Without commit the new file is removed again.
//
// Where the file system allows it the new file has no name at all until it
// is complete (O_TMPFILE), so a program killed while writing leaves nothing
// behind. Elsewhere it is created exclusively under a hidden name beside the
// file that says whose it is (temporaryPattern), and it stays locked (flock)
// while its program has it open: removeStaleTemporaries removes those whose
// program has died, never one still being written.
//
// Written with plain system calls. Every failure, a write that stops short and
// a failing close included, raises "Cannot create file ..." with the file's
// name and the system's text. A write once a stop has been requested raises
// Stopped.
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
    // The new file's bytes as written so far, for a file that is read back
    // before it is used; failures raise "Cannot open file ...".
    QByteArray readBack() const;
    // Closes the new file and gives it the file's name.
    void commit();
    // The same under another name of the same folder.
    void commitAs(const QString &fileName);

    // Whether the new file had no name while it was written.
    bool isUnnamed() const { return m_unnamed; }

    // Tests of the hidden names turn unnamed files off, as a file system
    // without them does.
    static void setUnnamedFilesAllowed(bool allowed);

private:
    [[noreturn]] void fail(int error) const;
    [[noreturn]] void fail(const QString &fileName, int error) const;
    bool openUnnamed(const QByteArray &folder);
    void openNamed();
    QByteArray newHiddenName() const;
    void discard() noexcept;

    QString m_fileName;
    QByteArray m_prefix;    // the start of every hidden name of the file
    QByteArray m_newName;   // the new file's hidden name while it has one
    int m_fd = -1;
    bool m_unnamed = false;
    qint64 m_end = 0;       // where write() appends
};

// The hidden names of new files, as a regular expression: "." and the file's
// name (or "parvenor" for a long one), ".parvenor-", the writer's process id,
// "-" and random characters.
extern const char temporaryPattern[];

// Removes from folder the new files of programs that died while writing them
// (killed, or the machine stopped): those of temporaryPattern that are
// regular files of this user and that no program holds locked. The caller's
// own are left alone. Errors are ignored: a file that cannot be removed now
// is tried again next time.
void removeStaleTemporaries(const QString &folder);

} // namespace parvenor
