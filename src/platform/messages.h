#pragma once

#include <QString>

namespace parvenor {

// Every message the program shows, in one table (messages.cpp). Texts with
// %1 and %2 take arguments; the error handler adds the closing full stop
// where one is due.
enum class Message {
    // A setting the picture needs is empty (a plain message box).
    EmptyText,
    EmptyFontSize,
    EmptyMargin,
    EmptySpacing,
    EmptyFontName,
    EmptyOutputType,
    // Errors (the error box).
    OutputTypeRefused,        // the output type holds "/" or a control character
    NotAWholeNumber,          // %1: the text
    OutOfSystemResources,
    OutOfMemory,
    CannotCreateFile,         // %1: the file's path, %2: the system's text
    CannotOpenFile,           // %1: the file's path, %2: the system's text
    BitmapNotValid,
    JpegError,                // %1: libjpeg's message code
    JpegTooLarge,             // %1: libjpeg's message code, %2: the bitmap's file
    JpegOutOfMemory,
    // Text the editor refuses to take (a plain message box).
    PasteTooTall,             // no picture could hold it
    PasteTooMuch,             // more than the editor lays out at once
    PasteNoMemory,            // more than the memory left holds
    // The status bar.
    PictureDone,
    // The folder the program works in, and the picture the status bar leads to.
    PicturesFolderUnusable, // %1: the folder, %2: the system's text
    HomeFolderUnknown,      // HOME is unset, relative or "/"
    OwnFolderUnusable,      // %1: the program's own folder, %2: the system's text
    WorkingInOwnFolder,     // %1: the folder the pictures go to instead
    NoFolderToWorkIn,       // %1: the system's text; the program ends
    CannotOpenPicture,      // %1: the picture or its folder
    CannotCopyPicture,      // %1: the picture, %2: why it could not be read
};

QString messageText(Message message);

} // namespace parvenor
