#include "platform/systemtexts.h"

#include <QCoreApplication>

#include <cerrno>

namespace parvenor {

namespace {

struct Entry { int number; const char16_t *text; };

// The errors a file's creation, writing, reading or a folder's making can
// meet, in the words of the C library's Chinese translation.
constexpr Entry entries[] = {
    {EPERM, u"不允许的操作"},
    {ENOENT, u"没有那个文件或目录"},
    {EINTR, u"被中断的系统调用"},
    {EIO, u"输入/输出错误"},
    {ENXIO, u"没有那个设备或地址"},
    {EBADF, u"错误的文件描述符"},
    {EAGAIN, u"资源暂时不可用"},
    {ENOMEM, u"无法分配内存"},
    {EACCES, u"权限不够"},
    {EFAULT, u"错误的地址"},
    {EBUSY, u"设备或资源忙"},
    {EEXIST, u"文件已存在"},
    {EXDEV, u"无效的跨设备链接"},
    {ENODEV, u"没有那个设备"},
    {ENOTDIR, u"不是目录"},
    {EISDIR, u"是一个目录"},
    {EINVAL, u"无效的参数"},
    {ENFILE, u"系统中打开的文件过多"},
    {EMFILE, u"打开的文件过多"},
    {ETXTBSY, u"文本文件忙"},
    {EFBIG, u"文件过大"},
    {ENOSPC, u"设备上没有空间"},
    {ESPIPE, u"非法 seek 操作"},
    {EROFS, u"只读文件系统"},
    {EMLINK, u"过多的链接"},
    {ENAMETOOLONG, u"文件名过长"},
    {ENOTEMPTY, u"目录非空"},
    {ELOOP, u"符号链接的层数过多"},
    {EOVERFLOW, u"对已定义的数据类型来说值太大"},
    {ENOTCONN, u"传输端点尚未连接"},
    {ETIMEDOUT, u"连接超时"},
    {ESTALE, u"过旧的文件句柄"},
    {EDQUOT, u"超出磁盘配额"},
    {ECANCELED, u"操作已取消"},
};

} // namespace

QString systemText(int errorNumber)
{
    return QCoreApplication::translate(systemTextContext, qt_error_string(errorNumber).toUtf8().constData());
}

QString chineseSystemText(const QString &description)
{
    // The description is qt_error_string of some number: the same function
    // finds the number again, whatever language it spoke.
    for (const Entry &entry : entries) {
        if (qt_error_string(entry.number) == description)
            return QString::fromUtf16(entry.text);
    }
    return {};
}

} // namespace parvenor
