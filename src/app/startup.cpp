/*
 * Sorts the command-line arguments, and finds, makes and enters the pictures working folder,
 * handing a file-system failure back as text so that the caller can go on in the folder it started
 * in.
 */
#include "app/startup.h"

#include "platform/messages.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace parvenor {

StartOptions readStartOptions(const QStringList &arguments)
{
    StartOptions options;
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--pictures-folder"))
            options.picturesFolder = true;
        else
            options.ignored.append(argument);
    }
    return options;
}

QString picturesWorkingFolder()
{
    const QString home = QDir::cleanPath(QDir::homePath());
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Both sides are cleaned, so "/home/u/" still equals the home folder "/home/u"; the result is
    // then "/home/u/Pictures/Parvenor".
    if (pictures.isEmpty() || QDir::isRelativePath(pictures) || QDir::cleanPath(pictures) == home)
        pictures = home + QStringLiteral("/Pictures");
    return QDir::cleanPath(pictures + QStringLiteral("/Parvenor"));
}

FolderChange enterFolder(const QString &path)
{
    const std::filesystem::path folder(QFile::encodeName(path).toStdString());
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // A folder that already exists is no error. Entering is tried only after creation succeeded,
    // so the reason reported belongs to the first step that failed.
    if (!error)
        std::filesystem::current_path(folder, error);
    if (error)
        return {false, QString::fromLocal8Bit(error.message())};
    return {true, {}};
}

QString enterPicturesWorkingFolder()
{
    const QString folder = picturesWorkingFolder();
    const FolderChange change = enterFolder(folder);
    if (change.entered)
        return {};
    return messageText(Message::PicturesFolderUnusable)
        .arg(QDir::toNativeSeparators(folder), change.reason, QDir::toNativeSeparators(QDir::currentPath()));
}

} // namespace parvenor
