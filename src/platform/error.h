#pragma once

#include <QString>
#include <exception>

namespace parvenor {

// An error raised inside an event handler. It ends the handler and is shown by
// the default error handler (errorhandler.h); only its text matters.
class Error : public std::exception
{
public:
    enum class Kind {
        Plain,            // our own text
        QuotesSystemText, // ends with the system's description of a file error
    };

    explicit Error(QString message, Kind kind = Kind::Plain);

    const QString &message() const { return m_message; }
    bool quotesSystemText() const { return m_kind == Kind::QuotesSystemText; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    Kind m_kind;
    QByteArray m_utf8;
};

// The errors the program raises; their texts are those of messages.h.

// "Cannot create file "<absolute path>". <system text>"
Error cannotCreateFile(const QString &fileName, const QString &systemText);
// "Cannot open file "<absolute path>". <system text>"
Error cannotOpenFile(const QString &fileName, const QString &systemText);
// The platform's error for a picture it cannot make.
Error outOfSystemResources();
// A text that should have been a whole number.
Error notAWholeNumber(const QString &text);
// An output type that would lead out of the working folder, be cut short or
// hold control characters.
Error outputTypeRefused();
// A file that should have been one of the program's bitmaps.
Error bitmapNotValid();
// libjpeg stopped with this message code.
Error jpegError(int code);
// libjpeg's code for a picture too wide or too high, and where its bitmap was
// kept instead.
Error jpegTooLarge(int code, const QString &bitmapName);
// The encoded JPEG could not grow in memory.
Error jpegOutOfMemory();

} // namespace parvenor
