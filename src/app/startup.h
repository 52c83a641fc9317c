#pragma once

#include <QString>
#include <QStringList>

namespace parvenor {

// What the program makes of the arguments after its name: its options, and
// everything else, which it ignores. Qt never sees them.
struct StartOptions
{
    bool picturesFolder = false; // --pictures-folder: work in picturesWorkingFolder()
    bool help = false;           // --help: the usage text, without a window
    bool version = false;        // --version: the version, without a window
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

// The user's home folder: $HOME where it names an absolute folder other than
// "/"; empty otherwise.
QString usableHomeFolder();

// The folder of the program's own where it works when the pictures folder
// cannot be used: "Parvenor" in the XDG state folder ($XDG_STATE_HOME, or
// ~/.local/state, the home folder taken from the user database where HOME is
// unset). Empty where no home folder is known.
QString ownWorkingFolder();

// Moves into picturesWorkingFolder() or, when the home folder is unknown or
// that folder cannot be used, into ownWorkingFolder() or, failing that, a new
// private folder in the temporary folder: never where the program started,
// which for a menu start is the home folder or "/". The message for the error
// box is empty when the pictures folder is used, and names the folder used
// instead when it is not.
struct StartFolder
{
    QString message;
    bool entered = true; // false: no folder could be used; the program ends after the message
};

StartFolder enterPicturesWorkingFolder();

} // namespace parvenor
