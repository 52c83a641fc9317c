#pragma once

#include <QDir>
#include <QTemporaryDir>

// A new, empty working folder for one test: made current on construction, the
// previous working folder restored and the folder removed on destruction.
class TemporaryWorkingFolder
{
public:
    TemporaryWorkingFolder()
        : m_previous(QDir::currentPath())
    {
        m_current = m_dir.isValid() && QDir::setCurrent(m_dir.path());
    }
    ~TemporaryWorkingFolder() { QDir::setCurrent(m_previous); }

    bool isCurrent() const { return m_current; }
    QString path() const { return m_dir.path(); }

private:
    QString m_previous;
    QTemporaryDir m_dir;
    bool m_current = false;
};
