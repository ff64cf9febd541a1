// The record of the exports the program runs, kept in the settings
// (WorkspaceSettings::unfinishedExports, written to the file at once) from
// the start of an export until its thread has ended. A program ended without
// its close (the kernel's out-of-memory killer, SIGKILL, a power cut) leaves
// its entries there, and the next start finds which exports did not finish:
// their partial files (the aside files beside the destination, which no
// living writer holds) are removed then, and the window says which exports
// they were.
//
// Each entry names the process that runs the export, so a second program
// running at the same time keeps its own exports' entries. GUI thread.
#pragma once

#include <QString>
#include <vector>

namespace atelier::unfinished_exports {

// An export of this process begins writing to the destination.
void noteStarted(const QString& destination);
// It has ended (done, failed or cancelled) and its thread with it.
void noteEnded(const QString& destination);

struct Unfinished {
  QString destination;
  // Partial files of it that were found beside the destination and removed.
  int removedPartials = 0;
};

// The exports that processes now gone left unfinished, taken out of the
// record, their partial files removed.
std::vector<Unfinished> sweep();

}  // namespace atelier::unfinished_exports
