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

// "Cannot create file "<absolute path>". <system text>"
Error cannotCreateFile(const QString &fileName, const QString &systemText);
// "Cannot open file "<absolute path>". <system text>"
Error cannotOpenFile(const QString &fileName, const QString &systemText);
// The platform's error for a picture it cannot make.
Error outOfSystemResources();

} // namespace parvenor
