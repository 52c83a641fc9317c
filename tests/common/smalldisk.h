#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/mount.h>

// A small file system of its own mounted on a folder for one test: a real
// full disk, which every write reaches, whatever names it goes by, or one
// where nothing can be written at all. It is a
// tmpfs, whose mounting needs root; isMounted() says whether it could be
// made. When the folder is the working folder, it stays the working folder,
// now on the small disk, until the disk is taken away again.
class SmallDisk
{
public:
    enum Access { Writable, ReadOnly };

    explicit SmallDisk(const QString &folder, int kibibytes = 64, Access access = Writable)
        : m_folder(QDir(folder).absolutePath())
    {
        const bool current = QDir::currentPath() == m_folder;
        const QByteArray options = "size=" + QByteArray::number(kibibytes) + "k";
        const unsigned long flags = access == ReadOnly ? MS_RDONLY : 0;
        m_mounted =
            ::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", flags, options.constData()) == 0;
        if (m_mounted && current)
            QDir::setCurrent(m_folder);
    }
    ~SmallDisk()
    {
        if (!m_mounted)
            return;
        const bool current = QDir::currentPath() == m_folder;
        QDir::setCurrent(QDir::rootPath());
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
        if (current)
            QDir::setCurrent(m_folder);
    }

    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const { return m_mounted; }

    // Takes every byte left, in the file "filler", and gives them back.
    void fill()
    {
        QFile filler(m_folder + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        // What the last full block left, byte by byte.
        while (filler.write("f", 1) == 1 && filler.flush()) {
        }
    }
    void unfill() { QFile::remove(m_folder + QStringLiteral("/filler")); }

private:
    QString m_folder;
    bool m_mounted = false;
};
