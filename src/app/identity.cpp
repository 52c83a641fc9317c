/*
 * Builds the program's icon from one PNG resource per size, so that Qt need not scale for those
 * sizes, and hands it to QGuiApplication with the program's names.
 */
#include "app/identity.h"

#include "platform/product.h"

#include <QGuiApplication>

namespace parvenor {

QIcon programIcon()
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/parvenor.png"), QSize(16, 16));
    for (int size : {32, 48, 128, 256})
        icon.addFile(QStringLiteral(":/parvenor-%1.png").arg(size), QSize(size, size));
    return icon;
}

void setDesktopIdentity()
{
    QGuiApplication::setApplicationName(appTitle());
    QGuiApplication::setDesktopFileName(desktopFileName());
    QGuiApplication::setWindowIcon(programIcon());
}

} // namespace parvenor
