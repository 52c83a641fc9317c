/*
 * Turns a Message into its text: messageText searches one constant table and builds a QString from
 * the UTF-16 literal it finds. Placeholders such as %1 come back unfilled, so the arguments go in
 * afterwards.
 */
#include "platform/messages.h"

namespace parvenor {

namespace {

struct Entry { Message message; const char16_t *text; };

// Entries are found by their Message value, not by position, so their order is free and need not
// follow the enum. Each enumerator needs one entry here, and the compiler does not report a
// missing one; of two entries for the same value, the first would win.
constexpr Entry entries[] = {
    {Message::EmptyText, u"文本框内容不能为空."},
    {Message::EmptyFontSize, u"字体大小不能为空."},
    {Message::EmptyMargin, u"边距不能为空."},
    {Message::EmptySpacing, u"行距不能为空."},
    {Message::EmptyFontName, u"字体类型不能为空."},
    {Message::EmptyOutputType, u"图像输出类型不能为空."},
    {Message::OutputTypeRefused, u"图像输出类型不能包含“/”、空字符或其他控制字符"},
    {Message::NotAWholeNumber, u"'%1' is not a valid integer value"},
    {Message::OutOfSystemResources, u"Out of system resources"},
    {Message::OutOfMemory, u"Out of memory"},
    {Message::CannotCreateFile, u"Cannot create file \"%1\". %2"},
    {Message::CannotOpenFile, u"Cannot open file \"%1\". %2"},
    {Message::BitmapNotValid, u"Bitmap image is not valid"},
    {Message::JpegError, u"JPEG error #%1"},
    {Message::JpegTooLarge, u"JPEG error #%1.\n图片的宽度或高度超出了 JPEG 的 65,500 像素上限，位图已保存为“%2”"},
    {Message::JpegOutOfMemory, u"Out of memory while expanding memory stream"},
    {Message::PasteTooTall, u"粘贴的文本在当前字号下太长，任何图片都容纳不下（一张图片最多 268,435,456 像素），文本框保持原样."},
    {Message::PasteTooMuch, u"粘贴的文本太多，文本框无法及时排版（最多约 80,000 段、2,800,000 个汉字、15,000 种不同的字符或 5,000 个表情符号），文本框保持原样."},
    {Message::PasteNoMemory, u"内存不足，容纳不下粘贴的文本，文本框保持原样."},
    {Message::PictureDone, u"图片生成完毕..."},
    {Message::PicturesFolderUnusable, u"无法使用图片文件夹“%1”：%2."},
    {Message::HomeFolderUnknown, u"不知道主文件夹在哪里（HOME 未设置或为“/”）."},
    {Message::OwnFolderUnusable, u"无法使用程序自己的文件夹“%1”：%2."},
    {Message::WorkingInOwnFolder, u"图片将保存在程序自己的文件夹“%1”"},
    {Message::NoFolderToWorkIn, u"也无法在临时文件夹中新建文件夹：%1.\n程序将退出"},
    {Message::CannotOpenPicture, u"无法打开“%1”"},
    {Message::CannotCopyPicture, u"无法复制图片“%1”：%2"},
};

} // namespace

QString messageText(Message message)
{
    for (const Entry &entry : entries) {
        if (entry.message == message)
            return QString::fromUtf16(entry.text);
    }
    // Reached only by a value without an entry, which is undefined behaviour in a release build:
    // add a new enumerator and its text together.
    Q_UNREACHABLE();
}

} // namespace parvenor
