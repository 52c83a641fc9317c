#pragma once

#include <QString>
#include <QStringList>

namespace parvenor {

// What the program makes of the arguments after its name: its one option, and
// everything else, which it ignores. Qt never sees them.
struct StartOptions
{
    bool picturesFolder = false; // --pictures-folder: work in picturesWorkingFolder()
    QStringList ignored;
};

StartOptions readStartOptions(const QStringList &arguments);

// The folder "Parvenor" in the user's pictures folder, as xdg-user-dirs names
// it; in $HOME/Pictures where none is named, or where the home folder itself
// is (xdg-user-dirs' way of switching a folder off).
QString picturesWorkingFolder();

// Makes a folder, and any folders missing above it, the working folder.
// Returns the system's reason when it cannot; the working folder then stays.
struct FolderChange
{
    bool entered = false;
    QString reason;
};

FolderChange enterFolder(const QString &path);

// Moves into picturesWorkingFolder(). Returns the message for the error box
// when that cannot be done (empty when it was): the program then works where
// it started.
QString enterPicturesWorkingFolder();

} // namespace parvenor
