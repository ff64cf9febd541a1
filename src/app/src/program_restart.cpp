// The restart of the program.
#include "app/program_restart.h"

#include <QProcess>
#include <cstdio>

#include "llog/llog.h"

namespace atelier {

int restartProgram(const QString& program) {
  LLOG(WARNING) << "restarting app...";
  LLOG(INFO) << "Application file path:" << program.toLocal8Bit().constData();
  const bool started = QProcess::startDetached(program, QStringList());
  LLOG(INFO) << "Restart return value:" << (started ? 1 : 0);
  if (started) return 0;
  // Without the new instance the user would be left with no program.
  std::fprintf(stderr, "CorvanaAtelier: the restart failed: %s could not be started\n",
               program.toLocal8Bit().constData());
  return 1;
}

int exitCodeAfterLoop(int loopCode, const QString& program) {
  return loopCode == kRestartExitCode ? restartProgram(program) : loopCode;
}

}  // namespace atelier
