// SIGINT and SIGTERM close the main window through its close handler, so a
// Ctrl-C or a service stop saves like a window close. The signal handler
// only writes a byte into a pipe; a socket notifier on the GUI thread reads
// it and closes the window. The program (armTerminationGrace) that is still
// not past its window (terminationHandled) kTerminationGraceSeconds after
// the signal (work that cannot stop midway, such as the read of a large
// project) ends there, with a W line and status 0: every file it writes is
// written aside, so nothing is left half written. The grace is seconds of a
// quiet machine, stretched by the machine's load while it runs, at most
// llog::kMaxLoadStretch times (llog::LoadStretchedWait): 40 s however
// loaded the machine is, well within the 90 s a system stopping its services
// gives a program before it kills it.
#pragma once

class QWidget;

namespace atelier {

// Installs the handlers once per process; later calls retarget the window.
// False when the pipe or the handlers could not be set up.
bool closeWindowOnTerminationSignals(QWidget* window);

constexpr int kTerminationGraceSeconds = 10;

// Called by the program once the handlers are installed.
void armTerminationGrace();
// The window is gone: from here the program ends at its own pace.
void terminationHandled();
// True while the window's close handler runs for a termination signal: it
// then asks nothing (nobody may be there to answer: a desktop that logs out
// waits seconds, not for a click) and takes the answers that end the
// program, such as stopping the running exports.
bool closingOnTerminationSignal();

}  // namespace atelier
