// The restart after the event loop ended with exit code 42: the program
// starts a new instance of itself, detached and without arguments.
#pragma once

#include <QString>

namespace atelier {

constexpr int kRestartExitCode = 42;

// Starts the program once, without arguments. 0 when it started; 1 when it
// did not, with a line on standard error that names the path.
int restartProgram(const QString& program);
// The program's exit code for the value its event loop ended with: 42
// restarts `program` (restartProgram's result); any other value stays.
int exitCodeAfterLoop(int loopCode, const QString& program);

}  // namespace atelier
