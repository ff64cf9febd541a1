// SIGINT and SIGTERM close the main window through its close handler, so a
// Ctrl-C or a service stop saves like a window close. The signal handler
// only writes a byte into a pipe; a socket notifier on the GUI thread reads
// it and closes the window.
#pragma once

class QWidget;

namespace atelier {

// Installs the handlers once per process; later calls retarget the window.
// False when the pipe or the handlers could not be set up.
bool closeWindowOnTerminationSignals(QWidget* window);

}  // namespace atelier
