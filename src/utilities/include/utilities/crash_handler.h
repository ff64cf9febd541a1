// The crash-report layer: fatal signals (SEGV, BUS, ILL, FPE, ABRT) write a
// small text report into the crash folder and then end the process by the
// same signal; the next start sends the reports that earlier runs left to
// the crash collector over HTTPS and removes each one the collector took.
#pragma once

#include <QString>
#include <string>

namespace atelier::util {

// Where reports go. The host comes from the build setting
// ATELIER_CRASH_COLLECTOR_HOST or, when set, from the environment variable of
// the same name ("host" or "host:port", port 443 by default); the token is
// the setting "crash/submission_token". An empty host or token sends
// nothing.
struct CrashCollector {
  std::string host;
  int port = 443;
  std::string token;
  // Certificates to trust instead of the system's store (empty: the system's).
  std::string caFile;
  int timeoutSeconds = 10;

  bool configured() const { return !host.empty() && !token.empty(); }
  // "/corvanaatelier/<token>/minidump".
  std::string uploadPath() const;
};

CrashCollector configuredCrashCollector();

// Installs the signal handlers of the crash layer, writing into the folder
// (opened now; the handlers only use what is prepared here). True when the
// folder could be opened and every handler was installed. Plain POSIX:
// safe to call in a child process made by fork.
bool installCrashSignalHandlers(const std::string& folder);

struct CrashUploadResult {
  int sent = 0;  // taken by the collector and removed
  int kept = 0;  // refused or unreachable, kept for a later start
};

// Sends every "*.crash" report of the folder, oldest first, with the
// server's certificate verified; every wait has the collector's time limit.
CrashUploadResult uploadPendingCrashReports(const QString& folder, const CrashCollector& collector);

}  // namespace atelier::util
