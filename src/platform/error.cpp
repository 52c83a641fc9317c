#include "platform/error.h"

#include "platform/messages.h"
#include "platform/systemtexts.h"

#include <QCoreApplication>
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

// The system's text in the window's language where a translator knows it.
static QString translatedSystemText(const QString &systemText)
{
    return QCoreApplication::translate(systemTextContext, systemText.toUtf8().constData());
}

Error cannotCreateFile(const QString &fileName, const QString &systemText)
{
    return Error(messageText(Message::CannotCreateFile).arg(absolutePath(fileName), translatedSystemText(systemText)),
                 Error::Kind::QuotesSystemText);
}

Error cannotOpenFile(const QString &fileName, const QString &systemText)
{
    return Error(messageText(Message::CannotOpenFile).arg(absolutePath(fileName), translatedSystemText(systemText)),
                 Error::Kind::QuotesSystemText);
}

Error outOfSystemResources()
{
    return Error(messageText(Message::OutOfSystemResources));
}

Error notAWholeNumber(const QString &text)
{
    return Error(messageText(Message::NotAWholeNumber).arg(text));
}

Error outputTypeRefused()
{
    return Error(messageText(Message::OutputTypeRefused));
}

Error bitmapNotValid()
{
    return Error(messageText(Message::BitmapNotValid));
}

Error jpegError(int code)
{
    return Error(messageText(Message::JpegError).arg(code));
}

Error jpegTooLarge(int code, const QString &bitmapName)
{
    return Error(messageText(Message::JpegTooLarge).arg(code).arg(bitmapName));
}

Error jpegOutOfMemory()
{
    return Error(messageText(Message::JpegOutOfMemory));
}

} // namespace parvenor
