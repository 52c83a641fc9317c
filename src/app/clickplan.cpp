/*
 * Turns the window's raw settings into either a message for the user or a complete picture job,
 * without drawing or writing anything itself. planPicture checks for empty boxes first, then the
 * output type, and only then converts the numbers.
 */
#include "app/clickplan.h"

#include "platform/error.h"
#include "platform/fontsize.h"
#include "platform/messages.h"
#include "platform/wholenumber.h"

#include <algorithm>

namespace parvenor {

QString firstEmptySettingMessage(const ClickSettings &settings)
{
    // The order of the rows decides which message wins: with text and margin both empty, only
    // EmptyText is reported. The pairs refer to the settings' strings without copying them.
    const std::pair<const QString &, Message> checks[] = {
        {settings.text, Message::EmptyText},
        {settings.fontSize, Message::EmptyFontSize},
        {settings.margin, Message::EmptyMargin},
        {settings.spacing, Message::EmptySpacing},
        {settings.fontName, Message::EmptyFontName},
        {settings.outputType, Message::EmptyOutputType},
    };
    for (const auto &[text, message] : checks) {
        if (text.isEmpty())
            return messageText(message);
    }
    return QString();
}

QString outputFileName(const QString &outputType)
{
    const auto refused = [](QChar c) { return c == u'/' || c.unicode() < 0x20 || c.unicode() == 0x7f; };
    if (std::any_of(outputType.begin(), outputType.end(), refused))
        throw outputTypeRefused();
    return QStringLiteral("temp.") + outputType;
}

// A QString in the result means that there is no job.
std::variant<QString, PictureJob> planPicture(const ClickSettings &settings)
{
    if (QString message = firstEmptySettingMessage(settings); !message.isEmpty())
        return message;
    PictureJob job;
    job.fileName = outputFileName(settings.outputType);
    job.format = outputFormat(settings.outputType);
    job.bitsPerPixel = settings.bitsPerPixel;
    TextPictureRequest &picture = job.picture;
    picture.faceName = settings.fontName;
    // Empty boxes have been turned away above, so the fallbacks here serve filled boxes such as
    // "abc" or a blank.
    picture.height = heightFromSize(readWholeNumber(settings.fontSize).value_or(9), settings.ppi);
    picture.color = settings.color.resolved();
    picture.style = settings.style;
    picture.margin = readWholeNumber(settings.margin).value_or(0);
    picture.spacing = readWholeNumber(settings.spacing).value_or(0);
    // The picture is made from the editor's lines; settings.text serves only the check for
    // emptiness.
    picture.lines = settings.lines;
    return job;
}

} // namespace parvenor
