#pragma once

#include <QString>

namespace parvenor {

// A file in the working folder created or emptied for writing, written with
// plain system calls: one open, the writes asked for, one close. Every failure,
// a write that stops short and a failing close included, raises "Cannot create
// file ..." with the system's text.
class OutputFile
{
public:
    explicit OutputFile(const QString &fileName);
    ~OutputFile();

    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    void write(const void *data, qint64 size);
    void close();

private:
    [[noreturn]] void fail(int error) const;

    QString m_fileName;
    int m_fd = -1;
};

} // namespace parvenor
