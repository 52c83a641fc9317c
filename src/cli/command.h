#pragma once

#include <QStringList>

namespace parvenor {

// Exit statuses of the command.
enum ExitStatus : int {
    Success = 0,
    InputRefused = 1, // at least one input gave no picture
    UsageFailure = 2, // the command line asks for nothing the command can do
};

// Runs the command for its arguments (the program's name first): draws each
// input's picture, saying on standard error, one line each, what was wrong
// with any input. Needs a QApplication.
int runCommand(const QStringList &arguments);

} // namespace parvenor
