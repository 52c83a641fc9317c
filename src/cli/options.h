#pragma once

#include "platform/fontmapping.h"
#include "platform/systemcolors.h"
#include "render/outputformat.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace parvenor {

// The width the window's editor wraps its lines at, less the document's
// margins, as the window lays it out.
constexpr int editorWrapWidth = 544;

// What a picture is drawn with: the window's settings, with its defaults.
struct PictureSettings
{
    QString font = QStringLiteral("宋体");
    qint32 size = 10;                 // points, as the size box
    Color colour = Color::rgb(0, 0, 0);
    FontStyles style;
    qint32 margin = 10;
    qint32 spacing = 4;
    int width = editorWrapWidth;      // pixels the lines wrap at
};

enum class Encoding { Utf8, Gbk };

// Everything the command line asks for.
struct CommandOptions
{
    PictureSettings picture;
    Encoding encoding = Encoding::Utf8;
    QStringList inputs;               // "-" for standard input
    QString output;                   // -o: a file, "-" for standard output
    QString outputDir;
    std::optional<OutputFormat> format;
    qint64 pageHeight = 0;            // 0: no pages
};

// --help or --version: the text to print before leaving with success.
struct CommandInfo
{
    QString text;
};

// A command line that asks for nothing the command can do.
struct UsageError
{
    QString message;
};

using ParsedCommand = std::variant<CommandOptions, CommandInfo, UsageError>;

// Reads the arguments, the program's name first. With no input, standard
// input is read.
ParsedCommand parseCommandLine(const QStringList &arguments);

// A colour the colour box names ("clRed", in any case) or "#rrggbb".
std::optional<Color> readColour(QStringView text);

} // namespace parvenor
