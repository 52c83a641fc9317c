/*
 * Reads the command line and settles the working folder. enterPicturesWorkingFolder tries three
 * places in turn: the pictures folder, the program's own state folder, and a new temporary folder.
 * The first that can be entered wins, and the message grows with each failure, so the user learns
 * both what went wrong and where the program works instead. Entering a folder changes the working
 * directory of the whole process.
 */
#include "app/startup.h"

#include "platform/messages.h"
#include "platform/systemtexts.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace parvenor {

StartOptions readStartOptions(const QStringList &arguments)
{
    StartOptions options;
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--pictures-folder"))
            options.picturesFolder = true;
        else if (argument == QLatin1String("--help"))
            options.help = true;
        else if (argument == QLatin1String("--version"))
            options.version = true;
        else
            options.ignored.append(argument);
    }
    return options;
}

QString picturesWorkingFolder()
{
    const QString home = QDir::cleanPath(QDir::homePath());
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // A pictures location equal to the home folder counts as none: with both at /home/u the result
    // is /home/u/Pictures/Parvenor, not /home/u/Parvenor.
    if (pictures.isEmpty() || QDir::isRelativePath(pictures) || QDir::cleanPath(pictures) == home)
        pictures = home + QStringLiteral("/Pictures");
    return QDir::cleanPath(pictures + QStringLiteral("/Parvenor"));
}

FolderChange enterFolder(const QString &path)
{
    const std::filesystem::path folder(QFile::encodeName(path).toStdString());
    std::error_code error;
    // The error code decides, not the return value, which is also false when the folder already
    // exists.
    std::filesystem::create_directories(folder, error);
    if (!error)
        std::filesystem::current_path(folder, error);
    if (error)
        return {false, systemText(error.value())};
    return {true, {}};
}

namespace {

bool isUsableRoot(const QString &path)
{
    // Cleaning comes before the comparison, so "/tmp/.." is rejected as the root folder too.
    return !path.isEmpty() && QDir::isAbsolutePath(path) && QDir::cleanPath(path) != QDir::rootPath();
}

// The home folder the user database gives, for a start without HOME.
QString databaseHomeFolder()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it knows no limit; the buffer then gets 16384 bytes. The strings in
    // entry point into this buffer, so it must outlive their use.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    // A user without an entry is no error to getpwuid_r: it returns 0 and leaves found null.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return {};
    const QString home = QFile::decodeName(found->pw_dir);
    return isUsableRoot(home) ? QDir::cleanPath(home) : QString();
}

// A new folder of the program's own in the temporary folder, readable by the
// user alone; empty when none can be made.
QString makePrivateTemporaryFolder(QString *reason)
{
    // mkdtemp replaces the six X in place, so name must be writable and afterwards holds the real
    // path.
    QByteArray name = QFile::encodeName(QDir::tempPath() + QStringLiteral("/parvenor-XXXXXX"));
    if (!mkdtemp(name.data())) {
        *reason = systemText(errno);
        return {};
    }
    return QFile::decodeName(name);
}

} // namespace

QString usableHomeFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    return isUsableRoot(home) ? QDir::cleanPath(home) : QString();
}

QString ownWorkingFolder()
{
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset, relative or root XDG_STATE_HOME is passed over in favour of the home folder.
    if (isUsableRoot(state))
        return QDir::cleanPath(state + QStringLiteral("/Parvenor"));
    QString home = usableHomeFolder();
    if (home.isEmpty())
        home = databaseHomeFolder();
    if (home.isEmpty())
        return {};
    return home + QStringLiteral("/.local/state/Parvenor");
}

StartFolder enterPicturesWorkingFolder()
{
    QString message;
    // Checked first because QDir::homePath() falls back to the root folder without HOME, and the
    // pictures path would be built on that.
    if (usableHomeFolder().isEmpty()) {
        message = messageText(Message::HomeFolderUnknown);
    } else {
        const QString folder = picturesWorkingFolder();
        const FolderChange change = enterFolder(folder);
        if (change.entered)
            return {};
        message = messageText(Message::PicturesFolderUnusable).arg(QDir::toNativeSeparators(folder), change.reason);
    }

    // One of the program's own folders, entered or with the reason why not.
    QString reason;
    const auto entered = [&reason](const QString &own) {
        // An empty path leaves reason untouched, so the cause makePrivateTemporaryFolder stored
        // survives for the last message.
        if (own.isEmpty())
            return false;
        const FolderChange change = enterFolder(own);
        if (!change.entered)
            reason = change.reason;
        return change.entered;
    };
    const auto workingIn = [&message](const QString &own) -> StartFolder {
        return {message + u'\n' + messageText(Message::WorkingInOwnFolder).arg(QDir::toNativeSeparators(own))};
    };
    const QString own = ownWorkingFolder();
    if (entered(own))
        return workingIn(own);
    // With an empty path no folder was tried, so there is none to report.
    if (!own.isEmpty())
        message += u'\n' + messageText(Message::OwnFolderUnusable).arg(QDir::toNativeSeparators(own), reason);
    const QString temporary = makePrivateTemporaryFolder(&reason);
    if (entered(temporary))
        return workingIn(temporary);
    // The false makes the caller show the message and end with code 1, before any window opens.
    return {message + u'\n' + messageText(Message::NoFolderToWorkIn).arg(reason), false};
}

} // namespace parvenor
