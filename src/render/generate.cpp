#include "render/generate.h"

#include "platform/error.h"
#include "render/bitmapfile.h"
#include "render/jpegconversion.h"

#include <unistd.h>

namespace parvenor {

void removeOldOutput()
{
    ::unlink("temp.bmp");
    ::unlink("temp.jpg");
}

QString firstEmptySettingMessage(const SettingTexts &settings)
{
    const std::pair<const QString &, const char16_t *> checks[] = {
        {settings.text, u"文本框内容不能为空."},
        {settings.fontSize, u"字体大小不能为空."},
        {settings.margin, u"边距不能为空."},
        {settings.spacing, u"行距不能为空."},
        {settings.fontName, u"字体类型不能为空."},
        {settings.outputType, u"图像输出类型不能为空."},
    };
    for (const auto &[text, message] : checks) {
        if (text.isEmpty())
            return QString::fromUtf16(message);
    }
    return QString();
}

QString outputFileName(const QString &outputType)
{
    if (outputType.contains(u'/') || outputType.contains(QChar(u'\0')))
        throw Error(QStringLiteral("图像输出类型不能包含“/”或空字符"));
    return QStringLiteral("temp.") + outputType;
}

void writePicture(const QString &fileName, const TextPictureRequest &request, int bitsPerPixel,
                  bool asJpeg, DrawingThreads *threads)
{
    const QImage picture = drawTextPicture(request, threads);
    if (asJpeg)
        writeBitmapAndJpeg(fileName, picture, bitsPerPixel);
    else
        writeBitmapFile(fileName, picture, bitsPerPixel);
}

} // namespace parvenor
