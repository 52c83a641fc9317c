/*
 * Turns the program's arguments into checked settings, a text to print or a usage message.
 * parseCommandLine lets Qt split the arguments, answers help and version first, and hands the rest
 * to readOptions, which starts from the default CommandOptions and overwrites what was given. A
 * value that cannot be used is thrown as BadValue from number or readOptions and comes back as
 * UsageError, so the caller sees a ParsedCommand and not that exception. File names are looked at
 * here only as text.
 */
#include "cli/options.h"

#include "platform/product.h"
#include "platform/wholenumber.h"
#include "styling/colorbox.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace parvenor {

namespace {

const char *const summary =
    "Draws each text as the Parvenor window does: every line as its editor wraps it, one under the\n"
    "other, on a white picture just large enough to hold it. Reads UTF-8 text files (or standard input\n"
    "for none or \"-\"); writes NAME.png for each input NAME.txt in the working folder unless -o or\n"
    "--output-dir says otherwise. Exit status: 0 success, 1 some input refused, 2 usage error.";

// Keeps each option as a member so that readOptions asks for it by object, not by a spelling
// repeated elsewhere. A new option needs both a member here and a place in the addOptions list;
// without the latter, parse() refuses it as unknown.
struct Parser
{
    QCommandLineParser parser;
    QCommandLineOption help{{"h", "help"}, "Shows this help and exits."};
    QCommandLineOption version{{"V", "version"}, "Shows the version and exits."};
    // The defaults quoted in these descriptions are plain text; the ones that count are the
    // initialisers of PictureSettings, so a change must be made in both places. Only the width's
    // description is built from its constant.
    QCommandLineOption font{"font", "The face: 宋体 (default), 黑体, Default, or any installed face.", "NAME"};
    QCommandLineOption size{"size", "The size in points, as the window's size box (default 10).", "POINTS"};
    QCommandLineOption colour{{"colour", "color"},
                              "The colour: a colour box name such as clRed, or #rrggbb (default clBlack).",
                              "COLOUR"};
    QCommandLineOption bold{"bold", "Bold."};
    QCommandLineOption italic{"italic", "Italic."};
    QCommandLineOption underline{"underline", "Underlined."};
    QCommandLineOption strikeout{"strikeout", "Struck out."};
    QCommandLineOption margin{"margin", "The margin on all four sides, in pixels (default 10).", "PX"};
    QCommandLineOption spacing{"spacing", "The spacing between lines, in pixels (default 4).", "PX"};
    QCommandLineOption width{"width",
                             QStringLiteral("The width lines wrap at, in pixels (default %1, the window's editor).")
                                 .arg(editorWrapWidth),
                             "PX"};
    QCommandLineOption encoding{"encoding", "The inputs' encoding: utf-8 (default, with or without BOM) or gbk.",
                                "NAME"};
    QCommandLineOption output{{"o", "output"}, "The picture's file, or - for standard output (one input only).",
                              "FILE"};
    QCommandLineOption outputDir{"output-dir", "Where each input's picture goes, named after the input.", "DIR"};
    QCommandLineOption format{"format", "bmp, jpg or png (default: from -o's extension, else png).", "TYPE"};
    QCommandLineOption pageHeight{"page-height",
                                  "Cuts a taller picture between lines into pages NAME-1, NAME-2, ... of at most "
                                  "PX pixels each (a line taller than that is a page of its own).",
                                  "PX"};

    Parser()
    {
        parser.setApplicationDescription(QString::fromUtf8(summary));
        // With this mode "-font X" reads the same as "--font X". The price is that short options
        // cannot be run together or glued to their value: "-oFILE" is looked up as an option named
        // "oFILE".
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOptions({help, version, font, size, colour, bold, italic, underline, strikeout, margin, spacing,
                           width, encoding, output, outputDir, format, pageHeight});
        parser.addPositionalArgument("FILE", "Text files to draw; - or none for standard input.", "[FILE...]");
    }
};

// Thrown at the first unusable value and caught in parseCommandLine. It does not derive from
// std::exception, so a handler for that type would miss it.
struct BadValue
{
    QString message;
};

// An absent option yields the fallback without comparing it with least. The default least is the
// smallest qint32, which lets every value that was read pass the range check.
qint32 number(const QCommandLineParser &parser, const QCommandLineOption &option, qint32 fallback,
              qint64 least = std::numeric_limits<qint32>::min())
{
    if (!parser.isSet(option))
        return fallback;
    const QString text = parser.value(option);
    const std::optional<qint32> value = readWholeNumber(text);
    const QString name = option.names().constLast();
    // Both places are filled in one call, so a "%1" typed by the user inside the value is shown as
    // it is and not replaced in turn.
    if (!value)
        throw BadValue{QStringLiteral("--%1: '%2' is not a whole number").arg(name, text)};
    // For example, "--width 0" with a least of 1 gives "--width: 0 is below 1".
    if (*value < least)
        throw BadValue{QStringLiteral("--%1: %2 is below %3").arg(name).arg(*value).arg(least)};
    return *value;
}

// Only what follows the last dot counts, in any case: "a.b.PNG" gives "png".
std::optional<OutputFormat> formatOfName(const QString &fileName)
{
    QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("jpeg"))
        suffix = QStringLiteral("jpg");
    return namedFormat(suffix);
}

// Expects a successful parse() beforehand. The order of the checks decides which message is told
// when several values are wrong.
CommandOptions readOptions(const Parser &p)
{
    const QCommandLineParser &parser = p.parser;
    CommandOptions options;
    PictureSettings &picture = options.picture;
    if (parser.isSet(p.font)) {
        picture.font = parser.value(p.font);
        if (picture.font.isEmpty())
            throw BadValue{QStringLiteral("--font: the face name is empty")};
    }
    picture.size = number(parser, p.size, picture.size);
    if (parser.isSet(p.colour)) {
        const std::optional<Color> colour = readColour(parser.value(p.colour));
        if (!colour)
            throw BadValue{QStringLiteral("--colour: '%1' is no colour box name (clBlack, clRed, ...) nor #rrggbb")
                               .arg(parser.value(p.colour))};
        picture.colour = *colour;
    }
    const std::pair<const QCommandLineOption &, FontStyle> styles[] = {
        {p.bold, FontStyle::Bold},
        {p.italic, FontStyle::Italic},
        {p.underline, FontStyle::Underline},
        {p.strikeout, FontStyle::StrikeOut},
    };
    for (const auto &[option, style] : styles)
        picture.style.setFlag(style, parser.isSet(option));
    picture.margin = number(parser, p.margin, picture.margin);
    picture.spacing = number(parser, p.spacing, picture.spacing);
    picture.width = number(parser, p.width, picture.width, 1);

    if (parser.isSet(p.encoding)) {
        const QString name = parser.value(p.encoding).toLower();
        if (name == QLatin1String("gbk") || name == QLatin1String("cp936") || name == QLatin1String("gb2312"))
            options.encoding = Encoding::Gbk;
        else if (name != QLatin1String("utf-8") && name != QLatin1String("utf8"))
            throw BadValue{QStringLiteral("--encoding: '%1' is neither utf-8 nor gbk").arg(parser.value(p.encoding))};
    }
    // After this, inputs is never empty; a lone "-" with no output named is what sends the picture
    // to standard output later.
    options.inputs = parser.positionalArguments();
    if (options.inputs.isEmpty())
        options.inputs.append(QStringLiteral("-"));
    // Only "-" is checked for repeats here. A file named twice is refused when the command runs,
    // since both pictures would get the same name.
    if (options.inputs.count(QStringLiteral("-")) > 1)
        throw BadValue{QStringLiteral("standard input can be read only once")};
    // value() is empty for an absent option, so isSet() tells "not given" from "given but empty".
    // Past the two checks below, an empty string means not given.
    options.output = parser.value(p.output);
    options.outputDir = parser.value(p.outputDir);
    if (parser.isSet(p.output) && options.output.isEmpty())
        throw BadValue{QStringLiteral("-o: the file name is empty")};
    if (parser.isSet(p.outputDir) && options.outputDir.isEmpty())
        throw BadValue{QStringLiteral("--output-dir: the folder name is empty")};
    if (!options.output.isEmpty() && !options.outputDir.isEmpty())
        throw BadValue{QStringLiteral("-o and --output-dir exclude each other")};
    if (!options.output.isEmpty() && options.inputs.size() > 1)
        throw BadValue{QStringLiteral("-o takes one input; use --output-dir for several")};
    // An explicit format wins over the extension: "-o a.jpg --format png" keeps the name a.jpg and
    // selects png. With neither to go by, format stays unset and the command falls back to png.
    if (parser.isSet(p.format)) {
        options.format = namedFormat(parser.value(p.format).toLower());
        if (!options.format)
            throw BadValue{QStringLiteral("--format: unknown format '%1' (bmp, jpg or png)").arg(parser.value(p.format))};
    } else if (!options.output.isEmpty() && options.output != QLatin1String("-")) {
        options.format = formatOfName(options.output);
        if (!options.format)
            throw BadValue{QStringLiteral("-o: unknown format of '%1'; name it .bmp, .jpg or .png, or give --format")
                               .arg(options.output)};
    }
    if (parser.isSet(p.pageHeight)) {
        // The least of 1 keeps 0 free to mean "no pages", which only leaving the option out gives.
        options.pageHeight = number(parser, p.pageHeight, 0, 1);
        if (options.output == QLatin1String("-"))
            throw BadValue{QStringLiteral("--page-height writes files; it cannot write pages to standard output")};
    }
    return options;
}

} // namespace

// Text that is not seven characters starting with "#" is looked up as a name, "#fff" included.
std::optional<Color> readColour(QStringView text)
{
    if (text.size() == 7 && text.front() == u'#') {
        const QStringView digits = text.sliced(1);
        // toUInt() would also take a sign or a "0x" prefix, and its failure would read as 0, which
        // is black; so each character is checked first.
        const auto isHex = [](QChar c) { return (c >= u'0' && c <= u'9') || (c.toLower() >= u'a' && c.toLower() <= u'f'); };
        if (!std::all_of(digits.begin(), digits.end(), isHex))
            return std::nullopt;
        // "#FF8000" becomes 0xFF8000, and the shifts give 255, 128 and 0.
        const uint rgb = digits.toUInt(nullptr, 16);
        return Color::rgb(int(rgb >> 16) & 0xff, int(rgb >> 8) & 0xff, int(rgb) & 0xff);
    }
    return namedColor(text);
}

ParsedCommand parseCommandLine(const QStringList &arguments)
{
    Parser p;
    // parse() only reports, whereas Qt's process() would print and exit by itself. An unknown
    // option is therefore an error even beside --help, while a bad value such as "--width x" is
    // not, as values are read later.
    if (!p.parser.parse(arguments))
        return UsageError{p.parser.errorText()};
    if (p.parser.isSet(p.help))
        return CommandInfo{p.parser.helpText() + u'\n'};
    if (p.parser.isSet(p.version))
        return CommandInfo{QStringLiteral("parvenor-render %1\n").arg(productVersion())};
    try {
        return readOptions(p);
    } catch (const BadValue &bad) {
        return UsageError{bad.message};
    }
}

} // namespace parvenor
