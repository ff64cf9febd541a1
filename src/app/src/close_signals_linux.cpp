// Termination signals through a self-pipe and a socket notifier.
#include "app/close_signals.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <semaphore.h>
#include <thread>
#include <unistd.h>

#include "llog/llog.h"
#include "llog/load_factor.h"

namespace atelier {
namespace {

int g_pipe[2] = {-1, -1};
sem_t g_signalled;
std::atomic<bool> g_handled{false};
// True while the window closes because a termination signal came.
bool g_closing = false;

void onSignal(int) {
  const char byte = 1;
  // Only async-signal-safe calls here; a full pipe drops the byte, which
  // is fine: one pending byte closes the window.
  [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
  ::sem_post(&g_signalled);
}

// Waits for the first signal, then gives the window its grace: seconds of a
// quiet machine, each slice weighed by how loaded the machine is while it
// passes, so a shutdown that a busy machine slows is not cut short, and never
// more than the grace's ceiling (llog::LoadStretchedWait), well within the
// time a system stopping its services gives before it kills.
void watchTermination() {
  while (::sem_wait(&g_signalled) != 0 && errno == EINTR) {
  }
  llog::LoadStretchedWait grace{std::chrono::seconds(kTerminationGraceSeconds)};
  while (!g_handled.load() && !grace.Over()) std::this_thread::sleep_for(grace.Next(std::chrono::milliseconds(50)));
  if (g_handled.load()) return;
  LLOG(WARNING) << "still busy " << kTerminationGraceSeconds << " s after the termination signal: ending now";
  std::fflush(nullptr);
  ::_exit(0);
}

QPointer<QWidget>& target() {
  static QPointer<QWidget> window;
  return window;
}

}  // namespace

bool closeWindowOnTerminationSignals(QWidget* window) {
  target() = window;
  static QSocketNotifier* notifier = nullptr;
  if (notifier != nullptr) return true;
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    LLOG(ERROR) << "no pipe for the termination signals";
    return false;
  }
  notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read);
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char bytes[16];
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    LLOG(INFO) << "termination signal: closing the main window";
    if (QWidget* w = target().data()) {
      g_closing = true;
      w->close();
      g_closing = false;
    }
  });
  ::sem_init(&g_signalled, 0, 0);
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  const bool ok = ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
  if (!ok) LLOG(ERROR) << "cannot install the termination signal handlers";
  return ok;
}

void armTerminationGrace() {
  static bool armed = false;
  if (armed || g_pipe[0] < 0) return;
  armed = true;
  std::thread(watchTermination).detach();
}

void terminationHandled() { g_handled.store(true); }

bool closingOnTerminationSignal() { return g_closing; }

}  // namespace atelier
