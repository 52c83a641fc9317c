#include "platform/error.h"

#include <QDir>

namespace parvenor {

Error::Error(QString message, Kind kind)
    : m_message(std::move(message))
    , m_kind(kind)
    , m_utf8(m_message.toUtf8())
{
}

// A working folder that was deleted has no path any more; the name then stays
// as it is rather than being shown as a file of the root folder.
static QString absolutePath(const QString &fileName)
{
    const QString folder = QDir::currentPath();
    return folder.isEmpty() ? fileName : QDir(folder).absoluteFilePath(fileName);
}

Error cannotCreateFile(const QString &fileName, const QString &systemText)
{
    return Error(QStringLiteral("Cannot create file \"%1\". %2").arg(absolutePath(fileName), systemText),
                 Error::Kind::QuotesSystemText);
}

Error cannotOpenFile(const QString &fileName, const QString &systemText)
{
    return Error(QStringLiteral("Cannot open file \"%1\". %2").arg(absolutePath(fileName), systemText),
                 Error::Kind::QuotesSystemText);
}

Error outOfSystemResources()
{
    return Error(QStringLiteral("Out of system resources"));
}

} // namespace parvenor
