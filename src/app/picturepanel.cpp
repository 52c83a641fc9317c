#include "app/picturepanel.h"

#include "app/errorhandler.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace parvenor {

namespace {

constexpr char fileManagerService[] = "org.freedesktop.FileManager1";

// The same file as one written earlier: a file written anew, even at the same
// place and with the same inode, has a later change time.
bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
           && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
           && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool statFile(const QString &path, struct stat *status)
{
    return ::stat(QFile::encodeName(path).constData(), status) == 0 && S_ISREG(status->st_mode);
}

// A file manager that can show a file selected in its folder, running or
// started on demand by the session bus.
bool fileManagerOffered(const QDBusConnection &bus)
{
    const QDBusConnectionInterface *daemon = bus.interface();
    if (!daemon)
        return false;
    const QLatin1String name(fileManagerService);
    return daemon->isServiceRegistered(name).value() || daemon->activatableServiceNames().value().contains(name);
}

} // namespace

PicturePanel::PicturePanel(QLabel *panel)
    : QObject(panel)
    , m_panel(panel)
{
    panel->installEventFilter(this);
}

void PicturePanel::setPicture(const QString &fileName)
{
    const QString path = QDir::current().absoluteFilePath(fileName);
    if (!statFile(path, &m_written)) {
        forget();
        return;
    }
    m_path = path;
    m_panel->setToolTip(QDir::toNativeSeparators(path));
    m_panel->setCursor(Qt::PointingHandCursor);
}

QString PicturePanel::currentPicture()
{
    struct stat now;
    if (!m_path.isEmpty() && !(statFile(m_path, &now) && sameFile(now, m_written)))
        forget();
    return m_path;
}

void PicturePanel::forget()
{
    m_path.clear();
    m_panel->setToolTip(QString());
    m_panel->unsetCursor();
}

void PicturePanel::openPicture()
{
    if (const QString path = currentPicture(); !path.isEmpty())
        open(path);
}

// Asks the file manager to show the picture selected in its folder, or opens
// the folder where no file manager offers that.
void PicturePanel::showInFolder()
{
    const QString path = currentPicture();
    if (path.isEmpty())
        return;
    const QString folder = QFileInfo(path).absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !fileManagerOffered(bus)) {
        open(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(fileManagerService),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QLatin1String(fileManagerService),
                                                       QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    auto *reply = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(reply, &QDBusPendingCallWatcher::finished, this, [this, folder](QDBusPendingCallWatcher *answer) {
        if (answer->isError())
            open(folder);
        answer->deleteLater();
    });
}

// The picture as image data, which browsers and chat programs paste, beside
// its address, which file managers paste as a copy of the file.
void PicturePanel::copyPicture()
{
    const QString path = currentPicture();
    if (path.isEmpty())
        return;
    QImageReader reader(path);
    reader.setAllocationLimit(0); // the picture may be as large as the program makes them
    const QImage image = reader.read();
    if (image.isNull()) {
        const QString message = messageText(Message::CannotCopyPicture)
                                    .arg(QDir::toNativeSeparators(path), reader.errorString());
        showErrorBox(m_panel->window(), errorBoxText(message, true));
        return;
    }
    const QUrl url = QUrl::fromLocalFile(path);
    auto *data = new QMimeData;
    data->setImageData(image);
    data->setUrls({url});
    data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
    QGuiApplication::clipboard()->setMimeData(data);
}

void PicturePanel::copyPath()
{
    if (const QString path = currentPicture(); !path.isEmpty())
        QGuiApplication::clipboard()->setText(QDir::toNativeSeparators(path));
}

void PicturePanel::open(const QString &path)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        showErrorBox(m_panel->window(),
                     errorBoxText(messageText(Message::CannotOpenPicture).arg(QDir::toNativeSeparators(path)), false));
}

void PicturePanel::showMenu(const QPoint &globalPosition)
{
    QMenu menu(m_panel);
    connect(menu.addAction(QStringLiteral("打开图片")), &QAction::triggered, this, &PicturePanel::openPicture);
    connect(menu.addAction(QStringLiteral("打开所在文件夹")), &QAction::triggered, this, &PicturePanel::showInFolder);
    connect(menu.addAction(QStringLiteral("复制图片")), &QAction::triggered, this, &PicturePanel::copyPicture);
    connect(menu.addAction(QStringLiteral("复制路径")), &QAction::triggered, this, &PicturePanel::copyPath);
    menu.exec(globalPosition);
}

// Whatever the pointer does on the panel first checks that the picture is
// still there, so the tooltip, the pointer and the menu never promise a file
// that is gone. Without a picture the panel offers nothing.
bool PicturePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_panel)
        return false;
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::ToolTip:
        currentPicture();
        return false;
    case QEvent::MouseButtonPress:
        return static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && !currentPicture().isEmpty();
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !m_panel->rect().contains(mouse->position().toPoint()))
            return false;
        openPicture();
        return !m_path.isEmpty();
    }
    case QEvent::ContextMenu:
        if (currentPicture().isEmpty())
            return false;
        showMenu(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    default:
        return false;
    }
}

} // namespace parvenor
