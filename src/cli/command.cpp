#include "cli/command.h"

#include "cli/options.h"
#include "cli/picturemaker.h"
#include "cli/textinput.h"
#include "platform/error.h"
#include "platform/memory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace parvenor {

namespace {

void say(const QString &line)
{
    const QByteArray bytes = (QStringLiteral("parvenor-render: ") + line + u'\n').toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

QString inputName(const QString &input)
{
    return input == QLatin1String("-") ? QStringLiteral("standard input") : input;
}

// An error's text on one line.
QString oneLine(QString text)
{
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text.trimmed();
}

// Copies a written picture to standard output.
void copyToStandardOutput(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot read the picture back: %1").arg(file.errorString()));
    char buffer[1 << 16];
    for (;;) {
        const qint64 got = file.read(buffer, sizeof buffer);
        if (got < 0)
            throw Error(QStringLiteral("cannot read the picture back: %1").arg(file.errorString()));
        if (got == 0)
            return;
        for (qint64 done = 0; done < got;) {
            const ssize_t put = ::write(STDOUT_FILENO, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                throw Error(QStringLiteral("cannot write to standard output: %1")
                                .arg(QString::fromLocal8Bit(std::strerror(errno))));
            done += put;
        }
    }
}

class Run
{
public:
    explicit Run(const CommandOptions &options)
        : m_options(options)
        , m_format(options.format.value_or(OutputFormat::Png))
    {
    }

    int exec()
    {
        if (!m_options.outputDir.isEmpty() && !QDir().mkpath(m_options.outputDir)) {
            say(QStringLiteral("%1: cannot make the folder").arg(m_options.outputDir));
            return InputRefused;
        }
        if (m_options.output.isEmpty() && m_options.inputs == QStringList{QStringLiteral("-")}
            && m_options.outputDir.isEmpty() && ::isatty(STDOUT_FILENO)) {
            say(QStringLiteral("standard output is a terminal; give -o FILE for the picture of standard input"));
            return UsageFailure;
        }
        // Each input's picture is drawn while the next input is read and
        // wrapped; what goes wrong is told in the inputs' order all the same.
        for (const QString &input : m_options.inputs) {
            std::optional<Picture> picture;
            std::optional<QString> refused;
            try {
                picture = prepare(input);
            } catch (...) {
                refused = whyRefused(input);
            }
            finishDrawing();
            if (refused) {
                say(*refused);
                m_status = InputRefused;
                continue;
            }
            startDrawing(std::move(*picture));
        }
        finishDrawing();
        return m_status;
    }

private:
    // An input's picture, wrapped and ready to be drawn.
    struct Picture
    {
        QString input;
        QString output;
        TextPictureRequest request;
    };

    // What went wrong with input, from the exception being handled.
    static QString whyRefused(const QString &input)
    {
        try {
            throw;
        } catch (const Error &error) {
            return QStringLiteral("%1: %2").arg(inputName(input), oneLine(error.message()));
        } catch (const std::bad_alloc &) {
            return QStringLiteral("%1: out of memory").arg(inputName(input));
        } catch (const std::exception &error) {
            return QStringLiteral("%1: %2").arg(inputName(input), QString::fromLocal8Bit(error.what()));
        }
    }

    // Where an input's picture goes: -o's file, or the input's name with the
    // format's extension in the output folder (the working folder by
    // default); standard input alone goes to standard output.
    QString outputOf(const QString &input) const
    {
        if (!m_options.output.isEmpty())
            return m_options.output;
        const QString extension = formatType(m_format);
        if (input == QLatin1String("-")) {
            if (m_options.inputs.size() == 1 && m_options.outputDir.isEmpty())
                return QStringLiteral("-");
            return QDir(m_options.outputDir).filePath(QStringLiteral("stdin.") + extension);
        }
        const QString name = QFileInfo(input).completeBaseName() + u'.' + extension;
        return m_options.outputDir.isEmpty() ? name : QDir(m_options.outputDir).filePath(name);
    }

    Picture prepare(const QString &input)
    {
        const QString output = outputOf(input);
        const QString key = QFileInfo(output).absoluteFilePath();
        if (output != QLatin1String("-") && m_outputs.contains(key))
            throw Error(QStringLiteral("its picture %1 would replace that of an earlier input").arg(output));
        const QString text = readInputText(input, m_options.encoding);
        Picture picture{input, output, m_maker.request(text, m_options.picture)};
        if (output != QLatin1String("-"))
            m_outputs.insert(key);
        return picture;
    }

    // Hands the picture to the drawing thread, started with the first; or
    // draws it on this thread when there is nothing to do meanwhile (one
    // input), when the system has no thread to spare, or when the address
    // space is limited (a thread's stack takes its share). One thread draws
    // them all: Qt keeps its fonts per thread, and this thread's are those
    // the editor has loaded already.
    void startDrawing(Picture picture)
    {
        const bool limited = addressSpaceLimited();
        if (!m_drawer.joinable() && !limited && m_options.inputs.size() > 1) {
            try {
                m_drawer = std::jthread([this](std::stop_token stop) { drawEach(stop); });
            } catch (const std::system_error &) {
            }
        }
        if (!m_drawer.joinable()) {
            drawAndTell(picture);
            finishDrawing();
            return;
        }
        const std::lock_guard lock(m_mutex);
        m_next = std::move(picture);
        m_wake.notify_all();
    }

    void drawEach(std::stop_token stop)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, stop, [this] { return m_next.has_value(); });
            if (!m_next)
                return; // stopped
            const Picture picture = std::move(*m_next);
            lock.unlock();
            drawAndTell(picture);
            lock.lock();
            m_next.reset();
            m_wake.notify_all();
        }
    }

    void drawAndTell(const Picture &picture)
    {
        try {
            draw(picture);
        } catch (...) {
            const std::lock_guard lock(m_mutex);
            m_drawingRefused = whyRefused(picture.input);
        }
    }

    // Waits for the picture being drawn, and tells what went wrong with it.
    void finishDrawing()
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return !m_next.has_value(); });
        if (m_drawingRefused) {
            say(*m_drawingRefused);
            m_status = InputRefused;
            m_drawingRefused.reset();
        }
    }

    void draw(const Picture &picture)
    {
        const QString &output = picture.output;
        const TextPictureRequest &request = picture.request;
        if (output == QLatin1String("-")) {
            const QTemporaryDir folder;
            if (!folder.isValid())
                throw Error(QStringLiteral("cannot make a temporary folder: %1").arg(folder.errorString()));
            const QString file = folder.filePath(QStringLiteral("picture.") + formatType(m_format));
            m_maker.write(request, m_format, file);
            copyToStandardOutput(file);
            return;
        }
        m_maker.write(request, m_format, output, m_options.pageHeight);
    }

    const CommandOptions &m_options;
    const OutputFormat m_format;
    PictureMaker m_maker;
    QSet<QString> m_outputs;
    int m_status = Success;
    // The picture handed to the drawing thread until it is drawn, and its
    // refusal.
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::optional<Picture> m_next;
    std::optional<QString> m_drawingRefused;
    std::jthread m_drawer; // last: stopped and joined first
};

} // namespace

int runCommand(const QStringList &arguments)
{
    const ParsedCommand parsed = parseCommandLine(arguments);
    if (const CommandInfo *info = std::get_if<CommandInfo>(&parsed)) {
        const QByteArray bytes = info->text.toLocal8Bit();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        return std::fflush(stdout) == 0 ? Success : InputRefused;
    }
    if (const UsageError *usage = std::get_if<UsageError>(&parsed)) {
        say(usage->message);
        say(QStringLiteral("try 'parvenor-render --help'"));
        return UsageFailure;
    }
    return Run(std::get<CommandOptions>(parsed)).exec();
}

} // namespace parvenor
